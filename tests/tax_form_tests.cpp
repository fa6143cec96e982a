// The entry form driven in-process: the rows' checks and refusals, their notices and waits,
// the caps, what is stored, and the label boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tax/form.h"
#include "tax/input.h"
#include "tests/support.h"

namespace {
// The two pitches let a test count a refused row value apart from a letter the editor would not
// take.
constexpr uint16_t ALERT_HZ = 440, REJECT_HZ = 1500;
}

// Drives the form in one thread: a test queues the keys first, calls a form function that runs
// until its rows are filled, then reads the outcome from tax_input, the machine's clock, its
// speaker record and the screen. A row that is asked once too often or too seldom therefore shows
// up as shifted or left-over keys.
class TaxForm : public HeadlessTest {
protected:
    // The form's state is global, so each piece the tests read is put back here. no_result_stored
    // starts at 1 so that a 0 found later must have been written by the code under test.
    void SetUp() override {
        start_display();
        // Room for the screen area saved under a notice. The widest box used below, x 310 to 606,
        // fits inside this size.
        save_under = memory_get(ImageSize(0, 0, 320, 300));
        reset_tax_input();
        no_result_stored = 1;
    }
    // Gives back the buffer SetUp took. The pointer is cleared so that nothing can use or free the
    // old block between here and the next SetUp.
    void TearDown() override {
        memory_free(save_under);
        save_under = nullptr;
    }
    // Lets one test run many cases from a clean state. TearDown has to come first, or the buffer
    // of the previous case would be lost when SetUp allocates a new one.
    void fresh() {
        TearDown();
        SetUp();
    }
    // Each text typed and ended with Enter, all queued before the form reads them.
    void type_rows(const std::vector<std::string>& rows) {
        for (const std::string& r : rows) {
            // An empty string becomes a bare Enter, which is how a test types an empty row.
            if (!r.empty()) press_keys(r);
            press_named("Enter");
        }
    }
    // Counts the speaker events of one pitch over the whole record, not since some mark, so a test
    // with several cases has to call fresh() before each.
    int tones(uint16_t hz) {
        int n = 0;
        for (const SpeakerEvent& e : machine().speaker())
            n += e.freq_hz == hz;
        return n;
    }
    // Takes the row number from 1 and goes through row_text, because tax_input.texts is not in row
    // order: row 9 lies at index 7 and row 8 at index 8.
    std::string stored(int row) { return std::string(text_view(row_text(row))); }
};

TEST_F(TaxForm, refusals_beep_show_their_notice_for_its_time_and_ask_again) {
    // Rows 2 to 11 with refused attempts among them; the time that passes is the beeps (100 ms
    // an alert, 50 ms an editor refusal) and the notices (20000 ms, counts 10000 ms).
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int alerts, rejects;
        uint64_t elapsed_ms;
    };
    // Accepted texts for rows 6 to 11, so that a case about rows 2 to 5 need only spell out its
    // own rows.
    const std::vector<std::string> rest = {"0", "40000", "50000", "0", "20000", "0"};
    // The head is taken by value because it is extended and returned; rest is shared by all cases.
    auto with = [&rest](std::vector<std::string> head) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    // A wrong choice in row 2 or 3 costs only the beep, so three refusals take 300 ms. In row 4 a
    // "4" costs 100 + 10000 = 10100 ms, while "-" is no number and costs 100 + 20000 = 20100 ms.
    // The lone point counts as 0 but still leads to row 5, where "1" is then above the count and
    // is refused. In the two length cases the surplus letter gives one 50 ms refusal and the
    // shortened text is accepted.
    const Case cases[] = {
        {"none", with({"2", "1", "3", "1"}), 0, 0, 0},
        {"row 2 not 1 to 3", with({"4", "0", "-", "2", "1", "3", "1"}), 3, 0, 300},
        {"row 2 takes one letter", with({"21", "1", "3", "1"}), 0, 1, 50},
        {"row 3 not 1 or 2", with({"2", "3", "0", "1", "3", "1"}), 2, 0, 200},
        {"row 4 above 3", with({"2", "1", "4", "3", "1"}), 1, 0, 10100},
        {"row 4 not a number", with({"2", "1", "-", "3", "1"}), 1, 0, 20100},
        {"row 5 above row 4", with({"2", "1", "2", "3", "2"}), 1, 0, 10100},
        {"lone point in row 4", with({"2", "1", ".", "1", "0"}), 1, 0, 10100},
        {"row 6 not a number",
         {"1", "5-3", "-5", "0", "40000", "50000", "0", "20000", "0"},
         2,
         0,
         40200},
        {"row 11 negative", {"1", "0", "1", "2", "3", "4", "-5", "-.5", "6"}, 2, 0, 40200},
        {"amount takes nine letters", {"1", "1234567890", "0", "0", "0", "0", "0"}, 0, 1, 50},
    };
    for (const Case& c : cases) {
        fresh();
        type_rows(c.rows);
        // Read after the keys are queued, so that only time spent inside the form is measured.
        const uint64_t start = machine().now_ms();
        enter_remaining_fields(make_text("420000"));
        EXPECT_EQ(tones(ALERT_HZ), c.alerts) << c.what;
        EXPECT_EQ(tones(REJECT_HZ), c.rejects) << c.what;
        EXPECT_EQ(machine().now_ms() - start, c.elapsed_ms) << c.what;
        EXPECT_EQ(machine().queued_keys(), 0u) << c.what; // every row took its keys
    }
}

