// The window host: the page in an SDL2 window, the keyboard from it, the speaker through the
// sound card, the wall clock.
#pragma once

#include <memory>
#include <string>

#include "backends/settings.h"
#include "host/host.h"

// The host of a program run in a window, from the settings; null with a reason in error
// when no display can be opened ("cannot open a window on DISPLAY=:0 (...); TAXCALC_HOST=...")
// or the settings' printer cannot be made.
std::unique_ptr<Host> make_window_host(const Settings& settings, const std::string& data_dir,
                                       std::string& error);

// Shows the whole page in the window now, without waiting for the display frame: for
// measuring what one present costs. h must come from make_window_host.
void present_page_now(Host& h);
