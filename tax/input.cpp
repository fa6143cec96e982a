// The entry record, its reset, and the conversion of typed amounts.
#include "tax/input.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Holds one thread's tax entry and turns typed row texts into the numbers the worksheet computes
// from. An amount's text goes through convert_amount and a choice row's through choice_code;
// accept_row then stores the text and its value together. Rows must be accepted in an order that
// lets row_asked see the status code and the row 4 text first. The worksheet changes some values
// in place, so accept_row also keeps copies from which they can be put back.
constinit thread_local TaxInput tax_input;
constinit thread_local Amount split_deduction_copy = 0;
constinit thread_local Amount halvable_allowance_copy = 0;
constinit thread_local Amount plain_allowance_copy = 0;
constinit thread_local Text160 heading_text;
constinit thread_local int16_t no_result_stored = 1;

namespace {
// Stored position (0-based) of each form row 1 to 11.
constexpr int STORED_POSITION[FORM_ROWS] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10};
// Indexed by form row, not by stored position, so rows 8 and 9 are not swapped here.
constexpr int ROW_CAPACITY[FORM_ROWS] = {10, 2, 2, 2, 2, 10, 10, 10, 10, 10, 10};
constexpr int CONVERTED_CODES = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
} // namespace

// The row must be 1 to 11, as nothing checks it. Row 8 gives index 8 and row 9 gives index 7.
int stored_position(int row) { return STORED_POSITION[row - 1]; }
// How many codes a form row's text holds.
static int row_capacity(int row) { return ROW_CAPACITY[row - 1]; }
Text160& row_text(int row) { return tax_input.texts[stored_position(row)]; }

bool row_asked(int row, int16_t status_code, const Text160& count_total_text) {
    if (row == 3) return status_code == 2;
    if (row == 4) return status_code != 1;
    // The text is compared, not its value, so "00" still has row 5 asked.
    if (row == 5) return status_code != 1 && !text_is(count_total_text, "0");
    return true;
}

int16_t choice_code(const Text160& text, int n) {
    // With n = 3 only "1", "2" and "3" pass; "2 " fails on its length. n can be at most 9, since
    // one digit is read.
    if (text.length == 1 && text.codes[0] >= '1' && text.codes[0] < '1' + n)
        return static_cast<int16_t>(text.codes[0] - '0');
    return 0;
}

// Refuses nothing: a row 4 value above COUNT_MOST would be stored as it is, so checks belong
// before the call.
void accept_row(int row, const Text160& text, Amount value) {
    TaxInput& in = tax_input;
    row_text(row) = text_cut(text, row_capacity(row));
    switch (row) {
    case 1:
        in.gross_income = value;
        break;
    case 2:
        in.status_code = static_cast<int16_t>(value);
        break;
    case 3:
        in.status_detail_code = static_cast<int16_t>(value);
        break;
    case 4:
        in.count_total = value;
        break;
    case 5:
        in.count_higher = value;
        break;
    case 6:
        in.capped_allowance = value > CAPPED_ALLOWANCE_CAP ? CAPPED_ALLOWANCE_CAP : value;
        break;
    case 7:
        // The copy keeps the full amount because the worksheet cuts the field. From 25000, one
        // computation can leave 10000, and a second without the copy would lose the 15000 above
        // it.
        in.split_deduction = split_deduction_copy = value;
        break;
    case 8:
        in.halvable_allowance = value > HALVABLE_ALLOWANCE_CAP ? HALVABLE_ALLOWANCE_CAP : value;
        // Copied after the cap, so what is put back is at most 50000. Halving in place would
        // otherwise repeat: 50000, 25000, then 12500.
        halvable_allowance_copy = in.halvable_allowance;
        break;
    case 9:
        in.plain_allowance = plain_allowance_copy = value;
        break;
    case 10:
        in.limited_deduction = value;
        break;
    case 11:
        in.withheld_tax = value;
        break;
    default:
        break;
    }
}

void reset_tax_input() {
    for (Text160& t : tax_input.texts)
        t = Text160{};
    tax_input.status_code = 0;
    tax_input.status_detail_code = 0;
    tax_input.gross_income = 0;
    tax_input.count_total = 0;
    tax_input.count_higher = 0;
    tax_input.capped_allowance = 0;
    tax_input.split_deduction = 0;
    tax_input.halvable_allowance = 0;
    tax_input.plain_allowance = 0;
    tax_input.withheld_tax = 0;
}

void reset_input_state() {
    // A fresh record clears limited_deduction too, which reset_tax_input leaves alone.
    tax_input = TaxInput{};
    split_deduction_copy = 0;
    halvable_allowance_copy = 0;
    plain_allowance_copy = 0;
    heading_text = Text160{};
    no_result_stored = 1;
}

void convert_amount(const Text160& text, bool& ok, Amount& value) {
    // Codes past the tenth are ignored, not refused: "1234567890x" converts as 1234567890.
    const std::string_view s = text_view(text).substr(0, CONVERTED_CODES);
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const size_t start = i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    // The digits as one integer and the count of them after the point; at most 10 digits,
    // so the integer is exact.
    uint64_t mantissa = 0;
    // The scale for the division below: "12.50" gives mantissa 1250 and 2 decimals, so 1250 / 100
    // = 12.5.
    int decimals = 0;
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        mantissa = 10 * mantissa + static_cast<uint64_t>(s[i++] - '0'), ++digits;
    bool point = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        while (i < s.size() && is_digit(s[i]))
            mantissa = 10 * mantissa + static_cast<uint64_t>(s[i++] - '0'), ++digits, ++decimals;
    }
    // A lone point (with or without a sign) is a zero; a lone sign is no number.
    bool number = digits > 0 || point;
    bool exponent = false;
    if (number && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++exponent_digits;
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        number = exponent_digits > 0;
    }
    value = 0;
    // Stopping short of the end means an unread code, so "12 " and "1,5" are refused and value
    // stays 0.
    if (number && i == s.size()) {
        if (digits == 0) {
            // strtod reads the same grammar, but not a mantissa without digits (".", "-.").
            value = negative ? -0.0 : 0.0;
        } else if (!exponent) {
            // Both operands exact, so the one division rounds as strtod does.
            constexpr double POWERS[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
            value = static_cast<double>(mantissa) / POWERS[decimals];
            if (negative) value = -value;
        } else {
            // strtod needs a terminated string, which a view does not promise. The zeroed buffer
            // ends the copy of at most 10 codes.
            char copy[16] = {};
            s.substr(start).copy(copy, sizeof copy - 1);
            value = std::strtod(copy, nullptr);
        }
        number = std::isfinite(value); // an exponent beyond the range is no amount
    } else {
        number = false;
    }
    // "-5" fails but leaves -5 in value, so callers must test ok first. "-0" passes, because
    // negative zero is not below 0.
    ok = number && !(value < 0);
}