// Rows 6 to 11 always get 1 to 6. If the form asked a row too many or skipped one too many, these
// would slide, and row 11 would no longer end up with 6.
TEST_F(TaxForm, rows_asked_follow_the_status_and_the_count) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int16_t status, detail;
        Amount total, higher;
        const char* texts[5]; // rows 1 to 5 as stored
    };
    // Whether row 5 is asked hangs on the text of row 4 and not on its value: "0" skips it, while
    // "." also converts to 0 but still has it asked. A skipped row leaves an empty text and a zero
    // in its field.
    const Case cases[] = {
        {"status 1 skips rows 3 to 5",
         {"1", "1", "2", "3", "4", "5", "6"},
         1,
         0,
         0,
         0,
         {"7", "1", "", "", ""}},
        {"status 3 skips row 3",
         {"3", "2", "2", "1", "2", "3", "4", "5", "6"},
         3,
         0,
         2,
         2,
         {"7", "3", "", "2", "2"}},
        {"status 2 asks all",
         {"2", "2", "3", "0", "1", "2", "3", "4", "5", "6"},
         2,
         2,
         3,
         0,
         {"7", "2", "2", "3", "0"}},
        {"count 0 skips row 5",
         {"2", "1", "0", "1", "2", "3", "4", "5", "6"},
         2,
         1,
         0,
         0,
         {"7", "2", "1", "0", ""}},
        {"lone point asks row 5",
         {"3", ".", "0", "1", "2", "3", "4", "5", "6"},
         3,
         0,
         0,
         0,
         {"7", "3", "", ".", "0"}},
    };
    for (const Case& c : cases) {
        fresh();
        type_rows(c.rows);
        enter_remaining_fields(make_text("7"));
        // Row 1 is not typed here; its value comes from the text handed to enter_remaining_fields.
        EXPECT_EQ(tax_input.gross_income, 7) << c.what;
        EXPECT_EQ(tax_input.status_code, c.status) << c.what;
        EXPECT_EQ(tax_input.status_detail_code, c.detail) << c.what;
        EXPECT_EQ(tax_input.count_total, c.total) << c.what;
        EXPECT_EQ(tax_input.count_higher, c.higher) << c.what;
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(stored(row), c.texts[row - 1]) << c.what;
        EXPECT_EQ(tax_input.withheld_tax, 6) << c.what;
    }
}

// With status 1 the next six texts go to rows 6 to 11 in turn. Row 6 is held to 100000 and row 8
// to 50000, while row 7 keeps its 300000.5 at this stage.
TEST_F(TaxForm, caps_change_the_value_and_keep_the_text_and_copies_follow) {
    type_rows({"1", "150000", "300000.5", "60000", "1234.5", "77", "9"});
    enter_remaining_fields(make_text("420000"));
    EXPECT_EQ(tax_input.capped_allowance, 100000);
    EXPECT_EQ(stored(6), "150000");
    EXPECT_EQ(tax_input.split_deduction, 300000.5);
    EXPECT_EQ(split_deduction_copy, 300000.5);
    EXPECT_EQ(tax_input.halvable_allowance, 50000);
    // The copy takes the capped 50000, not the 60000 typed, so a later restore cannot bring back a
    // value above the cap.
    EXPECT_EQ(halvable_allowance_copy, 50000);
    EXPECT_EQ(stored(8), "60000");
    EXPECT_EQ(tax_input.plain_allowance, 1234.5);
    EXPECT_EQ(plain_allowance_copy, 1234.5);
    EXPECT_EQ(tax_input.limited_deduction, 77);
    EXPECT_EQ(tax_input.withheld_tax, 9);
    // Row 9's text is stored before row 8's.
    EXPECT_EQ(text_view(tax_input.texts[7]), "1234.5");
    EXPECT_EQ(text_view(tax_input.texts[8]), "60000");
}

TEST_F(TaxForm, only_the_exact_text_0_abandons_row_1) {
    struct Case {
        std::vector<std::string> typed;
        const char* result;
        int16_t no_result;
    };
    // "0.0" and "00" are zero as numbers too, yet they are kept as amounts, since the text is what
    // is compared.
    const Case cases[] = {
        {{"0"}, "0", 1},    {{"0.0"}, "0.0", 0},
        {{"00"}, "00", 0},  {{"", "", "5"}, "5", 0}, // an empty row is simply typed again
        {{"abc1"}, "1", 0},                          // letters are refused by the editor
    };
    for (const Case& c : cases) {
        fresh();
        type_rows(c.typed);
        Text160 result;
        enter_first_amount(result);
        EXPECT_EQ(text_view(result), c.result);
        // fresh() left the flag at 1, so the 0 expected for an accepted amount shows that
        // enter_first_amount cleared it.
        EXPECT_EQ(no_result_stored, c.no_result) << c.result;
    }
}

