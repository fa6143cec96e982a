// The renderer: pixel building blocks, the cursor, the pen rules of draw_letter and draw_text,
// and the letter forms themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/graph.h"
#include "host/screen.h"
#include "tests/support.h"
#include "text/letters.h"
#include "text/render.h"

namespace {

using Pixel = std::pair<int, int>; // x, y
using Pixels = std::set<Pixel>;

// The lit pixels of the page, relative to (ox, oy).
Pixels lit_pixels(int ox = 0, int oy = 0) {
    // Coordinates come out signed: a pixel left of or above (ox, oy) is negative, which is how
    // marks drawn before the pen show up. Only lit or unlit is kept, so two drawings in different
    // colours compare equal.
    Pixels out;
    const Screen& s = screen();
    for (int y = 0; y < s.height_px; ++y)
        for (int x = 0; x < s.width_px; ++x)
            if (s.at(x, y) != 0) out.insert({x - ox, y - oy});
    return out;
}

// Moves a whole shape, so a test can state where a letter should land from its shape at the pen:
// 'B' in the second cell is its own shape shifted by (8, 0).
Pixels shifted(const Pixels& p, int dx, int dy) {
    Pixels out;
    for (const auto& [x, y] : p)
        out.insert({x + dx, y + dy});
    return out;
}

// A union: pixels that two shapes share count once, as they do on the page when letters overlap in
// one colour.
Pixels joined(const Pixels& a, const Pixels& b) {
    Pixels out = a;
    out.insert(b.begin(), b.end());
    return out;
}

// Builds a text from raw code numbers. Taking ints lets a braced list mix characters with codes
// above 127 without narrowing errors.
Text160 codes_text(std::initializer_list<int> codes) {
    Text160 t;
    for (int c : codes)
        text_append(t, static_cast<LetterCode>(c));
    return t;
}

// Far enough from the left and top edges that marks reaching 8 columns left, one more cell after
// 207, or several rows up still land on the page and can be seen.
constexpr int16_t PEN_X = 200, PEN_Y = 100;

} // namespace

// Most tests here compare sets of pixels measured from one fixed pen, so expected pictures are
// built by shifting and joining single letters rather than written out.
class Render : public HeadlessTest {
protected:
    void SetUp() override { start_display(); }

    // What one drawing leaves on a cleared page, relative to the test pen.
    Pixels drawn(const std::function<void()>& draw) {
        // Clearing first makes each result hold this drawing alone, so one test may draw many
        // times and compare the sets.
        ClearViewPort();
        SetColor(15);
        draw();
        return lit_pixels(PEN_X, PEN_Y);
    }
    Pixels text_pixels(const Text160& t, int16_t x = PEN_X) {
        return drawn([&] { draw_text(x, PEN_Y, t); });
    }
    // One letter drawn with this previous code; the pen must come back as the rules say.
    Pixels letter_pixels(LetterCode code, LetterCode previous) {
        return drawn([&] {
            int16_t x = PEN_X, y = PEN_Y;
            draw_letter(code, previous, x, y);
            // A mark steps the pen back 8 before drawing and leaves it there, so the caller's
            // usual advance of 8 returns it to where it was. This must hold after 207 too, where
            // the mark is drawn a further cell left: that extra shift may not stay in the pen.
            EXPECT_EQ(x, is_mark_code(code) ? PEN_X - 8 : PEN_X) << "code " << int(code);
            EXPECT_EQ(y, PEN_Y) << "code " << int(code);
        });
    }
};

TEST_F(Render, runs_are_inclusive_and_empty_when_reversed) {
    SetColor(4);
    draw_hrun(1, 3, 0);
    draw_vrun(5, 0, 2);
    draw_hrun(3, 2, 2); // reversed: nothing
    draw_vrun(0, 2, 1);
    SetColor(9);
    plot_pixel(0, 2);
    // Both ends are drawn: columns 1 to 3 give three 4s in row 0, and rows 0 to 2 give three in
    // column 5. The picture takes one more row, which must stay blank.
    EXPECT_EQ(page_picture(0, 0, 6, 3), ".444.4.\n.....4.\n9....4.\n.......\n");
}

TEST_F(Render, plot_pixel_reads_the_colour_at_each_call) {
    SetColor(2);
    plot_pixel(0, 0);
    SetColor(0);
    plot_pixel(0, 0);
    SetColor(3);
    plot_pixel(1, 0);
    // The first pixel was set in 2 and then in 0, so it reads as unlit; a colour remembered from
    // the first call would leave a 2 there.
    EXPECT_EQ(page_picture(0, 0, 2, 0), ".3.\n");
}

