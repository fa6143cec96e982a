// The wording of the tax screens. Counts are those the layout is built on; the tests check
// each against its text.
#include "tax/words.h"

#include "tax/edition.h"

namespace {
const Wording ROW_LABELS[11] = {
    {"Gross wage", 10},    {"Family type", 11}, {"Only you earn", 13}, {"Child count", 11},
    {"Kids at 17000", 13}, {"Life policy", 11}, {"Work expenses", 13}, {"Loan interest", 13},
    {"Other reliefs", 13}, {"Donation", 8},     {"Tax withheld", 12},
};
// Edition B deducts the whole row 7 amount: "All" is marked by an underline under its first
// letter, a mark that takes no cell.
const Wording ROW_7_LABEL_B = {"A\\ll expenses", 12};

const Wording WORKSHEET_LABELS[18] = {
    {"1. Gross wage", 13},
    {"2. Work expenses beyond 10000 ", 30},
    {"4. Line 1 minus line 2", 22},
    {"5.-6. 40% of line 4, to 60000", 29},
    {"7. Line 4 minus line 5", 22},
    {"8. Spouse allowance 30000", 25},
    {"9. Children at 15000", 20},
    {"   Children at 17000", 20},
    {"10. Life policy, max 100000", 27},
    {"11. Work expenses to 10000", 26},
    {"12. Loan interest", 17},
    {"13. Other reliefs", 17},
    {"14. Allowances in all", 21},
    {"15. Line 7 minus line 14", 24},
    {"16. Gifts, max 10% of line 15", 29},
    {"17. Base", 8},
    {"21. Tax withheld", 16},
    {"23. Tax left to pay", 19},
};
const Wording LINE_2_LABEL_B = {"2. Work expenses, all", 21};
} // namespace

const Wording& row_label(int row) {
    if (row == 7 && edition == EDITION_B) return ROW_7_LABEL_B;
    return ROW_LABELS[row - 1];
}

const Wording CURRENCY_WORD = {"THB", 3};
const Wording COUNT_WORD = {"ch", 2};
const Wording STATUS_WORDS[3] = {{"One", 3}, {"Pair", 4}, {"Single w/ kids", 14}};
// "Yes" is padded to the five codes of its place; the spaces draw nothing, so the row 3
// legend ends well inside its panel.
const Wording DETAIL_WORDS[2] = {{"No", 2}, {"Yes  ", 5}};

Text160 choice_legend(const Wording* choices, int n) {
    Text160 legend;
    for (int i = 0; i < n; ++i) {
        if (i > 0) text_append(legend, ' ');
        text_append(legend, static_cast<LetterCode>('1' + i));
        text_append(legend, '=');
        for (const char* c = choices[i].text; *c; ++c)
            text_append(legend, static_cast<LetterCode>(*c));
    }
    return legend;
}

const Wording HEADING_REQUEST = {"Give the worksheet a name", 25};
const Wording HEADING_CAPTION = {"Heading:", 8};
const Wording HEADING_INSTRUCTION = {"Type a heading and press Enter, or type 0 for the menu", 54};
const Wording HEADING_ACCEPT_KEYS = {"Enter = keep this heading, Space = type anew", 44};
const Wording HEADING_RETYPE_KEYS = {"Space = type anew, Enter = keep the heading as is", 49};

const Wording FIRST_ROW_PROMPT = {"Type the wage, Enter. To quit, 0", 32};
const Wording REMAINING_ROWS_PROMPT = {"Type each row, then Enter", 25};
const Wording FINAL_PROMPT = {"Enter-compute, Esc-redo all", 27};
const Wording INVALID_AMOUNT_NOTICE = {"Not a valid amount!", 19};
const Wording COUNT_OVER_THREE_NOTICE = {"The count may be 3 at most", 26};
const Wording COUNT_OVER_TOTAL_NOTICE = {"Not more than the child count", 29};

// "Tax" is underlined: the three marks take no cells, so the title's 39 cells stay inside
// its bar.
const Wording WORKSHEET_TITLE = {"T\\a\\x\\ worksheet for wage income (form 91)", 42};

const Wording& worksheet_label(int k) {
    if (k == 1 && edition == EDITION_B) return LINE_2_LABEL_B;
    return WORKSHEET_LABELS[k];
}
// Ends in a space, so the tax drawn at x 510 stands apart from the label.
const Wording LINE_18_LABEL = {"18.Tax ", 7};
const Wording LINE_24_LABEL = {"24. Tax to refund", 17};

const Wording WORKSHEET_PROMPT = {"Ctrl-P=Print, Enter=Back to menu", 32};
const Wording PRINT_CAPTION = {"Name", 4};
// Underlined heading and key word: the marks take no cell, so both lines stay inside the
// left frame.
const Wording PRINT_FORM_HEADING = {"F\\o\\r\\m\\ a\\s\\ e\\n\\t\\e\\r\\e\\d\\", 28};
const Wording PRINT_NOTE_LINE = {"Checked and s\\i\\g\\n\\e\\d\\ as true", 32};
const Wording PRINT_SIGNATURE_LINE = {"Signature .......", 17};
const Wording NO_RESULT_NOTICE = {"No entry has a result yet", 25};
const Wording NO_RESULT_HINT = {"-back to the main menu", 22};

Text160 words(const Wording& wording) { return make_text(wording.text); }
