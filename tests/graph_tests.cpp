// The graphics layer: what each operation promises its callers, pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/graph.h"
#include "host/screen.h"
#include "tests/support.h"

// Draws small shapes on a fresh page and checks the stored colour indexes, mostly as text pictures
// with one character a pixel: a dot for index 0, a hex digit for the others. SetUp starts the VGA
// display before each test, and tests that need the two-colour page start the display again with
// true. Colour, fill style and viewport are shared state that lasts from call to call, so a test
// sets them before drawing and restores the full viewport before it reads page coordinates.
class Graph : public HeadlessTest {
protected:
    void SetUp() override { start_display(); }
};

TEST_F(Graph, init_gives_the_vga_page_in_the_highest_colour) {
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
    EXPECT_EQ(GetColor(), 15);
    EXPECT_EQ(GetMaxColor(), 15);
    EXPECT_EQ(count_lit(screen()), 0);
}

TEST_F(Graph, hercules_page_is_720_by_348_in_two_colours) {
    start_display(true);
    EXPECT_EQ(GetMaxX(), 719);
    EXPECT_EQ(GetMaxY(), 347);
    EXPECT_EQ(GetColor(), 1);
    // One element a pixel, not eight packed into a byte.
    EXPECT_EQ(screen().pixels.size(), 720u * 348u);
}

TEST_F(Graph, bar_fills_inclusive_rectangle_without_outline) {
    // The drawing colour differs from the fill, so an outline would show up as 4s.
    SetColor(4);
    SetFillStyle(SOLID_FILL, 2);
    Bar(2, 1, 4, 2);
    EXPECT_EQ(page_picture(1, 0, 5, 3), ".....\n.222.\n.222.\n.....\n");
}

TEST_F(Graph, bar_with_swapped_corners_fills_the_same) {
    SetFillStyle(SOLID_FILL, 3);
    Bar(4, 2, 2, 1);
    EXPECT_EQ(page_picture(1, 0, 5, 3), ".....\n.333.\n.333.\n.....\n");
}

TEST_F(Graph, rectangle_is_an_outline_through_both_corners) {
    SetColor(5);
    Rectangle(1, 1, 4, 3);
    EXPECT_EQ(page_picture(0, 0, 5, 4), "......\n.5555.\n.5..5.\n.5555.\n......\n");
}

TEST_F(Graph, line_draws_both_ends) {
    SetColor(9);
    Line(1, 1, 4, 4);
    // A line whose ends coincide still lights its one pixel.
    Line(6, 0, 6, 0);
    EXPECT_EQ(page_picture(0, 0, 6, 4), "......9\n.9.....\n..9....\n...9...\n....9..\n");
}

TEST_F(Graph, fill_poly_fills_interior_and_outlines_in_current_colour) {
    SetColor(0);
    SetColor(1);
    SetFillStyle(SOLID_FILL, 14);
    const PointType box[4] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    // The first point is not repeated: the side from (1,4) back to (1,1) is closed by the call.
    FillPoly(4, box);
    EXPECT_EQ(page_picture(0, 0, 6, 5), ".......\n.11111.\n.1EEE1.\n.1EEE1.\n.11111.\n.......\n");
}

TEST_F(Graph, fill_poly_six_point_bevel_leaves_no_hole) {
    // The top-left bevel of a panel: two pixels deep, diagonal ends.
    SetColor(8);
    SetFillStyle(SOLID_FILL, 15);
    const int16_t x1 = 10, y1 = 10, x2 = 20, y2 = 18;
    const PointType bevel[6] = {{x1, y1},         {x2, y1},         {x2 - 2, y1 + 2},
                                {x1 + 2, y1 + 2}, {x1 + 2, y2 - 2}, {x1, y2}};
    FillPoly(6, bevel);
    // Between the outlines the fill is a single pixel wide, so a gap would show as a dot among the
    // Fs in row 11.
    EXPECT_EQ(page_picture(x1, y1, x2, y1 + 3),
              "88888888888\n8FFFFFFFF8.\n8F8888888..\n8F8........\n");
}

TEST_F(Graph, put_pixel_outside_the_screen_does_nothing_and_get_pixel_reads_background) {
    PutPixel(-1, 5, 15);
    // Column 640 must not run on into the start of row 6, which the count of lit pixels would
    // catch.
    PutPixel(640, 5, 15);
    PutPixel(5, 480, 15);
    EXPECT_EQ(count_lit(screen()), 0);
    EXPECT_EQ(GetPixel(-1, 0), 0);
    EXPECT_EQ(GetPixel(0, 480), 0);
    PutPixel(3, 3, 12);
    EXPECT_EQ(GetPixel(3, 3), 12);
}

TEST_F(Graph, viewport_moves_the_origin_and_clips) {
    SetViewPort(10, 10, 19, 19, true);
    SetFillStyle(SOLID_FILL, 7);
    // In page coordinates this is 5 to 12 both ways; clipping at 10 leaves 3 by 3 pixels.
    Bar(-5, -5, 2, 2);
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    EXPECT_EQ(page_picture(8, 8, 13, 13), "......\n......\n..777.\n..777.\n..777.\n......\n");
}

