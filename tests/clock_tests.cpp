// The seven-segment glyphs and the live clock: which pixels each glyph lights, and which
// pixels the clock touches when the time moves on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/clock.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "tests/support.h"

namespace {

// One pixel of each segment a to g that no other segment and neither colon diamond uses.
constexpr int PROBE[7][2] = {{5, 0}, {11, 3}, {11, 12}, {5, 16}, {0, 12}, {0, 3}, {5, 8}};

// The pixels of colour c in the 12 x 17 glyph cell at (x, y), as "segments/count": the
// segments whose probe pixel has that colour, then how many pixels of the cell have it.
std::string cell(int16_t x, int16_t y, uint8_t c) {
    std::string segs;
    for (int s = 0; s < 7; ++s)
        if (GetPixel(static_cast<int16_t>(x + PROBE[s][0]),
                     static_cast<int16_t>(y + PROBE[s][1])) == c)
            segs += static_cast<char>('a' + s);
    int n = 0;
    for (int16_t dy = 0; dy < CLOCK_PITCH + 1; ++dy)
        for (int16_t dx = 0; dx < CLOCK_PITCH; ++dx)
            n += GetPixel(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy)) == c;
    return segs + "/" + std::to_string(n);
}

constexpr int16_t CX = 260, CY = 10; // where the menu runs the clock
constexpr uint8_t GROUND = 7;        // the erase colour, as in the menu's title bar
constexpr uint8_t UNTOUCHED = 9;     // painted under the clock before it runs

} // namespace

class Clock : public HeadlessTest {
protected:
    // The display up at this time of day, with a key pressed key_at_ms later, and the clock's
    // area painted in UNTOUCHED: every pixel the clock draws or erases changes colour.
    void start(int h, int m, int s, uint32_t key_at_ms, bool hercules = false) {
        HeadlessOptions o;
        o.clock_start = {2008, 6, 11, 3, uint8_t(h), uint8_t(m), uint8_t(s), 0};
        o.hercules = hercules;
        std::string error;
        ASSERT_TRUE(parse_key_script("wait " + std::to_string(key_at_ms) + "\npress Space\n",
                                     o.script, error));
        start_host(o);
        init_display();
        SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
        ClearViewPort();
        SetFillStyle(SOLID_FILL, UNTOUCHED);
        Bar(CX - 4, CY - 4, CX + 8 * CLOCK_PITCH + 4, CY + 20);
        forget_shown_time();
        set_draw_colour(GROUND);
    }
    // The eight cells of the time at (CX, CY) in one colour.
    std::vector<std::string> cells(uint8_t c) {
        std::vector<std::string> out;
        for (int16_t i = 0; i < 8; ++i)
            out.push_back(cell(CX + i * CLOCK_PITCH, CY, c));
        return out;
    }
};

TEST_F(Clock, each_glyph_lights_its_segments) {
    // Segment sizes: a and d 14 pixels, b, c, e and f 18, g 26; the colon 2 x 13.
    const struct {
        char ch;
        const char* lit;
        int pixels;
    } cases[] = {
        {'0', "abcdef", 100},  {'1', "bc", 36},      {'2', "abdeg", 90},   {'3', "abcdg", 90},
        {'4', "bcfg", 80},     {'5', "acdfg", 90},   {'6', "acdefg", 108}, {'7', "abc", 50},
        {'8', "abcdefg", 126}, {'9', "abcdfg", 108}, {':', "", 26},        {'x', "", 0},
    };
    start_display();
    for (const auto& c : cases) {
        ClearViewPort();
        set_draw_colour(15);
        draw_clock_glyph(static_cast<uint8_t>(c.ch), 100, 50);
        EXPECT_EQ(cell(100, 50, 15), std::string(c.lit) + "/" + std::to_string(c.pixels)) << c.ch;
        EXPECT_EQ(count_lit(screen()), c.pixels) << c.ch << " draws outside its cell";
    }
}

TEST_F(Clock, eight_and_colon_are_these_runs) {
    start_display();
    set_draw_colour(15);
    draw_clock_glyph('8', 0, 0);
    draw_clock_glyph(':', 16, 0);
    EXPECT_EQ(page_picture(0, 0, 11, 16), "F.FFFFFFFF.F\n"
                                          "FF.FFFFFF.FF\n"
                                          "FFF......FFF\n"
                                          "FFF......FFF\n"
                                          "FFF......FFF\n"
                                          "FFF......FFF\n"
                                          "FF........FF\n"
                                          "F.FFFFFFFF.F\n"
                                          ".FFFFFFFFFF.\n"
                                          "F.FFFFFFFF.F\n"
                                          "FF........FF\n"
                                          "FFF......FFF\n"
                                          "FFF......FFF\n"
                                          "FFF......FFF\n"
                                          "FFF......FFF\n"
                                          "FF.FFFFFF.FF\n"
                                          "F.FFFFFFFF.F\n");
    EXPECT_EQ(page_picture(16, 0, 27, 16), "............\n"
                                           "............\n"
                                           "......F.....\n"
                                           ".....FFF....\n"
                                           "....FFFFF...\n"
                                           ".....FFF....\n"
                                           "......F.....\n"
                                           "............\n"
                                           "............\n"
                                           "............\n"
                                           "......F.....\n"
                                           ".....FFF....\n"
                                           "....FFFFF...\n"
                                           ".....FFF....\n"
                                           "......F.....\n"
                                           "............\n"
                                           "............\n");
}

