// Picture layout and the nearest-neighbour scaler.
#include "backends/shared/page_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How far the picture's shape is from 4:3, as a fraction.
double shape_error(int page_w, int page_h, int scale_x, int scale_y) {
    // Cross-multiplied, so a perfect 4:3 picture gives a ratio of exactly 1. A 720 x 348 page at 1
    // x 2 gives 2784 / 2160, an error of about 0.29; at 2 x 3 it gives 4176 / 4320, about 0.03.
    const double shown = 4.0 * page_h * scale_y; // 4 * height against 3 * width
    const double wanted = 3.0 * page_w * scale_x;
    return std::fabs(shown / wanted - 1.0);
}

// Halves the space left over. A picture larger than the output gets a negative left or top, so it
// overhangs both sides and scale_page_rect has to cut it.
PictureFit centred(int page_w, int page_h, int scale_x, int scale_y, int out_w, int out_h) {
    PictureFit f;
    f.scale_x = scale_x;
    f.scale_y = scale_y;
    f.width = page_w * scale_x;
    f.height = page_h * scale_y;
    f.left = (out_w - f.width) / 2;
    f.top = (out_h - f.height) / 2;
    return f;
}

constexpr double SHAPE_TOLERANCE = 0.1;

} // namespace

// The rows a page row takes for a picture scale_x page pixels wide that shows the page at
// 4:3: the same for square pixels, more for the 720 x 348 page.
static int rows_for_columns(int page_w, int page_h, int scale_x) {
    // scale_x * (3/4 * page_w) / page_h, rounded to the nearest whole number.
    const long num = 3L * page_w * scale_x, den = 4L * page_h;
    // Adding half the divisor rounds to nearest: 720 x 348 at scale_x 2 gives (8640 + 1392) / 2784
    // = 3. The floor of 1 keeps a very wide page visible and the later divisions by the row scale
    // valid.
    return std::max(1, static_cast<int>((2 * num + den) / (2 * den)));
}

PictureFit fit_picture(int page_w, int page_h, int out_w, int out_h) {
    int best = 0, closest = 0;
    for (int sx = 1; page_w * sx <= out_w; ++sx) {
        const int sy = rows_for_columns(page_w, page_h, sx);
        // Rows never shrink as sx grows, so no later scale could fit either.
        if (page_h * sy > out_h) break;
        const double err = shape_error(page_w, page_h, sx, sy);
        // Overwritten by each later match, so the largest acceptable scale wins; closest changes
        // only on a strictly smaller error, so ties keep the smaller scale.
        if (err <= SHAPE_TOLERANCE) best = sx;
        if (closest == 0 ||
            err < shape_error(page_w, page_h, closest, rows_for_columns(page_w, page_h, closest)))
            closest = sx;
    }
    // With nothing fitting, scale 1 is returned although it exceeds the output; fit_page_view
    // therefore checks the size again.
    const int sx = best ? best : closest ? closest : 1;
    return centred(page_w, page_h, sx, rows_for_columns(page_w, page_h, sx), out_w, out_h);
}

PageView fit_page_view(int page_w, int page_h, int out_w, int out_h) {
    PageView v;
    // Both page sizes are divisors further on, so an empty page returns the default view of zero
    // width and height.
    if (page_w <= 0 || page_h <= 0) return v;
    out_w = std::max(out_w, 1);
    out_h = std::max(out_h, 1);
    // The largest 4:3 picture the box holds.
    int box_w = out_w, box_h = static_cast<int>(3L * out_w / 4);
    if (box_h > out_h) {
        box_h = out_h;
        box_w = static_cast<int>(4L * out_h / 3);
    }
    const PictureFit f = fit_picture(page_w, page_h, out_w, out_h);
    const bool fits = f.width <= out_w && f.height <= out_h;
    // Two thirds of either side is enough. In 1000 x 800 the box is 1000 x 750 and a 720 x 348
    // page fits as 720 x 696; 2160 >= 2000, so it stays unsmoothed. In 1000 x 600 those 696 rows
    // don't fit, and the 800 x 600 box is used instead.
    if (fits && (3L * f.width >= 2L * box_w || 3L * f.height >= 2L * box_h)) {
        v.up_x = f.scale_x;
        v.up_y = f.scale_y;
        v.left = f.left;
        v.top = f.top;
        v.width = f.width;
        v.height = f.height;
        return v;
    }
    v.smoothed = true;
    v.width = std::max(box_w, 1);
    v.height = std::max(box_h, 1);
    v.up_x = std::max(1, v.width / page_w);
    v.up_y = std::max(1, v.height / page_h);
    v.left = (out_w - v.width) / 2;
    v.top = (out_h - v.height) / 2;
    return v;
}

