// The texts on the live screen, for a reader of the screen who cannot see it: every text
// drawn and still shown, in reading order, with the field being typed, the chosen item and
// the notices and dialogs as they appear. Off until a host asks for it.
//
// What is shown is kept as the screen is drawn: draw_text adds each text, the line editor
// the field it leaves, and the graphics layer keeps what covers the page (PageCover). A fill
// in one colour or an image put back takes the cells of the texts under it (those whose
// middle pixel it covers), and the image brings back the texts it was saved with. A text drawn
// over another on its row takes its place, and one drawn in colour 0 where the page shows 0
// (an erasure) hides what it covers: text/reading_order holds that rule and the order. The
// fills in one colour are the screen's panels; those not inside an earlier one are read one by
// one, top down, but a panel drawn over part of an earlier one before it.
#pragma once

#include <cstdint>
#include <string>

#include "text/render.h"

// Starts (or stops) keeping the list, from an empty screen.
void track_screen_texts(bool on);
// Off and empty, as when the program is loaded.
void reset_screen_texts_state();

// From draw_text: a text it drew, as it was about to draw it (the pixels under it are still
// those before it).
void screen_text_drawn(const DrawnText& text);
// From the line editor: the field being typed and what it holds; typed: typing is over, and
// what the field holds stays on the screen as drawn in that colour.
void screen_text_typing(int16_t x, int16_t y, const Text160& text);
void screen_text_typed(int16_t x, int16_t y, uint8_t colour, const Text160& text);
// The chosen item of a menu: the letters drawn within this rectangle.
void screen_text_chosen(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The menu has been left: no item is chosen any more.
void screen_text_no_choice();
// A notice or dialog that opens here: its texts are told as soon as the screen is next read.
void screen_text_notice(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Changes whenever what the screen text says may have changed.
uint32_t screen_texts_version();

// The screen as lines of text (UTF-8): "Chosen: " and the chosen item, "Typing: " and the row
// of the field being typed, then one line per row of each panel, its texts in order, an empty
// line between panels.
std::string screen_text_lines();
// The notices and dialogs opened, and the chosen items changed, since the last call, one line
// each; empty when there are none.
std::string take_screen_announcements();
