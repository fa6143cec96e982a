// The window's keyboard as a PC BIOS delivers it: physical keys (USB usage numbers, which are
// also SDL's scan code numbers) turned into BIOS keystrokes, the host's own keys and the held
// modifiers. Free of SDL so that it can be tested headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/host.h"

// Physical keys by their USB HID usage on the keyboard page.
namespace usb {
constexpr uint16_t A = 4, Z = 29, DIGIT_1 = 30, DIGIT_0 = 39, ENTER = 40, ESC = 41, BACKSPACE = 42,
                   TAB = 43, SPACE = 44, MINUS = 45, EQUALS = 46, LEFT_BRACKET = 47,
                   RIGHT_BRACKET = 48, BACKSLASH = 49, SEMICOLON = 51, APOSTROPHE = 52, GRAVE = 53,
                   COMMA = 54, PERIOD = 55, SLASH = 56, F1 = 58, F10 = 67, PRINT_SCREEN = 70,
                   INSERT = 73, HOME = 74, PAGE_UP = 75, DEL = 76, END = 77, PAGE_DOWN = 78,
                   RIGHT = 79, LEFT = 80, DOWN = 81, UP = 82, KP_DIVIDE = 84, KP_MULTIPLY = 85,
                   KP_MINUS = 86, KP_PLUS = 87, KP_ENTER = 88, KP_1 = 89, KP_4 = 92, KP_5 = 93,
                   KP_6 = 94, KP_9 = 97, KP_0 = 98, KP_PERIOD = 99, NON_US_BACKSLASH = 100,
                   LEFT_CTRL = 224, LEFT_SHIFT = 225, LEFT_ALT = 226, RIGHT_CTRL = 228,
                   RIGHT_SHIFT = 229, RIGHT_ALT = 230;
} // namespace usb

struct KeyMods {
    bool shift = false, ctrl = false, alt = false;
    bool num_lock = false, caps_lock = false;
};

// The keystroke a physical key gives with these modifiers, as the BIOS keyboard read
// (INT 16h, AH = 00h) of a US keyboard returns it; none for keys that give nothing there.
std::optional<KeyStroke> pc_keystroke(uint16_t usb_key, KeyMods mods);

// What one key press means to the window host.
struct KeyAction {
    enum Kind { NOTHING, KEY, TOGGLE_FULL_SCREEN, SAVE_PICTURE };
    Kind kind = NOTHING;
    KeyStroke key{0, 0};
};

// Follows the modifier keys from the key events, so that a focus change can release them.
class KeyboardState {
public:
    // A key went down (repeat: the system's key repeat). The lock states come with the event.
    KeyAction key_down(uint16_t usb_key, bool repeat, bool num_lock, bool caps_lock);
    void key_up(uint16_t usb_key);
    // The window lost the keyboard: the modifiers count as released.
    void focus_lost() { held_ = 0; }

private:
    unsigned held_ = 0; // one bit a modifier key
};