TEST_F(Clock, text_keeps_the_cell_of_a_character_without_glyph) {
    start_display();
    set_draw_colour(15);
    draw_clock_text(0, 0, make_text("1?1"));
    EXPECT_EQ(cell(0, 0, 15), "bc/36");
    EXPECT_EQ(cell(16, 0, 15), "/0");
    EXPECT_EQ(cell(32, 0, 15), "bc/36");
    EXPECT_EQ(count_lit(screen()), 72);
}

TEST_F(Clock, key_waiting_on_entry_still_draws_the_time_with_leading_zeros) {
    start(9, 5, 3, 0);
    run_clock(CX, CY);
    EXPECT_EQ(cells(0), (std::vector<std::string>{"abcdef/100", "abcdfg/108", "/26", "abcdef/100",
                                                  "acdfg/90", "/26", "abcdef/100", "abcdg/90"}));
    EXPECT_EQ(GetColor(), GROUND);
    EXPECT_EQ(machine().queued_keys(), 1u) << "the clock must not read the key";
}

// Each case: the time the clock starts at; after one second, the cells in black (the time
// shown) and in the erase colour (old segments erased and not drawn again), and the box of
// the pixels written when the second changed.
struct Box {
    int16_t x1, y1, x2, y2;
};
struct Edge {
    int h, m, s;
    std::vector<std::string> black, erased;
    int16_t first_x; // the left edge of the whole time: '1' has no ink left of column 9
    Box box;
};

TEST_F(Clock, second_edges_touch_only_the_digits_that_change) {
    const std::string none = "/0", colon = "/26", zero = "abcdef/100", g = "g/26";
    const Edge edges[] = {
        // 12:00:08 -> 12:00:09: only the units of the seconds; 8 loses e.
        {12,
         0,
         8,
         {"bc/36", "abdeg/90", colon, zero, zero, colon, zero, "abcdfg/108"},
         {none, none, none, none, none, none, none, "e/18"},
         CX + 9,
         {CX + 112, CY, CX + 123, CY + 16}},
        // 12:09:59 -> 12:10:00: both second digits lose g; the minutes 09 -> 10: 0 loses a,
        // d, e, f, and 9 loses g.
        {12,
         9,
         59,
         {"bc/36", "abdeg/90", colon, "bc/36", zero, colon, zero, zero},
         {none, none, none, "adef/64", g, none, g, g},
         CX + 9,
         {CX + 48, CY, CX + 123, CY + 16}},
        // 23:59:59 -> 00:00:00: all six digits become 0; each of 2, 3, 5 and 9 loses g.
        {23,
         59,
         59,
         {zero, zero, colon, zero, zero, colon, zero, zero},
         {g, g, none, g, g, none, g, g},
         CX,
         {CX, CY, CX + 123, CY + 16}},
    };
    for (const Edge& e : edges) {
        const std::string when =
            std::to_string(e.h) + ":" + std::to_string(e.m) + ":" + std::to_string(e.s);
        start(e.h, e.m, e.s, 1500);
        PollRecorder rec(machine());
        set_host(&rec);
        run_clock(CX, CY);
        set_host(&machine());
        // The whole time on the first pass, then one pass at the second's change.
        ASSERT_EQ(rec.passes.size(), 2u) << when;
        EXPECT_EQ(rec.passes[0], (Touched{0, e.first_x, CY, CX + 123, CY + 16})) << when;
        EXPECT_EQ(rec.passes[1], (Touched{1000, e.box.x1, e.box.y1, e.box.x2, e.box.y2})) << when;
        EXPECT_EQ(cells(0), e.black) << when;
        EXPECT_EQ(cells(GROUND), e.erased) << when;
        EXPECT_EQ(GetColor(), GROUND);
    }
}

TEST_F(Clock, a_new_call_erases_what_the_last_one_left) {
    // Given the clock stopped by a key at 12:00:08
    start(12, 0, 8, 500);
    run_clock(CX, CY);
    read_key();
    // When it runs again at 12:00:11
    machine().advance_ms(2600);
    machine().press({' ', 0x39});
    run_clock(CX, CY);
    // Then the seconds show 11 with no segment of 08 left: 0 -> 1 loses a, d, e, f, and
    // 8 -> 1 loses a, d, e, f, g.
    EXPECT_EQ(cell(CX + 96, CY, 0), "bc/36");
    EXPECT_EQ(cell(CX + 112, CY, 0), "bc/36");
    EXPECT_EQ(cell(CX + 96, CY, GROUND), "adef/64");
    EXPECT_EQ(cell(CX + 112, CY, GROUND), "adefg/90");
    EXPECT_EQ(cell(CX, CY, GROUND), "/0") << "unchanged digits are left alone";
}

TEST_F(Clock, hercules_draws_dark_on_the_lit_bar_and_erases_lit) {
    start(12, 0, 8, 1500, true);
    SetFillStyle(SOLID_FILL, 15);
    Bar(CX - 4, CY - 4, CX + 8 * CLOCK_PITCH + 4, CY + 20);
    set_draw_colour(7); // the title bar's colour, lit on this card
    run_clock(CX, CY);
    EXPECT_EQ(cell(CX + 112, CY, 0), "abcdfg/108");
    EXPECT_EQ(cell(CX, CY, 0), "bc/36");
    EXPECT_EQ(GetColor(), 15);
    EXPECT_EQ(count_colour(screen(), 0), 720 * 348 - 137 * 25 + 36 + 90 + 26 * 2 + 100 * 3 + 108)
        << "only the glyphs are dark";
}
