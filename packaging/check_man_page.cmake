# Checks that the NAME line of the man page lists each installed program, that it describes
# the options --help and --version, and that its FILES section names the installed data
# folder as the program looks for it.
# cmake -DPAGE=taxcalc.1 -DPROGRAMS="taxcalc;taxcalcb;..." -DDATA_FROM_PROGRAM=../share/taxcalc
#       -P check_man_page.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${PAGE} lines)
list(FIND lines ".SH NAME" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no NAME section")
endif()
math(EXPR at "${at} + 1")
list(GET lines ${at} name_line)
string(REGEX REPLACE " \\\\-.*" "" names "${name_line}")
string(REPLACE ", " ";" names "${names}")
foreach(program IN LISTS PROGRAMS)
  if(NOT program IN_LIST names)
    message(FATAL_ERROR "the man page does not describe ${program}: its NAME line is `${name_line}'")
  endif()
endforeach()
# The options every program answers.
foreach(option "\\-\\-help" "\\-\\-version")
  if(NOT ".B ${option}" IN_LIST lines)
    message(FATAL_ERROR "the man page's OPTIONS section does not describe ${option}")
  endif()
endforeach()
if(NOT DATA_FROM_PROGRAM OR NOT ".I ${DATA_FROM_PROGRAM}" IN_LIST lines)
  message(FATAL_ERROR "the man page's FILES section does not name the data folder `${DATA_FROM_PROGRAM}'")
endif()
