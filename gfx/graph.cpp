// The graphics layer over the in-memory page: viewport clipping, colours, fills, lines,
// polygons, pixels and saved images.
#include "gfx/graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/screen.h"

// Drawing calls take viewport-relative coordinates, add the viewport's origin, clip the result and
// write one byte per pixel into the page that screen() returns, marking the changed area there.
// Colours, fill style and viewport sit in one shared state, which InitGraph fits to the page size,
// so it runs before any drawing. Bars, cleared viewports and polygon interiors are filled row by
// row through one span routine, while outlines go through one line routine. Separately from the
// pixels, changes to whole areas can be recorded in a list, which a caller switches on and then
// takes.
const char HERC_DRIVER_DATA[] = "HERC";
const char EGAVGA_DRIVER_DATA[] = "EGAVGA";

namespace {

// The initial values are the load-time state, which reset_graph_state restores by assigning a
// fresh object. The viewport corners are absolute page pixels, inclusive.
struct GraphState {
    uint8_t max_colour = 15;
    uint8_t colour = 15;
    int16_t fill_style = SOLID_FILL;
    uint8_t fill_colour = 15;
    // One byte per row, bit 7 leftmost; read only while the style is USER_FILL.
    uint8_t pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int16_t vx1 = 0, vy1 = 0, vx2 = 639, vy2 = 479;
    bool clip = true;
};
GraphState g;
// The rectangle pixels may be written to: the viewport when clipping, else the screen.
struct Limits {
    int x1, y1, x2, y2;
};

// Intersects the viewport with the page, so callers can index pixels without further checks. The
// load-time viewport on a 720 x 348 page gives columns 0..639 and rows 0..347.
Limits write_limits() {
    const Screen& s = screen();
    Limits l{0, 0, s.width_px - 1, s.height_px - 1};
    if (g.clip) {
        l.x1 = std::max(l.x1, static_cast<int>(g.vx1));
        l.y1 = std::max(l.y1, static_cast<int>(g.vy1));
        l.x2 = std::min(l.x2, static_cast<int>(g.vx2));
        l.y2 = std::min(l.y2, static_cast<int>(g.vy2));
    }
    return l;
}

// Kept outside GraphState, so reset_graph_state neither stops the recording nor empties the list.
bool keeping_covers = false;
std::vector<PageCover> covers;

// Keeps an area, clipped to the page; nothing when none of it is on it.
void keep_cover(PageCover::Kind kind, int x1, int y1, int x2, int y2, const void* image) {
    if (!keeping_covers) return;
    const Screen& s = screen();
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, s.width_px - 1), y2 = std::min(y2, s.height_px - 1);
    if (x2 < x1 || y2 < y1) return;
    covers.push_back({kind, static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                      static_cast<int16_t>(x2), static_cast<int16_t>(y2), image});
}

// A fill in one colour, within the limits it was written in.
void keep_filled(int x1, int y1, int x2, int y2, const Limits& l) {
    // A patterned fill is not one colour, so it leaves no record.
    if (g.fill_style != SOLID_FILL && g.fill_style != EMPTY_FILL) return;
    keep_cover(PageCover::FILLED, std::max(x1, l.x1), std::max(y1, l.y1), std::min(x2, l.x2),
               std::min(y2, l.y2), nullptr);
}

// Writes one pixel at absolute coordinates, clipped.
void put_abs(int x, int y, uint8_t colour, const Limits& l) {
    if (x < l.x1 || x > l.x2 || y < l.y1 || y > l.y2) return;
    Screen& s = screen();
    s.pixels[static_cast<size_t>(y) * s.width_px + x] = colour;
    s.mark(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x),
           static_cast<int16_t>(y));
}

