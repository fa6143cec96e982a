// The wording of the tax screens: every count against its text, and the fixed parts each text
// must hold.
#include <gtest/gtest.h>

#include <string>

#include "tax/edition.h"
#include "tax/words.h"

namespace {
// Advancing letters of a Latin text: the underline mark and the key-mode switch take no cell.
int advancing(const char* text) {
    int n = 0;
    for (const char* c = text; *c; ++c)
        n += *c != '\\' && *c != '`';
    return n;
}
int codes(const char* text) { return static_cast<int>(std::string(text).size()); }
std::string text_of(const Text160& t) { return std::string(text_view(t)); }
bool latin(const char* text) {
    for (const char* c = text; *c; ++c)
        if (*c < 32 || *c > 126) return false;
    return true;
}
} // namespace

TEST(TaxWords, every_count_matches_its_text) {
    const int row_letters[2][11] = {{10, 11, 13, 11, 13, 11, 13, 13, 13, 8, 12},
                                    {10, 11, 13, 11, 13, 11, 12, 13, 13, 8, 12}};
    for (Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        for (int row = 1; row <= 11; ++row) {
            const Wording& w = row_label(row);
            EXPECT_TRUE(latin(w.text)) << w.text;
            EXPECT_EQ(advancing(w.text), row_letters[e == EDITION_B][row - 1]) << w.text;
            EXPECT_EQ(w.count, advancing(w.text)) << w.text;
        }
        EXPECT_EQ(codes(worksheet_label(1).text), e == EDITION_A ? 30 : 21);
    }
    edition = EDITION_A;
    EXPECT_EQ(codes(row_label(7).text), 13);
    edition = EDITION_B;
    EXPECT_EQ(codes(row_label(7).text), 13); // 12 advancing letters and one mark
    edition = EDITION_A;

    // Counted in advancing letters where the text is boxed or centred by its count, in codes
    // elsewhere; the fixed counts of the layout.
    struct Fixed {
        const Wording& w;
        int count;
        bool by_letters;
    };
    const Fixed fixed[] = {
        {CURRENCY_WORD, 3, false},         {COUNT_WORD, 2, false},
        {STATUS_WORDS[0], 3, false},       {STATUS_WORDS[1], 4, false},
        {STATUS_WORDS[2], 14, false},      {DETAIL_WORDS[0], 2, false},
        {DETAIL_WORDS[1], 5, false},       {HEADING_REQUEST, 25, true},
        {HEADING_INSTRUCTION, 54, true},   {HEADING_ACCEPT_KEYS, 44, true},
        {HEADING_RETYPE_KEYS, 49, true},   {WORKSHEET_TITLE, 42, false},
        {NO_RESULT_NOTICE, 25, true},      {PRINT_CAPTION, 4, false},
        {PRINT_FORM_HEADING, 28, false},   {PRINT_NOTE_LINE, 32, false},
        {PRINT_SIGNATURE_LINE, 17, false},
    };
    for (const Fixed& f : fixed) {
        EXPECT_TRUE(latin(f.w.text)) << f.w.text;
        EXPECT_EQ(f.by_letters ? advancing(f.w.text) : codes(f.w.text), f.count) << f.w.text;
        EXPECT_EQ(f.w.count, f.count) << f.w.text;
    }
    // The rest carry their own code counts.
    const Wording* rest[] = {
        &HEADING_CAPTION,       &FIRST_ROW_PROMPT,        &REMAINING_ROWS_PROMPT,   &FINAL_PROMPT,
        &INVALID_AMOUNT_NOTICE, &COUNT_OVER_THREE_NOTICE, &COUNT_OVER_TOTAL_NOTICE, &LINE_18_LABEL,
        &LINE_24_LABEL,         &WORKSHEET_PROMPT,        &NO_RESULT_HINT};
    for (const Wording* w : rest) {
        EXPECT_TRUE(latin(w->text)) << w->text;
        EXPECT_EQ(w->count, codes(w->text)) << w->text;
    }
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(worksheet_label(k).count, codes(worksheet_label(k).text));
}

