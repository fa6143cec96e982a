// Outside input quoted in a message line: never more than a short piece of it, so that a huge
// field or line gives a line a person can read, and never a control character, so that the
// line stays one line and a terminal shows it rather than obeying it.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t EXCERPT_CHARS = 80;

// The length of the UTF-8 sequence at text[at], or 0 when the byte there starts none. The C1
// controls (U+0080 to U+009F) count as none: a terminal may obey them too.
inline size_t utf8_sequence_at(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned b = byte(at);
    const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
    if (n == 0) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
    const unsigned second = byte(at + 1);
    if ((b == 0xC2 && second < 0xA0) || (b == 0xE0 && second < 0xA0) ||
        (b == 0xED && second > 0x9F) || (b == 0xF0 && second < 0x90) ||
        (b == 0xF4 && second > 0x8F))
        return 0; // a C1 control, an overlong form, a surrogate, or past U+10FFFF
    return n;
}

// text with every control character (below 32, 127, the C1 controls) and every byte that is
// no part of UTF-8 written as \xNN; everything else as it is. Every message line that quotes
// outside input shows it through this.
inline std::string escaped(const std::string& text) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const auto b = static_cast<unsigned char>(text[at]);
        const size_t n = b < 0x80 ? (b >= 32 && b != 127 ? 1 : 0) : utf8_sequence_at(text, at);
        if (n > 0) {
            shown.append(text, at, n);
            at += n;
        } else {
            const char* hex = "0123456789abcdef";
            shown += std::string("\\x") + hex[b >> 4] + hex[b & 15];
            ++at;
        }
    }
    return shown;
}

// text escaped as it is when it has at most EXCERPT_CHARS characters, else its first
// EXCERPT_CHARS characters and "...". A UTF-8 sequence is never cut in two.
inline std::string excerpt(const std::string& text) {
    size_t at = 0;
    for (size_t chars = 0; at < text.size(); ++chars) {
        if (chars == EXCERPT_CHARS) return escaped(text.substr(0, at)) + "...";
        const size_t n = utf8_sequence_at(text, at);
        at += n > 0 ? n : 1;
    }
    return escaped(text);
}
