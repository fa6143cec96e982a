// The line editor: the free mode with its two key modes and pair rules, the four restricted
// modes, and the typing and erasing steps that keep the pen in step with the text.
#include "text/editor.h"

#include <utility>

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "text/key_tables.h"
#include "text/render.h"
#include "text/screen_texts.h"

// The steps of a field, shared by the two loops (below).
static void append_typed_letter(int16_t& x, int16_t y, int16_t limit, LetterCode& previous,
                                LetterCode code, Text160& text);
static void backspace_letter(int16_t& x, int16_t& y, Text160& text, LetterCode& previous,
                             bool block_cursor);
static void edit_line_restricted(int16_t mode, int16_t x, int16_t y, int16_t limit, Text160& text);

namespace {

constexpr LetterCode KEY_BACKSPACE = 8;
constexpr LetterCode KEY_ENTER = 13;
constexpr LetterCode UNDERLINE_MARK = 92;
constexpr LetterCode SPACE = 32;

EditObserver observer;

void show_field(const Text160& text, int16_t x, int16_t y, bool block_cursor) {
    if (observer) observer(EditView{text, x, y, block_cursor});
}

int16_t moved(int16_t v, int d) { return static_cast<int16_t>(v + d); }

void erase_cursor(int16_t x, int16_t y, bool block_cursor, uint8_t colour) {
    set_colour_black();
    draw_cursor(x, y, block_cursor);
    set_draw_colour(colour);
}

bool is_restricted(int16_t mode) { return mode >= EDIT_PRINTABLE && mode <= EDIT_ALPHA; }

// Reads keys until one the free mode accepts; every other one beeps.
LetterCode read_free_key(KeyMode key_mode, const Text160& text, int16_t x, int16_t y) {
    for (;;) {
        show_field(text, x, y, key_mode == KEY_OWN);
        const uint8_t c = read_key();
        if (c == 0) {
            const uint8_t scan = read_key();
            LetterCode code = 0;
            if (key_mode == KEY_LATIN && alt_letter_code(scan, code)) return code;
        } else if (c == KEY_BACKSPACE || c == KEY_ENTER || c >= 32) {
            return c;
        }
        beep_reject();
    }
}

// Reads keys until one of the restricted mode's codes (or an Alt letter in EDIT_PRINTABLE).
LetterCode read_restricted_key(int16_t mode, const Text160& text, int16_t x, int16_t y) {
    const CodeSet& accepted = RESTRICTED_MODE_CODES[mode - EDIT_PRINTABLE];
    for (;;) {
        show_field(text, x, y, false);
        const uint8_t c = read_key();
        if (c == 0) {
            const uint8_t scan = read_key();
            LetterCode code = 0;
            if (mode == EDIT_PRINTABLE && alt_letter_code(scan, code)) return code;
        } else if (c == KEY_BACKSPACE || c == KEY_ENTER || in_code_set(accepted, c)) {
            return c;
        }
        beep_reject();
    }
}

bool rule_refuses(const PairRule& rule, LetterCode code, LetterCode last) {
    return in_code_set(rule.typed, code) && in_code_set(rule.last, last);
}

bool pair_refused(KeyMode key_mode, LetterCode code, LetterCode last) {
    if (key_mode == KEY_LATIN) return rule_refuses(PAIR_RULES[RULE_DOUBLE_UNDERLINE], code, last);
    for (const PairRule& rule : PAIR_RULES)
        if (rule_refuses(rule, code, last)) return true;
    return false;
}

// Draws an accepted letter at the pen and keeps it (or takes it back).
void type_letter(int16_t& x, int16_t& y, int16_t limit, LetterCode& previous, LetterCode code,
                 Text160& text, bool block_cursor, uint8_t colour) {
    erase_cursor(x, y, block_cursor, colour);
    draw_letter(code, previous, x, y);
    x = moved(x, CELL_ADVANCE);
    append_typed_letter(x, y, limit, previous, code, text);
}

// Backspace: refused on an empty text, else the last letter goes.
void press_backspace(int16_t& x, int16_t& y, Text160& text, LetterCode& previous,
                     bool block_cursor) {
    if (text.length == 0)
        beep_reject();
    else
        backspace_letter(x, y, text, previous, block_cursor);
}

} // namespace

void set_edit_observer(EditObserver o) { observer = std::move(o); }

void reset_editor_state() { observer = nullptr; }

LetterCode map_own_key(LetterCode code) {
    for (const OwnKey& k : OWN_KEY_LAYOUT)
        if (k.key == code) return k.code;
    return code;
}