TEST_F(Render, cursor_shapes_cover_columns_1_to_7) {
    SetColor(14);
    draw_cursor(10, 20, false);
    // Seven columns by two rows: offsets 10 and 11 below the pen, rows 30 and 31 for y = 20.
    EXPECT_EQ(count_lit(screen()), 14);
    EXPECT_EQ(page_picture(10, 29, 18, 32), ".........\n.EEEEEEE.\n.EEEEEEE.\n.........\n");
    // The same shape in colour 0 takes the cursor away, leaving a blank page for the count of the
    // taller shape.
    SetColor(0);
    draw_cursor(10, 20, false);
    EXPECT_EQ(count_lit(screen()), 0);

    SetColor(14);
    draw_cursor(10, 20, true);
    // The tall shape fills offsets 3 to 11, rows 23 to 31 here. The probes below test two opposite
    // corners and then the pixels just outside the top, left and right.
    EXPECT_EQ(count_lit(screen()), 7 * 9);
    EXPECT_EQ(GetPixel(11, 23), 14);
    EXPECT_EQ(GetPixel(17, 31), 14);
    EXPECT_EQ(GetPixel(11, 22), 0);
    EXPECT_EQ(GetPixel(10, 25), 0);
    EXPECT_EQ(GetPixel(18, 25), 0);
}

TEST_F(Render, empty_text_draws_nothing_and_keeps_the_colour) {
    SetColor(6);
    draw_text(PEN_X, PEN_Y, Text160{});
    EXPECT_EQ(count_lit(screen()), 0);
    EXPECT_EQ(GetColor(), 6);
}

TEST_F(Render, text_is_drawn_in_the_colour_found_and_leaves_it) {
    SetColor(11);
    draw_text(PEN_X, PEN_Y, make_text("Ab1"));
    EXPECT_EQ(GetColor(), 11);
    EXPECT_GT(count_colour(screen(), 11), 0);
    // Equal counts mean that no lit pixel has any colour but 11.
    EXPECT_EQ(count_lit(screen()), count_colour(screen(), 11));
}

TEST_F(Render, letters_advance_one_cell_each) {
    const Pixels a = letter_pixels('A', ' '), b = letter_pixels('B', ' ');
    EXPECT_EQ(text_pixels(make_text("AB")), joined(a, shifted(b, 8, 0)));
}

TEST_F(Render, backquotes_take_no_cell_and_are_not_seen_as_previous) {
    EXPECT_TRUE(text_pixels(make_text("````")).empty());
    EXPECT_EQ(text_pixels(make_text("A``B`")), text_pixels(make_text("AB")));
    // The mark after 207 still sees 207 across the backquote, and lifts.
    EXPECT_EQ(text_pixels(codes_text({'A', 207, 96, 224})),
              text_pixels(codes_text({'A', 207, 224})));
}

TEST_F(Render, codes_without_a_form_leave_a_blank_cell) {
    // 'B' is expected at 16, not 8: a code without a form draws nothing but still advances one
    // cell, unlike a backquote.
    const Pixels ab = joined(letter_pixels('A', ' '), shifted(letter_pixels('B', ' '), 16, 0));
    for (int code : {0, 13, 31, 127, 134, 141, 152, 160, 229, 234, 236, 255}) {
        EXPECT_FALSE(letter_has_form(static_cast<LetterCode>(code))) << code;
        EXPECT_TRUE(letter_pixels(static_cast<LetterCode>(code), ' ').empty()) << code;
        EXPECT_EQ(text_pixels(codes_text({'A', code, 'B'})), ab) << "code " << code;
    }
}

TEST_F(Render, underline_mark_is_a_run_of_nine_under_the_preceding_cell) {
    const Pixels a = letter_pixels('A', ' ');
    Pixels run;
    for (int x = 0; x <= 8; ++x)
        run.insert({x, 14});
    // The run covers offsets -8 to 0 from the pen before the mark, nine pixels in a cell of eight,
    // so its last one falls in the next cell's first column.
    EXPECT_EQ(letter_pixels(92, 'A'), shifted(run, -8, 0));
    EXPECT_EQ(text_pixels(make_text("A\\")), joined(a, run));
    // Underlined neighbours give one unbroken line on row 14 from 0 to 16.
    Pixels row14;
    // The two runs cover 0 to 8 and 8 to 16 and share column 8, which closes the gap. Capitals end
    // at row 11, so everything on row 14 comes from the marks.
    for (const auto& [x, y] : text_pixels(make_text("A\\A\\")))
        if (y == 14) row14.insert({x, y});
    Pixels line;
    for (int x = 0; x <= 16; ++x)
        line.insert({x, 14});
    EXPECT_EQ(row14, line);
}

