// The main menu: its keys, the highlight, the date texts, the title bar before and after the
// decision, its wording, and the main loop around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/program_state.h"
#include "app/shell.h"
#include "app/words.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "tax/edition.h"
#include "tests/support.h"
#include "text/centre.h"

namespace {

// Inside the left bevel of an item's button: 8 when it is drawn pressed, 15 when raised.
uint8_t left_bevel_of(int item) { return GetPixel(MENU_ITEM_SPANS[item - 1].left_x + 1, 50); }

} // namespace

class Menu : public HeadlessTest {
protected:
    void TearDown() override {
        edition = EDITION_A;
        menu_item = 1;
    }
    // The whole program on a key script, until the script runs out where the next key would
    // be read; the page then shows that moment. The first key goes to the start-up tune,
    // which drops it, or to the menu, which ignores it.
    void run_program_until_script_ends(const std::string& keys) {
        HeadlessOptions o;
        o.data_dir = program_data_dir();
        std::string error;
        ASSERT_TRUE(parse_key_script("key Space\n" + keys, o.script, error)) << error;
        reset_program_state(); // what an earlier run left: it stopped before its own end
        start_host(o);
        try {
            program_main();
        } catch (const HostExit& e) {
            EXPECT_EQ(e.code, 124);
            return;
        }
        FAIL() << "the program ended";
    }
};

TEST_F(Menu, keys_move_the_highlight_and_decide) {
    const struct {
        int16_t start_item;
        std::vector<const char*> keys;
        char choice;
        int16_t item;
    } cases[] = {
        {1, {"Left", "Enter"}, '3', 3},  // wraps from 1 to 3
        {3, {"Right", "Enter"}, '1', 1}, // wraps from 3 to 1
        {1, {"Right", "Right", "Enter"}, '3', 3},
        {2, {"Esc"}, '3', 2},                 // the highlight stays where it was
        {1, {"Right", "F1"}, ';', 2},         // F1 remembers the highlight
        {1, {"KP6", "KP6", "Enter"}, '3', 3}, // the keypad with NumLock on
        {3, {"KP4", "Enter"}, '2', 2},
        {1, {"2", "3", "Enter"}, '1', 1}, // digits do not choose
        {2, {"Up", "Down", "Space", "Tab", "F2", "Enter"}, '2', 2},
    };
    for (bool hercules : {false, true}) {
        for (const auto& c : cases) {
            start_display(hercules);
            menu_item = c.start_item;
            for (const char* k : c.keys)
                press_named(k);
            char choice = 0;
            main_menu(choice);
            const std::string which = std::string(hercules ? "hercules " : "vga ") +
                                      std::to_string(c.start_item) + " " + c.keys[0];
            EXPECT_EQ(choice, c.choice) << which;
            EXPECT_EQ(menu_item, c.item) << which;
            EXPECT_EQ(machine().queued_keys(), 0u) << which;
            if (!hercules) { // on the mono card a pressed button looks like a raised one
                for (int item = 1; item <= 3; ++item)
                    EXPECT_EQ(left_bevel_of(item), item == c.item ? 8 : 15) << which << " " << item;
            }
        }
    }
}

TEST_F(Menu, description_bar_follows_the_highlight) {
    start_display();
    menu_item = 1;
    press_named("Right");
    press_named("Enter");
    char choice = 0;
    main_menu(choice);
    const std::string shown = page_picture(4, 447, 635, 477);
    draw_item_description(1);
    EXPECT_NE(page_picture(4, 447, 635, 477), shown);
    draw_item_description(2);
    EXPECT_EQ(page_picture(4, 447, 635, 477), shown);
}

TEST_F(Menu, clock_runs_while_waiting_and_goes_with_the_date_label) {
    // The date label spans cells 9 to 21 of the title label from x = 15 (13 cells in edition
    // A), the clock x = 260 to 387; both lie on the grey bar between rows 10 and 28.
    start_display();
    draw_menu_screen();
    EXPECT_GT(count_in(15 + 9 * 8, 14, 15 + 22 * 8 - 1, 28, 0), 0) << "date label drawn";

    // While the menu waits, the clock is drawn and its seconds move on.
    HeadlessOptions o;
    o.clock_start = {2008, 6, 11, 3, 9, 0, 0, 0};
    std::string error;
    ASSERT_TRUE(parse_key_script("wait 1500\npress Enter\n", o.script, error));
    start_host(o);
    init_display();
    PollRecorder rec(machine());
    set_host(&rec);
    char choice = 0;
    main_menu(choice);
    set_host(&machine());
    ASSERT_EQ(rec.passes.size(), 2u);
    EXPECT_EQ(rec.passes[1], (Touched{1000, 372, 10, 383, 26})) << "09:00:00 -> 09:00:01";

    // After the decision: the bar without date label and clock, the titles still there.
    EXPECT_EQ(choice, '1');
    EXPECT_EQ(count_in(15 + 9 * 8, 10, 15 + 22 * 8 - 1, 28, 0), 0);
    EXPECT_EQ(count_in(260, 10, 387, 26, 7), 128 * 17) << "clock wiped";
    EXPECT_GT(count_in(15, 14, 15 + 9 * 8 - 1, 28, 0), 0) << "title word";
    EXPECT_GT(count_in(445, 14, 632, 28, 0), 0) << "program title";
}

