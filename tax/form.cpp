// The heading-text step and the entry form of eleven rows, typed with the line editor and
// checked as each row is accepted.
#include "tax/form.h"

#include <cmath>

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tax/words.h"
#include "text/editor.h"
#include "text/render.h"
#include "text/screen_texts.h"

static void validate_amount(const Text160& text, bool& ok, Amount& value); // below

namespace {
constexpr int16_t FIELD_X = 140;
constexpr int16_t AMOUNT_LIMIT = 212; // nine cells from x 140
constexpr int16_t CHOICE_LIMIT = 148; // one cell
constexpr int16_t UNIT_X = 220;
constexpr uint8_t KEY_ENTER = 13, KEY_SPACE = 32;

// The heading field.
constexpr int16_t HEADING_X = 193, HEADING_Y = 219, HEADING_LIMIT = 393;

// The editor's limit of a row's field: one cell for rows 2 to 5, nine for the amounts.
int16_t row_limit(int row) { return row >= 2 && row <= 5 ? CHOICE_LIMIT : AMOUNT_LIMIT; }

int16_t row_top(int row) { return static_cast<int16_t>(75 + 30 * (row - 1)); }
int16_t row_line(int row) { return static_cast<int16_t>(row_top(row) + 9); }

// The unit word drawn beside a row's value, or null.
const Wording* unit_word(int row) {
    if (row == 2 || row == 3) return nullptr;
    if (row == 4 || row == 5) return &COUNT_WORD;
    return &CURRENCY_WORD;
}

// Draws a refused or replaced text again in colour 0, which erases it.
void erase_text(int16_t x, int16_t y, const Text160& text) {
    set_colour_black();
    draw_text(x, y, text);
}

// Saves the screen under a pop-up box and puts it back; one pop-up is open at a time. The
// saved area reaches 2 pixels past the box, since the framed panel of the Hercules card
// clears that far.
constexpr int16_t SAVE_MARGIN = 2;
void save_screen(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    GetImage(static_cast<int16_t>(x1 - SAVE_MARGIN), static_cast<int16_t>(y1 - SAVE_MARGIN),
             static_cast<int16_t>(x2 + SAVE_MARGIN), static_cast<int16_t>(y2 + SAVE_MARGIN),
             save_under);
}
void restore_screen(int16_t x1, int16_t y1) {
    PutImage(static_cast<int16_t>(x1 - SAVE_MARGIN), static_cast<int16_t>(y1 - SAVE_MARGIN),
             save_under, COPY_PUT);
}

void timed_notice(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t tx, int16_t ty,
                  const Wording& notice, uint16_t delay_ms) {
    save_screen(x1, y1, x2, y2);
    draw_framed_panel(x1, y1, x2, y2, 7, 15, 0, 11);
    set_draw_colour(1);
    draw_text(tx, ty, words(notice));
    screen_text_notice(x1, y1, x2, y2);
    wait_ms(delay_ms); // no key shortens it; keys typed meanwhile stay queued
    restore_screen(x1, y1);
}

// Types a numeric row until it holds an amount of 0 or more. The text is left on the form.
void ask_amount(int row, Text160& text, Amount& value) {
    for (;;) {
        set_draw_colour(14);
        do {
            edit_line(EDIT_NUMERIC, FIELD_X, row_line(row), row_limit(row), text);
        } while (text.length == 0);
        bool ok = false;
        validate_amount(text, ok, value);
        if (ok) return;
        notice_invalid_amount();
        erase_text(FIELD_X, row_line(row), text);
        set_colour_white();
    }
}

// A count row with its own upper bound and notice.
Amount ask_count(int row, Amount most, void (*notice)(), Text160& text) {
    Amount value = 0;
    for (;;) {
        ask_amount(row, text, value);
        if (!(value > most)) return value;
        beep_alert();
        notice();
        erase_text(FIELD_X, row_line(row), text);
        set_colour_white();
    }
}

// Row 2 or 3: one digit from 1 to n, typed while its legend is open beside it. The digit
// is replaced by the choice's word.
void ask_choice(int row, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Wording* choices,
                int n) {
    save_screen(x1, y1, x2, y2);
    draw_framed_panel(x1, y1, x2, y2, 7, 15, 0, 0);
    set_draw_colour(11);
    draw_text(220, static_cast<int16_t>(y1 + 20), choice_legend(choices, n));
    screen_text_notice(x1, y1, x2, y2);
    Text160 text;
    int16_t choice = 0;
    for (;;) {
        set_draw_colour(14);
        do {
            edit_line(EDIT_NUMERIC, FIELD_X, row_line(row), row_limit(row), text);
        } while (text.length == 0);
        choice = choice_code(text, n);
        if (choice != 0) break;
        beep_alert();
        erase_text(FIELD_X, row_line(row), text);
        set_colour_white();
    }
    restore_screen(x1, y1);
    erase_text(FIELD_X, row_line(row), text);
    accept_row(row, text, choice);
    set_draw_colour(14);
    draw_text(FIELD_X, row_line(row), words(choices[choice - 1]));
}

// An amount row, stored as typed.
void ask_stored_amount(int row) {
    Text160 text;
    Amount value = 0;
    ask_amount(row, text, value);
    accept_row(row, text, value);
}

void ask_heading_text(Text160& text) {
    draw_framed_panel(81, 169, 559, 337, 7, 15, 0, 1);
    set_draw_colour(3);
    message_box(HEADING_REQUEST.count, 93, 177, 547, 207, words(HEADING_REQUEST));
    set_draw_colour(3);
    draw_filled_frame(93, 209, 183, 239);
    set_colour_black();
    draw_text(101, 219, words(HEADING_CAPTION));
    set_draw_colour(3);
    message_box(HEADING_INSTRUCTION.count, 93, 298, 547, 328, words(HEADING_INSTRUCTION));
    set_draw_colour(14);
    edit_line(EDIT_FREE, HEADING_X, HEADING_Y, HEADING_LIMIT, text);
}

uint8_t read_enter_or_space() {
    for (;;) {
        const uint8_t k = read_char_key();
        if (k == KEY_ENTER || k == KEY_SPACE) return k;
    }
}

void retype_heading_text(Text160& text) {
    erase_text(HEADING_X, HEADING_Y, text);
    set_colour_white();
    Text160 typed;
    edit_line(EDIT_FREE, HEADING_X, HEADING_Y, HEADING_LIMIT, typed);
    if (typed.length == 0)
        draw_text(HEADING_X, HEADING_Y, text); // the old one stays
    else
        text = typed;
}

void offer_heading_retype(Text160& text) {
    set_draw_colour(3);
    message_box(HEADING_RETYPE_KEYS.count, 93, 298, 547, 328, words(HEADING_RETYPE_KEYS));
    draw_cursor(185, HEADING_Y, true);
    const uint8_t k = read_enter_or_space();
    set_colour_black();
    draw_cursor(185, HEADING_Y, true);
    set_colour_white();
    if (k == KEY_SPACE) retype_heading_text(text);
}
} // namespace

