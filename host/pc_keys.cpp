// Key names and printable characters to PC keystrokes.
#include "host/pc_keys.h"

#include <cctype>
#include <cstring>

namespace {

// The main block of a US keyboard: scan code, character alone, character with Shift.
struct PrintableKey {
    // The scan code belongs to the physical key, so both characters of a row share it;
    // letter_scan() also uses these rows for Ctrl and Alt combinations.
    uint8_t scan;
    char plain, shifted;
};
constexpr PrintableKey PRINTABLE_KEYS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// A name and the keystroke it stands for, character first and scan code second. Keys that give no
// character, such as the arrows, carry character 0 and are told apart by scan code alone.
struct NamedKey {
    const char* name;
    KeyStroke key;
};
// Laid out by hand, as a table.
// clang-format off
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", {13, SCAN_ENTER}}, {"Esc", {27, SCAN_ESC}},   {"Backspace", {8, SCAN_BACKSPACE}},
    {"Tab", {9, SCAN_TAB}},      {"Space", {32, SCAN_SPACE}}, {"Up", {0, SCAN_UP}},
    {"Down", {0, SCAN_DOWN}},    {"Left", {0, SCAN_LEFT}},  {"Right", {0, SCAN_RIGHT}},
    {"Home", {0, SCAN_HOME}},    {"End", {0, SCAN_END}},    {"PgUp", {0, SCAN_PGUP}},
    {"PgDn", {0, SCAN_PGDN}},    {"Ins", {0, SCAN_INS}},    {"Del", {0, SCAN_DEL}},
    {"KP4", {'4', SCAN_LEFT}},   {"KP6", {'6', SCAN_RIGHT}}, {"Ctrl+Backspace", {127, SCAN_BACKSPACE}},
};
// clang-format on

} // namespace

uint8_t letter_scan(char letter) {
    // The cast to unsigned char matters: std::tolower is undefined for a negative char.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // Needed because the table also holds digits and punctuation: without it '1' would return 0x02
    // instead of 0.
    if (lower < 'a' || lower > 'z') return 0;
    for (const PrintableKey& k : PRINTABLE_KEYS)
        if (k.plain == lower) return k.scan;
    return 0;
}

std::optional<KeyStroke> key_for_char(char c) {
    // Both columns are tried, and the stroke keeps c itself: 'a' gives {97, 0x1E} and 'A' gives
    // {65, 0x1E}.
    for (const PrintableKey& k : PRINTABLE_KEYS)
        if (k.plain == c || k.shifted == c) return KeyStroke{static_cast<uint8_t>(c), k.scan};
    return std::nullopt;
}

std::optional<KeyStroke> key_by_name(std::string_view name) {
    // Single characters are settled first, so "F" is the letter and not the start of a function
    // key name.
    if (name.size() == 1) return key_for_char(name[0]);
    for (const NamedKey& k : NAMED_KEYS)
        if (name == k.name) return k.key;
    if (name.size() >= 2 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // F1 to F10 have consecutive scan codes: F10 gives 0x3B + 10 - 1 = 0x44.
        if (n >= 1 && n <= 10) return KeyStroke{0, static_cast<uint8_t>(SCAN_F1 + n - 1)};
        return std::nullopt;
    }
    // A length of 6 leaves exactly one character after the prefix.
    if (name.size() == 6 && (name.substr(0, 5) == "Ctrl+" || name.substr(0, 5) == "ctrl+")) {
        const uint8_t scan = letter_scan(name[5]);
        // Rejects names such as "Ctrl+1", and keeps the subtraction below within 'A' to 'Z'.
        if (!scan) return std::nullopt;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
        // Ctrl with a letter gives its place in the alphabet: "Ctrl+C" and "Ctrl+c" both give {3,
        // 0x2E}.
        return KeyStroke{static_cast<uint8_t>(upper - 'A' + 1), scan};
    }
    if (name.size() == 5 && (name.substr(0, 4) == "Alt+" || name.substr(0, 4) == "alt+")) {
        const uint8_t scan = letter_scan(name[4]);
        if (!scan) return std::nullopt;
        // Alt gives no character, so "Alt+A" is {0, 0x1E}.
        return KeyStroke{0, scan};
    }
    return std::nullopt;
}