// Each table row holds a notice, the corners of its box and how long it stays.
TEST_F(TaxForm, a_notice_waits_its_time_keeps_typed_keys_and_restores_the_screen) {
    struct Case {
        void (*notice)();
        int16_t x1, y1, x2, y2;
        uint64_t ms;
    };
    const Case cases[] = {{notice_invalid_amount, 320, 85, 528, 135, 20000},
                          {notice_count_over_three, 310, 154, 598, 204, 10000},
                          {notice_count_over_total, 310, 184, 606, 234, 10000}};
    for (bool hercules : {false, true}) {
        // Started again for each display kind, as the same boxes must come back on both.
        start_display(hercules);
        for (const Case& c : cases) {
            SetColor(5);
            // The line falls one pixel for every two across, so it crosses all three boxes: it
            // enters the first at (320, 90) and the second near (448, 154).
            Line(300, 80, 620, 240); // something under the box and just around it
            // The Hercules panel clears 2 pixels around its box; those come back too.
            const std::string before = page_picture(c.x1 - 2, c.y1 - 2, c.x2 + 2, c.y2 + 2);
            // Queued before the notice starts, so a notice that swallowed keys during its wait
            // would leave the queue empty.
            press_keys("7");
            const uint64_t start = machine().now_ms();
            c.notice();
            EXPECT_EQ(machine().now_ms() - start, c.ms);
            EXPECT_EQ(machine().queued_keys(), 1u);
            // Also empties the queue for the next case, which expects exactly one key again.
            EXPECT_EQ(read_key(), '7');
            EXPECT_EQ(page_picture(c.x1 - 2, c.y1 - 2, c.x2 + 2, c.y2 + 2), before) << hercules;
        }
    }
}

TEST_F(TaxForm, label_boxes_grey_or_inverted_by_the_current_colour) {
    // Grey style: the whole box in colour 7, the text in 0, the colour put back.
    set_draw_colour(14);
    draw_label_box(2, 10, 10, 40, 38, make_text("AB"));
    EXPECT_EQ(GetColor(), 14);
    EXPECT_EQ(GetPixel(10, 10), 7);
    EXPECT_EQ(GetPixel(40, 38), 7);
    // The text starts at x1 + round((30 - 16) / 2) = 17, on y1 + 9: "A" is dark there.
    int dark = 0;
    // The area is the two 8-pixel letter cells, x 17 to 32. Asking for more than 10 dark pixels
    // proves that text is there without fixing the shape of the letters.
    for (int16_t y = 19; y <= 32; ++y)
        for (int16_t x = 17; x < 33; ++x)
            dark += GetPixel(x, y) == 0;
    EXPECT_GT(dark, 10);
    // The columns just left and right of the text must still be plain ground; together with the
    // count above this pins the text to x 17.
    for (int16_t y = 10; y <= 38; ++y) {
        EXPECT_EQ(GetPixel(16, y), 7);
        EXPECT_EQ(GetPixel(33, y), 7);
    }
    // Inverted: only the interior cleared, the text white, white left set.
    SetFillStyle(SOLID_FILL, 4);
    Bar(50, 10, 80, 38);
    // The current colour being black is what selects the inverted style in the next call.
    set_colour_black();
    draw_label_box(3, 50, 10, 80, 38, make_text("ABC"));
    EXPECT_EQ(GetColor(), 15);
    EXPECT_EQ(GetPixel(50, 10), 4);
    EXPECT_EQ(GetPixel(80, 38), 4);
    EXPECT_EQ(GetPixel(51, 11), 0);
    EXPECT_GT(count_colour(screen(), 15), 10);
    // An odd remainder rounds half away from zero: (31 - 8) / 2 = 11.5 gives 12.
    ClearViewPort();
    set_draw_colour(14);
    draw_label_box(1, 0, 0, 31, 28, make_text("I"));
    // 99 lies beyond the box, so if no text is drawn the upper check below fails.
    int first_dark = 99;
    for (int16_t x = 0; x <= 31; ++x)
        for (int16_t y = 9; y <= 21; ++y)
            if (GetPixel(x, y) == 0 && x < first_dark) first_dark = x;
    // The letter need not touch the left edge of its 8-pixel cell, so its first dark column may be
    // anywhere from 12 to 19.
    EXPECT_GE(first_dark, 12);
    EXPECT_LE(first_dark, 12 + 7);
    // Rows outside 1 to 11 draw nothing.
    ClearViewPort();
    // The screen was just cleared, so a single lit pixel afterwards comes from one of these two
    // calls.
    draw_form_label(0);
    draw_form_label(12);
    EXPECT_EQ(count_lit(screen()), 0);
}
