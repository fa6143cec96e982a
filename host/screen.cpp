// The page memory and the palette.
#include "host/screen.h"

namespace {
Screen the_screen;

constexpr uint32_t PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
} // namespace

Screen& screen() { return the_screen; }

// Assigns into the same object, so references from screen() stay valid; pixels is empty until
// resize().
void reset_screen() { the_screen = Screen{}; }

void Screen::resize(int16_t width, int16_t height, bool mono_card) {
    width_px = width;
    height_px = height;
    mono = mono_card;
    background = 0;
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // Cleared first so that mark() starts a new box instead of widening the old one: 640 x 480
    // gives 0, 0 to 639, 479.
    dirty = false;
    mark(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    background_changed = true;
}

uint32_t palette_rgb(uint8_t index) { return PALETTE[index & 15]; }

uint32_t shown_rgb(const Screen& s, uint8_t index) {
    if (s.mono) return index != 0 ? 0xFFFFFF : 0x000000;
    // Only index 0 follows the background: with background 1 it shows 0x0000AA.
    return palette_rgb(index == 0 ? s.background : index);
}
