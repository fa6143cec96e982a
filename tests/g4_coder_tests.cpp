// The group 4 coder: its run-length codes and its coding modes, each expected bit string read
// from the code tables of the group 3 and group 4 standards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/g4_coder.h"

namespace {

// The bytes as a string of bits, most significant first.
std::string bits_of(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (const uint8_t b : bytes)
        for (int i = 7; i >= 0; --i)
            s += (b >> i & 1) ? '1' : '0';
    return s;
}

// The bits as the writer leaves them: the last byte padded with zeros.
std::string padded(std::string bits) {
    while (bits.size() % 8 != 0)
        bits += '0';
    return bits;
}

// One row of width dots with ink from each first to its last (exclusive).
std::vector<uint8_t> row_of(int width, std::initializer_list<std::pair<int, int>> runs) {
    std::vector<uint8_t> row(static_cast<size_t>(width), 0);
    for (const auto& [first, end] : runs)
        for (int x = first; x < end; ++x)
            row[static_cast<size_t>(x)] = 1;
    return row;
}

// The bits of rows coded one after another, without the end of the block.
std::string coded_rows(int width, const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out;
    G4Coder coder(out, width);
    for (const std::vector<uint8_t>& r : rows)
        coder.add_row(r.empty() ? nullptr : r.data(), width, 0);
    coder.finish();
    const std::string bits = bits_of(out);
    // The end of the block is two end-of-line codes, then the padding.
    const size_t eofb = bits.rfind("000000000001000000000001");
    EXPECT_NE(eofb, std::string::npos);
    EXPECT_EQ(bits.substr(eofb + 24).find('1'), std::string::npos);
    return bits.substr(0, eofb);
}

} // namespace

TEST(G4Coder, runs_take_their_terminating_and_make_up_codes) {
    struct Case {
        int length, colour; // 0 white, 1 black
        const char* bits;
    };
    // Laid out by hand, as a table.
    // clang-format off
    const Case cases[] = {
        // Terminating codes.
        {0, 0, "00110101"},
        {1, 0, "000111"},
        {2, 0, "0111"},
        {3, 0, "1000"},
        {7, 0, "1111"},
        {8, 0, "10011"},
        {13, 0, "000011"},
        {63, 0, "00110100"},
        {0, 1, "0000110111"},
        {1, 1, "010"},
        {2, 1, "11"},
        {3, 1, "10"},
        {4, 1, "011"},
        {5, 1, "0011"},
        {10, 1, "0000100"},
        {63, 1, "000001100111"},
        // Make-up codes, each followed by the terminating code of what is left.
        {64, 0, "11011" "00110101"},
        {65, 0, "11011" "000111"},
        {128, 0, "10010" "00110101"},
        {1728, 0, "010011011" "00110101"},
        {1791, 0, "010011011" "00110100"},
        {64, 1, "0000001111" "0000110111"},
        {200, 1, "000011001001" "000101"},
        {1728, 1, "0000001100101" "0000110111"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        G4BitWriter writer(out);
        writer.run(c.length, c.colour);
        writer.flush();
        EXPECT_EQ(bits_of(out), padded(c.bits)) << (c.colour ? "black " : "white ") << c.length;
    }
}

TEST(G4Coder, rows_take_the_pass_horizontal_and_vertical_modes) {
    struct Case {
        const char* what;
        int width;
        std::vector<std::vector<uint8_t>> rows; // empty: a blank row
        const char* bits;
    };
    const auto shifted = [](int d) { return row_of(32, {{8 + d, 12 + d}}); };
    // Laid out by hand, as a table.
    // clang-format off
    const Case cases[] = {
        // Blank under blank: the vertical code of a1 on b1 at the end of the row.
        {"blank row", 16, {{}}, "1"},
        {"two blank rows", 16, {{}, {}}, "1" "1"},
        // A run of 8-12 under a blank row: horizontal mode (001), white 8 (10011), black 4
        // (011), V0. Under it a run d dots across: both its ends in vertical mode with a1 - b1
        // = d, then a0 to the end (V0).
        {"VL3", 32, {shifted(0), shifted(-3)}, "001" "10011" "011" "1" "0000010" "0000010" "1"},
        {"VL2", 32, {shifted(0), shifted(-2)}, "001" "10011" "011" "1" "000010" "000010" "1"},
        {"VL1", 32, {shifted(0), shifted(-1)}, "001" "10011" "011" "1" "010" "010" "1"},
        {"V0", 32, {shifted(0), shifted(0)}, "001" "10011" "011" "1" "1" "1" "1"},
        {"VR1", 32, {shifted(0), shifted(1)}, "001" "10011" "011" "1" "011" "011" "1"},
        {"VR2", 32, {shifted(0), shifted(2)}, "001" "10011" "011" "1" "000011" "000011" "1"},
        {"VR3", 32, {shifted(0), shifted(3)}, "001" "10011" "011" "1" "0000011" "0000011" "1"},
        // Under a run of 2-4 (horizontal: white 2, black 2, V0), a blank row: the run above
        // ends before a1, pass (0001), then V0 to the end.
        {"pass", 16, {row_of(16, {{2, 4}}), {}}, "001" "0111" "11" "1" "0001" "1"},
        // A run far from b1: horizontal mode, the white run from a0 (the row's start at
        // first, then the end of the run before) and the black run.
        {"horizontal", 32, {row_of(32, {{5, 9}, {14, 20}})},
         "001" "1100" "011" "001" "1100" "0010" "1"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(coded_rows(c.width, c.rows), c.bits) << c.what;
}

TEST(G4Coder, a_row_placed_into_the_image_starts_its_runs_at_the_margin) {
    // A black run of 3 at dot 1 of a row placed 4 dots in: white 5 (1100), black 3 (10), V0.
    const std::vector<uint8_t> row = row_of(8, {{1, 4}});
    std::vector<uint8_t> out;
    G4Coder coder(out, 16);
    coder.add_row(row.data(), 8, 4);
    coder.finish();
    EXPECT_EQ(bits_of(out), padded("001"
                                   "1100"
                                   "10"
                                   "1"
                                   "000000000001"
                                   "000000000001"));
}
