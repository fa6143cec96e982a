// Text160 helpers.
#include "text/text160.h"

#include <algorithm>
#include <cstring>

// Comparing, viewing and appending go by length alone, so codes left beyond it after a cut never
// affect a result.
bool Text160::operator==(const Text160& other) const {
    return length == other.length && std::memcmp(codes, other.codes, length) == 0;
}

Text160 make_text(std::string_view bytes) {
    Text160 t;
    // The minimum is taken before narrowing: 300 bytes give 160, where a bare cast to uint8_t
    // would give 44.
    t.length = static_cast<uint8_t>(std::min<size_t>(bytes.size(), TEXT_CAPACITY));
    std::memcpy(t.codes, bytes.data(), t.length);
    return t;
}

std::string_view text_view(const Text160& text) {
    return {reinterpret_cast<const char*>(text.codes), text.length};
}

void text_append(Text160& text, LetterCode code) {
    if (text.length < TEXT_CAPACITY) text.codes[text.length++] = code;
}

bool text_is(const Text160& text, std::string_view bytes) { return text_view(text) == bytes; }

Text160 text_cut(const Text160& text, int n) {
    Text160 t = text;
    if (t.length > n) t.length = static_cast<uint8_t>(n);
    return t;
}
