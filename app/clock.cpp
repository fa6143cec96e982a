// The seven-segment glyphs as tables of runs, and the clock that redraws only the digits
// whose value changed.
#include "app/clock.h"

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "text/render.h"

namespace {

// One straight run of a glyph, in offsets from the cell's top-left corner: a row from column
// `from` to column `to`, or a column from row `from` to row `to`, both ends inclusive.
struct GlyphRun {
    bool vertical;
    int8_t at; // the row of a horizontal run, the column of a vertical one
    int8_t from, to;
};

constexpr int SEGMENT_COUNT = 7; // a to g
constexpr int MAX_RUNS_PER_SEGMENT = 3;

struct Segment {
    int run_count;
    GlyphRun runs[MAX_RUNS_PER_SEGMENT];
};

constexpr int COLON_RUN_COUNT = 10;

// The segments a to g, indexed 0 to 6.
// clang-format off
const Segment SEGMENT_RUNS[SEGMENT_COUNT] = {
    // a: top
    {2, {{false, 0, 2, 9}, {false, 1, 3, 8}}},
    // b: upper right
    {3, {{true, 9, 2, 5}, {true, 10, 1, 6}, {true, 11, 0, 7}}},
    // c: lower right
    {3, {{true, 9, 11, 14}, {true, 10, 10, 15}, {true, 11, 9, 16}}},
    // d: bottom
    {2, {{false, 15, 3, 8}, {false, 16, 2, 9}}},
    // e: lower left
    {3, {{true, 0, 9, 16}, {true, 1, 10, 15}, {true, 2, 11, 14}}},
    // f: upper left
    {3, {{true, 0, 0, 7}, {true, 1, 1, 6}, {true, 2, 2, 5}}},
    // g: middle
    {3, {{false, 7, 2, 9}, {false, 8, 1, 10}, {false, 9, 2, 9}}},
};

// The segments of each digit '0' to '9' as letters a to g, in the order they are drawn.
const char* const DIGIT_SEGMENTS[10] = {
    "abcdef",  // 0
    "bc",      // 1
    "abged",   // 2
    "abgcd",   // 3
    "fgbc",    // 4
    "afgcd",   // 5
    "afedcg",  // 6
    "abc",     // 7
    "abcdefg", // 8
    "gfabcd",  // 9
};

// The colon: two small diamonds; runs whose ends meet are single pixels.
const GlyphRun COLON_GLYPH[COLON_RUN_COUNT] = {
    {false, 2, 6, 6},  {false, 3, 5, 7},  {false, 4, 4, 8},  {false, 5, 5, 7},  {false, 6, 6, 6},
    {false, 10, 6, 6}, {false, 11, 5, 7}, {false, 12, 4, 8}, {false, 13, 5, 7}, {false, 14, 6, 6},
};
// clang-format on

void draw_run(const GlyphRun& r, int16_t x, int16_t y) {
    if (r.vertical) {
        draw_vrun(static_cast<int16_t>(x + r.at), static_cast<int16_t>(y + r.from),
                  static_cast<int16_t>(y + r.to));
    } else if (r.from == r.to) {
        plot_pixel(static_cast<int16_t>(x + r.from), static_cast<int16_t>(y + r.at));
    } else {
        draw_hline(static_cast<int16_t>(x + r.from), static_cast<int16_t>(x + r.to),
                   static_cast<int16_t>(y + r.at));
    }
}

// A value as two decimal digits, a leading zero for values below 10.
Text160 field_text(uint8_t value) {
    Text160 t;
    text_append(t, static_cast<LetterCode>('0' + value / 10 % 10));
    text_append(t, static_cast<LetterCode>('0' + value % 10));
    return t;
}

Text160 time_text(const Text160& hh, const Text160& mm, const Text160& ss) {
    Text160 t;
    for (const Text160* field : {&hh, &mm, &ss}) {
        if (t.length) text_append(t, ':');
        text_append(t, field->codes[0]);
        text_append(t, field->codes[1]);
    }
    return t;
}

// The time the last call left on the screen, and where.
struct ShownTime {
    bool on_screen = false;
    int16_t x = 0, y = 0;
    Text160 text;
};
ShownTime shown;

// Erases the glyphs of the time last shown at (x, y) that differ from the time about to be
// drawn, so no segment of an older time stays between two calls.
void erase_stale_glyphs(int16_t x, int16_t y, const Text160& now, uint8_t erase_colour) {
    if (!shown.on_screen || shown.x != x || shown.y != y) return;
    set_draw_colour(erase_colour);
    for (int i = 0; i < shown.text.length && i < now.length; ++i)
        if (shown.text.codes[i] != now.codes[i])
            draw_clock_glyph(shown.text.codes[i], static_cast<int16_t>(x + i * CLOCK_PITCH), y);
}

// Replaces a field of the shown time at (x, y): the old glyphs again in the erase colour, then
// the new ones in black.
void redraw_field(int16_t x, int16_t y, const Text160& old_text, const Text160& new_text,
                  uint8_t erase_colour) {
    set_draw_colour(erase_colour);
    draw_clock_text(x, y, old_text);
    set_colour_black();
    draw_clock_text(x, y, new_text);
}

} // namespace

