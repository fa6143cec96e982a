// The list of texts on the live screen, the screen read out from it, and the letter codes as
// text for readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_state.h"
#include "backends/headless/headless_host.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "host/host_relay.h"
#include "tests/support.h"
#include "text/letter_text.h"
#include "text/letters.h"
#include "text/render.h"
#include "text/screen_texts.h"

namespace {

class ScreenTexts : public HeadlessTest {
protected:
    void SetUp() override {
        start_display();
        track_screen_texts(true);
    }
    void TearDown() override { reset_program_state(); }

    static void text_at(int16_t x, int16_t y, uint8_t colour, const char* words) {
        SetColor(colour);
        draw_text(x, y, make_text(words));
    }
    static void bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
        SetFillStyle(SOLID_FILL, colour);
        Bar(x1, y1, x2, y2);
    }
};

TEST_F(ScreenTexts, a_fill_drops_the_cells_it_covers_and_leaves_the_others) {
    struct Case {
        const char* what;
        int16_t x1, y1, x2, y2; // the fill
        const char* lines;
    };
    // "Gross wage" has its cells' middles at x 20, 28, ... 92 on row 27; "THB" at 204 to 220.
    const Case cases[] = {
        {"beside both", 0, 0, 639, 26, "Gross wage THB\n"},
        {"under their middle row", 0, 28, 639, 60, "Gross wage THB\n"},
        {"over the first five cells", 16, 20, 55, 30, "wage THB\n"},
        {"over the middle of the label", 36, 27, 59, 27, "Gr wage THB\n"},
        {"over the label", 0, 0, 199, 479, "THB\n"},
        {"over both", 0, 20, 639, 30, ""},
    };
    for (const Case& c : cases) {
        track_screen_texts(true);
        text_at(16, 20, 15, "Gross wage");
        text_at(200, 20, 15, "THB");
        bar(c.x1, c.y1, c.x2, c.y2, 3);
        EXPECT_EQ(screen_text_lines(), c.lines) << c.what;
    }
    // A cleared page shows nothing, and is no panel that later fills would be inside.
    ClearViewPort();
    EXPECT_EQ(screen_text_lines(), "");
    bar(0, 0, 99, 99, 7);
    text_at(10, 10, 0, "In a box");
    bar(200, 0, 299, 99, 7);
    text_at(210, 10, 0, "Another");
    EXPECT_EQ(screen_text_lines(), "In a box\n\nAnother\n");
}

TEST_F(ScreenTexts, a_text_drawn_again_reads_once_and_one_erased_in_colour_0_goes) {
    text_at(140, 84, 14, "420000");
    text_at(140, 84, 15, "420000"); // drawn again in another colour
    EXPECT_EQ(screen_text_lines(), "420000\n");
    text_at(140, 84, 0, "420000"); // erased where the page shows 0
    EXPECT_EQ(screen_text_lines(), "");
    // Drawn and erased far more often than the list holds before it keeps only what shows.
    for (int i = 0; i < 1500; ++i)
        text_at(140, 84, i % 3 == 2 ? 0 : 14, i % 3 == 0 ? "421000" : "420000");
    text_at(140, 84, 14, "420000");
    text_at(20, 84, 15, "Gross wage");
    EXPECT_EQ(screen_text_lines(), "Gross wage 420000\n");
    ClearViewPort();
    // Colour 0 on a grey box is a label, shown; so is a prompt drawn in its bar's colour,
    // which blinks, so that the text does not blink with it.
    bar(10, 200, 130, 228, 7);
    text_at(20, 209, 0, "Gross wage");
    bar(262, 445, 623, 470, 11);
    text_at(340, 453, 1, "Ctrl-P=Print");
    text_at(340, 453, 11, "Ctrl-P=Print");
    EXPECT_EQ(screen_text_lines(), "Gross wage\n\nCtrl-P=Print\n");
}

TEST_F(ScreenTexts, a_notice_over_texts_is_told_and_what_it_saved_comes_back_with_its_image) {
    text_at(140, 84, 14, "420000");
    text_at(220, 84, 15, "THB");
    std::vector<uint8_t> image(ImageSize(100, 70, 300, 110));
    GetImage(100, 70, 300, 110, image.data());
    draw_framed_panel(100, 70, 300, 110, 7, 15, 0, 11);
    text_at(120, 84, 1, "Not a valid amount!");
    screen_text_notice(100, 70, 300, 110);
    EXPECT_EQ(screen_text_lines(), "Not a valid amount!\n");
    EXPECT_EQ(take_screen_announcements(), "Not a valid amount!\n");
    EXPECT_EQ(take_screen_announcements(), ""); // told once
    PutImage(100, 70, image.data(), COPY_PUT);
    EXPECT_EQ(screen_text_lines(), "420000 THB\n");
}

