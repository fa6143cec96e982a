// The fixed texts of the heading step, the entry form, the notices and the worksheet, each
// with the count the screen places it by.
#pragma once

#include <cstdint>

#include "text/text160.h"

// A fixed text and its count: advancing letters for texts that are centred or boxed by it,
// codes for the others.
struct Wording {
    const char* text;
    int16_t count;
};

// The label of a form row (1 to 11) in this program's edition; its count is its advancing
// letters.
const Wording& row_label(int row);

extern const Wording CURRENCY_WORD;
extern const Wording COUNT_WORD;
extern const Wording STATUS_WORDS[3]; // status_code 1 to 3
extern const Wording DETAIL_WORDS[2]; // status_detail_code 1 and 2
// The choice legend of row 2 or 3: "1=", "2=" ... each followed by its word.
Text160 choice_legend(const Wording* choices, int n);

extern const Wording HEADING_REQUEST;
extern const Wording HEADING_CAPTION;
extern const Wording HEADING_INSTRUCTION;
extern const Wording HEADING_ACCEPT_KEYS;
extern const Wording HEADING_RETYPE_KEYS;

extern const Wording FIRST_ROW_PROMPT;
extern const Wording REMAINING_ROWS_PROMPT;
extern const Wording FINAL_PROMPT;
extern const Wording INVALID_AMOUNT_NOTICE;
extern const Wording COUNT_OVER_THREE_NOTICE;
extern const Wording COUNT_OVER_TOTAL_NOTICE;

extern const Wording WORKSHEET_TITLE;
// Worksheet labels by row k (0 to 17) of the layout; row 1 is line 2 in this edition, row 17
// is line 23 (the line 24 label is apart).
const Wording& worksheet_label(int k);
extern const Wording LINE_18_LABEL;
extern const Wording LINE_24_LABEL;

extern const Wording WORKSHEET_PROMPT;
// The print layout: the caption before the heading and the three fixed lines of the left
// frame, each counted in codes.
extern const Wording PRINT_CAPTION;
extern const Wording PRINT_FORM_HEADING;
extern const Wording PRINT_NOTE_LINE;
extern const Wording PRINT_SIGNATURE_LINE;
extern const Wording NO_RESULT_NOTICE;
extern const Wording NO_RESULT_HINT;

// The text of a wording as letter codes.
Text160 words(const Wording& wording);