void draw_clock_glyph(uint8_t ch, int16_t x, int16_t y) {
    if (ch == ':') {
        for (const GlyphRun& r : COLON_GLYPH)
            draw_run(r, x, y);
        return;
    }
    if (ch < '0' || ch > '9') return;
    for (const char* s = DIGIT_SEGMENTS[ch - '0']; *s; ++s) {
        const Segment& seg = SEGMENT_RUNS[*s - 'a'];
        for (int i = 0; i < seg.run_count; ++i)
            draw_run(seg.runs[i], x, y);
    }
}

void draw_clock_text(int16_t x, int16_t y, const Text160& text) {
    for (int i = 0; i < text.length; ++i)
        draw_clock_glyph(text.codes[i], static_cast<int16_t>(x + i * CLOCK_PITCH), y);
}

void run_clock(int16_t x, int16_t y) {
    const uint8_t erase_colour = GetColor();
    DosTime t = dos_get_time();
    Text160 hh = field_text(t.hour), mm = field_text(t.minute), ss = field_text(t.second);
    uint8_t shown_hour = t.hour, shown_minute = t.minute, shown_second = t.second;

    const Text160 whole = time_text(hh, mm, ss);
    erase_stale_glyphs(x, y, whole, erase_colour);
    set_colour_black();
    draw_clock_text(x, y, whole);
    set_draw_colour(erase_colour);

    const auto sx = static_cast<int16_t>(x + 6 * CLOCK_PITCH);
    const auto mx = static_cast<int16_t>(x + 3 * CLOCK_PITCH);
    // A tight poll of the time and the keyboard, with no wait between passes: the second
    // shows the moment the time service reports it.
    do {
        t = dos_get_time();
        if (t.second != shown_second) {
            const Text160 old = ss;
            ss = field_text(t.second);
            if (old.codes[0] == ss.codes[0]) {
                // Only the units digit changed.
                const auto ux = static_cast<int16_t>(sx + CLOCK_PITCH);
                set_draw_colour(erase_colour);
                draw_clock_glyph(old.codes[1], ux, y);
                set_colour_black();
                draw_clock_glyph(ss.codes[1], ux, y);
            } else {
                redraw_field(sx, y, old, ss, erase_colour);
            }
            shown_second = t.second;
        }
        if (t.minute != shown_minute) {
            const Text160 old = mm;
            mm = field_text(t.minute);
            redraw_field(mx, y, old, mm, erase_colour);
            shown_minute = t.minute;
        }
        if (t.hour != shown_hour) {
            const Text160 old = hh;
            hh = field_text(t.hour);
            redraw_field(x, y, old, hh, erase_colour);
            shown_hour = t.hour;
        }
    } while (!key_waiting());

    shown.on_screen = true;
    shown.x = x;
    shown.y = y;
    shown.text = time_text(hh, mm, ss);
    set_draw_colour(erase_colour);
}

void forget_shown_time() { shown.on_screen = false; }

void reset_clock_state() { shown = ShownTime{}; }
