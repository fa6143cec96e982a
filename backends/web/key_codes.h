// The browser names a key by its place on the keyboard (KeyboardEvent.code, "KeyQ" for the key
// that gives q on a US keyboard, whatever the layout); the window host's tables take USB
// usages. This turns the one into the other. Free of the browser.
#pragma once

#include <cstdint>
#include <string_view>

// The USB usage of the key the browser calls code; 0 for keys the PC keyboard has not.
uint16_t usb_key_of_code(std::string_view code);
