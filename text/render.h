// The letter renderer: pixels, runs, the cursor, one letter and one text, all in the current
// drawing colour and transparent (nothing clears a cell first).
#pragma once

#include <cstdint>
#include <vector>

#include "text/text160.h"

constexpr int16_t CELL_ADVANCE = 8;
constexpr int16_t MARK_LIFT = 5;

// The classes of letter codes: what draw_letter draws and how far the pen moves.
enum LetterClass : uint8_t {
    CLASS_CONTROL,    // 0-31: nothing, advance 8
    CLASS_SPACE,      // 32: nothing, advance 8
    CLASS_LATIN,      // 33-91, 93-95, 97-126: the ASCII character, advance 8
    CLASS_UNDERLINE,  // 92: a run under the preceding cell, advance 0
    CLASS_KEY_SWITCH, // 96: skipped by draw_text
    CLASS_OWN_LETTER, // the 70 own letters, advance 8
    CLASS_OWN_MARK,   // 205, 215-228, 235: drawn over the preceding cell, advance 0
    CLASS_NO_FORM,    // 127 and the other unused codes: nothing, advance 8
};

LetterClass letter_class(LetterCode code);

// The non-advancing codes.
constexpr LetterCode MARK_CODES[] = {92,  205, 215, 216, 217, 218, 219, 220, 221,
                                     222, 223, 224, 225, 226, 227, 228, 235};
// Marks raised when they follow a code of LIFTING_BASES.
constexpr LetterCode LIFTED_MARKS[] = {205, 222, 224, 225, 226, 227, 228, 235};
// 207 is an advancing letter; 217-222 are marks themselves.
constexpr LetterCode LIFTING_BASES[] = {207, 217, 218, 219, 220, 221, 222};

// How one lifted mark is raised while it is drawn.
enum MarkLift : uint8_t {
    MARK_NOT_LIFTED = 0,
    MARK_LIFTED_LEFT = 1, // raised and moved one cell to the left (after 207)
    MARK_LIFTED = 2,      // raised only (after a mark of 217 to 222)
};

bool is_mark_code(LetterCode code);   // MARK_CODES: take no cell of their own
bool is_lifted_mark(LetterCode code); // LIFTED_MARKS

void plot_pixel(int16_t x, int16_t y);
void draw_hrun(int16_t x1, int16_t x2, int16_t y);
void draw_vrun(int16_t x, int16_t y1, int16_t y2);
void draw_cursor(int16_t x, int16_t y, bool block);
void draw_letter(LetterCode code, LetterCode previous, int16_t& x, int16_t& y);
void draw_text(int16_t x, int16_t y, const Text160& text);
void lift_mark_pen(MarkLift& state, int16_t& x, int16_t& y, LetterCode previous);
void restore_mark_pen(MarkLift& state, int16_t& x, int16_t& y);

// A text as draw_text drew it: the pen position it started from, the drawing colour and the
// codes (cut to 160).
struct DrawnText {
    int16_t x, y;
    uint8_t colour;
    Text160 text;
};
// While `into` is not null, draw_text appends every text it draws to it; null stops that. The
// print flow records its layout's texts this way, for the text layer of a print.
void record_drawn_texts(std::vector<DrawnText>* into);
// Stops recording, as when the program is loaded.
void reset_render_state();
