// Value texts, the rate bands and the worksheet computation, apart from any drawing.
#include "tax/rules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tax/edition.h"
#include "tax/words.h"

Amount line1_copy = 0;

void reset_rules_state() { line1_copy = 0; }

namespace {
constexpr int DECISION_DIGITS = 12; // the decimal form the rounding is decided on
constexpr int SHOWN_DIGITS = 11;    // significant digits a value text holds at most

// Adds one unit to a string of decimal digits, growing it on a carry out of the first digit.
void increment_digits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Keeps the first keep digits of a 12-digit significand, rounded half away from zero on the
// digit after them; keep may be 0 (a value below one unit of the last place).
std::string round_digits(const std::string& significand, int keep) {
    if (keep < 0) return "0";
    std::string kept = significand.substr(0, static_cast<size_t>(keep));
    if (significand[static_cast<size_t>(keep)] >= '5') increment_digits(kept);
    return kept.empty() ? "0" : kept;
}
} // namespace

Text160 fmt(Amount x, int w, int d) {
    std::string text;
    if (!std::isfinite(x)) {
        text = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
    } else {
        // The significand's 12 digits and the decimal exponent of its first one.
        char form[32];
#if defined(__cpp_lib_to_chars)
        // The same text as printf's %.11e, several times faster.
        const std::to_chars_result end =
            std::to_chars(form, form + sizeof form - 1, std::fabs(x), std::chars_format::scientific,
                          DECISION_DIGITS - 1);
        *end.ptr = '\0';
#else
        // A C++ library without to_chars for double (the WebAssembly build's): printf's
        // conversion is exact as well.
        std::snprintf(form, sizeof form, "%.*e", DECISION_DIGITS - 1, std::fabs(x));
#endif
        std::string significand;
        significand += form[0];
        significand.append(form + 2, DECISION_DIGITS - 1);
        const int exponent = std::atoi(form + DECISION_DIGITS + 2);
        // Digits up to the d-th decimal: the integer N with value = N / 10^d.
        const int places = exponent + 1 + d;
        std::string units;
        if (x == 0) {
            units = "0";
        } else if (places <= SHOWN_DIGITS) {
            units = round_digits(significand, places);
        } else {
            // The places after the 11th significant digit show as zeros (a carry out of the
            // first digit has already made the text one digit longer).
            units = round_digits(significand, SHOWN_DIGITS);
            units.append(static_cast<size_t>(places - SHOWN_DIGITS), '0');
        }
        if (units.size() < static_cast<size_t>(d) + 1)
            units.insert(0, static_cast<size_t>(d) + 1 - units.size(), '0');
        if (d > 0) units.insert(units.size() - static_cast<size_t>(d), ".");
        const bool zero = units.find_first_not_of("0.") == std::string::npos;
        text = (x < 0 && !zero ? "-" : "") + units;
    }
    if (text.size() < static_cast<size_t>(w))
        text.insert(0, static_cast<size_t>(w) - text.size(), ' ');
    return make_text(text);
}

Amount band_tax(Amount x) {
    if (x <= 150000) return 0;
    if (x <= 500000) return (x - 150000) * 0.1;
    // Each base is the tax the band's lower bound reaches, so the tax never jumps.
    if (x <= 1000000) return (x - 500000) * 0.2 + 35000;
    if (x <= 4000000) return (x - 1000000) * 0.3 + 135000;
    return (x - 4000000) * 0.37 + 1035000;
}

namespace {
// A line that shows one value: label, value, currency word.
void show_value_line(const WorksheetSink& show, WorksheetLine line, const Wording& label,
                     const Text160& value) {
    show(line, PART_LABEL, words(label));
    show(line, PART_VALUE, value);
    show(line, PART_CURRENCY, words(CURRENCY_WORD));
}

// Line 9 and the row below it (layout row k): a count, the count word and the allowance it
// earns.
Amount show_count_line(const WorksheetSink& show, WorksheetLine line, int k, Amount count,
                       Amount per_unit) {
    show(line, PART_LABEL, words(worksheet_label(k)));
    show(line, PART_COUNT, fmt(count, 1, 0));
    show(line, PART_COUNT_WORD, words(COUNT_WORD));
    Amount v = count * per_unit;
    if (tax_input.status_detail_code == 1) v = v / 2;
    show(line, PART_VALUE, fmt(v, 1, 0));
    show(line, PART_CURRENCY, words(CURRENCY_WORD));
    return v;
}
} // namespace