TEST_F(ScreenTexts, panels_read_top_down_and_one_drawn_over_another_first) {
    bar(0, 100, 300, 200, 7);
    text_at(10, 110, 0, "Lower left");
    bar(320, 0, 639, 200, 7);
    text_at(330, 10, 0, "Upper right");
    text_at(330, 150, 0, "Lower right");
    EXPECT_EQ(screen_text_lines(), "Upper right\nLower right\n\nLower left\n");
    bar(250, 120, 400, 140, 3); // over both, later
    text_at(260, 125, 14, "Over");
    EXPECT_EQ(screen_text_lines(), "Over\n\nUpper right\nLower right\n\nLower left\n");
    // A fill inside a panel is part of it: its texts read in the panel's rows.
    bar(330, 40, 600, 60, 11);
    text_at(340, 45, 1, "In the panel");
    EXPECT_EQ(screen_text_lines(),
              "Over\n\nUpper right\nIn the panel\nLower right\n\nLower left\n");
}

TEST_F(ScreenTexts, the_field_being_typed_and_the_chosen_item_come_first) {
    text_at(20, 84, 15, "Gross wage");
    text_at(220, 84, 15, "THB");
    screen_text_typing(140, 84, Text160{});
    EXPECT_EQ(screen_text_lines(), "Typing: Gross wage (empty) THB\nGross wage THB\n");
    screen_text_typing(140, 84, make_text("42"));
    EXPECT_EQ(screen_text_lines(), "Typing: Gross wage 42 THB\nGross wage 42 THB\n");
    screen_text_typed(140, 84, 14, make_text("42"));
    EXPECT_EQ(screen_text_lines(), "Gross wage 42 THB\n");

    // The letters of one text drawn within the chosen item's area.
    text_at(2, 46, 15, "New entry      Last result");
    screen_text_chosen(120, 37, 250, 65);
    EXPECT_EQ(screen_text_lines(), "Chosen: Last result\nNew entry      Last result\n"
                                   "Gross wage 42 THB\n");
    EXPECT_EQ(take_screen_announcements(), "Last result\n");
    screen_text_no_choice();
    EXPECT_EQ(screen_text_lines(), "New entry      Last result\nGross wage 42 THB\n");
}

TEST_F(ScreenTexts, nothing_is_kept_while_off) {
    track_screen_texts(false);
    text_at(140, 84, 14, "420000");
    screen_text_notice(0, 0, 639, 479);
    track_screen_texts(true);
    EXPECT_EQ(screen_text_lines(), "");
    EXPECT_EQ(take_screen_announcements(), "");
}

// The screen text each time the program takes a key, and what was told meanwhile.
class TextAtEachKey final : public HostRelay {
public:
    explicit TextAtEachKey(Host& inner) : HostRelay(inner) { track_screen_texts(true); }
    ~TextAtEachKey() override { track_screen_texts(false); }
    KeyStroke take_key() override {
        tell();
        texts.push_back(screen_text_lines());
        return HostRelay::take_key();
    }
    void wait_ms(uint32_t ms) override {
        tell();
        HostRelay::wait_ms(ms);
    }
    void tell() {
        const std::string t = take_screen_announcements();
        if (!t.empty()) told.push_back(t);
    }
    std::vector<std::string> texts;
    std::vector<std::string> told;
};

class ScreenTextsOfTheProgram : public HeadlessTest {};

