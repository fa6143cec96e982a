// Letter codes and the length-prefixed text of at most 160 of them that every text
// operation works on.
#pragma once

#include <cstdint>
#include <string_view>

using LetterCode = uint8_t;

constexpr int TEXT_CAPACITY = 160;

struct Text160 {
    uint8_t length = 0;
    LetterCode codes[TEXT_CAPACITY] = {};

    bool operator==(const Text160& other) const;
};

// A text from bytes taken as letter codes (Latin letters are their ASCII codes; own letters
// are written as escapes), cut to 160.
Text160 make_text(std::string_view bytes);

// The letters as a byte string, for comparisons and messages.
std::string_view text_view(const Text160& text);

// Appends one code; a full text stays as it is.
void text_append(Text160& text, LetterCode code);

// True when the text is exactly these letters.
bool text_is(const Text160& text, std::string_view bytes);

// A copy cut to at most n codes.
Text160 text_cut(const Text160& text, int n);
