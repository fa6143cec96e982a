// Centring: which codes count as a cell, and the x that centres a count on the 640-pixel screen.
#include <gtest/gtest.h>

#include <string>

#include "text/centre.h"

namespace {

Text160 repeated(LetterCode code, int n) {
    Text160 t;
    for (int i = 0; i < n; ++i)
        text_append(t, code);
    return t;
}

} // namespace

TEST(Centre, x_for_a_count_is_320_less_4_per_cell) {
    const struct {
        int16_t n, x;
    } cases[] = {{0, 320}, {1, 316}, {3, 308}, {80, 0}, {81, -4}, {160, -320}, {-1, 324}};
    for (const auto& c : cases)
        EXPECT_EQ(centre_x_for_count(c.n), c.x) << "n = " << c.n;
}

TEST(Centre, each_counting_class_counts_one_or_nothing) {
    const struct {
        int code, cells;
    } cases[] = {
        {0, 0},   {13, 0},  {31, 0},                      // control codes
        {32, 1},  {48, 1},  {65, 1},  {91, 1},            // space, signs, digits, capitals
        {92, 0},                                          // underline mark
        {93, 1},  {95, 1},                                // signs
        {96, 0},                                          // key-mode switch
        {97, 1},  {122, 1}, {126, 1},                     // small letters and signs
        {127, 0}, {128, 0}, {151, 0}, {159, 0},           // own letters of the Alt keys
        {160, 1}, {161, 1}, {204, 1}, {205, 1}, {214, 1}, // own letters and the mark 205
        {215, 0}, {222, 0}, {228, 0}, {235, 0}, {255, 0}, // own marks, codes without a form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counted_cells(repeated(static_cast<LetterCode>(c.code), 7)), 7 * c.cells)
            << "code " << c.code;
    }
}

TEST(Centre, text_centre_counts_its_letters) {
    EXPECT_EQ(text_centre_x(Text160{}), 320);
    EXPECT_EQ(text_centre_x(make_text("Total")), 300);
    EXPECT_EQ(text_centre_x(repeated('x', 80)), 0);
    EXPECT_EQ(text_centre_x(repeated('x', 81)), -4);
    EXPECT_EQ(text_centre_x(repeated(160, 160)), -320);
}

TEST(Centre, underlines_backquotes_and_own_marks_do_not_move_a_text) {
    const int16_t plain = text_centre_x(make_text("Total"));
    EXPECT_EQ(text_centre_x(make_text("T\\o\\t\\a\\l\\")), plain);
    EXPECT_EQ(text_centre_x(make_text("``To`tal`")), plain);
    EXPECT_EQ(text_centre_x(make_text("To\xD9\xDEtal\xEB")), plain); // marks 217, 222, 235
    EXPECT_EQ(text_centre_x(make_text("To\x80\x97tal")), plain);     // own letters 128, 151
}

TEST(Centre, counts_only_the_first_160_letters) {
    Text160 t = repeated('x', 160);
    t.length = 200; // a length byte beyond the capacity
    EXPECT_EQ(counted_cells(t), 160);
    EXPECT_EQ(text_centre_x(t), -320);
}
