// The main menu: draws the whole screen afresh at every call, runs the clock while no key is
// waiting, moves the highlight with the arrows and returns the user's decision.
#include "app/menu.h"

#include <string>

#include "app/clock.h"
#include "app/shell.h"
#include "app/words.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tax/edition.h"
#include "text/centre.h"
#include "text/render.h"
#include "text/screen_texts.h"

const ItemSpan MENU_ITEM_SPANS[3] = {{0, 125}, {250, 390}, {535, 639}};

namespace {

// The arrows and F1 are told by scan code alone, so the keypad's 4 and 6 move the highlight
// with NumLock on as well as off.
constexpr uint8_t SCAN_F1_KEY = 0x3B, SCAN_LEFT_KEY = 0x4B, SCAN_RIGHT_KEY = 0x4D;
constexpr uint8_t ENTER = 13, ESC = 27;

constexpr int16_t ITEM_TOP = 37, ITEM_BOTTOM = 65;
constexpr int16_t CLOCK_X = 260, CLOCK_Y = 10;
constexpr uint8_t TITLE_BAR_COLOUR = 7;

void draw_words(int16_t x, int16_t y, std::string_view words) { draw_text(x, y, make_text(words)); }

void draw_item_button(int16_t item, bool pressed) {
    const ItemSpan& s = MENU_ITEM_SPANS[item - 1];
    if (pressed) {
        draw_bevel_panel(s.left_x, ITEM_TOP, s.right_x, ITEM_BOTTOM, 7, 8, 15);
        screen_text_chosen(s.left_x, ITEM_TOP, s.right_x, ITEM_BOTTOM);
    } else {
        draw_bevel_panel(s.left_x, ITEM_TOP, s.right_x, ITEM_BOTTOM, 7, 15, 8);
    }
}

// The title bar's texts in black: the title word (with the date label while the menu waits)
// and the program title, drawn twice a pixel apart to thicken it.
void draw_title_texts(bool with_date_label) {
    set_colour_black();
    std::string label(TITLE_WORD);
    if (with_date_label) label += edition == EDITION_B ? DATE_LABEL_B : DATE_LABEL_A;
    draw_words(15, 14, label);
    draw_words(445, 14, PROGRAM_TITLE);
    draw_words(446, 14, PROGRAM_TITLE);
}

void append_words(Text160& text, std::string_view words) {
    for (char c : words)
        text_append(text, static_cast<LetterCode>(c));
}

} // namespace

// Waits for a key through the BIOS keyboard service: character and scan code together.
static KeyEvent read_key_and_scan() {
    const BiosKey k = bios_read_key();
    return {k.char_code, k.scan_code};
}

void format_date_texts(int16_t year, uint8_t month, uint8_t day, uint8_t weekday,
                       Text160& date_text, Text160& weekday_text) {
    date_text = Text160{};
    append_words(date_text, std::to_string(day));
    text_append(date_text, ' ');
    if (month >= 1 && month <= 12) append_words(date_text, MONTH_NAMES[month]);
    text_append(date_text, ' ');
    append_words(date_text, std::to_string(year + YEAR_OFFSET));
    weekday_text = Text160{};
    if (weekday <= 6) append_words(weekday_text, WEEKDAY_NAMES[weekday]);
}

void draw_item_description(int16_t item) {
    set_draw_colour(7);
    draw_filled_frame(4, 447, 635, 477);
    set_colour_black();
    if (item >= 1 && item <= 3) {
        const CountedText& d = ITEM_DESCRIPTIONS[item - 1];
        draw_words(centre_x_for_count(d.count), 457, d.letters);
    }
    set_colour_white();
}

void draw_menu_screen() {
    set_draw_colour(TITLE_BAR_COLOUR);
    draw_double_frame(0, 0, 639, 35);
    draw_filled_frame(4, 2, 635, 33);
    forget_shown_time(); // the bar is painted afresh: no old time left to erase
    draw_title_texts(true);

    for (int16_t item = 1; item <= 3; ++item)
        draw_item_button(item, false);
    draw_words(2, 46, MENU_LABELS); // in the colour the bevel leaves: 0, or 15 on mono

    set_draw_colour(7);
    draw_double_frame(0, 66, 639, 479);

    const DosDate d = dos_get_date();
    Text160 date_text, weekday_text;
    format_date_texts(d.year, d.month, d.day, d.weekday, date_text, weekday_text);
    set_draw_colour(10);
    draw_text(14, 402, weekday_text);
    set_draw_colour(13);
    draw_text(14, 420, date_text);

    draw_bevel_panel(550, 420, 586, 445, 7, 15, 8);
    set_colour_black();
    draw_words(553, 425, HELP_KEY_LABEL);
    set_draw_colour(11);
    draw_words(588, 425, HELP_KEY_HINT);

    draw_item_description(menu_item);
}

static void draw_credits_box() {
    draw_bevel_panel(150, 193, 490, 317, 3, 15, 8);
    draw_bevel_panel(160, 203, 480, 307, 7, 8, 15);
    const int16_t ys[3] = {225, 250, 275};
    const uint8_t colours[3] = {14, 5, 1};
    for (int i = 0; i < 3; ++i) {
        const Text160 line = make_text(CREDIT_LINES[i]);
        set_draw_colour(colours[i]);
        draw_text(text_centre_x(line), ys[i], line);
    }
}

void main_menu(char& choice) {
    SetActivePage(0);
    SetVisualPage(0);
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    ClearViewPort();
    SetBkColor(1); // colour 0 shows blue from here on

    draw_menu_screen();
    draw_credits_box();
    choice = 0;
    draw_item_description(menu_item);
    SetBkColor(1);
    SetVisualPage(0);

    int16_t sel = menu_item;
    draw_item_button(sel, true);
    draw_words(2, 46, MENU_LABELS);

    KeyEvent k;
    do {
        // The clock erases in the colour current at its start: the title bar's.
        set_draw_colour(TITLE_BAR_COLOUR);
        run_clock(CLOCK_X, CLOCK_Y);
        k = read_key_and_scan();
        if (k.scan_code == SCAN_F1_KEY) {
            choice = ';';
            menu_item = sel;
        } else if (k.scan_code == SCAN_LEFT_KEY || k.scan_code == SCAN_RIGHT_KEY) {
            draw_item_button(sel, false);
            if (k.scan_code == SCAN_LEFT_KEY)
                sel = static_cast<int16_t>(sel == 1 ? 3 : sel - 1);
            else
                sel = static_cast<int16_t>(sel == 3 ? 1 : sel + 1);
            draw_item_button(sel, true);
            draw_words(2, 46, MENU_LABELS);
            draw_item_description(sel);
        }
    } while (k.char_code != ENTER && k.char_code != ESC && k.scan_code != SCAN_F1_KEY);

    screen_text_no_choice();
    // The decision is taken: the clock and the date label go, the titles stay.
    set_draw_colour(TITLE_BAR_COLOUR);
    draw_filled_frame(4, 2, 635, 33);
    forget_shown_time();
    draw_title_texts(false);

    if (k.char_code == ESC) {
        menu_item = sel;
        choice = '3';
    }
    if (k.char_code == ENTER) {
        menu_item = sel;
        choice = static_cast<char>('0' + sel);
    }
}
