// The browser's key codes as USB usages, for the window host's keyboard tables.
#include "backends/web/key_codes.h"

#include <cstdint>

#include "backends/shared/keyboard.h"

namespace {

// Translates a browser key name into a USB usage number by searching a constant table of name and
// number pairs. The key events in web_host.cpp pass through here first, and the number found goes
// on to KeyboardState, which knows nothing of browser names. A name without a row yields 0, which
// web_key_down takes as a key to ignore. Nothing is stored between calls, so lookups may come in
// any order.
struct CodeRow {
    const char* code; // KeyboardEvent.code
    // Sums such as usb::A + 25 have type int, hence the wider field. The largest usage in the
    // table is 230, so the cast to uint16_t on return loses nothing.
    int usb_key;
};

// Every key the window host's tables know, by the name the browser gives its place on the
// keyboard. Backslash is also the name of the key left of Enter on ISO keyboards, which gives
// the same characters.
// clang-format off
constexpr CodeRow CODE_ROWS[] = {
    {"KeyA", usb::A + 0},
    {"KeyB", usb::A + 1},
    {"KeyC", usb::A + 2},
    {"KeyD", usb::A + 3},
    {"KeyE", usb::A + 4},
    {"KeyF", usb::A + 5},
    {"KeyG", usb::A + 6},
    {"KeyH", usb::A + 7},
    {"KeyI", usb::A + 8},
    {"KeyJ", usb::A + 9},
    {"KeyK", usb::A + 10},
    {"KeyL", usb::A + 11},
    {"KeyM", usb::A + 12},
    {"KeyN", usb::A + 13},
    {"KeyO", usb::A + 14},
    {"KeyP", usb::A + 15},
    {"KeyQ", usb::A + 16},
    {"KeyR", usb::A + 17},
    {"KeyS", usb::A + 18},
    {"KeyT", usb::A + 19},
    {"KeyU", usb::A + 20},
    {"KeyV", usb::A + 21},
    {"KeyW", usb::A + 22},
    {"KeyX", usb::A + 23},
    {"KeyY", usb::A + 24},
    {"KeyZ", usb::A + 25},
    {"Digit1", usb::DIGIT_1 + 0},
    {"Digit2", usb::DIGIT_1 + 1},
    {"Digit3", usb::DIGIT_1 + 2},
    {"Digit4", usb::DIGIT_1 + 3},
    {"Digit5", usb::DIGIT_1 + 4},
    {"Digit6", usb::DIGIT_1 + 5},
    {"Digit7", usb::DIGIT_1 + 6},
    {"Digit8", usb::DIGIT_1 + 7},
    {"Digit9", usb::DIGIT_1 + 8},
    {"Digit0", usb::DIGIT_0},
    {"Enter", usb::ENTER},
    {"Escape", usb::ESC},
    {"Backspace", usb::BACKSPACE},
    {"Tab", usb::TAB},
    {"Space", usb::SPACE},
    {"Minus", usb::MINUS},
    {"Equal", usb::EQUALS},
    {"BracketLeft", usb::LEFT_BRACKET},
    {"BracketRight", usb::RIGHT_BRACKET},
    {"Backslash", usb::BACKSLASH},
    {"Semicolon", usb::SEMICOLON},
    {"Quote", usb::APOSTROPHE},
    {"Backquote", usb::GRAVE},
    {"Comma", usb::COMMA},
    {"Period", usb::PERIOD},
    {"Slash", usb::SLASH},
    {"IntlBackslash", usb::NON_US_BACKSLASH},
    {"F1", usb::F1 + 0},
    {"F2", usb::F1 + 1},
    {"F3", usb::F1 + 2},
    {"F4", usb::F1 + 3},
    {"F5", usb::F1 + 4},
    {"F6", usb::F1 + 5},
    {"F7", usb::F1 + 6},
    {"F8", usb::F1 + 7},
    {"F9", usb::F1 + 8},
    {"F10", usb::F1 + 9},
    {"PrintScreen", usb::PRINT_SCREEN},
    {"Insert", usb::INSERT},
    {"Home", usb::HOME},
    {"PageUp", usb::PAGE_UP},
    {"Delete", usb::DEL},
    {"End", usb::END},
    {"PageDown", usb::PAGE_DOWN},
    {"ArrowRight", usb::RIGHT},
    {"ArrowLeft", usb::LEFT},
    {"ArrowDown", usb::DOWN},
    {"ArrowUp", usb::UP},
    {"NumpadDivide", usb::KP_DIVIDE},
    {"NumpadMultiply", usb::KP_MULTIPLY},
    {"NumpadSubtract", usb::KP_MINUS},
    {"NumpadAdd", usb::KP_PLUS},
    {"NumpadEnter", usb::KP_ENTER},
    {"Numpad1", usb::KP_1 + 0},
    {"Numpad2", usb::KP_1 + 1},
    {"Numpad3", usb::KP_1 + 2},
    {"Numpad4", usb::KP_1 + 3},
    {"Numpad5", usb::KP_1 + 4},
    {"Numpad6", usb::KP_1 + 5},
    {"Numpad7", usb::KP_1 + 6},
    {"Numpad8", usb::KP_1 + 7},
    {"Numpad9", usb::KP_1 + 8},
    {"Numpad0", usb::KP_0},
    {"NumpadDecimal", usb::KP_PERIOD},
    {"ControlLeft", usb::LEFT_CTRL},
    {"ShiftLeft", usb::LEFT_SHIFT},
    {"AltLeft", usb::LEFT_ALT},
    {"ControlRight", usb::RIGHT_CTRL},
    {"ShiftRight", usb::RIGHT_SHIFT},
    {"AltRight", usb::RIGHT_ALT},
};
// clang-format on

} // namespace

// The match is exact and case-sensitive: "KeyQ" gives 4 + 16 = 20 and "Digit0" gives 39, while
// "keyq", "F11" and an empty name give 0.
uint16_t usb_key_of_code(std::string_view code) {
    // Comparing a string_view with a C string compares the characters, not the pointers. Each name
    // has one row, so the order of the rows doesn't affect the result.
    for (const CodeRow& row : CODE_ROWS)
        if (code == row.code) return static_cast<uint16_t>(row.usb_key);
    // No row holds 0, the smallest usage being 4 for KeyA, so callers can tell a miss from a real
    // key. A new row must keep to that.
    return 0;
}
