// The shapes on both cards, pixel by pixel, and the two beeps on the speaker.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tests/support.h"
#include "text/render.h"

namespace {

// The page inside a rectangle with every lit pixel as '#': the mono card's view, and the
// VGA view where only the shape matters.
std::string lit_picture(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    std::string p = page_picture(x1, y1, x2, y2);
    for (char& c : p)
        if (c != '.' && c != '\n') c = '#';
    return p;
}

void fill_page(uint8_t colour) {
    SetFillStyle(SOLID_FILL, colour);
    Bar(0, 0, GetMaxX(), GetMaxY());
}

// The fill style left behind, seen through a one-pixel bar at a spare corner.
uint8_t fill_colour_left() {
    Bar(300, 300, 300, 300);
    return GetPixel(300, 300);
}

} // namespace

class Shapes : public HeadlessTest {};

TEST_F(Shapes, lines_and_frames_in_the_current_colour_on_both_cards) {
    for (bool herc : {false, true}) {
        start_display(herc);
        set_draw_colour(14);
        draw_hline(2, 6, 1);
        EXPECT_EQ(lit_picture(0, 0, 8, 2), ".........\n"
                                           "..#####..\n"
                                           ".........\n");
        EXPECT_EQ(GetPixel(2, 1), herc ? 15 : 14);

        start_display(herc);
        set_draw_colour(14);
        draw_frame(1, 1, 5, 3);
        EXPECT_EQ(lit_picture(0, 0, 6, 4), ".......\n"
                                           ".#####.\n"
                                           ".#...#.\n"
                                           ".#####.\n"
                                           ".......\n");

        start_display(herc);
        set_draw_colour(14);
        draw_double_frame(0, 0, 8, 6);
        EXPECT_EQ(lit_picture(0, 0, 8, 6), "#########\n"
                                           "#.......#\n"
                                           "#..###..#\n"
                                           "#..#.#..#\n"
                                           "#..###..#\n"
                                           "#.......#\n"
                                           "#########\n");
    }
}

TEST_F(Shapes, filled_frame_leaves_two_pixel_gaps_beside_and_one_above_and_below) {
    for (bool herc : {false, true}) {
        start_display(herc);
        set_draw_colour(14);
        draw_filled_frame(0, 0, 10, 6);
        EXPECT_EQ(lit_picture(0, 0, 10, 6), "###########\n"
                                            "#.........#\n"
                                            "#..#####..#\n"
                                            "#..#####..#\n"
                                            "#..#####..#\n"
                                            "#.........#\n"
                                            "###########\n");
        EXPECT_EQ(GetPixel(5, 3), herc ? 15 : 14);
        EXPECT_EQ(fill_colour_left(), herc ? 15 : 14);
    }
}

TEST_F(Shapes, cleared_double_frame_blacks_out_two_pixels_beyond_the_frame) {
    start_display();
    fill_page(12);
    set_draw_colour(15);
    draw_cleared_double_frame(6, 449, 633, 475);
    // (4, 447)-(635, 477) holds only the frame and black; everything outside keeps 12.
    int inside_12 = 0;
    for (int16_t y = 447; y <= 477; ++y)
        for (int16_t x = 4; x <= 635; ++x)
            inside_12 += GetPixel(x, y) == 12;
    EXPECT_EQ(inside_12, 0);
    const int box_px = (635 - 4 + 1) * (477 - 447 + 1);
    EXPECT_EQ(count_colour(screen(), 12), 640 * 480 - box_px);
    EXPECT_EQ(GetPixel(3, 460), 12);
    EXPECT_EQ(GetPixel(636, 460), 12);
    EXPECT_EQ(GetPixel(100, 446), 12);
    EXPECT_EQ(GetPixel(100, 478), 12);
    // Outer frame, gap, inner frame 3 in at the side and 2 down.
    EXPECT_EQ(page_picture(4, 460, 10, 460), "..F..F.\n");
    EXPECT_EQ(page_picture(100, 447, 100, 452), ".\n.\nF\n.\nF\n.\n");
    EXPECT_EQ(fill_colour_left(), 1);
}