PictureFit picture_at_scale(int page_w, int page_h, int scale_x) {
    const int sy = rows_for_columns(page_w, page_h, scale_x);
    // Passing the picture's own size as the output makes left and top 0.
    return centred(page_w, page_h, scale_x, sy, page_w * scale_x, page_h * sy);
}

PixelRect scale_page_rect(const Screen& s, const uint32_t shown[256], const PictureFit& fit, int x1,
                          int y1, int x2, int y2, const PixelTarget& target) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, s.width_px - 1);
    y2 = std::min(y2, s.height_px - 1);
    if (x2 < x1 || y2 < y1 || s.pixels.size() < static_cast<size_t>(s.width_px) * s.height_px)
        return {};
    const int sx = fit.scale_x, sy = fit.scale_y;
    // Page pixel x covers sx output columns from left + x * sx, hence x2 + 1, less one, for the
    // inclusive end. With left 10 and sx 2, columns 3..4 become 16..19.
    const int ox1 = std::max(fit.left + x1 * sx, 0);
    const int ox2 = std::min(fit.left + (x2 + 1) * sx - 1, target.width - 1);
    const int oy1 = std::max(fit.top + y1 * sy, 0);
    const int oy2 = std::min(fit.top + (y2 + 1) * sy - 1, target.height - 1);
    if (ox2 < ox1 || oy2 < oy1) return {};

    const int bpp = target.bytes_per_pixel;
    const size_t row_bytes = static_cast<size_t>(ox2 - ox1 + 1) * bpp;
    int made_row = -1; // the page row of the last output row written
    const uint8_t* made = nullptr;
    for (int oy = oy1; oy <= oy2; ++oy) {
        uint8_t* out = target.pixels + static_cast<size_t>(oy) * target.pitch_bytes +
                       static_cast<size_t>(ox1) * bpp;
        const int py = (oy - fit.top) / sy;
        // Output rows from the same page row are identical, so only the first is converted and the
        // rest are copied from it within the target.
        if (py == made_row) {
            std::memcpy(out, made, row_bytes);
            continue;
        }
        const uint8_t* row = &s.pixels[static_cast<size_t>(py) * s.width_px];
        // Clipping can start inside a scaled pixel: with left -5 and sx 2, output column 0 is page
        // column 2, sub-column 1.
        int px = (ox1 - fit.left) / sx, sub = (ox1 - fit.left) % sx;
        if (bpp == 4) {
            // Whole-word writes need rows aligned for uint32_t.
            auto* o = reinterpret_cast<uint32_t*>(out);
            for (int ox = ox1; ox <= ox2; ++ox) {
                *o++ = shown[row[px]];
                if (++sub == sx) sub = 0, ++px;
            }
        } else {
            uint8_t* o = out;
            for (int ox = ox1; ox <= ox2; ++ox) {
                const uint32_t v = shown[row[px]];
                for (int b = 0; b < bpp; ++b)
                    *o++ = static_cast<uint8_t>(v >> (8 * b));
                if (++sub == sx) sub = 0, ++px;
            }
        }
        made_row = py;
        made = out;
    }
    return {ox1, oy1, ox2 - ox1 + 1, oy2 - oy1 + 1};
}

int changed_rects(const Screen& s, std::vector<uint8_t>& last_shown, int x1, int y1, int x2, int y2,
                  PageRect* out, int most) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, s.width_px - 1);
    y2 = std::min(y2, s.height_px - 1);
    if (x2 < x1 || y2 < y1 || most < 1) return 0;
    if (last_shown.size() != s.pixels.size()) {
        // Copies the whole page, even though only the requested rectangle is reported.
        last_shown = s.pixels;
        out[0] = {x1, y1, x2, y2};
        return 1;
    }
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
        const size_t row = static_cast<size_t>(y) * s.width_px;
        const uint8_t* now = &s.pixels[row];
        uint8_t* was = &last_shown[row];
        const size_t width = static_cast<size_t>(x2 - x1 + 1);
        if (std::memcmp(now + x1, was + x1, width) == 0) continue; // the common case, fast
        int first = x1, last = x2;
        // Neither scan needs a bound, because memcmp has just found a difference between x1 and
        // x2.
        while (now[first] == was[first])
            ++first;
        while (now[last] == was[last])
            --last;
        std::memcpy(was + first, now + first, static_cast<size_t>(last - first + 1));
        PageRect* r = n > 0 ? &out[n - 1] : nullptr;
        // After a rectangle ending at row 10, a change in row 18 joins it and one in row 19 starts
        // another. Once out is full, rows join the last rectangle at whatever distance, which
        // keeps n within most.
        if (!r || (y - r->y2 > MERGE_ROWS && n < most)) {
            out[n++] = {first, y, last, y};
            continue;
        }
        r->x1 = std::min(r->x1, first);
        r->x2 = std::max(r->x2, last);
        r->y2 = y;
    }
    return n;
}
