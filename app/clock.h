// The big seven-segment digits of the menu's title bar and the live clock drawn with them.
#pragma once

#include <cstdint>

#include "text/text160.h"

// Glyph cells are placed this far apart; the ink of a glyph lies in columns 0 to 11 and rows
// 0 to 16 of its cell.
constexpr int16_t CLOCK_PITCH = 16;

// Draws the glyph of ch ('0' to '9' or ':') with its cell at (x, y) in the current drawing
// colour; any other character draws nothing.
void draw_clock_glyph(uint8_t ch, int16_t x, int16_t y);

// Draws each character of text as a glyph, CLOCK_PITCH apart; characters without a glyph
// still take their cell.
void draw_clock_text(int16_t x, int16_t y, const Text160& text);

// Draws the time of day as hh:mm:ss at (x, y) and keeps it current until a key is waiting,
// without reading the key. The drawing colour current on entry is the colour of the ground
// under the clock: old glyphs are erased in it, and it is current again on return.
void run_clock(int16_t x, int16_t y);

// Tells the clock that the ground under it was painted afresh, so the time it last showed is
// no longer on the screen and needs no erasing when it starts again.
void forget_shown_time();
// Nothing shown yet, as when the program is loaded.
void reset_clock_state();
