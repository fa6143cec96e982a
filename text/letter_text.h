// The letter codes as text for readers other than the eye: the characters a print's text layer
// holds, and the words a screen reader is given.
#pragma once

#include <cstdint>
#include <string>

#include "text/text160.h"

// The character a code stands for in the text of a print and of the screen: a Latin code
// (32 to 126) is itself, and the program's own letters and marks (those of 128 up with a
// form) are the private-use characters U+E000 + code; the underline mark (92), which is
// drawing and not text, and the key-mode switch (96), which is not seen, have none; the other
// codes, which draw nothing in their cells, are spaces.
constexpr uint32_t NO_CHARACTER = 0;
uint32_t letter_unicode(LetterCode code);

// Appends one character as UTF-8.
void append_utf8(std::string& out, uint32_t character);

// A text as a screen reader is to read it, in UTF-8: the characters of letter_unicode, but for
// the program's own letters and marks, whose characters no reader knows: each reads as the
// key that types it in the own letters (161 as "q", 187 as "Q", a mark as its sign key, the 17
// Alt letters as "Alt+X"), spaced apart, and a run of them stands between guillemets, which no
// Latin code is: own letters typed with the keys E, x, a read "«E x a»".
std::string letters_read_aloud(const Text160& text);
