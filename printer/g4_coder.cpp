// The group 4 coder: the run-length code tables, the changing elements of a row and the
// two-dimensional coding of a row against its reference row.
#include "printer/g4_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Run-length codes of the group 3 and group 4 standards (ITU-T T.4): the terminating codes
// for runs of 0 to 63, then the make-up codes for 64, 128, ... 1728.
constexpr const char* WHITE_TERMINATING[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
constexpr const char* WHITE_MAKEUP[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
constexpr const char* BLACK_TERMINATING[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
constexpr const char* BLACK_MAKEUP[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};

struct RunCodes {
    G4Code terminating[2][64];
    G4Code makeup[2][27];
    RunCodes() {
        for (int i = 0; i < 64; ++i) {
            terminating[0][i] = g4_code(WHITE_TERMINATING[i]);
            terminating[1][i] = g4_code(BLACK_TERMINATING[i]);
        }
        for (int i = 0; i < 27; ++i) {
            makeup[0][i] = g4_code(WHITE_MAKEUP[i]);
            makeup[1][i] = g4_code(BLACK_MAKEUP[i]);
        }
    }
};
const RunCodes RUN_CODES;

// A row's changing elements: where its colour changes, from white at the left edge, the row
// placed `margin` blank dots into an image of image_width; then image_width three times (the
// coder looks up to two past a change). A missing row is blank.
void changes_of(const uint8_t* row, int width, int margin, int image_width, std::vector<int>& out) {
    out.clear();
    if (row) {
        bool ink = false;
        for (int x = 0;;) {
            x = next_dot(row, x, width, !ink);
            if (x >= width) break;
            out.push_back(x + margin);
            ink = !ink;
        }
        if (ink) out.push_back(width + margin);
    }
    out.insert(out.end(), 3, image_width);
}

// One coding line against its reference line (T.6, the two-dimensional coding).
void encode_row(const std::vector<int>& cur, const std::vector<int>& ref, int width,
                G4BitWriter& bits) {
    int a0 = -1, colour = 0; // colour of a0: 0 white, 1 black
    size_t i = 0, j = 0;
    while (a0 < width) {
        while (cur[i] <= a0)
            ++i;
        const int a1 = cur[i];
        // b1: the first change on the reference line right of a0 to the other colour than
        // a0's; changes to black are the even ones. After a vertical step b1 can lie left of
        // where the last search ended, so the search steps back first.
        while (j > 0 && ref[j - 1] > a0)
            --j;
        while (ref[j] <= a0)
            ++j;
        if ((j & 1) != static_cast<size_t>(colour)) ++j;
        const int b1 = ref[j], b2 = ref[j + 1];
        if (b2 < a1) {
            bits.put(G4_PASS);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            bits.put(G4_VERTICAL[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            const int a2 = cur[i + 1];
            bits.put(G4_HORIZONTAL);
            bits.run(a1 - std::max(a0, 0), colour);
            bits.run(a2 - a1, colour ^ 1);
            a0 = a2;
        }
    }
}

} // namespace

void G4BitWriter::run(int length, int colour) {
    while (length >= 64) {
        const int makeup = std::min(length / 64, 27);
        put(RUN_CODES.makeup[colour][makeup - 1]);
        length -= makeup * 64;
    }
    put(RUN_CODES.terminating[colour][length]);
}

constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;

// The first dot at or after x whose ink is `ink`, or width; runs are passed over eight dots at
// a time.
int next_dot(const uint8_t* row, int x, int width, bool ink) {
    while (x + 8 <= width) {
        uint64_t eight;
        std::memcpy(&eight, row + x, sizeof eight);
        // For ink the bytes not zero, for blank the bytes that are (the lowest such mark is
        // exact); the first dot is the lowest byte marked, on a little-endian machine.
        const uint64_t found = ink ? eight : (eight - ONES) & ~eight & HIGHS;
        if (found != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return x + std::countr_zero(found) / 8;
            break;
        }
        x += 8;
    }
    while (x < width && (row[x] != 0) != ink)
        ++x;
    return x;
}

G4Coder::G4Coder(std::vector<uint8_t>& out, int image_width) : bits_(out), width_(image_width) {
    changes_of(nullptr, 0, 0, width_, ref_);
}

void G4Coder::add_row(const uint8_t* dots, int width, int margin) {
    changes_of(dots, width, margin, width_, cur_);
    if (cur_.size() == 3 && ref_.size() == 3)
        bits_.put(G4_VERTICAL[3]); // blank under blank: a0 goes straight to the end
    else
        encode_row(cur_, ref_, width_, bits_);
    cur_.swap(ref_);
}

void G4Coder::finish() {
    bits_.put(G4_END_OF_LINE);
    bits_.put(G4_END_OF_LINE);
    bits_.flush();
}
