// The line editor's key tables: the Alt-letter keys, the own-letter keyboard layout, and the
// codes refused at the start of a text or after certain letters.
#pragma once

#include <cstdint>

#include "text/text160.h"

// An inclusive run of codes, and a short list of them: one cell of the tables below.
struct CodeRange {
    LetterCode first, last;
};
struct CodeSet {
    uint8_t count;
    CodeRange ranges[12];
};
bool in_code_set(const CodeSet& set, LetterCode code);

// Scan codes of Alt+letter keys (read as 0, then the scan code) and the own letter each types.
struct AltLetter {
    uint8_t scan_code;
    LetterCode code;
};
constexpr int ALT_LETTER_COUNT = 17;
extern const AltLetter ALT_LETTER_CODES[ALT_LETTER_COUNT];
// The code of an Alt-letter key; false when the scan code is not one.
bool alt_letter_code(uint8_t scan_code, LetterCode& code);

// What each printable key types in KEY_OWN.
struct OwnKey {
    uint8_t key; // the character code the keyboard gives
    LetterCode code;
};
constexpr int OWN_KEY_COUNT = 90;
extern const OwnKey OWN_KEY_LAYOUT[OWN_KEY_COUNT];

// Codes that may not begin a text in the free mode.
extern const CodeSet START_REFUSED;

// A typed code in `typed` is refused when the text's last letter is in `last`.
struct PairRule {
    CodeSet typed;
    CodeSet last;
};
constexpr int PAIR_RULE_COUNT = 8;
extern const PairRule PAIR_RULES[PAIR_RULE_COUNT];
// The one rule that KEY_LATIN keeps, rule 4: no underline mark right after another. An index
// into PAIR_RULES, from 0.
constexpr int RULE_DOUBLE_UNDERLINE = 4 - 1;

// The codes each restricted mode accepts besides Backspace and Enter, by mode 1 to 4.
extern const CodeSet RESTRICTED_MODE_CODES[4];