// Keeps a letter just drawn, with the pen already moved past it: past the limit, or with the
// text full, the letter is erased again with a beep and the pen taken back; otherwise it is
// appended and becomes the previous letter.
static void append_typed_letter(int16_t& x, int16_t y, int16_t limit, LetterCode& previous,
                                LetterCode code, Text160& text) {
    // A full text cannot keep the letter either; taking it back like one past the limit keeps
    // the pen in step with the text and leaves nothing on the screen that Backspace cannot
    // reach.
    if (x > limit || text.length >= TEXT_CAPACITY) {
        const uint8_t colour = GetColor();
        const bool advances = !is_mark_code(code);
        if (advances) x = moved(x, -CELL_ADVANCE);
        beep_reject();
        // The same previous letter gives the same pixels, so exactly those are cleared.
        set_colour_black();
        draw_letter(code, previous, x, y);
        if (!advances) x = moved(x, CELL_ADVANCE); // the mark's form moved the pen back
        set_draw_colour(colour);
        return;
    }
    text_append(text, code);
    previous = code;
}

// The lift with which the text's last letter, the mark, was drawn, applied to the pen.
static void lift_erased_mark_pen(MarkLift& state, int16_t& x, int16_t& y, const Text160& text,
                                 LetterCode mark) {
    state = MARK_NOT_LIFTED;
    if (!is_lifted_mark(mark) || text.length < 2) return;
    lift_mark_pen(state, x, y, text.codes[text.length - 2]);
}

// Erases the text's last letter (and, for an advancing one, the cursor) and removes it; the
// pen moves back by the letter's advance. Leaves the colour as it found it.
static void erase_last_letter(int16_t& x, int16_t& y, Text160& text, bool block_cursor) {
    if (text.length == 0) return;
    const uint8_t colour = GetColor();
    const LetterCode last = text.codes[text.length - 1];
    if (is_mark_code(last)) {
        // Drawn with the space before it the mark is not lifted, so the lift it had when it
        // was typed is applied by hand; the pen and the cursor end where they were.
        MarkLift lift = MARK_NOT_LIFTED;
        lift_erased_mark_pen(lift, x, y, text, last);
        set_colour_black();
        draw_letter(last, SPACE, x, y);
        --text.length;
        x = moved(x, CELL_ADVANCE);
        restore_mark_pen(lift, x, y);
    } else {
        set_colour_black();
        draw_cursor(x, y, block_cursor);
        x = moved(x, -CELL_ADVANCE);
        draw_letter(last, SPACE, x, y);
        --text.length;
    }
    set_draw_colour(colour);
}

// Backspace: erase_last_letter, then the previous letter is the new last one (or the space).
static void backspace_letter(int16_t& x, int16_t& y, Text160& text, LetterCode& previous,
                             bool block_cursor) {
    erase_last_letter(x, y, text, block_cursor);
    previous = text.length > 0 ? text.codes[text.length - 1] : SPACE;
}

void edit_line(int16_t mode, int16_t x, int16_t y, int16_t limit, Text160& text) {
    if (is_restricted(mode)) {
        edit_line_restricted(mode, x, y, limit, text);
        return;
    }
    text.length = 0;
    const uint8_t colour = GetColor();
    const int16_t first_x = x;
    KeyMode key_mode = KEY_OWN;
    LetterCode previous = SPACE;
    for (;;) {
        set_draw_colour(colour);
        const bool block = key_mode == KEY_OWN;
        draw_cursor(x, y, block);
        screen_text_typing(first_x, y, text);
        LetterCode code = read_free_key(key_mode, text, x, y);
        if (key_mode == KEY_OWN) code = map_own_key(code);
        if (code == KEY_TOGGLE) {
            beep_reject();
            erase_cursor(x, y, block, colour);
            key_mode = key_mode == KEY_OWN ? KEY_LATIN : KEY_OWN;
            continue;
        }
        if (code == KEY_BACKSPACE) {
            press_backspace(x, y, text, previous, block);
            continue;
        }
        if (text.length == 0 && in_code_set(START_REFUSED, code)) {
            beep_reject();
            continue;
        }
        if (code == KEY_ENTER) break;
        if (text.length > 0 && pair_refused(key_mode, code, previous)) {
            beep_reject();
            continue;
        }
        type_letter(x, y, limit, previous, code, text, block, colour);
    }
    erase_cursor(x, y, key_mode == KEY_OWN, colour);
    screen_text_typed(first_x, y, colour, text);
}

// The same for the restricted modes 1 to 4.
static void edit_line_restricted(int16_t mode, int16_t x, int16_t y, int16_t limit, Text160& text) {
    if (!is_restricted(mode)) {
        edit_line(mode, x, y, limit, text);
        return;
    }
    text.length = 0;
    const uint8_t colour = GetColor();
    const int16_t first_x = x;
    LetterCode previous = SPACE;
    for (;;) {
        set_draw_colour(colour);
        draw_cursor(x, y, false);
        screen_text_typing(first_x, y, text);
        const LetterCode code = read_restricted_key(mode, text, x, y);
        if (code == KEY_BACKSPACE) {
            press_backspace(x, y, text, previous, false);
            continue;
        }
        if (code == KEY_ENTER) break;
        // The underline mark needs a letter under it, and one of its own.
        if (code == UNDERLINE_MARK && (text.length == 0 || previous == UNDERLINE_MARK)) {
            beep_reject();
            continue;
        }
        type_letter(x, y, limit, previous, code, text, false, colour);
    }
    erase_cursor(x, y, false, colour);
    screen_text_typed(first_x, y, colour, text);
}
