// An entry's check by the form's own rules, and the worksheet's value texts.
#include "batch/entries.h"

#include <cstdint>
#include <cstdio>

#include "batch/csv.h"
#include "tax/form.h"
#include "tax/input.h"
#include "tax/rules.h"
#include "text/editor.h"
#include "text/key_tables.h"
#include "text/render.h"

const char* const ENTRY_COLUMN_NAMES[ENTRY_COLUMNS] = {
    "heading",     "gross_wage",    "family_type",   "only_you_earn", "children", "children_higher",
    "life_policy", "work_expenses", "loan_interest", "other_reliefs", "donation", "tax_withheld",
};

const char* const WORKSHEET_COLUMN_NAMES[WORKSHEET_COLUMNS] = {
    "line_1",        "line_2",  "line_4",
    "line_5_6",      "line_7",  "line_8",
    "line_9_count",  "line_9",  "line_9_higher_count",
    "line_9_higher", "line_10", "line_11",
    "line_12",       "line_13", "line_14",
    "line_15",       "line_16", "line_17",
    "line_18",       "line_21", "line_23",
    "line_24",
};

namespace {
// The column of each line's count and of its value, in the order of the names above; -1 for
// a line without a count.
struct LineColumns {
    int8_t count, value;
};
constexpr LineColumns COLUMN_OF_LINE[WORKSHEET_LINES] = {
    {-1, 0},  // line 1
    {-1, 1},  // line 2
    {-1, 2},  // line 4
    {-1, 3},  // lines 5 and 6
    {-1, 4},  // line 7
    {-1, 5},  // line 8
    {6, 7},   // line 9
    {8, 9},   // the unnumbered row
    {-1, 10}, // line 10
    {-1, 11}, // line 11
    {-1, 12}, // line 12
    {-1, 13}, // line 13
    {-1, 14}, // line 14
    {-1, 15}, // line 15
    {-1, 16}, // line 16
    {-1, 17}, // line 17
    {-1, 18}, // line 18
    {-1, 19}, // line 21
    {-1, 20}, // line 23
    {-1, 21}, // line 24
};
} // namespace

namespace {
bool refuse(Refusal& refusal, int column, std::string reason) {
    refusal = {column, std::move(reason)};
    return false;
}

// The next character of UTF-8 text at i as a letter code of the heading: the Latin codes and
// 127 as themselves, codes 128 to 255 (the program's own letters) as U+E000 plus the code.
// False for any other character; i moves past it either way.
bool next_heading_code(const std::string& text, size_t& i, LetterCode& code) {
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<uint8_t>(text[k]) : 0; };
    const uint8_t b = byte(i);
    if (b < 0x80) {
        ++i;
        code = b;
        return b >= 32;
    }
    // U+E080 to U+E0FF: EE 82 80 to EE 83 BF.
    if (b == 0xEE && (byte(i + 1) == 0x82 || byte(i + 1) == 0x83) && (byte(i + 2) & 0xC0) == 0x80) {
        code = static_cast<LetterCode>(((byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F)) & 0xFF);
        i += 3;
        return true;
    }
    ++i;
    while (i < text.size() && (byte(i) & 0xC0) == 0x80)
        ++i;
    return false;
}

// What the checks ask of each code, looked up in tables made once from the key tables and
// the letter set: bit MARK (a mark, which takes no cell of its own), UNDERLINE_TYPED and
// UNDERLINE_LAST (the two sides of the rule against two underline marks in a row),
// START_REFUSED (a code no text may begin with) and NUMERIC (typed in a numeric row).
enum : uint8_t { MARK = 1, UNDERLINE_TYPED = 2, UNDERLINE_LAST = 4, NO_START = 8, NUMERIC = 16 };
const uint8_t* code_kinds() {
    static const struct Table {
        uint8_t kinds[256] = {};
        Table() {
            const PairRule& underline = PAIR_RULES[RULE_DOUBLE_UNDERLINE];
            for (int c = 0; c < 256; ++c) {
                const auto code = static_cast<LetterCode>(c);
                kinds[c] = static_cast<uint8_t>(
                    (is_mark_code(code) ? MARK : 0) |
                    (in_code_set(underline.typed, code) ? UNDERLINE_TYPED : 0) |
                    (in_code_set(underline.last, code) ? UNDERLINE_LAST : 0) |
                    (in_code_set(START_REFUSED, code) ? NO_START : 0) |
                    (in_code_set(RESTRICTED_MODE_CODES[EDIT_NUMERIC - 1], code) ? NUMERIC : 0));
            }
        }
    } table;
    return table.kinds;
}

// The heading as the heading field takes it in Latin letters, key by key: every code but the
// key-mode switch, none that may not begin a text first, no underline mark right after
// another, at most the field's letters and the editor's codes.
bool check_heading(const std::string& field, Refusal& refusal) {
    const uint8_t* kinds = code_kinds();
    Text160 typed;
    int letters = 0;
    for (size_t i = 0; i < field.size();) {
        LetterCode code = 0;
        if (!next_heading_code(field, i, code))
            return refuse(refusal, 0,
                          "only Latin letters, digits, signs and spaces, and the "
                          "program's own letters as U+E080 to U+E0FF");
        if (code == KEY_TOGGLE)
            return refuse(refusal, 0, "a backquote switches the letters and is never typed");
        if (typed.length == 0 && code == '\\')
            return refuse(refusal, 0,
                          "a backslash underlines the letter before it, so it "
                          "cannot come first");
        if (typed.length == 0 && (kinds[code] & NO_START)) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "U+E0%02X", code);
            return refuse(refusal, 0, std::string(shown) + " cannot come first on the form");
        }
        if (typed.length > 0 && (kinds[code] & UNDERLINE_TYPED) &&
            (kinds[typed.codes[typed.length - 1]] & UNDERLINE_LAST))
            return refuse(refusal, 0, "two backslashes in a row");
        if (!(kinds[code] & MARK) && ++letters > heading_cells())
            return refuse(refusal, 0,
                          "longer than the " + std::to_string(heading_cells()) +
                              " letters the heading field holds");
        if (typed.length == TEXT_CAPACITY)
            return refuse(refusal, 0,
                          "more than the " + std::to_string(TEXT_CAPACITY) +
                              " codes the heading field holds");
        text_append(typed, code);
    }
    if (text_is(typed, "0"))
        return refuse(refusal, 0,
                      "0 goes back to the menu on the form; leave it empty for "
                      "no heading");
    heading_text = typed;
    return true;
}

