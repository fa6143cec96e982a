// The letter renderer: pixels, runs, the cursor, one letter and one text, all in the current
// drawing colour and transparent (nothing clears a cell first).
#pragma once

#include <cstdint>

#include "text/text160.h"

constexpr int16_t CELL_ADVANCE = 8;
constexpr int16_t MARK_LIFT = 5;

// How one lifted mark is raised while it is drawn.
enum MarkLift : uint8_t {
    MARK_NOT_LIFTED = 0,
    MARK_LIFTED_LEFT = 1, // raised and moved one cell to the left (after 207)
    MARK_LIFTED = 2,      // raised only (after a mark of 217 to 222)
};

bool is_mark_code(LetterCode code);   // MARK_CODES: take no cell of their own
bool is_lifted_mark(LetterCode code); // LIFTED_MARKS
bool is_lifting_base(LetterCode code); // LIFTING_BASES

void plot_pixel(int16_t x, int16_t y);
void draw_hrun(int16_t x1, int16_t x2, int16_t y);
void draw_vrun(int16_t x, int16_t y1, int16_t y2);
void draw_cursor(int16_t x, int16_t y, bool block);
void draw_letter(LetterCode code, LetterCode previous, int16_t& x, int16_t& y);
void draw_text(int16_t x, int16_t y, const Text160& text);
void lift_mark_pen(MarkLift& state, int16_t& x, int16_t& y, LetterCode previous);
void restore_mark_pen(MarkLift& state, int16_t& x, int16_t& y);
