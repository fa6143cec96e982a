// The worksheet on the right half of the screen: frame, title and lines 1 to 24.
#pragma once

#include <cstdint>

#include "text/text160.h"

constexpr int16_t WORKSHEET_SCREEN = 0;
constexpr int16_t WORKSHEET_PRINT = 1; // any other value is the screen style

// Receives each text of the worksheet at the place it is drawn: x and y of its first cell.
using PlacedTextSink = void (*)(int16_t x, int16_t y, const Text160& text);

// Computes the worksheet from tax_input and hands each text to show at its place, in the
// order it is drawn.
void lay_out_worksheet(PlacedTextSink show);

// Computes the worksheet from tax_input and draws each line as soon as it is known. The style
// changes only the frame and the title.
void show_worksheet(int16_t style);