TEST_F(ScreenTextsOfTheProgram, worked_example_reads_form_and_worksheet_in_order) {
    HeadlessHost& h =
        start_program_host("key Space\nkey Right\nkey Left\nkey Enter\n"
                           "type Example\nkey Enter\nkey Enter\n"
                           "type 420000\nkey Enter\ntype 2\nkey Enter\ntype 1\nkey Enter\n"
                           "type 3\nkey Enter\ntype 1\nkey Enter\ntype 0\nkey Enter\n"
                           "type 1.2.3\nkey Enter\ntype 40000\nkey Enter\ntype 50000\nkey Enter\n"
                           "type 0\nkey Enter\ntype 20000\nkey Enter\ntype 0\nkey Enter\n"
                           "key Enter\nwait 1000\nkey Enter\n");
    TextAtEachKey watch(h);
    set_host(&watch);
    run_program_main();
    set_host(&h);
    ASSERT_GE(watch.texts.size(), 60u);
    const std::vector<std::string>& t = watch.texts;
    // At the menu, after Right, after Left; then typing the heading.
    EXPECT_EQ(t[1].rfind("Chosen: New entry\n", 0), 0u) << t[1];
    EXPECT_EQ(t[2].rfind("Chosen: Last result\n", 0), 0u) << t[2];
    EXPECT_EQ(t[6].rfind("Typing: Heading: \u00ABE x\u00BB\n", 0), 0u) << t[6];
    const std::string& sheet = t.back();
    const char* const in_order[] = {
        "Tax worksheet for wage income (form 91)\n",
        "1. Gross wage 420000.00 THB\n",
        "2. Work expenses beyond 10000 30000.00 THB\n",
        "9. Children at 15000 2 ch 15000 THB\nChildren at 17000 1 ch 8500 THB\n",
        "17. Base 221500.00 THB 18.Tax 7150.00 THB\n",
        "23. Tax left to pay 7150.00 THB\nCtrl-P=Print, Enter=Back to menu\n",
        "Gross wage 420000 THB\nFamily type Pair\nOnly you earn No\nChild count 3 ch\n"
        "Kids at 17000 1 ch\nLife policy 0 THB\nWork expenses 40000 THB\n"
        "Loan interest 50000 THB\nOther reliefs 0 THB\nDonation 20000 THB\n"
        "Tax withheld 0 THB\nEnter-compute, Esc-redo all\n",
    };
    size_t at = 0;
    for (const char* part : in_order) {
        const size_t found = sheet.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " after " << at << " in\n" << sheet;
        at = found;
    }
    const std::vector<std::string> told = {
        "New entry\n",
        "Last result\n",
        "New entry\n",
        "Give the worksheet a name\nType a heading and press Enter, or type 0 for the menu\n",
        "Enter = keep this heading, Space = type anew\n",
        "1=One 2=Pair 3=Single w/ kids\n",
        "1=No 2=Yes\n",
        "Not a valid amount!\n",
    };
    EXPECT_EQ(watch.told, told);
}

TEST(LetterText, texts_read_aloud) {
    struct Case {
        std::vector<LetterCode> codes;
        const char* read;
    };
    const Case cases[] = {
        {{'T', 'a', 'x', ' ', '1', '.', '5'}, "Tax 1.5"},
        {{'A', 92, 'l', 'l'}, "All"},           // the underline mark is not read
        {{'a', 96, 'b'}, "ab"},                 // nor is the key-mode switch
        {{189, 181, 171}, "\u00ABE x a\u00BB"}, // own letters: their keys
        {{'a', 161, 'b'}, "a\u00ABq\u00BBb"},
        {{161, 215, ' ', 207}, "\u00ABq !\u00BB \u00ABL\u00BB"}, // a mark, a letter after it
        {{128, 151}, "\u00ABAlt+X Alt+B\u00BB"},                 // the Alt letters
        {{195}, "\u00ABO\u00BB"},                                // on two keys: the first
        {{1, 'a', 127, 134}, " a  "},                            // codes that draw nothing
    };
    for (const Case& c : cases) {
        Text160 t;
        for (LetterCode code : c.codes)
            text_append(t, code);
        EXPECT_EQ(letters_read_aloud(t), c.read);
    }
}

TEST(LetterText, every_own_letter_and_mark_reads_as_a_key_not_a_private_character) {
    for (int c = 128; c < 256; ++c) {
        const auto code = static_cast<LetterCode>(c);
        if (!letter_has_form(code)) continue;
        Text160 t;
        text_append(t, code);
        const std::string read = letters_read_aloud(t);
        // The guillemets around one key's name or Alt+ and a letter.
        EXPECT_GE(read.size(), 5u) << c;
        EXPECT_EQ(read.find("\xEE"), std::string::npos) << c; // no U+E000 to U+EFFF
    }
}

TEST(LetterText, characters_of_a_print) {
    EXPECT_EQ(letter_unicode('A'), U'A');
    EXPECT_EQ(letter_unicode(' '), U' ');
    EXPECT_EQ(letter_unicode(92), NO_CHARACTER);  // the underline mark
    EXPECT_EQ(letter_unicode('`'), NO_CHARACTER); // the key-mode switch
    EXPECT_EQ(letter_unicode(161), 0xE0A1u);      // an own letter
    EXPECT_EQ(letter_unicode(215), 0xE0D7u);      // an own mark
    EXPECT_EQ(letter_unicode(134), U' ');         // codes that draw nothing
    EXPECT_EQ(letter_unicode(0), U' ');
    EXPECT_EQ(letter_unicode(127), U' ');
    std::string s;
    for (uint32_t c : {0x41u, 0xE9u, 0xE0A1u})
        append_utf8(s, c);
    EXPECT_EQ(s, "A\xC3\xA9\xEE\x82\xA1");
}

} // namespace