int row_cells(int row) { return (row_limit(row) - FIELD_X) / 8; }
int heading_cells() { return (HEADING_LIMIT - HEADING_X) / 8; }

void prompt_bar(int16_t x, const Wording& prompt) {
    set_draw_colour(14);
    draw_filled_frame(15, 406, 290, 438);
    set_draw_colour(1);
    draw_text(x, 416, words(prompt));
}

void confirm_heading_text() {
    Text160 text;
    ask_heading_text(text);
    if (text.length > 0 && !text_is(text, "0")) {
        for (;;) {
            set_draw_colour(3);
            message_box(HEADING_ACCEPT_KEYS.count, 93, 298, 547, 328, words(HEADING_ACCEPT_KEYS));
            if (read_enter_or_space() == KEY_ENTER) break;
            offer_heading_retype(text);
        }
    }
    // Kept whole: the field's 25 cells bound it, and marks take no cell, so a heading of
    // marked letters holds up to twice as many codes and all of them reach the print.
    heading_text = text;
}

// convert_amount with beep_alert on refusal.
static void validate_amount(const Text160& text, bool& ok, Amount& value) {
    convert_amount(text, ok, value);
    if (!ok) beep_alert();
}

void draw_label_box(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    const Text160& text) {
    const uint8_t c = GetColor();
    if (c != 0) {
        set_draw_colour(7);
        for (int16_t y = y1; y <= y2; ++y)
            draw_hline(x1, x2, y);
    } else {
        set_colour_black();
        for (int16_t y = static_cast<int16_t>(y1 + 1); y <= y2 - 1; ++y)
            draw_hline(static_cast<int16_t>(x1 + 1), static_cast<int16_t>(x2 - 1), y);
    }
    const int16_t x = static_cast<int16_t>(x1 + std::lround((x2 - x1 - 8 * n) / 2.0));
    const int16_t y = static_cast<int16_t>(y1 + 9);
    if (c != 0) {
        set_colour_black();
        draw_text(x, y, text);
        set_draw_colour(c);
    } else {
        set_colour_white();
        draw_text(x, y, text);
    }
}

