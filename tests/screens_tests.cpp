// The help screen and the exit confirmation: the keys that leave them, the beep, and where
// their texts go.
#include <gtest/gtest.h>

#include <string>

#include "app/screens.h"
#include "app/words.h"
#include "gfx/graph.h"
#include "tests/support.h"
#include "text/centre.h"

class Screens : public HeadlessTest {};

TEST_F(Screens, help_leaves_only_on_enter) {
    for (bool hercules : {false, true}) {
        start_display(hercules);
        // Alt+] gives no character and the scan code 27, which must not pass for Esc or Enter.
        for (const char* k : {"Esc", "F1", "1", "Space", "Left", "Ctrl+P"})
            press_named(k);
        machine().press({0, 27});
        machine().press({0, 13});
        press_named("Enter");
        show_help();
        EXPECT_EQ(machine().queued_keys(), 0u) << "returned before Enter";
    }
}

TEST_F(Screens, help_lays_out_an_underlined_heading_and_twelve_lines) {
    start_display();
    press_named("Enter");
    show_help();

    // The heading: every letter carries the underline mark, so row 80 + 14 holds one unbroken
    // line of 8 n + 1 pixels from the centred start.
    const int n = static_cast<int>(HELP_HEADING.size());
    const int16_t x = static_cast<int16_t>(320 - 4 * n);
    EXPECT_EQ(count_in(0, 94, 639, 94, 13), 8 * n + 1);
    EXPECT_EQ(count_in(x, 94, static_cast<int16_t>(x + 8 * n), 94, 13), 8 * n + 1);

    // Twelve lines 28 pixels apart from y = 110, starting at x = 10, and nothing between them.
    for (int k = 0; k < HELP_LINE_COUNT; ++k) {
        const int16_t y = static_cast<int16_t>(110 + 28 * k);
        EXPECT_GT(count_in(10, y, 633, static_cast<int16_t>(y + 13), 11), 0) << "line " << k + 1;
        EXPECT_EQ(count_in(0, y, 9, static_cast<int16_t>(y + 13), 11), 0) << "line " << k + 1;
        EXPECT_EQ(count_in(0, static_cast<int16_t>(y + 14), 639, static_cast<int16_t>(y + 27), 11),
                  0)
            << "below line " << k + 1;
    }

    // The Enter key cap with its hint in yellow to its right.
    EXPECT_EQ(GetPixel(240, 450), 0) << "key cap frame";
    EXPECT_GT(count_in(293, 455, 639, 469, 14), 0);
}

TEST_F(Screens, help_lines_are_three_numbered_paragraphs_that_fit) {
    for (int k = 0; k < HELP_LINE_COUNT; ++k) {
        const std::string_view line = HELP_LINES[k];
        const int number = k == 0 ? 1 : k == 7 ? 2 : k == 11 ? 3 : 0;
        if (number) {
            EXPECT_EQ(line.substr(0, 3), " " + std::to_string(number) + ".") << k + 1;
        } else {
            EXPECT_EQ(line.substr(0, 3), "   ") << k + 1;
            EXPECT_NE(line[3], ' ') << k + 1;
        }
        // Drawn from x = 10, the last cell must end inside the body frame's inner line (636).
        EXPECT_LE(10 + 8 * static_cast<int>(line.size()), 634) << k + 1;
        EXPECT_EQ(line.find('`'), std::string_view::npos) << "the backquote is never drawn";
    }
    EXPECT_EQ(HELP_LINES[10].substr(0, 11), "   Ctrl-P  ");
}

TEST_F(Screens, exit_takes_only_enter_and_esc_and_beeps_once) {
    const struct {
        const char* answer;
        bool leave;
    } cases[] = {{"Enter", false}, {"Esc", true}};
    for (bool hercules : {false, true}) {
        for (const auto& c : cases) {
            start_display(hercules);
            for (const char* k : {"F1", "1", "Space", "Left", "Ctrl+P", "q"})
                press_named(k);
            machine().press({0, 27}); // Alt+]: scan code 27, no character
            machine().press({0, 13});
            press_named(c.answer);
            EXPECT_EQ(confirm_exit(), c.leave) << c.answer;
            EXPECT_EQ(machine().queued_keys(), 0u) << c.answer;
            EXPECT_EQ(machine().speaker(), (std::vector<SpeakerEvent>{{0, 440}, {100, 0}}))
                << "one beep, when the dialog opens";
        }
    }
}

TEST_F(Screens, exit_question_is_centred_in_its_box) {
    start_display();
    press_named("Enter");
    confirm_exit();
    // The question in black inside the yellow box (180, 120)-(460, 150), starting at the
    // centred x; the two key hints in light cyan right of their caps.
    const int16_t x = static_cast<int16_t>(320 - 4 * EXIT_QUESTION.count);
    EXPECT_EQ(GetPixel(200, 125), 14);
    EXPECT_GT(count_in(x, 131, static_cast<int16_t>(x + 8 * EXIT_QUESTION.count - 1), 145, 0), 0);
    EXPECT_EQ(count_in(183, 131, static_cast<int16_t>(x - 1), 145, 0), 0);
    EXPECT_GT(count_in(263, 175, 460, 189, 11), 0);
    EXPECT_GT(count_in(263, 205, 460, 219, 11), 0);
}