TEST_F(Menu, edition_b_shows_its_mark_in_the_date_label) {
    // Cells 22 to 24 of the title label: empty after edition A's "]", the mark and the "]"
    // in edition B.
    for (Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        start_display();
        draw_menu_screen();
        const int dark = count_in(15 + 22 * 8, 10, 15 + 25 * 8 - 1, 28, 0);
        if (e == EDITION_A)
            EXPECT_EQ(dark, 0);
        else
            EXPECT_GT(dark, 0);
    }
    const Text160 b = make_text(DATE_LABEL_B);
    const std::string_view mark = text_view(b).substr(13, b.length - 14);
    ASSERT_GE(mark.size(), 2u);
    ASSERT_LE(mark.size(), 4u);
    for (char c : mark) {
        EXPECT_GE(uint8_t(c), 161);
        EXPECT_LE(uint8_t(c), 214);
    }
}

TEST_F(Menu, date_texts) {
    const struct {
        int16_t year;
        uint8_t month, day, weekday;
        const char* date;
        const char* weekday_name;
    } cases[] = {
        {2008, 6, 11, 3, "11 June 2551", "Wednesday"},
        {2009, 1, 5, 1, "5 January 2552", "Monday"}, // no leading zero
        {1999, 12, 31, 5, "31 December 2542", "Friday"},
        {2010, 2, 1, 0, "1 February 2553", "Sunday"},
        {2024, 9, 30, 6, "30 September 2567", "Saturday"},
        {1980, 13, 1, 7, "1  2523", ""}, // out of range: no name rather than garbage
    };
    for (const auto& c : cases) {
        Text160 date, weekday;
        format_date_texts(c.year, c.month, c.day, c.weekday, date, weekday);
        EXPECT_EQ(text_view(date), c.date);
        EXPECT_EQ(text_view(weekday), c.weekday_name);
    }
}

TEST_F(Menu, wording_fits_its_places) {
    // Each description is centred by its kept count, which must be its advancing letters, and
    // must lie inside the bar's fill (x 7 to 632).
    for (const CountedText& d : ITEM_DESCRIPTIONS) {
        const Text160 t = make_text(d.letters);
        EXPECT_EQ(counted_cells(t), d.count) << d.letters;
        EXPECT_EQ(t.length, d.letters.size()) << "at most 135 codes";
        EXPECT_LE(d.letters.size(), 135u);
        EXPECT_GE(centre_x_for_count(d.count), 7) << d.letters;
    }
    EXPECT_EQ(counted_cells(make_text(EXIT_QUESTION.letters)), EXIT_QUESTION.count);
    EXPECT_LE(EXIT_QUESTION.count, 33) << "inside the question box";

    // Each label lies over the middle of its button, within a cell.
    const std::string_view labels = MENU_LABELS;
    const char* words[3] = {"New entry", "Last result", "Exit"};
    for (int i = 0; i < 3; ++i) {
        const size_t at = labels.find(words[i]);
        ASSERT_NE(at, std::string_view::npos) << words[i];
        const int left = 2 + 8 * static_cast<int>(at);
        const int right = left + 8 * static_cast<int>(std::string_view(words[i]).size()) - 1;
        const ItemSpan& s = MENU_ITEM_SPANS[i];
        EXPECT_GE(left, s.left_x + 3) << words[i];
        EXPECT_LE(right, s.right_x - 3) << words[i];
        EXPECT_LE(std::abs((left + right) - (s.left_x + s.right_x)), 16) << words[i];
    }

    // Credit lines inside the inner panel (x 160 to 480), names of every month and day.
    for (std::string_view line : CREDIT_LINES)
        EXPECT_LE(line.size(), 38u) << line;
    for (int m = 1; m <= 12; ++m)
        EXPECT_FALSE(MONTH_NAMES[m].empty()) << m;
    for (std::string_view day : WEEKDAY_NAMES)
        EXPECT_FALSE(day.empty());
}

TEST_F(Menu, main_loop_erases_the_f1_hint_and_keeps_the_highlight_after_exit_is_refused) {
    // Whatever the menu hands on to, the screen that waits next has no F1 hint.
    for (const char* decision : {"key Enter\n",             // the heading text
                                 "key Right\nkey Enter\n",  // the review: no result yet
                                 "key Right\nkey Esc\n"}) { // the exit confirmation
        run_program_until_script_ends(decision);
        EXPECT_EQ(count_in(538, 420, 630, 445, 0), 93 * 26) << decision;
    }
    // Enter there returns to the menu with item 2 still highlighted, and the hint back.
    run_program_until_script_ends("key Right\nkey Esc\nkey Enter\n");
    EXPECT_EQ(left_bevel_of(1), 15);
    EXPECT_EQ(left_bevel_of(2), 8);
    EXPECT_EQ(left_bevel_of(3), 15);
    EXPECT_LT(count_in(538, 420, 630, 445, 0), 93 * 26);
}
