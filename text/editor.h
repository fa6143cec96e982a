// The line editor: one field typed from the keyboard, drawn in place as it is typed.
#pragma once

#include <cstdint>

#include "text/text160.h"

enum EditMode : int16_t {
    EDIT_FREE = 0, // any value outside 1 to 4 selects the free mode
    EDIT_PRINTABLE = 1,
    EDIT_ALNUM = 2,
    EDIT_NUMERIC = 3,
    EDIT_ALPHA = 4,
};

enum KeyMode : uint8_t { KEY_OWN, KEY_LATIN };

// Reads one field into text (emptied first) until Enter; x, y is the pen of the first cell
// and limit the largest pen x after a letter.
void edit_line(int16_t mode, int16_t x, int16_t y, int16_t limit, Text160& text);
