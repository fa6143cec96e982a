// The colour policy on both cards.
#include <gtest/gtest.h>

#include "gfx/display.h"
#include "gfx/graph.h"
#include "tests/support.h"

// Checks which colour comes out when one is asked for: the colour card keeps it, while Hercules
// turns the nonzero ones tried here into 15 and leaves 0 dark.
class Display : public HeadlessTest {};

TEST_F(Display, init_leaves_solid_fill_in_the_highest_colour) {
    for (bool herc : {false, true}) {
        start_display(herc);
        EXPECT_EQ(mono_display, herc);
        Bar(0, 0, 0, 0);
        // A lit Hercules pixel reads back as 1, although GetColor reports the pen as 15 on that
        // card.
        EXPECT_EQ(GetPixel(0, 0), herc ? 1 : 15);
    }
}

TEST_F(Display, colour_policy_by_card) {
    struct Case {
        bool herc;
        uint8_t asked, got;
    };
    const Case cases[] = {{false, 0, 0}, {false, 7, 7}, {false, 15, 15}, {false, 1, 1},
                          {true, 0, 0},  {true, 7, 15}, {true, 1, 15},   {true, 15, 15}};
    // The display is started anew for each case, so no colour carries over from the one before.
    for (const Case& c : cases) {
        start_display(c.herc);
        set_draw_colour(c.asked);
        EXPECT_EQ(GetColor(), c.got) << "card " << c.herc << " colour " << int(c.asked);
    }
}

TEST_F(Display, black_and_white_shorthands) {
    start_display(true);
    set_colour_white();
    EXPECT_EQ(GetColor(), 15);
    set_colour_black();
    EXPECT_EQ(GetColor(), 0);
}

TEST_F(Display, clear_screen_takes_the_whole_screen_to_background) {
    start_display();
    SetFillStyle(SOLID_FILL, 12);
    Bar(0, 0, 639, 479);
    clear_screen();
    EXPECT_EQ(count_lit(screen()), 0);
}
