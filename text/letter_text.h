// The letter codes as text for readers other than the eye: the characters a print's text layer
// holds, and the words a screen reader is given.
#pragma once

#include <cstdint>
#include <string>

#include "text/text160.h"

// The character a code stands for in the text of a print: a Latin code (32 to 126) is
// itself, but the underline mark (92) is a combining low line (U+0332); the program's own
// letters and marks (128 up) are the private-use characters U+E000 + code; the codes below 32
// and 127, which draw nothing, are spaces.
uint32_t letter_unicode(LetterCode code);

// Appends one character as UTF-8.
void append_utf8(std::string& out, uint32_t character);

// A text as a screen reader is to read it, in UTF-8. Latin codes are the characters of
// letter_unicode; the key-mode switch (96) and the underline mark (92), which only stresses a
// letter, are skipped. The program's own letters have no
// characters of their own that a reader knows, so each reads as the key that types it in
// the own letters (161 as "q", 187 as "Q", a mark as its sign key, the 17 Alt letters as
// "Alt+X"), spaced apart, and a run of them stands between guillemets, which no Latin code
// is: own letters typed with the keys E, x, a read "«E x a»". Codes that draw nothing read as
// spaces.
std::string letters_read_aloud(const Text160& text);