// Takes page coordinates, not offsets within the shape, so neighbouring patterned fills join
// without a seam. A pattern byte of 0x80 lights columns 0, 8, 16 and so on in its row.
uint8_t fill_colour_at(int x, int y) {
    if (g.fill_style == EMPTY_FILL) return 0;
    if (g.fill_style == SOLID_FILL) return g.fill_colour;
    return (g.pattern[y & 7] & (0x80 >> (x & 7))) ? g.fill_colour : 0;
}

// Fills absolute columns x1..x2 of row y with the fill style, clipped.
void fill_span(int x1, int x2, int y, const Limits& l) {
    if (y < l.y1 || y > l.y2) return;
    x1 = std::max(x1, l.x1);
    x2 = std::min(x2, l.x2);
    // Must come before the memset: a negative length cast to size_t would become enormous.
    if (x2 < x1) return;
    Screen& s = screen();
    uint8_t* row = &s.pixels[static_cast<size_t>(y) * s.width_px];
    if (g.fill_style == SOLID_FILL || g.fill_style == EMPTY_FILL) {
        std::memset(row + x1, fill_colour_at(x1, y), static_cast<size_t>(x2 - x1 + 1));
    } else {
        for (int x = x1; x <= x2; ++x)
            row[x] = fill_colour_at(x, y);
    }
    s.mark(static_cast<int16_t>(x1), static_cast<int16_t>(y), static_cast<int16_t>(x2),
           static_cast<int16_t>(y));
}

// A solid 1-pixel line between absolute points, both ends drawn.
void line_abs(int x1, int y1, int x2, int y2, uint8_t colour) {
    const Limits l = write_limits();
    // Horizontal lines are clipped once and written in one go; the rest are walked pixel by pixel
    // below.
    if (y1 == y2) {
        if (x2 < x1) std::swap(x1, x2);
        if (y1 < l.y1 || y1 > l.y2) return;
        x1 = std::max(x1, l.x1);
        x2 = std::min(x2, l.x2);
        if (x2 < x1) return;
        Screen& s = screen();
        std::memset(&s.pixels[static_cast<size_t>(y1) * s.width_px + x1], colour,
                    static_cast<size_t>(x2 - x1 + 1));
        s.mark(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
               static_cast<int16_t>(y1));
        return;
    }
    // Bresenham's method, with dy held negative so one error term serves every direction. From
    // (0,0) to (3,1), dx = 3, dy = -1 and err starts at 2; the pixels drawn are (0,0), (1,0),
    // (2,1) and (3,1).
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Clipping happens per pixel while the walk covers the whole line, so the visible part
        // keeps the slope of the unclipped one.
        put_abs(x1, y1, colour, l);
        if (x1 == x2 && y1 == y2) break;
        // Taken once before either update, so both tests see the same error and a diagonal step
        // can move x and y together.
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

int plane_bytes(int width) { return (width + 7) / 8; }

} // namespace

void DetectGraph(int16_t& driver, int16_t& mode) {
    if (host().hercules_card()) {
        driver = HERC_DRIVER;
        mode = HERC_MONO_HI;
    } else {
        driver = VGA_DRIVER;
        mode = VGA_HI;
    }
}

int16_t RegisterBGIdriver(const void* driver) {
    // Drivers are recognised by address, so the caller must pass these very arrays; a copy with
    // the same text is refused.
    if (driver == HERC_DRIVER_DATA) return HERC_DRIVER;
    if (driver == EGAVGA_DRIVER_DATA) return VGA_DRIVER;
    return -4; // not a driver held in the program
}

void InitGraph(int16_t& driver, int16_t& mode, const char* /*path: drivers are built in*/) {
    if (driver == DETECT) DetectGraph(driver, mode);
    const bool mono = driver == HERC_DRIVER;
    if (mono) {
        screen().resize(720, 348, true);
        g.max_colour = 1;
    } else {
        // Any driver other than Hercules ends up as VGA, and the references hand the choice back
        // to the caller.
        driver = VGA_DRIVER;
        mode = VGA_HI;
        screen().resize(640, 480, false);
        g.max_colour = 15;
    }
    g.colour = g.max_colour;
    g.fill_style = SOLID_FILL;
    g.fill_colour = g.max_colour;
    g.vx1 = 0, g.vy1 = 0;
    // Read from the page after its resize, so the viewport covers all of the new size.
    g.vx2 = static_cast<int16_t>(screen().width_px - 1);
    g.vy2 = static_cast<int16_t>(screen().height_px - 1);
    g.clip = true;
    host().display_open();
}

