// Text drawings of pictures, one character a pixel: '#' drawn, '.' background; lines that
// start with ';' are comments. The start-screen picture and the icons are made from one.
#pragma once

#include <string>
#include <vector>

// Reads the drawing's rows, top first; false with the reason in error when the file cannot be
// read, holds another character, has no rows or rows of different widths.
bool read_drawing(const char* path, std::vector<std::string>& rows, std::string& error);
