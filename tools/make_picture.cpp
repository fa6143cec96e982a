// Builds the picture file LOGO.PIC from a text drawing, one character a pixel ('#' drawn,
// '.' background; lines starting with ';' are comments). The drawing's width and height must
// be multiples of 8; the header says first column 0, top 0, last column width/8 - 1 and
// bottom height - 8, and the cells follow row by row, each as 8 bytes, bit 7 leftmost.
//
// Usage: make_picture DRAWING OUTPUT
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/drawing.h"

namespace {

// Reports why the picture cannot be built; the exit code to end with.
int fail(const std::string& why) {
    std::fprintf(stderr, "make_picture: %s\n", why.c_str());
    return 1;
}

void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_picture DRAWING OUTPUT\n");
        return 2;
    }
    std::vector<std::string> rows;
    std::string error;
    if (!read_drawing(argv[1], rows, error)) return fail(error);
    const size_t width = rows[0].size();
    if (width % 8 != 0 || rows.size() % 8 != 0)
        return fail("width and height must be multiples of 8, not " + std::to_string(width) +
                    " x " + std::to_string(rows.size()));
    if (width / 8 > 32767 || rows.size() > 32767) return fail("the drawing is too large");

    const int columns = static_cast<int>(width / 8);
    const int height = static_cast<int>(rows.size());
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 0);
    put16(out, columns - 1);
    put16(out, height - 8);
    for (int cell_row = 0; cell_row < height / 8; ++cell_row)
        for (int column = 0; column < columns; ++column)
            for (int y = 0; y < 8; ++y) {
                uint8_t bits = 0;
                for (int x = 0; x < 8; ++x)
                    if (rows[cell_row * 8 + y][column * 8 + x] == '#') bits |= 0x80 >> x;
                out.push_back(bits);
            }

    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) return fail(std::string("cannot write ") + argv[2]);
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !written) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
