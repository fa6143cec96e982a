// The main menu: title bar with the live clock, three item buttons, the credits box, today's
// date, the F1 hint and the description of the highlighted item.
#pragma once

#include <cstdint>

#include "text/text160.h"

struct KeyEvent {
    uint8_t char_code; // 0 for function and arrow keys
    uint8_t scan_code;
};

struct ItemSpan {
    int16_t left_x, right_x;
};

// The buttons of items 1 to 3 (index 0 to 2); all span rows 37 to 65.
extern const ItemSpan MENU_ITEM_SPANS[3];

// Added to the year of the DOS date service before it is shown.
constexpr int16_t YEAR_OFFSET = 543;

// Draws the menu and returns when Enter, Esc or F1 is pressed, with '1', '2', '3' or ';' in
// menu_choice; updates menu_item.
void main_menu(char& menu_choice);

// Everything of the menu screen but the credits box and the highlight.
void draw_menu_screen();
// The description bar at the bottom for item 1, 2 or 3.
void draw_item_description(int16_t item);

// "day month year" with the year shifted by YEAR_OFFSET, and the weekday's name.
void format_date_texts(int16_t year, uint8_t month, uint8_t day, uint8_t weekday,
                       Text160& date_text, Text160& weekday_text);
