// The tax rules: value texts, the rate bands, the amount conversion and the worksheet lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tax/edition.h"
#include "tax/input.h"
#include "tax/rules.h"
#include "tax/worksheet.h"

namespace {
// One text as the layout handed it over, kept in drawing order so that tests can check the order
// as well as the place.
struct ShownText {
    int16_t x, y;
    std::string text;
};
// Shared by collect and compute, and read directly by the tests that care about order or repeats.
// It holds the latest computation only.
std::vector<ShownText> shown;
// The callback given to lay_out_worksheet. The text is copied into a string so that it can be
// compared after the layout has returned.
void collect(int16_t x, int16_t y, const Text160& text) {
    shown.push_back({x, y, std::string(text_view(text))});
}

// The texts of one computation by layout row k and x.
using Sheet = std::map<int, std::map<int, std::string>>;
// Runs the layout on the current tax_input and sorts its texts by place. The run changes some of
// the input fields in place, so a test has to enter or restore them before it calls this again.
Sheet compute() {
    shown.clear();
    lay_out_worksheet(collect);
    Sheet sheet;
    // Row k is drawn at y = 55 + 22k, so y 77 gives k = 1 and y 429 gives k = 17. Two texts at the
    // same place would leave just the later one here, though both stay in shown.
    for (const ShownText& s : shown)
        sheet[(s.y - 55) / 22][s.x] = s.text;
    return sheet;
}

// The tables below fill this by position, so the order of the fields must not change. Fields left
// out are 0: {150000} is a gross amount and nothing else.
struct Entry {
    Amount gross = 0;
    int16_t detail = 0;
    Amount total = 0, higher = 0, capped = 0, split = 0, halvable = 0, plain = 0, limited = 0,
           withheld = 0;
};
// Writes the values straight into tax_input without going through the form, so the caps applied at
// entry do not take place here. A test that needs a capped value has to set it itself.
void enter(const Entry& e) {
    reset_tax_input();
    tax_input.gross_income = e.gross;
    // A detail code goes with status 2 only; detail 0 stands for status 1 here.
    tax_input.status_code = e.detail ? 2 : 1;
    tax_input.status_detail_code = e.detail;
    tax_input.count_total = e.total;
    tax_input.count_higher = e.higher;
    tax_input.capped_allowance = e.capped;
    // This field and the next two are set together with their copies, as the form does, so that a
    // test can restore them after a computation.
    tax_input.split_deduction = split_deduction_copy = e.split;
    tax_input.halvable_allowance = halvable_allowance_copy = e.halvable;
    tax_input.plain_allowance = plain_allowance_copy = e.plain;
    tax_input.limited_deduction = e.limited;
    tax_input.withheld_tax = e.withheld;
}

// In edition A: 420000 - 30000 = 390000, less 60000 gives 330000, less 88500 gives 241500, less
// 20000 gives 221500. The tax is 10% of the 71500 above 150000, which is 7150.
const Entry WORKED = {420000, 1, 3, 1, 0, 40000, 50000, 0, 20000, 0};

class TaxRules : public ::testing::Test {
protected:
    // edition is global, so a test that ended in edition B would otherwise change the results of
    // the next one.
    void TearDown() override { edition = EDITION_A; }
};
} // namespace