// A numeric row's text as its field takes it, key by key: each character one the row may
// type, and no more than the field's cells. `untypeable` is the reason for a wrong character.
bool check_typed(int row, const std::string& field, const char* untypeable, Refusal& refusal) {
    const uint8_t* kinds = code_kinds();
    const int cells = row_cells(row);
    for (size_t i = 0; i < field.size(); ++i) {
        if (!(kinds[static_cast<uint8_t>(field[i])] & NUMERIC))
            return refuse(refusal, row, untypeable);
        if (static_cast<int>(i) >= cells)
            return refuse(refusal, row,
                          "longer than the " + std::to_string(cells) +
                              (cells == 1 ? " character" : " characters") + " the field holds");
    }
    return true;
}

// A numeric row's value as the form takes it: a number of 0 or more, within the row's limit.
// text is the field's text and value the converted value.
bool check_number(int row, const std::string& field, const Text160& text, Refusal& refusal,
                  Amount& value) {
    if (!check_typed(row, field, "not a number", refusal)) return false;
    bool ok = false;
    convert_amount(text, ok, value);
    if (!ok) return refuse(refusal, row, value < 0 ? "negative" : "not a number");
    if (row == 4 && value > COUNT_MOST) return refuse(refusal, row, "above 3");
    if (row == 5 && value > tax_input.count_total)
        return refuse(refusal, row, "above children (" + std::string(text_view(row_text(4))) + ")");
    return true;
}

// Why the form does not ask a row of this entry.
const char* not_asked_reason(int row, int16_t status_code) {
    if (row == 3) return "the form asks it only when family_type is 2";
    if (status_code == 1) return "the form does not ask it when family_type is 1";
    return "the form does not ask it when children is 0";
}
} // namespace

bool enter_entry(const std::string (&fields)[ENTRY_COLUMNS], Refusal& refusal) {
    if (!check_heading(fields[0], refusal)) return false;
    reset_tax_input();
    for (int row = 1; row <= FORM_ROWS; ++row) {
        const std::string& field = fields[row];
        const Text160 text = make_text(field);
        if (!row_asked(row, tax_input.status_code, row_text(4))) {
            if (!field.empty())
                return refuse(refusal, row, not_asked_reason(row, tax_input.status_code));
            continue;
        }
        if (field.empty()) return refuse(refusal, row, "empty, but the form asks it");
        Amount value = 0;
        if (row == 2 || row == 3) {
            const char* wrong = row == 2 ? "not 1, 2 or 3" : "not 1 or 2";
            if (!check_typed(row, field, wrong, refusal)) return false;
            value = choice_code(text, row == 2 ? 3 : 2);
            if (value == 0) return refuse(refusal, row, wrong);
        } else if (!check_number(row, field, text, refusal, value)) {
            return false;
        }
        if (row == 1 && text_is(text, "0"))
            return refuse(refusal, row, "0 abandons the entry on the form; 0.0 is a wage of 0");
        accept_row(row, text, value);
    }
    return true;
}

std::string heading_csv_text() {
    std::string text;
    for (int i = 0; i < heading_text.length; ++i) {
        const LetterCode code = heading_text.codes[i];
        if (code < 128) {
            text += static_cast<char>(code);
        } else { // U+E000 + code: EE, then 82 or 83, then the low six bits
            text += '\xEE';
            text += static_cast<char>(0x80 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

void worksheet_texts(std::string (&texts)[WORKSHEET_COLUMNS]) {
    for (std::string& t : texts)
        t.clear();
    WorksheetValues v;
    compute_worksheet_values(v);
    for (int i = 0; i < WORKSHEET_LINES; ++i) {
        const auto line = static_cast<WorksheetLine>(i);
        if (line == (v.refund ? LINE_23 : LINE_24)) continue;
        if (COLUMN_OF_LINE[line].count >= 0)
            append_count_text(texts[COLUMN_OF_LINE[line].count], v, line);
        append_value_text(texts[COLUMN_OF_LINE[line].value], v, line);
    }
}

void append_worksheet_fields(std::string& out) {
    WorksheetValues v;
    compute_worksheet_values(v);
    // The columns follow the lines, a count before its value, so each text is appended in
    // turn. None holds a comma, a quote or a line break but line 17's currency word, which is
    // quoted as a field when it must be.
    for (int i = 0; i < WORKSHEET_LINES; ++i) {
        const auto line = static_cast<WorksheetLine>(i);
        const bool shown = line != (v.refund ? LINE_23 : LINE_24);
        if (COLUMN_OF_LINE[line].count >= 0) {
            out += ',';
            append_count_text(out, v, line);
        }
        out += ',';
        if (!shown) continue;
        if (line == LINE_17) {
            std::string text;
            append_value_text(text, v, line);
            append_csv_field(out, text);
        } else {
            append_value_text(out, v, line);
        }
    }
}
