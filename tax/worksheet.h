// The worksheet on the right half of the screen: frame, title and lines 1 to 24.
#pragma once

#include <cstdint>

constexpr int16_t WORKSHEET_SCREEN = 0;
constexpr int16_t WORKSHEET_PRINT = 1; // any other value is the screen style

// Computes the worksheet from tax_input and draws each line as soon as it is known. The style
// changes only the frame and the title.
void show_worksheet(int16_t style);
