// The page the program draws on, as palette indexes: the graphics layer writes it, the host
// shows it. The one piece of memory both sides of the host seam see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Screen {
    int16_t width_px = 640;
    int16_t height_px = 480;
    bool mono = false;           // two-colour card: every non-zero index shows lit
    uint8_t background = 0;      // palette entry that index 0 shows
    std::vector<uint8_t> pixels; // width_px * height_px indexes, row by row

    // Bounding box of the pixels changed since the host last took it; the host presents
    // only this rectangle.
    bool dirty = false;
    bool background_changed = false;
    int16_t dirty_x1 = 0, dirty_y1 = 0, dirty_x2 = -1, dirty_y2 = -1;

    void resize(int16_t width, int16_t height, bool mono_card);
    void mark(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        if (!dirty) {
            dirty = true;
            dirty_x1 = x1, dirty_y1 = y1, dirty_x2 = x2, dirty_y2 = y2;
            return;
        }
        if (x1 < dirty_x1) dirty_x1 = x1;
        if (y1 < dirty_y1) dirty_y1 = y1;
        if (x2 > dirty_x2) dirty_x2 = x2;
        if (y2 > dirty_y2) dirty_y2 = y2;
    }
    uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width_px + x]; }
};

// The one page of the program.
Screen& screen();
// The page as it stands before the program opens the display.
void reset_screen();

// The standard 16-colour palette as 0xRRGGBB.
uint32_t palette_rgb(uint8_t index);

// What a stored index shows: index 0 shows the background entry; on the mono card every
// non-zero index is lit (white) and 0 is dark.
uint32_t shown_rgb(const Screen& s, uint8_t index);