void CloseGraph() { host().display_close(); }

void reset_graph_state() { g = GraphState{}; }

void keep_page_covers(bool on) {
    keeping_covers = on;
    // Cleared on both switches, so a new recording starts empty.
    covers.clear();
}

std::vector<PageCover> take_page_covers() {
    std::vector<PageCover> taken;
    // The swap empties the kept list but leaves recording on.
    taken.swap(covers);
    return taken;
}

void SetActivePage(int16_t /*page: the program uses page 0 only*/) {}
void SetVisualPage(int16_t /*page*/) {}

void SetViewPort(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clip) {
    const Screen& s = screen();
    // A bad request is dropped whole, leaving the former viewport and clip flag in force. On a
    // 640-wide page x2 = 639 is accepted and 640 is not; reversed corners are not swapped.
    if (x1 < 0 || y1 < 0 || x2 >= s.width_px || y2 >= s.height_px || x1 > x2 || y1 > y2) return;
    g.vx1 = x1, g.vy1 = y1, g.vx2 = x2, g.vy2 = y2;
    g.clip = clip;
}

void ClearViewPort() {
    const int16_t saved_style = g.fill_style;
    g.fill_style = EMPTY_FILL;
    // Built from the viewport itself, not write_limits, so the clearing stays inside it even with
    // clipping off.
    const Limits l{g.vx1, g.vy1, g.vx2, g.vy2};
    for (int y = l.y1; y <= l.y2; ++y)
        fill_span(l.x1, l.x2, y, l);
    // Must precede the restore below: keep_filled looks at the style and would record nothing
    // under a saved USER_FILL.
    keep_filled(l.x1, l.y1, l.x2, l.y2, l);
    g.fill_style = saved_style;
}

int16_t GetMaxX() { return static_cast<int16_t>(screen().width_px - 1); }
int16_t GetMaxY() { return static_cast<int16_t>(screen().height_px - 1); }
uint8_t GetMaxColor() { return g.max_colour; }

void SetBkColor(uint8_t colour) {
    Screen& s = screen();
    s.background = colour & 15;
    s.background_changed = true;
    // No pixel byte changes here, so the whole page is marked explicitly.
    s.mark(0, 0, static_cast<int16_t>(s.width_px - 1), static_cast<int16_t>(s.height_px - 1));
}

uint8_t GetBkColor() { return screen().background; }

// Keeps the low four bits, so 16 becomes 0; the value is not limited to max_colour.
void SetColor(uint8_t colour) { g.colour = colour & 15; }
uint8_t GetColor() { return g.colour; }

void SetFillStyle(int16_t pattern, uint8_t colour) {
    if (pattern != EMPTY_FILL && pattern != SOLID_FILL) return; // no other style is used
    g.fill_style = pattern;
    g.fill_colour = colour & 15;
}

void SetFillPattern(const uint8_t pattern[8], uint8_t colour) {
    // Refuses the call outright, leaving pattern, style and colour as they were; on Hercules that
    // means any colour above 1.
    if (colour > g.max_colour) return;
    std::memcpy(g.pattern, pattern, 8);
    g.fill_style = USER_FILL;
    g.fill_colour = colour;
}

void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Sums are held in int because two int16_t values can exceed that type's range.
    int ax1 = x1 + g.vx1, ax2 = x2 + g.vx1, ay1 = y1 + g.vy1, ay2 = y2 + g.vy1;
    if (ax2 < ax1) std::swap(ax1, ax2);
    if (ay2 < ay1) std::swap(ay1, ay2);
    const Limits l = write_limits();
    for (int y = std::max(ay1, l.y1); y <= std::min(ay2, l.y2); ++y)
        fill_span(ax1, ax2, y, l);
    keep_filled(ax1, ay1, ax2, ay2, l);
}

