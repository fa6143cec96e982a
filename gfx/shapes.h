// The shapes screens are built from: lines, frames, bevelled and framed panels, the message
// box, and the two beeps. Each leaves the colour and fill style its comment states.
#pragma once

#include <cstdint>

#include "text/text160.h"

void draw_hline(int16_t x1, int16_t x2, int16_t y);
void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void draw_double_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void draw_filled_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void draw_cleared_double_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void draw_bevel_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face,
                      uint8_t top_left, uint8_t bottom_right);
void draw_framed_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face, uint8_t ring,
                       uint8_t line, uint8_t content);
void message_box(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Text160& text);
void beep_alert();
void beep_reject();
