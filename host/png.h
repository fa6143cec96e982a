// Pictures of the page as PNG files, one page pixel an image pixel, in the shown colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/screen.h"

// The page as it shows now, as the bytes of a PNG file; false (with a reason) when it cannot.
bool screen_png(const Screen& s, std::vector<uint8_t>& out, std::string& error);
// The same written whole as the file path (output_file.h); false with a reason in error.
bool write_screen_png(const Screen& s, const std::string& path, std::string& error);
