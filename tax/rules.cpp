// Value texts, the rate bands and the worksheet computation, apart from any drawing.
#include "tax/rules.h"

#include <algorithm>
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

constexpr uint64_t POW10[20] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000,
                                100000000000000000,
                                1000000000000000000,
                                10000000000000000000u};

// A magnitude's decimal form of 12 significant digits: the digits as an integer and the
// decimal exponent of the first.
struct Decision {
    uint64_t digits;
    int exponent;
};

// The magnitudes the integer path below takes: from 10^-4 to below 10^15, so that every
// product fits its integers.
constexpr int FAST_LOWEST_EXPONENT = -4, FAST_HIGHEST_EXPONENT = 14;
// 10^e as doubles for e from -4 to 15. Those below 1 are rounded up, so a double is at least
// 10^e exactly when it is at least the entry.
constexpr double DECADES[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                              1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool on_integer_path(double ax) { return ax >= DECADES[0] && ax < 1e15; }

// The decision form of a magnitude on that path: its exact binary value rounded half to even,
// as the C library writes it, worked out in integers.
Decision exact_decision(double ax) {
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
    if (n12 == POW10[DECISION_DIGITS]) return {POW10[DECISION_DIGITS - 1], e10 + 1};
    return {n12, e10};
}

// The decision form of any finite magnitude above 0, from the C library's text of it.
Decision library_decision(double ax) {
    char form[32];
#if defined(__cpp_lib_to_chars)
    // The same text as printf's %.11e, several times faster.
    const std::to_chars_result end = std::to_chars(
        form, form + sizeof form - 1, ax, std::chars_format::scientific, DECISION_DIGITS - 1);
    *end.ptr = '\0';
#else
    // A C++ library without to_chars for double (the WebAssembly build's): printf's
    // conversion is exact as well.
    std::snprintf(form, sizeof form, "%.*e", DECISION_DIGITS - 1, ax);
#endif
    // d.ddddddddddde[+-]x
    uint64_t digits = static_cast<uint64_t>(form[0] - '0');
    for (int i = 2; i < DECISION_DIGITS + 1; ++i)
        digits = 10 * digits + static_cast<uint64_t>(form[i] - '0');
    return {digits, std::atoi(form + DECISION_DIGITS + 2)};
}

// Appends the text of a value whose decision form is given (digits 0 for the value 0): the
// integer N with the value about N / 10^d, its kept digits rounded half away from zero on the
// decision form and the places after the 11th significant digit as zeros, then the point
// before its last d digits, a sign and the padding to w.
void append_decided(std::string& out, Decision decision, int w, int d, bool negative) {
    const int places = decision.exponent + 1 + d;
    uint64_t kept = 0;
    size_t zeros = 0;
    if (decision.digits == 0 || places < 0) {
        kept = 0;
    } else if (places <= SHOWN_DIGITS) {
        const int dropped = DECISION_DIGITS - places;
        kept = (decision.digits + 5 * POW10[dropped - 1]) / POW10[dropped];
    } else {
        // A carry out of the first digit makes the kept digits one longer.
        kept = (decision.digits + 5) / 10;
        zeros = static_cast<size_t>(places - SHOWN_DIGITS);
    }
    const size_t decimals = d > 0 ? static_cast<size_t>(d) : 0;
    const bool sign = negative && kept != 0;
    if (zeros <= 7 && decimals <= 16) {
        // N fits 64 bits, and its text this buffer: its digits from the right, the point
        // among them.
        char text[24];
        char* p = text + sizeof text;
        uint64_t rest = kept * POW10[zeros];
        for (size_t i = 0; i < decimals; ++i, rest /= 10)
            *--p = static_cast<char>('0' + rest % 10);
        if (decimals > 0) *--p = '.';
        do {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (sign) *--p = '-';
        const auto length = static_cast<size_t>(text + sizeof text - p);
        if (length < static_cast<size_t>(w)) out.append(static_cast<size_t>(w) - length, ' ');
        out.append(p, length);
        return;
    }
    char kept_text[20];
    size_t kept_length = 0;
    for (uint64_t rest = kept; kept_length == 0 || rest != 0; rest /= 10)
        kept_text[sizeof kept_text - ++kept_length] = static_cast<char>('0' + rest % 10);
    // N's digits: zeros in front up to d + 1 digits, the kept ones, the zeros after them.
    const size_t shown = kept_length + zeros;
    const size_t front = shown < decimals + 1 ? decimals + 1 - shown : 0;
    const size_t all = front + shown;
    const size_t length = sign + all + (decimals > 0);
    std::string n(all, '0');
    std::memcpy(n.data() + front, kept_text + sizeof kept_text - kept_length, kept_length);
    if (length < static_cast<size_t>(w)) out.append(static_cast<size_t>(w) - length, ' ');
    if (sign) out += '-';
    out.append(n, 0, all - decimals);
    if (decimals > 0) {
        out += '.';
        out.append(n, all - decimals, decimals);
    }
}
} // namespace

void append_fmt(std::string& out, Amount x, int w, int d) {
    if (!std::isfinite(x)) {
        const char* text = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
        const size_t length = std::strlen(text);
        if (length < static_cast<size_t>(w)) out.append(static_cast<size_t>(w) - length, ' ');
        out += text;
        return;
    }
    const double ax = std::fabs(x);
    const Decision decision = x == 0                ? Decision{0, 0}
                              : on_integer_path(ax) ? exact_decision(ax)
                                                    : library_decision(ax);
    append_decided(out, decision, w, d, x < 0);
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
    case LINE_7:
        append_fmt(out, v.value[line], 5, 2);
        break;
    // Line 8 shows its text as it stands, not through Fmt.
    case LINE_8:
        out += v.second_allowance ? "30000" : "0";
        break;
    case LINE_9:
    case UNNUMBERED_ROW:
        append_fmt(out, v.value[line], 1, 0);
        break;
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
    default:
        append_fmt(out, v.value[line], 3, 2);
        break;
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