void draw_form_label(int16_t row) {
    if (row < 1 || row > FORM_ROWS) return;
    const Wording& label = row_label(row);
    draw_label_box(label.count, 17, row_top(row), 130, static_cast<int16_t>(row_top(row) + 28),
                   words(label));
    if (const Wording* unit = unit_word(row)) {
        set_draw_colour(15);
        draw_text(UNIT_X, row_line(row), words(*unit));
    }
}

void draw_form_labels_inverted() {
    for (int16_t row = 1; row <= FORM_ROWS; ++row) {
        set_colour_black();
        draw_form_label(row);
    }
}

Text160 status_word(int16_t status_code) {
    if (status_code < 1 || status_code > 3) return Text160{};
    return words(STATUS_WORDS[status_code - 1]);
}

Text160 detail_word(int16_t status_detail_code) {
    if (status_detail_code < 1 || status_detail_code > 2) return Text160{};
    return words(DETAIL_WORDS[status_detail_code - 1]);
}

void notice_invalid_amount() {
    timed_notice(320, 85, 528, 135, 340, 105, INVALID_AMOUNT_NOTICE, 20000);
}
void notice_count_over_three() {
    timed_notice(310, 154, 598, 204, 330, 174, COUNT_OVER_THREE_NOTICE, 10000);
}
void notice_count_over_total() {
    timed_notice(310, 184, 606, 234, 330, 204, COUNT_OVER_TOTAL_NOTICE, 10000);
}

void enter_first_amount(Text160& result) {
    no_result_stored = 0;
    draw_framed_panel(5, 67, 300, 445, 7, 15, 0, 1);
    for (int16_t row = 1; row <= FORM_ROWS; ++row) {
        set_draw_colour(7);
        draw_form_label(row);
    }
    prompt_bar(28, FIRST_ROW_PROMPT);
    Text160 text;
    Amount value = 0;
    ask_amount(1, text, value);
    // Only the exact text "0" abandons; "00" or "0.0" are zero incomes.
    result = text;
    if (text_is(text, "0")) no_result_stored = 1;
}

void enter_remaining_fields(const Text160& first) {
    TaxInput& in = tax_input;
    bool ok = false;
    Amount gross = 0;
    convert_amount(first, ok, gross);
    accept_row(1, first, gross);

    ask_choice(2, 200, 94, 474, 144, STATUS_WORDS, 3);
    if (row_asked(3, in.status_code, row_text(4)))
        ask_choice(3, 200, 124, 320, 174, DETAIL_WORDS, 2);
    if (row_asked(4, in.status_code, row_text(4))) {
        Text160 text;
        const Amount total = ask_count(4, COUNT_MOST, notice_count_over_three, text);
        accept_row(4, text, total);
        if (row_asked(5, in.status_code, text)) {
            const Amount higher = ask_count(5, in.count_total, notice_count_over_total, text);
            accept_row(5, text, higher);
        }
    }
    // Rows 6 and 8 are capped on the value only; their texts stay as typed.
    for (int row = 6; row <= FORM_ROWS; ++row)
        ask_stored_amount(row);
}
