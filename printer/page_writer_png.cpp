// Printed sheets as PNG pictures, with the picture's density added. Apart from the PDF
// writer, which needs no library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "host/png_encoder.h"
#include "printer/page_writer.h"

namespace {
uint32_t crc32(const uint8_t* data, size_t count, uint32_t crc = 0) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// A pHYs chunk, the pixels per metre both ways, put right after the header chunk (the PNG
// signature and IHDR take the first 33 bytes).
bool add_density(std::vector<uint8_t>& png, double pixels_per_inch) {
    constexpr size_t AFTER_HEADER = 8 + 4 + 4 + 13 + 4;
    if (png.size() < AFTER_HEADER) return false;
    const auto per_metre = static_cast<uint32_t>(std::lround(pixels_per_inch / 0.0254));
    std::vector<uint8_t> chunk;
    put_u32(chunk, 9);
    for (char c : {'p', 'H', 'Y', 's'})
        chunk.push_back(static_cast<uint8_t>(c));
    put_u32(chunk, per_metre);
    put_u32(chunk, per_metre);
    chunk.push_back(1); // the unit is the metre
    put_u32(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    png.insert(png.begin() + AFTER_HEADER, chunk.begin(), chunk.end());
    return true;
}
} // namespace

bool write_png_file(const PrintedPage& page, const std::string& path, std::string& error) {
    const PaperGeometry& g = paper_geometry(page.paper);
    const double px_per_pt = PNG_PIXELS_PER_INCH / 72.0;
    const int w = static_cast<int>(std::ceil(g.width_pt * px_per_pt));
    const int h = static_cast<int>(std::ceil(g.height_pt * px_per_pt));
    // A dot is two pixels across (1/90 inch) and one down (1/180 inch).
    const auto fill_row = [&](int py, uint32_t* row) {
        std::fill(row, row + w, 0xFFFFFFu);
        const int y = py - g.top_offset_rows;
        if (y < 0 || y >= page.height_rows) return;
        for (int x = 0; x < page.width_dots; ++x) {
            if (!page.ink(x, y)) continue;
            const int px = 2 * (g.left_offset_dots + x);
            if (px + 1 < w) row[px] = row[px + 1] = 0;
        }
    };
    std::vector<uint8_t> png;
    if (!encode_png(w, h, fill_row, png, error)) {
        error = path + ": " + error;
        return false;
    }
    if (!add_density(png, PNG_PIXELS_PER_INCH)) {
        error = path + ": no PNG made";
        return false;
    }
    return write_whole_file(path, png, error);
}
