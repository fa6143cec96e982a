// The picture file: the size check, drawing cells aligned to 8 pixels in the picture colour,
// headers that describe fewer or more cells than the file holds, and the delivered file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "devices/picture.h"
#include "gfx/graph.h"
#include "tests/support.h"

namespace {

std::vector<uint8_t> header(int16_t first, int16_t top, int16_t last, int16_t bottom) {
    std::vector<uint8_t> b;
    for (int16_t v : {first, top, last, bottom}) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return b;
}

// A file of the header followed by count cells, each filled with its own number + 1 in
// every row, then padded with zero bytes to size (when larger).
std::vector<uint8_t> picture(std::vector<uint8_t> bytes, int count, size_t size = 0) {
    for (int c = 0; c < count; ++c)
        bytes.insert(bytes.end(), 8, static_cast<uint8_t>(c + 1));
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// Each test runs in its own empty folder, where it writes the LOGO.PIC it needs.
class Picture : public HeadlessTest {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_dir_ = here;
        ASSERT_EQ(chdir(temp_dir().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(old_dir_.c_str()), 0); }

    void write_picture(const std::vector<uint8_t>& bytes) { write_file("LOGO.PIC", bytes); }

    int16_t check() {
        int16_t result = -1;
        check_picture_file(result);
        return result;
    }

private:
    std::string old_dir_;
};

TEST_F(Picture, check_accepts_exactly_the_delivered_size_and_ignores_the_header) {
    start_host();
    const std::vector<uint8_t> empty_header = header(0, 0, -1, 0);
    write_picture(picture(header(0, 0, 44, 192), 1125)); // 8 + 1125 * 8 = 9008 bytes
    EXPECT_EQ(check(), 0);
    write_picture(picture(header(7, 7, 0, 0), 0, PICTURE_FILE_SIZE)); // a header of no cells
    EXPECT_EQ(check(), 0);
    for (size_t size : {size_t{0}, size_t{8}, size_t{PICTURE_FILE_SIZE - 1},
                        size_t{PICTURE_FILE_SIZE + 1}, size_t{2 * PICTURE_FILE_SIZE}}) {
        write_picture(picture(empty_header, 0, size));
        EXPECT_EQ(check(), PICTURE_SIZE_WRONG) << size << " bytes";
    }
}

TEST_F(Picture, missing_file_stops_the_check_with_runtime_error_2) {
    start_host();
    const HostExit e = stopped_by([&] { check(); });
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.message.substr(e.message.find('\n') + 1), "Runtime error 2");
    EXPECT_EQ(e.message.rfind("LOGO.PIC: not found in the current folder", 0), 0u) << e.message;
}

TEST_F(Picture, cells_are_drawn_from_the_corner_aligned_down_to_8) {
    start_display();
    // Two cells side by side: the first has its top-left and bottom-right pixels set, the
    // second is solid.
    std::vector<uint8_t> bytes = header(0, 0, 1, 0);
    const uint8_t first[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
    bytes.insert(bytes.end(), first, first + 8);
    bytes.insert(bytes.end(), 8, 0xFF);
    write_picture(bytes);
    // Colour 5 around shows that each cell covers its 8 x 8 square, 0-bits in colour 0.
    SetFillStyle(SOLID_FILL, 5);
    Bar(142, 158, 161, 169);
    draw_picture(145, 165, "LOGO.PIC", 14);
    EXPECT_EQ(page_picture(142, 158, 161, 169), "55555555555555555555\n"
                                                "55555555555555555555\n"
                                                "55E.......EEEEEEEE55\n"
                                                "55........EEEEEEEE55\n"
                                                "55........EEEEEEEE55\n"
                                                "55........EEEEEEEE55\n"
                                                "55........EEEEEEEE55\n"
                                                "55........EEEEEEEE55\n"
                                                "55........EEEEEEEE55\n"
                                                "55.......EEEEEEEEE55\n"
                                                "55555555555555555555\n"
                                                "55555555555555555555\n");
}

TEST_F(Picture, negative_corner_moves_toward_zero) {
    start_display();
    std::vector<uint8_t> bytes = header(0, 0, 0, 0);
    bytes.insert(bytes.end(), 8, 0x80); // the left column of the cell
    write_picture(bytes);
    draw_picture(-3, 5, "LOGO.PIC", 14);
    EXPECT_EQ(page_picture(0, 0, 1, 8), "E.\nE.\nE.\nE.\nE.\nE.\nE.\nE.\n..\n");
}

TEST_F(Picture, colour_is_the_callers_on_vga_and_1_on_hercules) {
    for (bool hercules : {false, true}) {
        start_display(hercules);
        std::vector<uint8_t> bytes = header(0, 0, 0, 0);
        bytes.insert(bytes.end(), 8, 0xFF);
        write_picture(bytes);
        draw_picture(8, 8, "LOGO.PIC", 14);
        EXPECT_EQ(count_colour(screen(), hercules ? 1 : 14), 64) << hercules;
        EXPECT_EQ(count_lit(screen()), 64) << hercules;
    }
}

TEST_F(Picture, rows_follow_the_height_and_columns_the_header) {
    struct Case {
        int16_t first, top, last, bottom;
        int rows, columns;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 1},
        {0, 0, 0, 7, 1, 1},
        {0, 0, 0, 8, 2, 1},
        {0, 10, 0, 17, 1, 1},
        {0, 0, 0, 192, 25, 1},
        {0, 0, 0, 199, 25, 1},
        {0, 50, 0, 0, 1, 1}, // bottom above top:
                             // still one row
        {3, 0, 5, 0, 1, 3},  // only the difference of the columns counts
        {-2, 0, 2, 8, 2, 5},
    };
    for (const Case& c : cases) {
        start_display();
        // Every pixel of every cell set, and one spare cell behind that must not be drawn.
        std::vector<uint8_t> bytes = header(c.first, c.top, c.last, c.bottom);
        bytes.insert(bytes.end(), static_cast<size_t>(8 * (c.rows * c.columns + 1)), 0xFF);
        write_picture(bytes);
        draw_picture(0, 0, "LOGO.PIC", 14);
        EXPECT_EQ(count_colour(screen(), 14), 64 * c.rows * c.columns)
            << c.first << " " << c.top << " " << c.last << " " << c.bottom;
        EXPECT_EQ(
            GetPixel(static_cast<int16_t>(8 * c.columns - 1), static_cast<int16_t>(8 * c.rows - 1)),
            14);
    }
}

TEST_F(Picture, header_of_no_columns_draws_nothing_and_ends) {
    start_display();
    write_picture(header(5, -32768, 4, 32767)); // no cell in a row, 8192 rows
    draw_picture(0, 0, "LOGO.PIC", 14);
    EXPECT_EQ(count_lit(screen()), 0);
}

TEST_F(Picture, file_that_runs_out_stops_with_a_read_error_after_the_cells_it_had) {
    start_display();
    // The header describes 2 x 2 cells; the file holds three.
    std::vector<uint8_t> bytes = header(0, 0, 1, 8);
    bytes.insert(bytes.end(), 3 * 8, 0xFF);
    write_picture(bytes);
    const HostExit e = stopped_by([] { draw_picture(0, 0, "LOGO.PIC", 14); });
    EXPECT_EQ(e.code, 100);
    EXPECT_EQ(e.message, "Runtime error 100");
    EXPECT_EQ(count_colour(screen(), 14), 3 * 64);

    write_picture({1, 0, 2}); // not even a header
    EXPECT_EQ(stopped_by([] { draw_picture(0, 0, "LOGO.PIC", 14); }).code, 100);
}

TEST_F(Picture, delivered_file_has_the_accepted_size_and_fills_the_start_panel) {
    start_display();
    const std::string delivered = program_data_dir() + "/LOGO.PIC";
    std::ifstream f(delivered, std::ios::binary);
    ASSERT_TRUE(f) << delivered;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), PICTURE_FILE_SIZE);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), header(0, 0, 44, 192));

    write_picture(bytes);
    EXPECT_EQ(check(), 0);
    draw_picture(145, 165, "LOGO.PIC", 14);
    // 45 x 25 cells from (144, 160): to (503, 359), inside the panel (122, 140)-(524, 380).
    int lit = 0, outside = 0;
    for (int16_t y = 0; y <= GetMaxY(); ++y)
        for (int16_t x = 0; x <= GetMaxX(); ++x) {
            if (GetPixel(x, y) == 0) continue;
            ++lit;
            if (x < 144 || x > 503 || y < 160 || y > 359) ++outside;
        }
    EXPECT_EQ(outside, 0);
    // A drawing, not a blank or a solid block: between a fifth and two thirds lit.
    EXPECT_GT(lit, 360 * 200 / 5);
    EXPECT_LT(lit, 360 * 200 * 2 / 3);
}
