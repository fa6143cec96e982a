// Pictures of the page as PNG files, one page pixel an image pixel, in the shown colours.
#pragma once

#include <string>

#include "host/screen.h"

// Writes the page as it shows now; false (with a reason in error) when it cannot.
bool write_screen_png(const Screen& s, const std::string& path, std::string& error);
