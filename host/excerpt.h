// Outside input quoted in an error line: never more than a short piece of it, so that a huge
// field or line gives a line a person can read.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t EXCERPT_CHARS = 80;

// text as it is when it has at most EXCERPT_CHARS characters, else its first EXCERPT_CHARS
// characters and "...". A UTF-8 sequence is never cut in two.
inline std::string excerpt(const std::string& text) {
    size_t at = 0;
    for (size_t chars = 0; at < text.size(); ++chars) {
        if (chars == EXCERPT_CHARS) return text.substr(0, at) + "...";
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text;
}
