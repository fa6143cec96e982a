// The window host: the page in an SDL2 window, the keyboard from it, the speaker through the
// sound card, the wall clock.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

// The host of a program run in a window; null with a reason in error when no display can be
// opened, or when a setting is wrong (then wrong_setting, when given, is set true). Set from
// TAXCALC_DISPLAY, TAXCALC_SOUND and the printer's settings (TAXCALC_PRINTER,
// TAXCALC_PRINT_DIR, TAXCALC_PAPER).
std::unique_ptr<Host> make_window_host(const std::string& data_dir, std::string& error,
                                       bool* wrong_setting = nullptr);

// Shows the whole page in the window now, without waiting for the display frame: for
// measuring what one present costs. h must come from make_window_host.
void present_page_now(Host& h);
