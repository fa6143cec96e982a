// The heading-text step and the entry form: its rows, checks, legends and timed notices.
#pragma once

#include <cstdint>

#include "tax/input.h"
#include "text/text160.h"

// The first step of a new entry; leaves the answer in heading_text ("0" sends the caller back
// to the menu, an empty text goes on to the form).
void confirm_heading_text();

// Row 1 alone on a freshly drawn form: the accepted text, or "0" when the user abandons.
void enter_first_amount(Text160& result);
// Stores row 1 from its accepted text, then asks rows 2 to 11.
void enter_remaining_fields(const Text160& first);

// The letters a row's field (1 to 11) and the heading field hold: the editor refuses more.
int row_cells(int row);
int heading_cells();

// One label box: grey when the current colour is not 0, inverted (cleared, white text) when
// it is 0. n is the text's advancing letters and centres it in the box.
void draw_label_box(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Text160& text);
// A form row's label box and its unit word; other row numbers draw nothing.
void draw_form_label(int16_t row);
void draw_form_labels_inverted();

// The words shown for a status or detail code (empty for 0).
Text160 status_word(int16_t status_code);
Text160 detail_word(int16_t status_detail_code);

void notice_invalid_amount();
void notice_count_over_three();
void notice_count_over_total();

struct Wording;
// The form's prompt bar at its foot, its text starting at x.
void prompt_bar(int16_t x, const Wording& prompt);
