// CCITT group 4 (ITU-T T.6) coding of a 1-bit image, row by row: each row is coded by where
// its colour changes, against the changes of the row above it, so that blank and repeated rows
// cost a bit or so each. The codes are those of the group 3 and group 4 standards (T.4).
#pragma once

#include <cstdint>
#include <vector>

// A Huffman code: its bits, most significant first, and their count.
struct G4Code {
    uint16_t bits;
    uint8_t length;
};

// The code written as its bits, "0001".
constexpr G4Code g4_code(const char* bits) {
    G4Code c{0, 0};
    for (; *bits; ++bits, ++c.length)
        c.bits = static_cast<uint16_t>(c.bits << 1 | (*bits == '1'));
    return c;
}

// The mode codes: pass, horizontal, and vertical for a1 - b1 from -3 to 3.
constexpr G4Code G4_PASS = g4_code("0001"), G4_HORIZONTAL = g4_code("001");
constexpr G4Code G4_VERTICAL[7] = {g4_code("0000010"), g4_code("000010"), g4_code("010"),
                                   g4_code("1"),       g4_code("011"),    g4_code("000011"),
                                   g4_code("0000011")};
constexpr G4Code G4_END_OF_LINE = g4_code("000000000001"); // twice: the end of the block

// Codes into bytes, most significant bit first.
class G4BitWriter {
public:
    explicit G4BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(G4Code c) {
        acc_ = acc_ << c.length | c.bits;
        count_ += c.length;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<uint8_t>(acc_ >> count_));
        }
    }
    // A run of length dots of colour (0 white, 1 black): make-up codes of 1728 at most for
    // its 64s, then the terminating code of the rest.
    void run(int length, int colour);
    // Writes the last bits, the byte padded with zeros.
    void flush() {
        if (count_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// The first dot at or after x whose ink is `ink` (a dot is ink when not 0), or width.
int next_dot(const uint8_t* row, int x, int width, bool ink);

// Codes the rows of an image image_width dots wide, one after another, each against the one
// before it (the first against a blank row).
class G4Coder {
public:
    G4Coder(std::vector<uint8_t>& out, int image_width);
    // The next row: width dots placed margin blank dots into the image; null for a blank row.
    void add_row(const uint8_t* dots, int width, int margin);
    // The end of the block; the bytes are then whole.
    void finish();

private:
    G4BitWriter bits_;
    int width_;
    std::vector<int> ref_, cur_;
};
