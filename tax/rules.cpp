// Value texts, the rate bands and the worksheet computation, apart from any drawing.
#include "tax/rules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tax/edition.h"
#include "tax/words.h"

constinit thread_local Amount line1_copy = 0;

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

// Fmt's text of any value, unpadded, from the 12 digits the C library writes of it.
std::string general_text(Amount x, int d) {
    if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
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
    return (x < 0 && !zero ? "-" : "") + units;
}

constexpr uint64_t POW10[20] = {
    1,           10,           100,           1000,           10000,
    100000,      1000000,      10000000,      100000000,      1000000000,
    10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
    1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000,
    10000000000000000000u};

// The values the integer path below takes: magnitudes from 10^-4 to below 10^15, with at
// most 4 decimals, so that every product fits its integers.
constexpr int FAST_LOWEST_EXPONENT = -4, FAST_HIGHEST_EXPONENT = 14, FAST_MOST_DECIMALS = 4;
// 10^e as doubles for e from -4 to 15. Those below 1 are rounded up, so a double is at least
// 10^e exactly when it is at least the entry.
constexpr double DECADES[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                              1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The units of a magnitude ax on that path at d decimals, as Fmt decides them: the integer N
// with ax about N / 10^d. The 12-digit form is ax's exact binary value rounded half to even,
// as the C library writes it, here in integers; the kept digits are then rounded half away
// from zero on that form.
uint64_t fast_units(double ax, int d) {
    // ax = m * 2^q exactly (a normal number: it is at least 10^-4).
    uint64_t bits = 0;
    std::memcpy(&bits, &ax, sizeof bits);
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int q = static_cast<int>(bits >> 52) - 1075;
    // The decimal exponent of ax's first digit: floor((q + 52) * log10(2)) or one more.
    int e10 = ((q + 52) * 1233) >> 12;
    if (e10 < FAST_HIGHEST_EXPONENT && ax >= DECADES[e10 + 1 - FAST_LOWEST_EXPONENT]) ++e10;
    // n12 = ax * 10^k rounded half to even, with k = 11 - e10 so that it has 12 digits.
    const int k = DECISION_DIGITS - 1 - e10;
    uint64_t n12 = 0;
    if (k >= 0) {
        // m * 5^k * 2^(q + k), below 2^88.
        const unsigned __int128 p = static_cast<unsigned __int128>(m) * (POW10[k] >> k);
        const int s = q + k;
        if (s >= 0) {
            n12 = static_cast<uint64_t>(p << s);
        } else {
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (-s - 1);
            const unsigned __int128 rest = p & ((half << 1) - 1);
            n12 = static_cast<uint64_t>(p >> -s);
            if (rest > half || (rest == half && (n12 & 1))) ++n12;
        }
    } else {
        // ax is at least 10^12 and below 2^50, so q is at least -13.
        const uint64_t numerator = q >= 0 ? m << q : m;
        const uint64_t denominator = q >= 0 ? POW10[-k] : POW10[-k] << -q;
        n12 = numerator / denominator;
        const uint64_t rest2 = 2 * (numerator % denominator);
        if (rest2 > denominator || (rest2 == denominator && (n12 & 1))) ++n12;
    }
    if (n12 == POW10[DECISION_DIGITS]) { // rounded up into the next decade
        n12 = POW10[DECISION_DIGITS - 1];
        ++e10;
    }
    const int places = e10 + 1 + d;
    if (places < 0) return 0;
    if (places <= SHOWN_DIGITS) {
        const int dropped = DECISION_DIGITS - places;
        return (n12 + 5 * POW10[dropped - 1]) / POW10[dropped];
    }
    return (n12 + 5) / 10 * POW10[places - SHOWN_DIGITS];
}

void pad_to(std::string& out, size_t length, int w) {
    if (length < static_cast<size_t>(w)) out.append(static_cast<size_t>(w) - length, ' ');
}
} // namespace

