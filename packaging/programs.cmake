# taxcalc_install_program(TARGET): installs a program users run into bin/. The man page
# taxcalc(1) must describe it: it is reached under the program's name too, and a test checks
# that the page's NAME line lists it. Call it where the program is defined.
function(taxcalc_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY TAXCALC_INSTALLED_PROGRAMS ${target})
endfunction()