TEST_F(Render, mark_at_the_start_is_drawn_over_the_cell_left_of_x) {
    for (LetterCode mark : MARK_CODES) {
        const Pixels p = text_pixels(codes_text({mark}));
        ASSERT_FALSE(p.empty()) << int(mark);
        // A mark with nothing before it is drawn as if a space came first, so it does not lift.
        EXPECT_EQ(p, letter_pixels(mark, ' ')) << int(mark);
        for (const auto& [x, y] : p) {
            EXPECT_GE(x, -8) << int(mark);
            EXPECT_LE(x, 0) << int(mark);
        }
    }
}

TEST_F(Render, lifted_marks_rise_after_lifting_bases) {
    for (LetterCode mark : LIFTED_MARKS) {
        const Pixels plain = letter_pixels(mark, 'A');
        ASSERT_FALSE(plain.empty());
        // After 207: one cell further left and 5 rows higher.
        EXPECT_EQ(letter_pixels(mark, 207), shifted(plain, -8, -5)) << int(mark);
        // After a mark of 217-222: 5 rows higher in the same cell.
        for (int base = 217; base <= 222; ++base)
            EXPECT_EQ(letter_pixels(mark, static_cast<LetterCode>(base)), shifted(plain, 0, -5))
                << int(mark) << " after " << base;
        // Any other previous code leaves it where it is.
        for (int other : {32, 206, 208, 216, 223, 224})
            EXPECT_EQ(letter_pixels(mark, static_cast<LetterCode>(other)), plain) << int(mark);
    }
}

TEST_F(Render, marks_that_do_not_lift_ignore_the_previous_code) {
    for (LetterCode mark : MARK_CODES) {
        // The lifting marks are covered by the test above; the rest must stay put even after the
        // codes that lift those.
        if (is_lifted_mark(mark)) continue;
        const Pixels plain = letter_pixels(mark, 'A');
        for (int previous : {207, 217, 222})
            EXPECT_EQ(letter_pixels(mark, static_cast<LetterCode>(previous)), plain) << int(mark);
    }
}

TEST_F(Render, lifted_mark_in_a_text_lands_over_the_letter_before_207) {
    const Pixels a_207 = text_pixels(codes_text({'A', 207}));
    // After two advancing letters the pen is at 16, so an unlifted mark would cover columns 8 to
    // 16. Lifting moves it 8 left to columns 0 to 8, over the 'A'.
    const Pixels mark = shifted(letter_pixels(225, 'A'), 16, 0); // its place after 'A' at x + 16
    EXPECT_EQ(text_pixels(codes_text({'A', 207, 225})), joined(a_207, shifted(mark, -8, -5)));
    // Stacked on a mark of 217-222: 5 rows above where it would sit.
    const Pixels a_219 = text_pixels(codes_text({'A', 219}));
    // 219 is a mark and takes no cell, so the pen is still at 8 when 225 is drawn, and the lift
    // changes only its rows.
    const Pixels m8 = shifted(letter_pixels(225, 'A'), 8, 0);
    EXPECT_EQ(text_pixels(codes_text({'A', 219, 225})), joined(a_219, shifted(m8, 0, -5)));
}

TEST_F(Render, text_longer_than_160_draws_only_the_first_160) {
    // Filled by hand so that the length can exceed the array; every code is set, so each cell
    // within the limit has a visible letter.
    Text160 t;
    std::fill(std::begin(t.codes), std::end(t.codes), LetterCode{'H'});
    t.length = 255; // a length byte beyond the capacity
    // With the 160th letter at x = 0, a 161st would start at x = 8.
    const Pixels p = text_pixels(t, static_cast<int16_t>(-159 * 8));
    ASSERT_FALSE(p.empty());
    // The offsets are relative to PEN_X, so adding it back gives page columns. The 160th 'H' ends
    // by column 7; anything at 8 or beyond would be a 161st letter.
    for (const auto& [x, y] : p)
        EXPECT_LT(x + PEN_X, 8);
}

TEST_F(Render, drawing_again_in_colour_0_erases_every_pixel) {
    // Mixes the cases that move or skip the pen: a mark at the start, marks after 207 and after
    // 217, a backquote and codes without a form. Erasing works only if the second pass takes the
    // same path for each of them.
    const Text160 t = codes_text({92,  'T', 'a', 'x', 92,  207, 224, 96,  161, 217, 222, 205, 0,
                                  127, 174, 215, 219, 228, 235, 151, 207, 205, '1', '.', 92});
    SetColor(13);
    draw_text(30, 40, t);
    EXPECT_GT(count_lit(screen()), 100);
    SetColor(0);
    draw_text(30, 40, t);
    EXPECT_EQ(count_lit(screen()), 0);
}