TEST(TaxWords, texts_hold_their_fixed_numbers_and_key_names) {
    const char* numbers[18] = {"1.",  "2.",  "4.",  "5.",  "7.",  "8.",  "9.",  "   ", "10.",
                               "11.", "12.", "13.", "14.", "15.", "16.", "17.", "21.", "23."};
    for (Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        for (int k = 0; k < 18; ++k) {
            const std::string label = worksheet_label(k).text;
            EXPECT_EQ(label.rfind(numbers[k], 0), 0u) << label;
        }
    }
    edition = EDITION_A;
    auto holds = [](const Wording& w, const char* part) {
        return std::string(w.text).find(part) != std::string::npos;
    };
    EXPECT_TRUE(holds(worksheet_label(3), "6."));
    EXPECT_TRUE(holds(worksheet_label(2), "1") && holds(worksheet_label(2), "2"));
    EXPECT_TRUE(holds(worksheet_label(5), "30000"));
    EXPECT_TRUE(holds(worksheet_label(6), "15000"));
    EXPECT_TRUE(holds(worksheet_label(7), "17000"));
    EXPECT_TRUE(holds(worksheet_label(14), "10%") && holds(worksheet_label(14), "15"));
    EXPECT_EQ(std::string(LINE_18_LABEL.text).rfind("18.", 0), 0u);
    EXPECT_EQ(std::string(LINE_24_LABEL.text).rfind("24.", 0), 0u);
    const std::string title = WORKSHEET_TITLE.text;
    EXPECT_EQ(title.substr(title.size() - 3), "91)");
    EXPECT_NE(title.find('('), std::string::npos);
    EXPECT_TRUE(holds(COUNT_OVER_THREE_NOTICE, "3"));
    EXPECT_TRUE(holds(HEADING_INSTRUCTION, "Enter") && holds(HEADING_INSTRUCTION, "0"));
    EXPECT_TRUE(holds(HEADING_ACCEPT_KEYS, "Enter") && holds(HEADING_ACCEPT_KEYS, "Space"));
    EXPECT_TRUE(holds(HEADING_RETYPE_KEYS, "Enter") && holds(HEADING_RETYPE_KEYS, "Space"));
    const std::string first_prompt = FIRST_ROW_PROMPT.text;
    EXPECT_EQ(first_prompt.substr(first_prompt.size() - 2), " 0");
    EXPECT_TRUE(holds(FINAL_PROMPT, "Enter-") && holds(FINAL_PROMPT, "Esc-"));
    EXPECT_EQ(std::string(WORKSHEET_PROMPT.text).rfind("Ctrl-P=", 0), 0u);
    EXPECT_TRUE(holds(WORKSHEET_PROMPT, ", Enter="));
    EXPECT_EQ(NO_RESULT_HINT.text[0], '-');
}

TEST(TaxWords, legends_list_the_choices_by_their_words) {
    EXPECT_EQ(text_view(choice_legend(STATUS_WORDS, 3)), "1=One 2=Pair 3=Single w/ kids");
    EXPECT_EQ(text_view(choice_legend(DETAIL_WORDS, 2)), "1=No 2=Yes  ");
}

TEST(TaxWords, texts_fit_the_room_before_the_next_text) {
    // Worksheet labels start at x 268; what follows on the row starts at 510, 534, 484 or 340.
    const int next_x[18] = {510, 510, 510, 510, 510, 534, 484, 484, 510,
                            510, 510, 510, 510, 510, 510, 340, 510, 510};
    // A blank cell stays between a label's last letter and the next text.
    auto visible = [](const char* text) {
        std::string s = text;
        return advancing(s.substr(0, s.find_last_not_of(' ') + 1).c_str());
    };
    for (Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        for (int k = 0; k < 18; ++k)
            EXPECT_LE(268 + 8 * visible(worksheet_label(k).text), next_x[k] - 8)
                << worksheet_label(k).text;
        for (int row = 1; row <= 11; ++row) // the label box is 113 pixels wide
            EXPECT_LE(8 * row_label(row).count, 113) << row_label(row).text;
    }
    edition = EDITION_A;
    EXPECT_LE(450 + 8 * visible(LINE_18_LABEL.text), 510 - 8);
    EXPECT_LE(268 + 8 * codes(LINE_24_LABEL.text), 502);
    // Notices end inside their content areas (box right edge less 11).
    EXPECT_LE(340 + 8 * codes(INVALID_AMOUNT_NOTICE.text), 528 - 11);
    EXPECT_LE(330 + 8 * codes(COUNT_OVER_THREE_NOTICE.text), 598 - 11);
    EXPECT_LE(330 + 8 * codes(COUNT_OVER_TOTAL_NOTICE.text), 606 - 11);
    // Prompt bar texts end before the bar's inner edge at 287.
    EXPECT_LE(28 + 8 * codes(FIRST_ROW_PROMPT.text), 287);
    EXPECT_LE(60 + 8 * codes(REMAINING_ROWS_PROMPT.text), 287);
    EXPECT_LE(24 + 8 * codes(FINAL_PROMPT.text), 250); // the worksheet covers the form from x 250
    EXPECT_LE(340 + 8 * codes(WORKSHEET_PROMPT.text), 620);
    // The legends, drawn from x 220, end inside their panels' content areas.
    EXPECT_LE(220 + 8 * visible(text_of(choice_legend(STATUS_WORDS, 3)).c_str()), 474 - 11);
    EXPECT_LE(220 + 8 * visible(text_of(choice_legend(DETAIL_WORDS, 2)).c_str()), 320 - 11);
    // The print layout's lines end inside the left frame, whose inner edge is at x 250.
    EXPECT_LE(32 + 8 * advancing(PRINT_FORM_HEADING.text), 250 - 2);
    EXPECT_LE(28 + 8 * advancing(PRINT_NOTE_LINE.text), 250 - 2);
    EXPECT_LE(65 + 8 * advancing(PRINT_SIGNATURE_LINE.text), 250 - 2);
}
