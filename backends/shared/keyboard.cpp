// Physical keys to BIOS keystrokes and the window's own keys.
#include "backends/shared/keyboard.h"

#include "host/pc_keys.h"

namespace {

// A BIOS keystroke word: scan code in the high byte, character code in the low byte; 0 means
// that the key gives nothing in that shift state.
constexpr uint16_t key(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }
constexpr uint16_t NONE = 0;

// How the lock keys act on a key: not at all, Caps Lock swaps the plain and shifted forms,
// or Num Lock does.
enum LockRule : uint8_t { NO_LOCK, CAPS, NUM };

struct KeyRow {
    uint16_t usb_key;
    uint16_t plain, shifted, ctrl, alt;
    LockRule lock;
};

// The US keyboard's keys other than the letters, as the BIOS read without the extended
// keystrokes gives them. The grey cursor keys give what the keypad gives with Num Lock off.
// clang-format off
constexpr KeyRow KEY_ROWS[] = {
    //  key               plain             shifted          ctrl             alt
    {usb::DIGIT_1 + 0,  key(0x02, '1'),  key(0x02, '!'),  NONE,            key(0x78, 0), NO_LOCK},
    {usb::DIGIT_1 + 1,  key(0x03, '2'),  key(0x03, '@'),  key(0x03, 0),    key(0x79, 0), NO_LOCK},
    {usb::DIGIT_1 + 2,  key(0x04, '3'),  key(0x04, '#'),  NONE,            key(0x7A, 0), NO_LOCK},
    {usb::DIGIT_1 + 3,  key(0x05, '4'),  key(0x05, '$'),  NONE,            key(0x7B, 0), NO_LOCK},
    {usb::DIGIT_1 + 4,  key(0x06, '5'),  key(0x06, '%'),  NONE,            key(0x7C, 0), NO_LOCK},
    {usb::DIGIT_1 + 5,  key(0x07, '6'),  key(0x07, '^'),  key(0x07, 0x1E), key(0x7D, 0), NO_LOCK},
    {usb::DIGIT_1 + 6,  key(0x08, '7'),  key(0x08, '&'),  NONE,            key(0x7E, 0), NO_LOCK},
    {usb::DIGIT_1 + 7,  key(0x09, '8'),  key(0x09, '*'),  NONE,            key(0x7F, 0), NO_LOCK},
    {usb::DIGIT_1 + 8,  key(0x0A, '9'),  key(0x0A, '('),  NONE,            key(0x80, 0), NO_LOCK},
    {usb::DIGIT_0,      key(0x0B, '0'),  key(0x0B, ')'),  NONE,            key(0x81, 0), NO_LOCK},
    {usb::MINUS,        key(0x0C, '-'),  key(0x0C, '_'),  key(0x0C, 0x1F), key(0x82, 0), NO_LOCK},
    {usb::EQUALS,       key(0x0D, '='),  key(0x0D, '+'),  NONE,            key(0x83, 0), NO_LOCK},
    {usb::BACKSPACE,    key(0x0E, 8),    key(0x0E, 8),    key(0x0E, 127),  NONE,         NO_LOCK},
    {usb::TAB,          key(0x0F, 9),    key(0x0F, 0),    NONE,            NONE,         NO_LOCK},
    {usb::LEFT_BRACKET, key(0x1A, '['),  key(0x1A, '{'),  key(0x1A, 0x1B), NONE,         NO_LOCK},
    {usb::RIGHT_BRACKET,key(0x1B, ']'),  key(0x1B, '}'),  key(0x1B, 0x1D), NONE,         NO_LOCK},
    {usb::ENTER,        key(0x1C, 13),   key(0x1C, 13),   key(0x1C, 10),   NONE,         NO_LOCK},
    {usb::ESC,          key(0x01, 27),   key(0x01, 27),   key(0x01, 27),   NONE,         NO_LOCK},
    {usb::SEMICOLON,    key(0x27, ';'),  key(0x27, ':'),  NONE,            NONE,         NO_LOCK},
    {usb::APOSTROPHE,   key(0x28, '\''), key(0x28, '"'),  NONE,            NONE,         NO_LOCK},
    {usb::GRAVE,        key(0x29, '`'),  key(0x29, '~'),  NONE,            NONE,         NO_LOCK},
    {usb::BACKSLASH,    key(0x2B, '\\'), key(0x2B, '|'),  key(0x2B, 0x1C), NONE,         NO_LOCK},
    {usb::NON_US_BACKSLASH, key(0x2B, '\\'), key(0x2B, '|'), key(0x2B, 0x1C), NONE,      NO_LOCK},
    {usb::COMMA,        key(0x33, ','),  key(0x33, '<'),  NONE,            NONE,         NO_LOCK},
    {usb::PERIOD,       key(0x34, '.'),  key(0x34, '>'),  NONE,            NONE,         NO_LOCK},
    {usb::SLASH,        key(0x35, '/'),  key(0x35, '?'),  NONE,            NONE,         NO_LOCK},
    {usb::SPACE,        key(0x39, ' '),  key(0x39, ' '),  key(0x39, ' '),  key(0x39, ' '), NO_LOCK},
    // Keypad: the shifted form is the one Num Lock gives.
    {usb::KP_1 + 6,     key(0x47, 0),    key(0x47, '7'),  key(0x77, 0),    NONE,         NUM},
    {usb::KP_1 + 7,     key(0x48, 0),    key(0x48, '8'),  NONE,            NONE,         NUM},
    {usb::KP_9,         key(0x49, 0),    key(0x49, '9'),  key(0x84, 0),    NONE,         NUM},
    {usb::KP_4,         key(0x4B, 0),    key(0x4B, '4'),  key(0x73, 0),    NONE,         NUM},
    {usb::KP_5,         NONE,            key(0x4C, '5'),  NONE,            NONE,         NUM},
    {usb::KP_6,         key(0x4D, 0),    key(0x4D, '6'),  key(0x74, 0),    NONE,         NUM},
    {usb::KP_1,         key(0x4F, 0),    key(0x4F, '1'),  key(0x75, 0),    NONE,         NUM},
    {usb::KP_1 + 1,     key(0x50, 0),    key(0x50, '2'),  NONE,            NONE,         NUM},
    {usb::KP_1 + 2,     key(0x51, 0),    key(0x51, '3'),  key(0x76, 0),    NONE,         NUM},
    {usb::KP_0,         key(0x52, 0),    key(0x52, '0'),  NONE,            NONE,         NUM},
    {usb::KP_PERIOD,    key(0x53, 0),    key(0x53, '.'),  NONE,            NONE,         NUM},
    {usb::KP_MINUS,     key(0x4A, '-'),  key(0x4A, '-'),  NONE,            NONE,         NO_LOCK},
    {usb::KP_PLUS,      key(0x4E, '+'),  key(0x4E, '+'),  NONE,            NONE,         NO_LOCK},
    {usb::KP_MULTIPLY,  key(0x37, '*'),  key(0x37, '*'),  NONE,            NONE,         NO_LOCK},
    {usb::KP_DIVIDE,    key(0x35, '/'),  key(0x35, '/'),  NONE,            NONE,         NO_LOCK},
    {usb::KP_ENTER,     key(0x1C, 13),   key(0x1C, 13),   key(0x1C, 10),   NONE,         NO_LOCK},
    // The grey keys between the main block and the keypad.
    {usb::HOME,         key(0x47, 0),    key(0x47, 0),    key(0x77, 0),    NONE,         NO_LOCK},
    {usb::UP,           key(0x48, 0),    key(0x48, 0),    NONE,            NONE,         NO_LOCK},
    {usb::PAGE_UP,      key(0x49, 0),    key(0x49, 0),    key(0x84, 0),    NONE,         NO_LOCK},
    {usb::LEFT,         key(0x4B, 0),    key(0x4B, 0),    key(0x73, 0),    NONE,         NO_LOCK},
    {usb::RIGHT,        key(0x4D, 0),    key(0x4D, 0),    key(0x74, 0),    NONE,         NO_LOCK},
    {usb::END,          key(0x4F, 0),    key(0x4F, 0),    key(0x75, 0),    NONE,         NO_LOCK},
    {usb::DOWN,         key(0x50, 0),    key(0x50, 0),    NONE,            NONE,         NO_LOCK},
    {usb::PAGE_DOWN,    key(0x51, 0),    key(0x51, 0),    key(0x76, 0),    NONE,         NO_LOCK},
    {usb::INSERT,       key(0x52, 0),    key(0x52, 0),    NONE,            NONE,         NO_LOCK},
    {usb::DEL,          key(0x53, 0),    key(0x53, 0),    NONE,            NONE,         NO_LOCK},
};
// clang-format on

// F1 to F10 give scan codes 0x3B to 0x44 alone, and the runs from these with Shift, Ctrl, Alt.
constexpr uint8_t F_KEY_SCANS[4] = {0x3B, 0x54, 0x5E, 0x68};

enum ModBit : unsigned {
    LEFT_SHIFT = 1,
    RIGHT_SHIFT = 2,
    LEFT_CTRL = 4,
    RIGHT_CTRL = 8,
    LEFT_ALT = 16,
    RIGHT_ALT = 32
};

unsigned mod_bit(uint16_t usb_key) {
    switch (usb_key) {
    case usb::LEFT_SHIFT:
        return LEFT_SHIFT;
    case usb::RIGHT_SHIFT:
        return RIGHT_SHIFT;
    case usb::LEFT_CTRL:
        return LEFT_CTRL;
    case usb::RIGHT_CTRL:
        return RIGHT_CTRL;
    case usb::LEFT_ALT:
        return LEFT_ALT;
    case usb::RIGHT_ALT:
        return RIGHT_ALT;
    default:
        return 0;
    }
}

std::optional<KeyStroke> stroke(uint16_t word) {
    if (word == NONE) return std::nullopt;
    return KeyStroke{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

} // namespace

std::optional<KeyStroke> pc_keystroke(uint16_t usb_key, KeyMods mods) {
    // The BIOS looks at Alt first, then Ctrl, then Shift and the locks.
    if (usb_key >= usb::A && usb_key <= usb::Z) {
        const int n = usb_key - usb::A;
        const uint8_t scan = letter_scan(static_cast<char>('a' + n));
        if (mods.alt) return KeyStroke{0, scan};
        if (mods.ctrl) return KeyStroke{static_cast<uint8_t>(n + 1), scan};
        const char base = mods.shift != mods.caps_lock ? 'A' : 'a';
        return KeyStroke{static_cast<uint8_t>(base + n), scan};
    }
    if (usb_key >= usb::F1 && usb_key <= usb::F10) {
        const int state = mods.alt ? 3 : mods.ctrl ? 2 : mods.shift ? 1 : 0;
        return KeyStroke{0, static_cast<uint8_t>(F_KEY_SCANS[state] + (usb_key - usb::F1))};
    }
    for (const KeyRow& row : KEY_ROWS) {
        if (row.usb_key != usb_key) continue;
        if (mods.alt) return stroke(row.alt);
        if (mods.ctrl) return stroke(row.ctrl);
        bool shifted = mods.shift;
        if (row.lock == NUM) shifted = mods.shift != mods.num_lock;
        return stroke(shifted ? row.shifted : row.plain);
    }
    return std::nullopt;
}

KeyAction KeyboardState::key_down(uint16_t usb_key, bool repeat, bool num_lock, bool caps_lock) {
    if (const unsigned bit = mod_bit(usb_key)) {
        held_ |= bit;
        return {};
    }
    KeyMods mods;
    mods.shift = held_ & (LEFT_SHIFT | RIGHT_SHIFT);
    mods.ctrl = held_ & (LEFT_CTRL | RIGHT_CTRL);
    mods.alt = held_ & (LEFT_ALT | RIGHT_ALT);
    mods.num_lock = num_lock;
    mods.caps_lock = caps_lock;
    // The host's own keys never reach the program, and holding them does not repeat them.
    if (usb_key == usb::PRINT_SCREEN)
        return {repeat ? KeyAction::NOTHING : KeyAction::SAVE_PICTURE, {0, 0}};
    if (mods.alt && (usb_key == usb::ENTER || usb_key == usb::KP_ENTER))
        return {repeat ? KeyAction::NOTHING : KeyAction::TOGGLE_FULL_SCREEN, {0, 0}};
    const auto k = pc_keystroke(usb_key, mods);
    if (!k) return {};
    return {KeyAction::KEY, *k};
}

void KeyboardState::key_up(uint16_t usb_key) { held_ &= ~mod_bit(usb_key); }
