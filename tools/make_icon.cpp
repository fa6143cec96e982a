// Builds a square PNG icon from a text drawing (see tools/drawing.h), in the colours of the
// start screen: '#' yellow, '.' black, and the background around the drawing transparent (the
// '.' pixels that join its edge, and the margin that squares it). The drawing is scaled to fit
// and centred; each of its pixels stays a square, and an icon pixel gets the share of each
// colour that its area covers.
//
// Usage: make_icon DRAWING SIZE OUTPUT.png
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/screen.h"
#include "tools/drawing.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "make_icon: %s\n", why.c_str());
    return 1;
}

// The '.' pixels reached from the drawing's edge through other '.' pixels, side by side.
std::vector<bool> outside_of(const std::vector<std::string>& rows) {
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    std::vector<bool> outside(static_cast<size_t>(w) * h, false);
    std::vector<int> todo;
    auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || rows[y][x] != '.') return;
        const size_t at = static_cast<size_t>(y) * w + x;
        if (outside[at]) return;
        outside[at] = true;
        todo.push_back(static_cast<int>(at));
    };
    for (int x = 0; x < w; ++x)
        reach(x, 0), reach(x, h - 1);
    for (int y = 0; y < h; ++y)
        reach(0, y), reach(w - 1, y);
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        const int x = at % w, y = at / w;
        reach(x - 1, y), reach(x + 1, y), reach(x, y - 1), reach(x, y + 1);
    }
    return outside;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon DRAWING SIZE OUTPUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 4096) return fail(std::string("bad size ") + argv[2]);
    std::vector<std::string> rows;
    std::string error;
    if (!read_drawing(argv[1], rows, error)) return fail(error);
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    const std::vector<bool> outside = outside_of(rows);

    // Icon pixels per drawing pixel, and where the drawing's top left corner lies (whole
    // pixels, so that a drawing scaled by a whole number keeps sharp edges).
    const double scale = static_cast<double>(size) / std::max(w, h);
    const double left = std::round((size - w * scale) / 2),
                 top = std::round((size - h * scale) / 2);
    const uint32_t ink = palette_rgb(14);

    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    unsigned char* data = cairo_image_surface_get_data(icon);
    const int stride = cairo_image_surface_get_stride(icon);
    cairo_surface_flush(icon);
    for (int py = 0; py < size; ++py) {
        // The drawing's rows and columns under this icon pixel, in drawing pixels.
        const double y0 = (py - top) / scale, y1 = (py + 1 - top) / scale;
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride);
        for (int px = 0; px < size; ++px) {
            const double x0 = (px - left) / scale, x1 = (px + 1 - left) / scale;
            double yellow = 0, black = 0;
            for (int sy = std::max(0, static_cast<int>(std::floor(y0)));
                 sy < std::min(h, static_cast<int>(std::ceil(y1))); ++sy) {
                const double dy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
                for (int sx = std::max(0, static_cast<int>(std::floor(x0)));
                     sx < std::min(w, static_cast<int>(std::ceil(x1))); ++sx) {
                    const double dx =
                        std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx));
                    if (rows[sy][sx] == '#')
                        yellow += dx * dy;
                    else if (!outside[static_cast<size_t>(sy) * w + sx])
                        black += dx * dy;
                }
            }
            // Shares of the icon pixel's area; cairo keeps colours multiplied by alpha.
            const double area = scale * scale;
            yellow = std::min(1.0, yellow * area);
            black = std::min(1.0 - yellow, black * area);
            auto channel = [&](int shift) {
                return static_cast<uint32_t>(std::lround(yellow * ((ink >> shift) & 0xFF)));
            };
            const uint32_t alpha = static_cast<uint32_t>(std::lround((yellow + black) * 255));
            out[px] = alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
        }
    }
    cairo_surface_mark_dirty(icon);
    const cairo_status_t written = cairo_surface_write_to_png(icon, argv[3]);
    cairo_surface_destroy(icon);
    if (written != CAIRO_STATUS_SUCCESS)
        return fail(std::string("cannot write ") + argv[3] + ": " +
                    cairo_status_to_string(written));
    return 0;
}