void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Line(x1, y1, x2, y1);
    Line(x2, y1, x2, y2);
    Line(x2, y2, x1, y2);
    Line(x1, y2, x1, y1);
}

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    line_abs(x1 + g.vx1, y1 + g.vy1, x2 + g.vx1, y2 + g.vy1, g.colour);
}

void FillPoly(int16_t count, const PointType* points) {
    if (count < 1) return;
    // Interior: every pixel whose centre lies inside, by rows; each edge covers the rows from
    // its upper end up to but not including its lower end, so shared vertices count once.
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, static_cast<int>(points[i].y));
        bottom = std::max(bottom, static_cast<int>(points[i].y));
    }
    const Limits l = write_limits();
    std::vector<double> crossings;
    for (int y = top; y <= bottom; ++y) {
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const PointType& a = points[i];
            const PointType& b = points[(i + 1) % count];
            // A horizontal edge would divide by zero below; the outline pass draws it.
            if (a.y == b.y) continue;
            const PointType& lo = a.y < b.y ? a : b;
            const PointType& hi = a.y < b.y ? b : a;
            if (y < lo.y || y >= hi.y) continue;
            crossings.push_back(lo.x +
                                static_cast<double>(y - lo.y) * (hi.x - lo.x) / (hi.y - lo.y));
        }
        // Sorted crossings are taken in pairs, the inside lying between the first and second,
        // third and fourth, and so on.
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Rounds inward: crossings at 2.5 and 6.5 fill columns 3..6. The small tolerance keeps
            // a crossing computed as 5.0000000001 at column 5 instead of 6.
            const int xa = static_cast<int>(std::ceil(crossings[k] - 1e-9));
            const int xb = static_cast<int>(std::floor(crossings[k + 1] + 1e-9));
            fill_span(xa + g.vx1, xb + g.vx1, y + g.vy1, l);
        }
    }
    // The outline uses the drawing colour, not the fill colour, and also covers the bottom row,
    // for which no edge gives a crossing.
    for (int i = 0; i < count; ++i) {
        const PointType& a = points[i];
        const PointType& b = points[(i + 1) % count];
        Line(a.x, a.y, b.x, b.y);
    }
    // A rectangle's corners in order: its inside is filled whole, its outline drawn over.
    if (count == 4 && points[0].y == points[1].y && points[1].x == points[2].x &&
        points[2].y == points[3].y && points[3].x == points[0].x) {
        // The test matches only lists whose first edge is horizontal; min and max accept either
        // direction round.
        keep_filled(std::min(points[0].x, points[2].x) + g.vx1,
                    std::min(points[0].y, points[2].y) + g.vy1,
                    std::max(points[0].x, points[2].x) + g.vx1,
                    std::max(points[0].y, points[2].y) + g.vy1, l);
    }
}

void PutPixel(int16_t x, int16_t y, uint8_t colour) {
    put_abs(x + g.vx1, y + g.vy1, colour & 15, write_limits());
}

uint8_t GetPixel(int16_t x, int16_t y) {
    const Screen& s = screen();
    const int ax = x + g.vx1, ay = y + g.vy1;
    // Checked against the page, not the viewport, so pixels outside the viewport can still be
    // read.
    if (ax < 0 || ay < 0 || ax >= s.width_px || ay >= s.height_px) return 0;
    return s.at(ax, ay);
}

