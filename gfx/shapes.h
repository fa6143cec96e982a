// The shapes screens are built from: lines, frames, bevelled and framed panels, the message
// box, and the two beeps. Each leaves the colour and fill style its comment states.
#pragma once

#include <cstdint>

#include "text/text160.h"

// The one screen-save buffer of the pop-ups, big enough for a 321 x 301 image: the shell takes
// it at start-up and gives it back at the end; the entry form's pop-ups save what they cover
// in it.
extern void* save_under;
// No buffer, as when the program is loaded.
void reset_shapes_state();

// A line from (x1, y) to (x2, y) in the current colour.
void draw_hline(int16_t x1, int16_t x2, int16_t y);
// A rectangle outline in the current colour.
void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The outline and a second one 3 pixels in at the sides and 2 at top and bottom.
void draw_double_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The outline and, 3 pixels in at the sides and 2 at top and bottom, a bar in the current
// colour. Leaves: solid fill in the current colour.
void draw_filled_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Clears the rectangle grown by 2 on every side to colour 0, then a double frame in the
// current colour. Leaves: solid fill in colour 1.
void draw_cleared_double_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// A button: a face with a top-left and a bottom-right bevel, each outlined in black.
// Leaves: colour 0, solid fill in bottom_right. On the mono card outlines only, colours
// unused; leaves colour 15.
void draw_bevel_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face,
                      uint8_t top_left, uint8_t bottom_right);
// A window: five nested black-outlined rectangles in face, ring, face, line and content.
// Leaves: colour 0, solid fill in content. On the mono card a cleared double frame and five
// more outlines in the current colour, colours unused; leaves solid fill in colour 1.
void draw_framed_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face, uint8_t ring,
                       uint8_t line, uint8_t content);
// A filled frame in the current colour with the text in black, centred on the screen for n
// counted cells, on row y1 + 11. Leaves: the colour found (through the colour policy), solid
// fill in it.
void message_box(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Text160& text);
// 440 Hz for 100 ms, then silence.
void beep_alert();
// 1500 Hz for 50 ms, then silence: the line editor's refusal.
void beep_reject();