namespace {

// The box a form must stay in, in pen offsets (marks: from the pen before the mark).
struct Metrics {
    // Both ends are inclusive.
    int x1, x2, y1, y2;
};

// The order of the tests matters: 'T' reaches column 0 and must be caught before the capitals'
// box, which starts at 1, and 92 before its class is looked at.
Metrics metrics_of(LetterCode code) {
    if (code == 'T') return {0, 7, 3, 11};
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return {1, 7, 3, 11};
    if (code >= 'a' && code <= 'z') return {1, 7, 3, 13};
    if (code == 92) return {-8, 0, 14, 14};
    switch (letter_class(code)) {
    case CLASS_LATIN:
        return {0, 7, 1, 13};
    case CLASS_OWN_LETTER:
        return {-5, 7, -3, 13};
    case CLASS_OWN_MARK:
        return {-7, 0, -9, 17};
    default:
        // The right end lies before the left, so no pixel can fall inside and any that is drawn
        // fails.
        return {0, -1, 0, -1}; // nothing may be drawn
    }
}

// A second statement of which codes have a form, kept apart from letter_has_form so the two check
// each other. The count is 64 + 30 + 17 + 68 + 1 = 180; 96 is left out, being the backquote that
// takes no cell.
bool has_form_by_table(int code) {
    return (code >= 32 && code <= 95) || (code >= 97 && code <= 126) ||
           (code >= 128 && code <= 151 && code != 134 && code != 141 && code != 142 &&
            code != 145 && code != 146 && code != 148 && code != 149) ||
           (code >= 161 && code <= 228) || code == 235;
}

} // namespace

TEST_F(Render, the_180_forms_are_drawn_distinct_and_inside_their_metrics) {
    std::vector<std::pair<Pixels, int>> forms;
    for (int code = 0; code < 256; ++code) {
        const LetterCode c = static_cast<LetterCode>(code);
        EXPECT_EQ(letter_has_form(c), has_form_by_table(code)) << "code " << code;
        if (!letter_has_form(c)) continue;
        const Pixels p = letter_pixels(c, ' ');
        // The space is the one code that has a form and yet lights nothing.
        EXPECT_EQ(p.empty(), code == 32) << "code " << code;
        const Metrics m = metrics_of(c);
        for (const auto& [x, y] : p) {
            EXPECT_TRUE(x >= m.x1 && x <= m.x2 && y >= m.y1 && y <= m.y2)
                << "code " << code << " sets (" << x << ", " << y << ")";
        }
        // Each form is compared with all those before it, so every pair is checked once. Position
        // counts as well as shape, since the pixels are relative to the pen.
        for (const auto& [other, other_code] : forms)
            EXPECT_NE(p, other) << "codes " << code << " and " << other_code << " look the same";
        forms.push_back({p, code});
    }
    EXPECT_EQ(forms.size(), 180u);
}

TEST_F(Render, capitals_digits_and_own_letters_stand_on_the_baseline) {
    // Row 11 is the baseline of capitals, digits, small letters without descenders and own
    // letters; no capital or digit goes below it.
    for (int code = 0; code < 256; ++code) {
        const LetterCode c = static_cast<LetterCode>(code);
        const bool capital = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        // Marks, small letters and punctuation are passed over, as they need not touch row 11.
        if (!capital && letter_class(c) != CLASS_OWN_LETTER) continue;
        const Pixels p = letter_pixels(c, ' ');
        const bool on_baseline =
            std::any_of(p.begin(), p.end(), [](const Pixel& px) { return px.second == 11; });
        EXPECT_TRUE(on_baseline) << "code " << code;
    }
}

TEST_F(Render, advancing_letters_stay_in_their_cell_so_erasing_one_spares_its_neighbour) {
    for (int code = 0; code < 256; ++code) {
        const LetterClass c = letter_class(static_cast<LetterCode>(code));
        if (c != CLASS_LATIN && c != CLASS_OWN_LETTER) continue;
        // A fresh page for each code, so that pixels of the letter before are not taken for this
        // one's.
        start_display();
        SetColor(15);
        int16_t x = 100, y = 100;
        draw_letter(static_cast<LetterCode>(code), ' ', x, y);
        for (const auto& [px, py] : lit_pixels(100, 100))
            EXPECT_TRUE(px >= 0 && px <= 7)
                << "code " << code << " sets (" << px << ", " << py << ")";
    }
    // A descender and an own letter with a tail: erasing the second leaves the first whole.
    start_display();
    SetColor(15);
    draw_text(100, 100, make_text("g"));
    const Pixels g = lit_pixels();
    // The 'g' is drawn again over itself in the same colour, which changes nothing, and 0xAE
    // follows in the next cell.
    draw_text(100, 100, make_text("g\xAE"));
    SetColor(0);
    // draw_letter takes the pen by reference, so it needs variables. 108 is the second cell, and
    // 'g' is passed as the previous code to repeat what draw_text did.
    int16_t x = 108, y = 100;
    draw_letter(0xAE, 'g', x, y);
    // Had the second letter reached left of column 108, erasing it in colour 0 could have cut
    // holes in the 'g'.
    EXPECT_EQ(lit_pixels(), g);
}
