// The window host: SDL2 window, keyboard and speaker.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

// The host of a program run in a window; null with a reason in error when no display can be
// opened.
std::unique_ptr<Host> make_window_host(const std::string& data_dir, std::string& error);
