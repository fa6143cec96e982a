// The road of one entry from the form to the worksheet, the worksheet's prompt, and the
// review of the stored entry from the menu.
#include "tax/flow.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "devices/screen_copy.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "host/print_text.h"
#include "tax/form.h"
#include "tax/input.h"
#include "tax/rules.h"
#include "tax/words.h"
#include "tax/worksheet.h"
#include "text/reading_order.h"
#include "text/render.h"

namespace {
constexpr uint8_t KEY_ENTER = 13, KEY_CTRL_P = 16, KEY_ESC = 27;
constexpr uint16_t BLINK_MS = 5000;
constexpr uint8_t PAPER_FEED_ROWS = 135; // ESC J 135: 135/180 inch

// The print layout's parts in the order they are read, each with its role on the sheet: the
// heading, the form's heading and its rows, the declaration, the worksheet's title and lines.
constexpr ReadingPanel PRINT_PANELS[] = {
    {16, 15, 250, 46},   {16, 47, 250, 70},  {16, 71, 250, 402},
    {16, 403, 250, 447}, {253, 15, 632, 46}, {253, 47, 632, 447},
};
const std::vector<PrintRole> PRINT_ROLES = {PrintRole::TITLE, PrintRole::HEADING, PrintRole::TABLE,
                                            PrintRole::NOTE,  PrintRole::HEADING, PrintRole::TABLE};

void device_send(std::initializer_list<uint8_t> bytes) {
    printer_device_write(bytes.begin(), bytes.size());
}
} // namespace

// The eleven labels with the stored texts, the status word and the detail word.
static void draw_entered_form();
// Puts back the values the last computation changed in place.
static void restore_entry_amounts();
static void show_no_result_notice();

void run_new_entry() {
    for (;;) {
        reset_tax_input();
        Text160 first;
        enter_first_amount(first);
        if (text_is(first, "0")) return;
        prompt_bar(60, REMAINING_ROWS_PROMPT);
        enter_remaining_fields(first);
        prompt_bar(24, FINAL_PROMPT);
        uint8_t k = 0;
        do {
            k = read_char_key();
        } while (k != KEY_ENTER && k != KEY_ESC);
        if (k == KEY_ENTER) {
            review_and_print();
            return;
        }
        // Esc: the whole form again; the heading stays.
    }
}

void review_and_print() {
    show_worksheet(WORKSHEET_SCREEN);
    set_draw_colour(11);
    draw_filled_frame(262, 445, 623, 470);
    const Text160 prompt = words(WORKSHEET_PROMPT);
    uint8_t k = 0;
    for (;;) {
        // Shown, then drawn in the bar's colour to hide it; the key is looked at only after a
        // whole cycle.
        SetColor(1);
        draw_text(340, 453, prompt);
        wait_ms(BLINK_MS);
        SetColor(11);
        draw_text(340, 453, prompt);
        wait_ms(BLINK_MS);
        if (key_waiting()) {
            k = read_char_key();
            if (k == KEY_ENTER || k == KEY_CTRL_P) break;
        }
    }
    set_colour_white();
    if (k == KEY_CTRL_P && printer_ready(1)) print_worksheet();
}

void print_worksheet() {
    // The layout's texts are recorded as they are drawn, for the print's text layer.
    std::vector<DrawnText> drawn;
    record_drawn_texts(&drawn);
    clear_screen();
    SetBkColor(0);
    // The left frame and its title box, in the current colour (white).
    draw_double_frame(13, 12, 253, 449);
    draw_frame(16, 15, 250, 46);
    if (text_is(heading_text, "0")) heading_text = Text160{};
    Text160 caption = words(PRINT_CAPTION);
    for (const char* c = " : "; *c; ++c)
        text_append(caption, static_cast<LetterCode>(*c));
    draw_text(25, 26, caption);
    // The heading is drawn apart, so that none of its codes is cut from a longer text.
    draw_text(static_cast<int16_t>(25 + 8 * caption.length), 26, heading_text);
    draw_entered_form();
    draw_form_labels_inverted();
    restore_entry_amounts();
    show_worksheet(WORKSHEET_PRINT);
    set_draw_colour(11);
    draw_text(32, 55, words(PRINT_FORM_HEADING));
    set_draw_colour(15);
    draw_frame(16, 403, 250, 447);
    set_draw_colour(10);
    draw_text(28, 412, words(PRINT_NOTE_LINE));
    draw_text(65, 432, words(PRINT_SIGNATURE_LINE));
    record_drawn_texts(nullptr);

    // The texts go ahead of the job. Then paper feed and unidirectional printing through
    // the device, the screen through the BIOS, then the form feed through the device again.
    printer_texts(
        screen_copy_texts(reading_order(drawn, PRINT_PANELS), 479, PAPER_FEED_ROWS, PRINT_ROLES));
    device_send({0x1B, 0x4A, PAPER_FEED_ROWS});
    device_send({0x1B, 0x55, 0x01});
    print_screen_copy(479);
    device_send({0x0C});
}

static void draw_entered_form() {
    const TaxInput stored = tax_input; // the texts as they stand now, copied whole
    auto text_of = [&stored](int row) { return stored.texts[stored_position(row)]; };
    // Colour 14 is current before every label, so each comes out in the grey style.
    SetColor(14);
    draw_form_label(1);
    SetColor(14);
    draw_text(140, 84, text_of(1));
    draw_form_label(2);
    SetColor(14);
    draw_text(140, 114, status_word(stored.status_code));
    draw_form_label(3);
    SetColor(14);
    draw_text(140, 144, detail_word(stored.status_detail_code));
    for (int16_t row = 4; row <= FORM_ROWS; ++row) {
        draw_form_label(row);
        SetColor(14);
        draw_text(140, static_cast<int16_t>(174 + 30 * (row - 4)), text_of(row));
    }
}

static void restore_entry_amounts() {
    tax_input.gross_income = line1_copy;
    tax_input.split_deduction = split_deduction_copy;
    tax_input.plain_allowance = plain_allowance_copy;
    tax_input.halvable_allowance = halvable_allowance_copy;
}

static void show_no_result_notice() {
    beep_alert();
    draw_framed_panel(168, 112, 472, 255, 7, 15, 0, 13);
    set_draw_colour(14);
    message_box(NO_RESULT_NOTICE.count, 180, 120, 460, 150, words(NO_RESULT_NOTICE));
    draw_bevel_panel(230, 191, 280, 215, 7, 15, 8);
    set_draw_colour(1);
    draw_text(235, 195, make_text("Enter"));
    draw_text(283, 195, words(NO_RESULT_HINT));
    while (read_char_key() != KEY_ENTER) {
    }
}

void review_last_result() {
    if (tax_input.gross_income == 0 && no_result_stored == 1) {
        show_no_result_notice();
        return;
    }
    draw_framed_panel(5, 67, 300, 412, 7, 15, 0, 1);
    draw_entered_form();
    restore_entry_amounts();
    review_and_print();
}