void append_fmt(std::string& out, Amount x, int w, int d) {
    const double ax = std::fabs(x);
    if (d < 0 || d > FAST_MOST_DECIMALS || !(x == 0 || (ax >= DECADES[0] && ax < 1e15))) {
        const std::string text = general_text(x, d);
        pad_to(out, text.size(), w);
        out += text;
        return;
    }
    const uint64_t units = x == 0 ? 0 : fast_units(ax, d);
    // At most 19 digits, the point and the sign, written from the right.
    char text[24];
    char* p = text + sizeof text;
    uint64_t rest = units;
    for (int i = 0; i < d; ++i, rest /= 10)
        *--p = static_cast<char>('0' + rest % 10);
    if (d > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (x < 0 && units != 0) *--p = '-';
    const auto length = static_cast<size_t>(text + sizeof text - p);
    pad_to(out, length, w);
    out.append(p, length);
}

Text160 fmt(Amount x, int w, int d) {
    std::string text;
    append_fmt(text, x, w, d);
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

void compute_worksheet_values(WorksheetValues& v) {
    TaxInput& in = tax_input;
    const bool edition_a = edition != EDITION_B;
    v = WorksheetValues{};

    line1_copy = in.gross_income;
    v.value[LINE_1] = in.gross_income;

    Amount l2 = 0;
    if (!edition_a) {
        l2 = in.split_deduction;
    } else if (in.split_deduction > 10000) {
        l2 = in.split_deduction - 10000;
        if (l2 > 280000) l2 = 280000;
    }
    v.value[LINE_2] = l2;

    in.gross_income = in.gross_income - l2;
    if (in.gross_income < 0) in.gross_income = 0;
    v.value[LINE_4] = in.gross_income;

    Amount l5 = in.gross_income * 0.4;
    if (l5 > 60000) l5 = 60000;
    v.value[LINE_5_6] = l5;

    const Amount l7 = in.gross_income - l5;
    v.value[LINE_7] = l7;

    // Line 8: the second 30000 allowance, or none.
    Amount a = 30000;
    if (in.status_detail_code == 2) {
        v.second_allowance = true;
        a = 60000;
    }

    // Line 9 and the row below it: a count and the allowance it earns.
    const auto count_line = [&](WorksheetLine line, Amount count, Amount per_unit) {
        v.count[line == LINE_9 ? 0 : 1] = count;
        Amount earned = count * per_unit;
        if (in.status_detail_code == 1) earned = earned / 2;
        v.value[line] = earned;
        a = a + earned;
    };
    count_line(LINE_9, in.count_total - in.count_higher, 15000);
    count_line(UNNUMBERED_ROW, in.count_higher, 17000);

    a = a + in.capped_allowance;
    v.value[LINE_10] = in.capped_allowance;

    if (!edition_a)
        in.split_deduction = 0;
    else if (in.split_deduction > 10000)
        in.split_deduction = 10000;
    a = a + in.split_deduction;
    v.value[LINE_11] = in.split_deduction;

    if (in.status_detail_code == 1)
        in.halvable_allowance = in.halvable_allowance >= 50000 ? 25000 : in.halvable_allowance / 2;
    a = a + in.halvable_allowance;
    v.value[LINE_12] = in.halvable_allowance;

    a = a + in.plain_allowance;
    v.value[LINE_13] = in.plain_allowance;

    v.value[LINE_14] = a;

    Amount l15 = l7 - a;
    if (l15 < 0) l15 = 0;
    v.value[LINE_15] = l15;

    // Line 16: the deduction, at most 10% of line 15; nothing when line 15 is 0.
    v.nothing_deducted = l15 == 0;
    if (l15 != 0) {
        const Amount t = l15 * 0.1;
        if (in.limited_deduction <= t) {
            l15 = l15 - in.limited_deduction;
            v.value[LINE_16] = in.limited_deduction;
        } else {
            l15 = l15 - t;
            v.value[LINE_16] = t;
        }
    }

    const Amount l17 = l15;
    v.value[LINE_17] = l17;
    const Amount l18 = band_tax(l17);
    v.value[LINE_18] = l18;

    v.value[LINE_21] = in.withheld_tax;

    v.refund = in.withheld_tax > l18;
    if (v.refund)
        v.value[LINE_24] = in.withheld_tax - l18;
    else
        v.value[LINE_23] = l18 - in.withheld_tax;
}

const std::string& currency_text() {
    static const std::string text(text_view(words(CURRENCY_WORD)));
    return text;
}

void append_value_text(std::string& out, const WorksheetValues& v, WorksheetLine line) {
    switch (line) {
    case LINE_1:
    case LINE_2:
    case LINE_4:
    case LINE_5_6:
    case LINE_7: append_fmt(out, v.value[line], 5, 2); break;
    // Line 8 shows its text as it stands, not through Fmt.
    case LINE_8: out += v.second_allowance ? "30000" : "0"; break;
    case LINE_9:
    case UNNUMBERED_ROW: append_fmt(out, v.value[line], 1, 0); break;
    case LINE_16:
        if (v.nothing_deducted)
            out += '0';
        else
            append_fmt(out, v.value[line], 3, 2);
        break;
    // Line 17 holds its own currency word.
    case LINE_17:
        append_fmt(out, v.value[line], 5, 2);
        out += ' ';
        out += currency_text();
        break;
    default: append_fmt(out, v.value[line], 3, 2); break;
    }
}

void append_count_text(std::string& out, const WorksheetValues& v, WorksheetLine line) {
    append_fmt(out, v.count[line == LINE_9 ? 0 : 1], 1, 0);
}

namespace {
// The label of a line: the layout row's, or one of the two lines that share a row.
const Wording& line_label(WorksheetLine line) {
    constexpr int8_t ROW_OF_LINE[WORKSHEET_LINES] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                     10, 11, 12, 13, 14, 15, -1, 16, 17, -1};
    if (line == LINE_18) return LINE_18_LABEL;
    if (line == LINE_24) return LINE_24_LABEL;
    return worksheet_label(ROW_OF_LINE[line]);
}
} // namespace

void compute_worksheet(const WorksheetSink& show) {
    WorksheetValues v;
    compute_worksheet_values(v);
    const Text160 currency = words(CURRENCY_WORD);
    std::string text;
    for (int i = 0; i < WORKSHEET_LINES; ++i) {
        const auto line = static_cast<WorksheetLine>(i);
        if (line == (v.refund ? LINE_23 : LINE_24)) continue; // one of them, in the same place
        show(line, PART_LABEL, words(line_label(line)));
        if (line == LINE_9 || line == UNNUMBERED_ROW) {
            text.clear();
            append_count_text(text, v, line);
            show(line, PART_COUNT, make_text(text));
            show(line, PART_COUNT_WORD, words(COUNT_WORD));
        }
        text.clear();
        append_value_text(text, v, line);
        show(line, PART_VALUE, make_text(text));
        if (line != LINE_17) show(line, PART_CURRENCY, currency);
    }
}