TEST_F(Graph, clear_viewport_clears_only_the_viewport) {
    SetFillStyle(SOLID_FILL, 4);
    Bar(0, 0, 9, 9);
    SetViewPort(2, 2, 5, 5, true);
    ClearViewPort();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    // The viewport's corners are inclusive: 2 to 5 is 4 pixels each way, so 16 of the 100 go.
    EXPECT_EQ(count_colour(screen(), 4), 100 - 16);
    EXPECT_EQ(GetPixel(2, 2), 0);
    EXPECT_EQ(GetPixel(1, 1), 4);
}

TEST_F(Graph, fill_pattern_puts_one_bits_in_colour_and_zero_bits_in_background) {
    // Laid down first so that zero bits must overwrite it: if they were skipped, 9s would remain.
    SetFillStyle(SOLID_FILL, 9);
    Bar(0, 0, 7, 1);
    // Bit 7 is the leftmost pixel, and each byte is one row: 0x81 lights columns 0 and 7, 0x40
    // column 1.
    const uint8_t pattern[8] = {0x81, 0x40, 0, 0, 0, 0, 0, 0};
    SetFillPattern(pattern, 6);
    Bar(0, 0, 7, 1);
    EXPECT_EQ(page_picture(0, 0, 7, 1), "6......6\n.6......\n");
}

TEST_F(Graph, fill_pattern_above_the_highest_colour_is_refused) {
    start_display(true);
    SetFillStyle(SOLID_FILL, 1);
    const uint8_t pattern[8] = {0xF0, 0, 0, 0, 0, 0, 0, 0};
    // Colour 14 is above this page's highest, 1, so the whole call is dropped and the solid fill
    // stays in force.
    SetFillPattern(pattern, 14);
    Bar(0, 0, 7, 0);
    EXPECT_EQ(page_picture(0, 0, 7, 0), "11111111\n");
    SetFillPattern(pattern, 1);
    Bar(0, 0, 7, 0);
    EXPECT_EQ(page_picture(0, 0, 7, 0), "1111....\n");
}

TEST_F(Graph, background_colour_changes_what_index_zero_shows_not_what_is_stored) {
    PutPixel(1, 1, 4);
    SetBkColor(1);
    EXPECT_EQ(GetBkColor(), 1);
    EXPECT_EQ(GetPixel(0, 0), 0);
    EXPECT_EQ(shown_rgb(screen(), GetPixel(0, 0)), 0x0000AAu);
    EXPECT_EQ(shown_rgb(screen(), GetPixel(1, 1)), 0xAA0000u);
}

TEST_F(Graph, hercules_shows_every_nonzero_index_lit) {
    start_display(true);
    EXPECT_EQ(shown_rgb(screen(), 0), 0x000000u);
    // Even an index above the page's highest colour shows as lit.
    EXPECT_EQ(shown_rgb(screen(), 7), 0xFFFFFFu);
    EXPECT_EQ(shown_rgb(screen(), 1), 0xFFFFFFu);
}

TEST_F(Graph, image_size_fits_the_save_buffer) {
    // 321 pixels need 41 bytes a row in each of 4 planes, over 301 rows, plus a fixed 6: 49,370
    // bytes.
    EXPECT_EQ(ImageSize(0, 0, 320, 300), 6u + 4u * 41u * 301u);
    EXPECT_EQ(ImageSize(0, 0, 0, 0), 6u + 4u);
}

TEST_F(Graph, put_image_puts_back_a_saved_background_bit_for_bit) {
    // Neighbours differ by 7 across and 3 down, modulo 16, so an image put back one pixel off
    // would not match.
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x < 50; ++x)
            PutPixel(x, y, static_cast<uint8_t>((x * 7 + y * 3) % 16));
    const std::vector<uint8_t> before = screen().pixels;
    std::vector<uint8_t> buffer(ImageSize(3, 2, 43, 33));
    GetImage(3, 2, 43, 33, buffer.data());
    SetFillStyle(SOLID_FILL, 13);
    // Wipes the whole saved area, so the old pixels can come back only from the buffer.
    Bar(0, 0, 60, 60);
    PutImage(3, 2, buffer.data(), COPY_PUT);
    SetFillStyle(SOLID_FILL, 0);
    // These four bars clear around the restored rectangle, columns 3 to 43 and rows 2 to 33,
    // without touching it.
    Bar(44, 0, 60, 60);
    Bar(0, 34, 60, 60);
    Bar(0, 0, 60, 1);
    Bar(0, 0, 2, 60);
    for (int16_t y = 2; y <= 33; ++y)
        for (int16_t x = 3; x <= 43; ++x)
            ASSERT_EQ(GetPixel(x, y), before[static_cast<size_t>(y) * 640 + x]) << x << "," << y;
}

TEST_F(Graph, detect_reports_the_card_the_host_has) {
    int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, VGA_DRIVER);
    start_display(true);
    DetectGraph(driver, mode);
    // The driver still holds the VGA value from the first call, so detection has to write it
    // afresh.
    EXPECT_EQ(driver, HERC_DRIVER);
}
