// The PC keyboard as its BIOS delivers it: scan codes of set 1 and the characters that a key
// gives alone, with Shift, with Ctrl and with Alt. Shared by every backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host.h"

// The keystroke of a key named as the key scripts name keys: a single printable character
// (as typed on a US keyboard, Shift included) or Enter, Esc, Backspace, Tab, Space, F1 to F10,
// Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, KP4, KP6, Ctrl+A to Ctrl+Z,
// Alt+A to Alt+Z, Ctrl+Backspace.
std::optional<KeyStroke> key_by_name(std::string_view name);

// The keystroke of a printable character typed on a US keyboard.
std::optional<KeyStroke> key_for_char(char c);

// Scan codes of the keys the program looks at.
constexpr uint8_t SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C,
                  SCAN_SPACE = 0x39, SCAN_F1 = 0x3B, SCAN_HOME = 0x47, SCAN_UP = 0x48,
                  SCAN_PGUP = 0x49, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_END = 0x4F,
                  SCAN_DOWN = 0x50, SCAN_PGDN = 0x51, SCAN_INS = 0x52, SCAN_DEL = 0x53;

// The scan code of the letter key a to z (case ignored), 0 for anything else.
uint8_t letter_scan(char letter);