TEST(Fmt, rounds_half_away_on_twelve_digits_pads_and_never_cuts) {
    struct Case {
        double x;
        int w, d;
        const char* text;
    };
    // 1.005 and 2.675 are stored as doubles slightly below those values, so rounding them directly
    // would give 1.00 and 2.67; dropping to fewer digits first gives 1.01 and 2.68. The width only
    // pads: 0 in width 5 gets one blank, and 1234.5 in width 5 is shown in full. A negative value
    // that rounds to zero shows no minus sign.
    const Case cases[] = {
        {0.125, 3, 2, "0.13"},
        {1.005, 3, 2, "1.01"},
        {2.675, 3, 2, "2.68"},
        {100000.045, 3, 2, "100000.05"},
        {0, 5, 2, " 0.00"},
        {0, 3, 2, "0.00"},
        {1234.5, 5, 2, "1234.50"},
        {15000, 1, 0, "15000"},
        {5, 6, 0, "     5"},
        {123456.789, 3, 2, "123456.79"},
        {9.995, 3, 2, "10.00"},
        {0.004, 3, 2, "0.00"},
        {0.005, 1, 2, "0.01"},
        {0.000001, 1, 2, "0.00"},
        {2.5, 1, 0, "3"},
        {0.5, 1, 0, "1"},
        {0.49, 1, 0, "0"},
        {-1.5, 1, 0, "-2"},
        {-0.001, 1, 2, "0.00"},
        {7150, 3, 2, "7150.00"},
        {40000.2, 3, 2, "40000.20"},
        {8500, 1, 0, "8500"},
        // At most 11 significant digits: the places after them show as zeros.
        {123456789012.0, 1, 0, "123456789010"},
        {123456789.125, 1, 2, "123456789.13"},
        {99999999999.5, 1, 0, "100000000000"},
        {999999999999.0, 1, 2, "1000000000000.00"},
        {1e20, 1, 0, "100000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_view(fmt(c.x, c.w, c.d)), c.text) << c.x << " " << c.w << " " << c.d;
}

TEST(BandTax, each_bound_belongs_to_the_band_below_and_each_base_continues_it) {
    struct Case {
        double x, tax;
    };
    // Worked out from the bands: 0 to 150000 free, then 10%, 20% above 500000 on a base of
    // 35000, 30% above 1000000 on 135000, 37% above 4000000 on 1035000.
    const Case cases[] = {
        {0, 0},
        {150000, 0},
        {150000.5, 0.05},
        {300000, 15000},
        {500000, 35000},
        {500000.01, 35000.002},
        {500001, 35000.2},
        {1000000, 135000},
        {1000010, 135003},
        {4000000, 1035000},
        {4000100, 1035037},
        {5000000, 1405000},
    };
    // Compared with a small tolerance, since the rates have no exact binary form.
    for (const Case& c : cases)
        EXPECT_NEAR(band_tax(c.x), c.tax, 1e-6) << c.x;
}

TEST(ConvertAmount, takes_decimal_numbers_of_zero_or_more) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A sign, a leading blank, a bare point and an exponent are taken; a trailing blank, a second
    // point and an exponent without digits are not. "-0" passes because it is not below zero. In
    // "1234567890x" the x is the eleventh code and so is not looked at.
    const Case cases[] = {
        {"123", true, 123},
        {"  12.5", true, 12.5},
        {"0.0", true, 0},
        {".", true, 0},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"+7", true, 7},
        {"-0", true, 0},
        {"1e3", true, 1000},
        {"2.5E-1", true, 0.25},
        {"-5", false, -5},
        {"-.5", false, -0.5},
        {"5-3", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"12 ", false, 0},
        {"1e", false, 0},
        {"1.2.3", false, 0},
        {"--5", false, 0},
        {"1e999", false, 0},
        {"- 5", false, 0},
        // Only the first 10 codes are converted.
        {"12345678901", true, 1234567890},
        {"1234567890x", true, 1234567890},
    };
    for (const Case& c : cases) {
        // Both outputs start with values no case expects, so a conversion that failed to write one
        // of them would be noticed.
        bool ok = !c.ok;
        Amount value = 99;
        convert_amount(make_text(c.text), ok, value);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        // A negative number is refused but its value is still delivered, so -5 is compared too.
        // For texts refused as malformed the value is left unchecked.
        if (c.ok || c.value != 0) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST_F(TaxRules, worked_example_line_by_line_in_both_editions) {
    // Per layout row k: the texts at their x, the label and currency word aside.
    using Row = std::map<int, std::string>;
    // These rows agree because the editions only place the 40000 differently: A takes 30000 off at
    // row 1 and 10000 at row 9, B takes all of it off at row 1. Both arrive at 241500 in row 13.
    // The counts are 3 in all and 1 higher, which leaves 2 for row 6, and detail 1 halves both
    // amounts, to 15000 and 8500.
    const std::map<int, Row> common = {
        {5, {{534, "0"}}},
        {6, {{484, "2"}, {500, "ch"}, {534, "15000"}}},
        {7, {{484, "1"}, {500, "ch"}, {534, "8500"}}},
        {8, {{510, "0.00"}}},
        {10, {{510, "25000.00"}}},
        {11, {{510, "0.00"}}},
        {13, {{510, "241500.00"}}},
        {14, {{510, "20000.00"}}},
        {15, {{340, "221500.00 THB"}, {450, "18.Tax "}, {510, "7150.00"}}},
        {16, {{510, "0.00"}}},
        {17, {{510, "7150.00"}}},
    };
    // Index 0 is edition A and index 1 edition B. Row 12 differs by the 10000 of row 9: 88500
    // against 78500.
    const std::map<int, Row> own[2] = {
        {{0, {{510, "420000.00"}}},
         {1, {{510, "30000.00"}}},
         {2, {{510, "390000.00"}}},
         {3, {{510, "60000.00"}}},
         {4, {{510, "330000.00"}}},
         {9, {{510, "10000.00"}}},
         {12, {{510, "88500.00"}}}},
        {{0, {{510, "420000.00"}}},
         {1, {{510, "40000.00"}}},
         {2, {{510, "380000.00"}}},
         {3, {{510, "60000.00"}}},
         {4, {{510, "320000.00"}}},
         {9, {{510, "0.00"}}},
         {12, {{510, "78500.00"}}}},
    };
    for (Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        // Entered anew for each edition, because the computation before it has overwritten some of
        // the fields.
        enter(WORKED);
        const Sheet sheet = compute();
        ASSERT_EQ(sheet.size(), 18u);
        std::map<int, Row> expected = common;
        for (const auto& [k, row] : own[e == EDITION_B])
            expected[k] = row;
        for (const auto& [k, row] : expected) {
            // A copy, so that the label and the currency word can be taken out; what is left must
            // match exactly, and an extra text on the row fails the test.
            Row got = sheet.at(k);
            EXPECT_EQ(got.at(595), "THB") << "row " << k;
            EXPECT_EQ(got.count(268), 1u) << "row " << k;
            got.erase(595);
            got.erase(268);
            EXPECT_EQ(got, row) << "edition " << int(e) << " row " << k;
        }
        EXPECT_EQ(sheet.at(1).at(268),
                  e == EDITION_A ? "2. Work expenses beyond 10000 " : "2. Work expenses, all");
        EXPECT_EQ(sheet.at(17).at(268).substr(0, 3), "23.");
        EXPECT_EQ(line1_copy, 420000);
        // Changed in place: line 4, line 11 and line 12.
        EXPECT_EQ(tax_input.gross_income, e == EDITION_A ? 390000 : 380000);
        EXPECT_EQ(tax_input.split_deduction, e == EDITION_A ? 10000 : 0);
        EXPECT_EQ(tax_input.halvable_allowance, 25000);
    }
}

// Looks at shown and not at the sheet, because the sheet loses the drawing order.
TEST_F(TaxRules, each_row_shows_its_label_first_and_its_currency_word_last) {
    enter(WORKED);
    compute();
    ASSERT_EQ(shown.front().x, 268);
    std::vector<int> ys;
    for (size_t i = 0; i < shown.size(); ++i) {
        // A row begins and ends where y changes. A row drawn in two separate pieces would
        // therefore be listed twice in ys and fail the size check.
        const bool first = i == 0 || shown[i - 1].y != shown[i].y;
        const bool last = i + 1 == shown.size() || shown[i + 1].y != shown[i].y;
        if (first) {
            EXPECT_EQ(shown[i].x, 268) << shown[i].text;
            ys.push_back(shown[i].y);
        }
        if (last) {
            EXPECT_EQ(shown[i].text, "THB") << "y " << shown[i].y;
        }
    }
    ASSERT_EQ(ys.size(), 18u); // each row once, in layout order
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(ys[k], 55 + 22 * k);
}

TEST_F(TaxRules, edge_cases_of_the_lines) {
    struct Case {
        const char* what;
        Edition e;
        Entry in;
        int k, x;
        const char* text;
    };
    const Case cases[] = {
        {"split at 10000: no line 2", EDITION_A, {100000, 0, 0, 0, 0, 10000}, 1, 510, " 0.00"},
        {"split at 10000: line 11", EDITION_A, {100000, 0, 0, 0, 0, 10000}, 9, 510, "10000.00"},
        {"split at 10000.01: line 2", EDITION_A, {100000, 0, 0, 0, 0, 10000.01}, 1, 510, " 0.01"},
        {"split at 10000.01: line 11",
         EDITION_A,
         {100000, 0, 0, 0, 0, 10000.01},
         9,
         510,
         "10000.00"},
        {"split at 290000: capped", EDITION_A, {900000, 0, 0, 0, 0, 290000}, 1, 510, "280000.00"},
        {"split above 290000", EDITION_A, {900000, 0, 0, 0, 0, 500000}, 1, 510, "280000.00"},
        {"split whole in B", EDITION_B, {900000, 0, 0, 0, 0, 500000}, 1, 510, "500000.00"},
        {"B adds nothing on line 11", EDITION_B, {900000, 0, 0, 0, 0, 5000}, 9, 510, "0.00"},
        {"line 4 not below 0 (A)", EDITION_A, {5000, 0, 0, 0, 0, 100000}, 2, 510, " 0.00"},
        {"line 4 not below 0 (B)", EDITION_B, {100, 0, 0, 0, 0, 500}, 2, 510, " 0.00"},
        {"40% of 150000 is the cap", EDITION_A, {150000}, 3, 510, "60000.00"},
        {"40% below the cap", EDITION_A, {100000}, 3, 510, "40000.00"},
        {"detail 2: line 8", EDITION_A, {0, 2}, 5, 534, "30000"},
        {"detail 2: line 14", EDITION_A, {0, 2}, 12, 510, "60000.00"},
        {"detail 0: line 8", EDITION_A, {0, 0}, 5, 534, "0"},
        {"detail 0: line 14", EDITION_A, {0, 0}, 12, 510, "30000.00"},
        {"detail 1: line 8", EDITION_A, {0, 1}, 5, 534, "0"},
        {"detail 1 halves 50000", EDITION_A, {0, 1, 0, 0, 0, 0, 50000}, 10, 510, "25000.00"},
        {"detail 1 halves 30000", EDITION_A, {0, 1, 0, 0, 0, 0, 30000}, 10, 510, "15000.00"},
        {"detail 2 keeps 50000", EDITION_A, {0, 2, 0, 0, 0, 0, 50000}, 10, 510, "50000.00"},
        {"counts at full rate", EDITION_A, {0, 2, 3, 2}, 7, 534, "34000"},
        {"counts, the rest", EDITION_A, {0, 2, 3, 2}, 6, 534, "15000"},
        {"line 14 sums 8 to 13",
         EDITION_A,
         {0, 2, 3, 2, 100000, 20000, 50000, 7},
         12,
         510,
         "269007.00"},
        {"line 15 zero: line 15", EDITION_A, {0}, 13, 510, "0.00"},
        {"line 15 zero: line 16", EDITION_A, {0, 0, 0, 0, 0, 0, 0, 0, 5000}, 14, 510, "0"},
        {"line 15 zero: line 17", EDITION_A, {0}, 15, 340, " 0.00 THB"},
        {"line 15 zero: tax", EDITION_A, {0}, 15, 510, "0.00"},
        {"line 15 zero: line 23", EDITION_A, {0}, 17, 510, "0.00"},
        // Line 4 190000: line 7 130000, line 15 100000, 10% of it 10000.
        {"limited at exactly 10%",
         EDITION_A,
         {190000, 0, 0, 0, 0, 0, 0, 0, 10000},
         14,
         510,
         "10000.00"},
        {"limited at exactly 10%: line 17",
         EDITION_A,
         {190000, 0, 0, 0, 0, 0, 0, 0, 10000},
         15,
         340,
         "90000.00 THB"},
        {"limited above 10%", EDITION_A, {190000, 0, 0, 0, 0, 0, 0, 0, 25000}, 14, 510, "10000.00"},
        {"limited below 10%", EDITION_A, {190000, 0, 0, 0, 0, 0, 0, 0, 2500.5}, 14, 510, "2500.50"},
        {"withheld equal to the tax",
         EDITION_A,
         {420000, 1, 3, 1, 0, 40000, 50000, 0, 20000, 7150},
         17,
         510,
         "0.00"},
        {"withheld above the tax",
         EDITION_A,
         {420000, 1, 3, 1, 0, 40000, 50000, 0, 20000, 8000},
         17,
         510,
         "850.00"},
        {"withheld above the tax: label",
         EDITION_A,
         {420000, 1, 3, 1, 0, 40000, 50000, 0, 20000, 8000},
         17,
         268,
         "24. Tax to refund"},
        {"withheld below the tax",
         EDITION_A,
         {420000, 1, 3, 1, 0, 40000, 50000, 0, 20000, 150.25},
         17,
         510,
         "6999.75"},
    };
    for (const Case& c : cases) {
        edition = c.e;
        enter(c.in);
        const Sheet sheet = compute();
        // at() throws when the text was not drawn, so a missing text fails instead of being
        // compared as an empty one.
        EXPECT_EQ(sheet.at(c.k).at(c.x), c.text) << c.what;
    }
}

// The computation overwrites its input, so a second run gives the same sheet only if the changed
// fields are first put back from their copies.
TEST_F(TaxRules, a_restored_entry_computes_the_same_worksheet_again) {
    for (Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        enter({420000, 1, 3, 1, 150000, 40000, 60000, 1234.56, 20000, 500});
        // enter() applies no caps, so the 150000 and 60000 above are brought down here to what the
        // form would have stored.
        tax_input.capped_allowance = 100000; // capped at entry
        halvable_allowance_copy = tax_input.halvable_allowance = 50000;
        compute();
        // Has to be a copy, because the next compute() clears shown.
        const std::vector<ShownText> first = shown;
        tax_input.gross_income = line1_copy;
        tax_input.split_deduction = split_deduction_copy;
        tax_input.plain_allowance = plain_allowance_copy;
        tax_input.halvable_allowance = halvable_allowance_copy;
        compute();
        ASSERT_EQ(shown.size(), first.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].x, first[i].x);
            EXPECT_EQ(shown[i].y, first[i].y);
            EXPECT_EQ(shown[i].text, first[i].text);
        }
    }
}