TEST_F(Shapes, bevel_panel_vga_bevels_outlined_in_black) {
    start_display();
    draw_bevel_panel(0, 0, 8, 6, 7, 15, 8);
    EXPECT_EQ(page_picture(0, 0, 8, 6), ".........\n"
                                        ".FFFFFF..\n"
                                        ".F.....8.\n"
                                        ".F.777.8.\n"
                                        ".F.....8.\n"
                                        "..888888.\n"
                                        ".........\n");
    EXPECT_EQ(GetColor(), 0);
    EXPECT_EQ(fill_colour_left(), 8);
}

TEST_F(Shapes, bevel_panel_toggles_without_clearing) {
    // Given a raised button over a coloured background, drawing it sunken must repaint every
    // pixel of its rectangle, exactly as the sunken button drawn on its own.
    start_display();
    fill_page(12);
    draw_bevel_panel(20, 10, 80, 30, 7, 15, 8);
    draw_bevel_panel(20, 10, 80, 30, 7, 8, 15);
    const std::string toggled = page_picture(20, 10, 80, 30);
    EXPECT_EQ(toggled.find('C'), std::string::npos);

    start_display();
    fill_page(12);
    draw_bevel_panel(20, 10, 80, 30, 7, 8, 15);
    EXPECT_EQ(toggled, page_picture(20, 10, 80, 30));
    EXPECT_EQ(GetPixel(19, 20), 12);
    EXPECT_EQ(GetPixel(81, 20), 12);
}

TEST_F(Shapes, bevel_panel_mono_is_the_same_outline_either_way) {
    const std::string outline = "###########\n"
                                "##.......##\n"
                                "#.#.....#.#\n"
                                "#..#...#..#\n"
                                "#...###...#\n"
                                "#...#.#...#\n"
                                "#...###...#\n"
                                "#..#...#..#\n"
                                "#.#.....#.#\n"
                                "##.......##\n"
                                "###########\n";
    for (int sunken : {0, 1}) {
        start_display(true);
        if (sunken)
            draw_bevel_panel(0, 0, 10, 10, 7, 8, 15);
        else
            draw_bevel_panel(0, 0, 10, 10, 7, 15, 8);
        EXPECT_EQ(lit_picture(0, 0, 10, 10), outline) << "sunken " << sunken;
        EXPECT_EQ(GetColor(), 15);
    }
}

TEST_F(Shapes, framed_panel_vga_nests_five_outlined_rectangles) {
    start_display();
    draw_framed_panel(0, 0, 26, 20, 7, 15, 4, 1);
    // Across the middle row and down the middle column: face, ring, face, then the content
    // behind a double black edge (the line colour lies wholly under the content's outline).
    EXPECT_EQ(page_picture(0, 10, 26, 10), ".77.FFF.77..111..77.FFF.77.\n");
    EXPECT_EQ(page_picture(13, 0, 13, 20),
              ".\n7\n.\nF\nF\n.\n7\n.\n.\n1\n1\n1\n.\n.\n7\n.\nF\nF\n.\n"
              "7\n.\n");
    EXPECT_EQ(count_colour(screen(), 4), 0);
    EXPECT_EQ(GetColor(), 0);
    EXPECT_EQ(fill_colour_left(), 1);
}

TEST_F(Shapes, framed_panel_mono_clears_and_draws_seven_outlines) {
    start_display(true);
    fill_page(1);
    set_colour_white();
    draw_framed_panel(2, 2, 28, 22, 7, 15, 0, 1);
    EXPECT_EQ(lit_picture(0, 12, 30, 12), "..####....###.....###....####..\n");
    EXPECT_EQ(lit_picture(15, 0, 15, 24),
              ".\n.\n#\n#\n#\n.\n.\n#\n#\n.\n.\n.\n.\n.\n.\n.\n#\n#\n.\n.\n#\n#\n#\n.\n.\n");
    EXPECT_EQ(GetPixel(31, 12), 1); // beyond the cleared margin
    EXPECT_EQ(fill_colour_left(), 1);
}

