// The line editor: one field typed from the keyboard, drawn in place as it is typed.
#pragma once

#include <cstdint>
#include <functional>

#include "text/render.h"
#include "text/text160.h"

enum EditMode : int16_t {
    EDIT_FREE = 0, // any value outside 1 to 4 selects the free mode
    EDIT_PRINTABLE = 1,
    EDIT_ALNUM = 2,
    EDIT_NUMERIC = 3,
    EDIT_ALPHA = 4,
};

enum KeyMode : uint8_t { KEY_OWN, KEY_LATIN };

// The backquote: switches the free mode between KEY_OWN and KEY_LATIN.
constexpr LetterCode KEY_TOGGLE = 96;

// Reads one field into text (emptied first) until Enter; x, y is the pen of the first cell
// and limit the largest pen x after a letter. The caller sets the field's colour first; the
// field must lie on colour 0, since letters and the cursor are erased by drawing in 0.
void edit_line(int16_t mode, int16_t x, int16_t y, int16_t limit, Text160& text);

// What a key types in KEY_OWN; keys outside the layout pass unchanged.
LetterCode map_own_key(LetterCode code);

// A look at the field, given to the observer before each key is read: the text so far, the
// pen, and the cursor's shape. For checks of the editor's state after every key.
struct EditView {
    const Text160& text;
    int16_t x, y;
    bool block_cursor;
};
using EditObserver = std::function<void(const EditView&)>;
void set_edit_observer(EditObserver observer); // an empty one: no observer
// No observer, as when the program is loaded.
void reset_editor_state();