void compute_worksheet(const WorksheetSink& show) {
    TaxInput& in = tax_input;
    const bool edition_a = edition != EDITION_B;

    line1_copy = in.gross_income;
    show_value_line(show, LINE_1, worksheet_label(0), fmt(in.gross_income, 5, 2));

    Amount l2 = 0;
    if (!edition_a) {
        l2 = in.split_deduction;
    } else if (in.split_deduction > 10000) {
        l2 = in.split_deduction - 10000;
        if (l2 > 280000) l2 = 280000;
    }
    show_value_line(show, LINE_2, worksheet_label(1), fmt(l2, 5, 2));

    in.gross_income = in.gross_income - l2;
    if (in.gross_income < 0) in.gross_income = 0;
    show_value_line(show, LINE_4, worksheet_label(2), fmt(in.gross_income, 5, 2));

    Amount l5 = in.gross_income * 0.4;
    if (l5 > 60000) l5 = 60000;
    show_value_line(show, LINE_5_6, worksheet_label(3), fmt(l5, 5, 2));

    const Amount l7 = in.gross_income - l5;
    show_value_line(show, LINE_7, worksheet_label(4), fmt(l7, 5, 2));

    // Line 8 shows its text as it stands: "0", or the second 30000 allowance.
    Amount a = 30000;
    const char* line8 = "0";
    if (in.status_detail_code == 2) {
        line8 = "30000";
        a = 60000;
    }
    show_value_line(show, LINE_8, worksheet_label(5), make_text(line8));

    a = a + show_count_line(show, LINE_9, 6, in.count_total - in.count_higher, 15000);
    a = a + show_count_line(show, UNNUMBERED_ROW, 7, in.count_higher, 17000);

    a = a + in.capped_allowance;
    show_value_line(show, LINE_10, worksheet_label(8), fmt(in.capped_allowance, 3, 2));

    if (!edition_a)
        in.split_deduction = 0;
    else if (in.split_deduction > 10000)
        in.split_deduction = 10000;
    a = a + in.split_deduction;
    show_value_line(show, LINE_11, worksheet_label(9), fmt(in.split_deduction, 3, 2));

    if (in.status_detail_code == 1)
        in.halvable_allowance = in.halvable_allowance >= 50000 ? 25000 : in.halvable_allowance / 2;
    a = a + in.halvable_allowance;
    show_value_line(show, LINE_12, worksheet_label(10), fmt(in.halvable_allowance, 3, 2));

    a = a + in.plain_allowance;
    show_value_line(show, LINE_13, worksheet_label(11), fmt(in.plain_allowance, 3, 2));

    show_value_line(show, LINE_14, worksheet_label(12), fmt(a, 3, 2));

    Amount l15 = l7 - a;
    if (l15 < 0) l15 = 0;
    show_value_line(show, LINE_15, worksheet_label(13), fmt(l15, 3, 2));

    // Line 16: the deduction, at most 10% of line 15; nothing when line 15 is 0.
    Text160 line16 = make_text("0");
    if (l15 != 0) {
        const Amount t = l15 * 0.1;
        if (in.limited_deduction <= t) {
            l15 = l15 - in.limited_deduction;
            line16 = fmt(in.limited_deduction, 3, 2);
        } else {
            l15 = l15 - t;
            line16 = fmt(t, 3, 2);
        }
    }
    show_value_line(show, LINE_16, worksheet_label(14), line16);

    // Lines 17 and 18 share a row: the taxed amount with its currency word, then the tax.
    const Amount l17 = l15;
    show(LINE_17, PART_LABEL, words(worksheet_label(15)));
    Text160 line17 = fmt(l17, 5, 2);
    text_append(line17, ' ');
    const Text160 currency = words(CURRENCY_WORD);
    for (int i = 0; i < currency.length; ++i)
        text_append(line17, currency.codes[i]);
    show(LINE_17, PART_VALUE, line17);
    const Amount l18 = band_tax(l17);
    show_value_line(show, LINE_18, LINE_18_LABEL, fmt(l18, 3, 2));

    show_value_line(show, LINE_21, worksheet_label(16), fmt(in.withheld_tax, 3, 2));

    if (in.withheld_tax > l18)
        show_value_line(show, LINE_24, LINE_24_LABEL, fmt(in.withheld_tax - l18, 3, 2));
    else
        show_value_line(show, LINE_23, worksheet_label(17), fmt(l18 - in.withheld_tax, 3, 2));
}