TEST_F(Shapes, beeps_sound_their_tone_for_their_time) {
    start_display();
    const uint64_t t0 = machine().now_ms();
    beep_alert();
    beep_reject();
    const std::vector<SpeakerEvent> expected = {
        {t0, 440}, {t0 + 100, 0}, {t0 + 100, 1500}, {t0 + 150, 0}};
    EXPECT_EQ(machine().speaker(), expected);
    EXPECT_EQ(machine().now_ms(), t0 + 150);
}

namespace {

// The pixels a text lights, relative to its pen, drawn alone on a blank page.
std::vector<std::pair<int, int>> text_pixels(const Text160& text) {
    ClearViewPort();
    set_colour_white();
    draw_text(100, 100, text);
    std::vector<std::pair<int, int>> lit;
    for (int16_t y = 80; y < 130; ++y)
        for (int16_t x = 80; x < 200; ++x)
            if (GetPixel(x, y)) lit.push_back({x - 100, y - 100});
    ClearViewPort();
    return lit;
}

} // namespace

TEST_F(Shapes, message_box_centres_its_text_on_the_screen) {
    // The text's pen is at 320 - 4n and row y1 + 11, whatever the box; black on the fill.
    struct Case {
        int16_t n, expected_x;
    };
    const Case cases[] = {{80, 0}, {66, 56}, {1, 316}};
    const Text160 text = make_text("HW");
    for (const Case& c : cases) {
        start_display();
        const auto glyph = text_pixels(text);
        ASSERT_FALSE(glyph.empty());
        fill_page(12);
        set_draw_colour(14);
        message_box(c.n, 0, 100, 639, 130, text);
        for (const auto& [dx, dy] : glyph) {
            const int16_t x = static_cast<int16_t>(c.expected_x + dx);
            if (x >= 3 && x <= 636) {
                EXPECT_EQ(GetPixel(x, static_cast<int16_t>(111 + dy)), 0);
            }
        }
        // Everything else of the fill stays in the box colour.
        int black_in_fill = 0;
        for (int16_t y = 102; y <= 128; ++y)
            for (int16_t x = 3; x <= 636; ++x)
                black_in_fill += GetPixel(x, y) == 0;
        int glyph_in_fill = 0;
        for (const auto& [dx, dy] : glyph)
            glyph_in_fill += c.expected_x + dx >= 3;
        EXPECT_EQ(black_in_fill, glyph_in_fill) << "n " << c.n;
        EXPECT_EQ(GetColor(), 14);
        EXPECT_EQ(fill_colour_left(), 14);
    }
}

TEST_F(Shapes, message_box_fills_what_the_cleared_double_frame_blacked_out) {
    start_display();
    fill_page(12);
    set_draw_colour(15);
    draw_cleared_double_frame(6, 449, 633, 475);
    set_draw_colour(11);
    message_box(79, 4, 447, 635, 477, make_text("A"));
    // The box covers exactly the cleared area: nothing outside it changed, and inside only
    // the cleared frame's outer outline shows, in the box's side gaps.
    EXPECT_EQ(page_picture(631, 460, 635, 460), "BBF.B\n");
    EXPECT_EQ(page_picture(100, 447, 100, 450), "B\n.\nB\nB\n");
    EXPECT_EQ(count_colour(screen(), 12), 640 * 480 - 632 * 31);
}

TEST_F(Shapes, message_box_on_the_mono_card_is_lit_with_dark_text) {
    start_display(true);
    set_draw_colour(14);
    message_box(10, 180, 120, 460, 150, make_text("OK"));
    EXPECT_EQ(GetColor(), 15);
    // The text's two cells at 320 - 40 = 280 are partly dark; the fill around them is lit.
    int dark = 0;
    for (int16_t y = 131; y <= 144; ++y)
        for (int16_t x = 280; x <= 295; ++x)
            dark += GetPixel(x, y) == 0;
    EXPECT_GT(dark, 0);
    EXPECT_EQ(page_picture(183, 122, 190, 122), "FFFFFFFF\n");
    EXPECT_EQ(fill_colour_left(), 15);
}
