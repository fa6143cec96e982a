// The letter codes as characters and as words to read aloud.
#include "text/letter_text.h"

#include "text/key_tables.h"
#include "text/render.h"

namespace {

constexpr uint32_t OWN_LETTERS_AT = 0xE000;

// The letter keys of the BIOS scan codes 16 to 50, rows of a US keyboard; '.' where a scan
// code is no letter.
constexpr char SCAN_LETTERS[] = "QWERTYUIOP....ASDFGHJKL.....ZXCVBNM";
constexpr uint8_t FIRST_LETTER_SCAN = 16;

// The key that types an own letter or mark, as the reader is given it; empty for none.
std::string own_letter_name(LetterCode code) {
    for (const OwnKey& k : OWN_KEY_LAYOUT)
        if (k.code == code) return std::string(1, static_cast<char>(k.key));
    for (const AltLetter& a : ALT_LETTER_CODES) {
        const int at = a.scan_code - FIRST_LETTER_SCAN;
        if (a.code == code && at >= 0 && at < static_cast<int>(sizeof SCAN_LETTERS - 1))
            return std::string("Alt+") + SCAN_LETTERS[at];
    }
    return "";
}

} // namespace

uint32_t letter_unicode(LetterCode code) {
    switch (letter_class(code)) {
    case CLASS_UNDERLINE:
    case CLASS_KEY_SWITCH:
        return NO_CHARACTER;
    case CLASS_LATIN:
    case CLASS_SPACE:
        return code;
    case CLASS_OWN_LETTER:
    case CLASS_OWN_MARK:
        return OWN_LETTERS_AT + code;
    case CLASS_CONTROL:
    case CLASS_NO_FORM:
        break;
    }
    return ' ';
}

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string letters_read_aloud(const Text160& text) {
    std::string out;
    bool in_own = false;
    for (int i = 0; i < text.length && i < TEXT_CAPACITY; ++i) {
        const LetterCode code = text.codes[i];
        const uint32_t u = letter_unicode(code);
        if (u == NO_CHARACTER) continue;
        const bool own = u >= OWN_LETTERS_AT;
        if (own) {
            out += in_own ? " " : "\u00AB";
            out += own_letter_name(code);
        } else {
            if (in_own) out += "\u00BB";
            append_utf8(out, u);
        }
        in_own = own;
    }
    if (in_own) out += "\u00BB";
    return out;
}