// The stream the batch tools read: each shown line once, in the numbered order, its label
// first and its other parts in drawing order; line 23 or line 24, never both.
TEST_F(TaxRules, each_line_comes_once_in_order_with_its_parts) {
    const std::vector<WorksheetPart> value_line = {PART_LABEL, PART_VALUE, PART_CURRENCY};
    // The two count rows carry the count and its word between the label and the value.
    const std::vector<WorksheetPart> count_line = {PART_LABEL, PART_COUNT, PART_COUNT_WORD,
                                                   PART_VALUE, PART_CURRENCY};
    for (const Amount withheld : {0.0, 8000.0}) {
        Entry e = WORKED;
        e.withheld = withheld;
        enter(e);
        // A list of runs, not a map: a line that came back later would open a second entry and so
        // fail the comparison.
        std::vector<std::pair<WorksheetLine, std::vector<WorksheetPart>>> got;
        std::string refund;
        compute_worksheet([&](WorksheetLine line, WorksheetPart part, const Text160& text) {
            // A new entry is opened whenever the line differs from the previous part's line; the
            // parts are then added to the latest entry.
            if (got.empty() || got.back().first != line) got.push_back({line, {}});
            got.back().second.push_back(part);
            if (line == LINE_24 && part == PART_VALUE) refund = text_view(text);
        });
        // Testing for more than 0 is enough here because the only other amount, 8000, is above the
        // tax.
        const WorksheetLine last = withheld > 0 ? LINE_24 : LINE_23;
        const std::vector<std::pair<WorksheetLine, std::vector<WorksheetPart>>> want = {
            {LINE_1, value_line},  {LINE_2, value_line},
            {LINE_4, value_line},  {LINE_5_6, value_line},
            {LINE_7, value_line},  {LINE_8, value_line},
            {LINE_9, count_line},  {UNNUMBERED_ROW, count_line},
            {LINE_10, value_line}, {LINE_11, value_line},
            {LINE_12, value_line}, {LINE_13, value_line},
            {LINE_14, value_line}, {LINE_15, value_line},
            {LINE_16, value_line}, {LINE_17, {PART_LABEL, PART_VALUE}},
            {LINE_18, value_line}, {LINE_21, value_line},
            {last, value_line},
        };
        EXPECT_EQ(got, want) << "withheld " << withheld;
        EXPECT_EQ(refund, withheld > 0 ? "850.00" : "");
    }
}
