// The letter renderer: every letter is a fixed list of pixel runs written one pixel at a time
// through the graphics layer, so drawing the same text again in colour 0 erases it exactly.
#include "text/render.h"

#include <algorithm>
#include <iterator>

#include "gfx/graph.h"
#include "text/letters.h"
#include "text/screen_texts.h"

namespace {

constexpr LetterCode BACKQUOTE = 96;
constexpr LetterCode SPACE = 32;
// The one lifting base that takes a cell of its own; the others in LIFTING_BASES are marks, so
// only after this code must a lifted mark also go one cell further left.
constexpr LetterCode LIFT_LEFT_BASE = 207;

template <std::size_t N> bool listed(const LetterCode (&codes)[N], LetterCode code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

int16_t moved(int16_t v, int by) { return static_cast<int16_t>(v + by); }

std::vector<DrawnText>* recorded_texts = nullptr;

} // namespace

// The order of the tests matters: 92 is also in MARK_CODES and, like 96, lies below 127, so both
// are picked out before the Latin range. 127 falls through to the form test.
LetterClass letter_class(LetterCode code) {
    if (code < 32) return CLASS_CONTROL;
    if (code == SPACE) return CLASS_SPACE;
    if (code == 92) return CLASS_UNDERLINE;
    if (code == BACKQUOTE) return CLASS_KEY_SWITCH;
    if (code < 127) return CLASS_LATIN;
    if (is_mark_code(code)) return CLASS_OWN_MARK;
    if (letter_has_form(code)) return CLASS_OWN_LETTER;
    return CLASS_NO_FORM;
}

bool is_mark_code(LetterCode code) { return listed(MARK_CODES, code); }
bool is_lifted_mark(LetterCode code) { return listed(LIFTED_MARKS, code); }
static bool is_lifting_base(LetterCode code) { return listed(LIFTING_BASES, code); }

void plot_pixel(int16_t x, int16_t y) { PutPixel(x, y, GetColor()); }

void draw_hrun(int16_t x1, int16_t x2, int16_t y) {
    // An int counter, so a run ending at the largest coordinate still stops.
    for (int x = x1; x <= x2; ++x)
        plot_pixel(static_cast<int16_t>(x), y);
}

void draw_vrun(int16_t x, int16_t y1, int16_t y2) {
    for (int y = y1; y <= y2; ++y)
        plot_pixel(x, static_cast<int16_t>(y));
}

// Seven pixels wide, in columns 1 to 7 of the cell: rows 3 to 11 as a block, else just rows 10 and
// 11.
void draw_cursor(int16_t x, int16_t y, bool block) {
    for (int r = block ? 3 : 10; r <= 11; ++r)
        draw_hrun(moved(x, 1), moved(x, 7), moved(y, r));
}

void lift_mark_pen(MarkLift& state, int16_t& x, int16_t& y, LetterCode previous) {
    state = MARK_NOT_LIFTED;
    if (previous == LIFT_LEFT_BASE) {
        y = moved(y, -MARK_LIFT);
        x = moved(x, -CELL_ADVANCE);
        state = MARK_LIFTED_LEFT;
    } else if (is_lifting_base(previous)) {
        y = moved(y, -MARK_LIFT);
        state = MARK_LIFTED;
    }
}

// Undoes exactly what lift_mark_pen did, going by the state, then clears it, so a second call
// moves nothing.
void restore_mark_pen(MarkLift& state, int16_t& x, int16_t& y) {
    if (state == MARK_LIFTED_LEFT) x = moved(x, CELL_ADVANCE);
    if (state != MARK_NOT_LIFTED) y = moved(y, MARK_LIFT);
    state = MARK_NOT_LIFTED;
}

// Leaves y as it was, and x too unless the code is a mark, which ends 8 lower; the caller adds the
// advance. A lifted mark after 207 at x 100 comes in with x 108, is lifted to 100, drawn at 92 and
// restored to 100, and draw_text's advance returns it to 108.
void draw_letter(LetterCode code, LetterCode previous, int16_t& x, int16_t& y) {
    if (!letter_has_form(code)) return;
    MarkLift lift = MARK_NOT_LIFTED;
    const bool lifted = is_lifted_mark(code);
    if (lifted) lift_mark_pen(lift, x, y, previous);
    // A mark draws over the preceding cell and leaves the pen there.
    if (is_mark_code(code)) x = moved(x, -CELL_ADVANCE);
    for (const LetterRun& run : letter_runs(code)) {
        const int16_t rx = moved(x, run.x), ry = moved(y, run.y);
        switch (run.kind) {
        case RUN_ACROSS:
            // Run ends are inclusive, hence the - 1: a run of length 1 is one pixel.
            draw_hrun(rx, moved(rx, run.length - 1), ry);
            break;
        case RUN_DOWN:
            draw_vrun(rx, ry, moved(ry, run.length - 1));
            break;
        case RUN_DOT:
            plot_pixel(rx, ry);
            break;
        }
    }
    if (lifted) restore_mark_pen(lift, x, y);
}

// Only the pointer is kept, so the vector must outlive the recording.
void record_drawn_texts(std::vector<DrawnText>* into) { recorded_texts = into; }

void reset_render_state() { recorded_texts = nullptr; }

void draw_text(int16_t x, int16_t y, const Text160& text) {
    const Text160 letters = text_cut(text, TEXT_CAPACITY);
    const uint8_t colour = GetColor();
    if (recorded_texts) recorded_texts->push_back({x, y, colour, letters});
    // Must come before any pixel is drawn: it may read the page under the text to tell an erasure
    // from a shown text.
    screen_text_drawn({x, y, colour, letters});
    // A space is no lifting base, so a mark that opens the text is not raised.
    LetterCode previous = SPACE;
    for (int i = 0; i < letters.length; ++i) {
        const LetterCode code = letters.codes[i];
        SetColor(colour);
        // Leaves previous alone, so a mark after the switch is still lifted by the letter before
        // it.
        if (code == BACKQUOTE) continue; // the key-mode switch takes no cell and is not seen
        draw_letter(code, previous, x, y);
        x = moved(x, CELL_ADVANCE);
        previous = code;
    }
}