void GetPixelRow(int16_t y, int16_t count, uint8_t* out) {
    if (count <= 0) return;
    std::memset(out, 0, static_cast<size_t>(count));
    const Screen& s = screen();
    const int ay = y + g.vy1;
    if (ay < 0 || ay >= s.height_px) return;
    // The part of the row that lies on the page: with vx1 = 600, a 640-wide page and count 100,
    // only entries 0..39 are copied and the rest stay 0.
    const int first = std::max(0, -g.vx1), end = std::min<int>(count, s.width_px - g.vx1);
    if (end > first)
        std::memcpy(out + first,
                    s.pixels.data() + static_cast<size_t>(ay) * s.width_px + g.vx1 + first,
                    static_cast<size_t>(end - first));
}

// Saved images: a 6-byte header (width - 1 and height - 1, little-endian, and two spare
// bytes), then for each row four bit planes of (width + 7) / 8 bytes, bit 7 leftmost.
uint32_t ImageSize(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The least a GetImage buffer must hold. A 10 x 3 area needs 2 bytes per plane row, so 6 + 4 *
    // 2 * 3 = 30 bytes.
    const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
    return 6u + 4u * static_cast<uint32_t>(plane_bytes(w)) * static_cast<uint32_t>(h);
}

void GetImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, void* buffer) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1, pb = plane_bytes(w);
    auto* out = static_cast<uint8_t*>(buffer);
    keep_cover(PageCover::SAVED, x1 + g.vx1, y1 + g.vy1, x2 + g.vx1, y2 + g.vy1, buffer);
    out[0] = static_cast<uint8_t>((w - 1) & 0xFF);
    out[1] = static_cast<uint8_t>((w - 1) >> 8);
    out[2] = static_cast<uint8_t>((h - 1) & 0xFF);
    out[3] = static_cast<uint8_t>((h - 1) >> 8);
    out[4] = out[5] = 0;
    uint8_t* p = out + 6;
    // Needed because the loop only sets bits and never clears them.
    std::memset(p, 0, static_cast<size_t>(4 * pb * h));
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const uint8_t v = GetPixel(static_cast<int16_t>(x1 + c), static_cast<int16_t>(y1 + r));
            // Colour 5 at column 9 sets mask 0x40 in the second byte of planes 0 and 2.
            for (int plane = 0; plane < 4; ++plane)
                if (v & (1 << plane)) p[(r * 4 + plane) * pb + c / 8] |= 0x80 >> (c % 8);
        }
    }
}

void PutImage(int16_t x, int16_t y, const void* buffer, int16_t mode) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    // The header stores each size less one, so a stored 9 means 10 pixels.
    const int w = (in[0] | in[1] << 8) + 1, h = (in[2] | in[3] << 8) + 1, pb = plane_bytes(w);
    const uint8_t* p = in + 6;
    const Limits l = write_limits();
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            uint8_t v = 0;
            for (int plane = 0; plane < 4; ++plane)
                if (p[(r * 4 + plane) * pb + c / 8] & (0x80 >> (c % 8))) v |= 1 << plane;
            const int ax = x + c + g.vx1, ay = y + r + g.vy1;
            // Skipping here also keeps the read of the old pixel on the page.
            if (ax < l.x1 || ax > l.x2 || ay < l.y1 || ay > l.y2) continue;
            const uint8_t old = screen().at(ax, ay);
            // Mode 1 is XOR, so putting the same image twice restores the page; 2 is OR, 3 is AND,
            // 4 inverts the image's four bits, and any other value copies.
            switch (mode) {
            case 1:
                v ^= old;
                break;
            case 2:
                v |= old;
                break;
            case 3:
                v &= old;
                break;
            case 4:
                v = static_cast<uint8_t>(~v & 15);
                break;
            default:
                break;
            }
            put_abs(ax, ay, v, l);
        }
    }
    // Recorded with the same buffer pointer as the save, so a reader of the list can pair the two.
    // An image clipped away entirely gives an inverted rectangle, which keep_cover drops.
    keep_cover(PageCover::PUT, std::max(x + g.vx1, l.x1), std::max(y + g.vy1, l.y1),
               std::min(x + g.vx1 + w - 1, l.x2), std::min(y + g.vy1 + h - 1, l.y2), buffer);
}
