// The value texts and the typed amounts against the plain ways of making them: Fmt against
// the first formatter, which rounds on the C library's 12-digit text, and the conversion of a
// typed amount against strtod. The browser build runs them too, on its own C++ library.
// TAXCALC_FMT_VALUES sets how many random values the formatter's test takes (200,000 unless
// set; the figures' page runs it with 10,000,000).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tax/input.h"
#include "tax/rules.h"

namespace {
// The formatter as it was first written, kept as the reference: the value's 12 significant
// digits as the C library writes them (rounded half to even on the exact binary value), then
// rounded half away from zero at the d-th decimal, at most 11 digits kept.
void reference_increment(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

std::string reference_round(const std::string& significand, int keep) {
    if (keep < 0) return "0";
    std::string kept = significand.substr(0, static_cast<size_t>(keep));
    if (significand[static_cast<size_t>(keep)] >= '5') reference_increment(kept);
    return kept.empty() ? "0" : kept;
}

std::string reference_fmt(double x, int w, int d) {
    std::string text;
    if (!std::isfinite(x)) {
        text = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
    } else {
        char form[32];
#if defined(__cpp_lib_to_chars)
        const std::to_chars_result end = std::to_chars(form, form + sizeof form - 1, std::fabs(x),
                                                       std::chars_format::scientific, 11);
        *end.ptr = '\0';
#else
        std::snprintf(form, sizeof form, "%.11e", std::fabs(x));
#endif
        std::string significand;
        significand += form[0];
        significand.append(form + 2, 11);
        const int exponent = std::atoi(form + 14);
        const int places = exponent + 1 + d;
        std::string units;
        if (x == 0) {
            units = "0";
        } else if (places <= 11) {
            units = reference_round(significand, places);
        } else {
            units = reference_round(significand, 11);
            units.append(static_cast<size_t>(places - 11), '0');
        }
        if (units.size() < static_cast<size_t>(d) + 1)
            units.insert(0, static_cast<size_t>(d) + 1 - units.size(), '0');
        if (d > 0) units.insert(units.size() - static_cast<size_t>(d), ".");
        const bool zero = units.find_first_not_of("0.") == std::string::npos;
        text = (x < 0 && !zero ? "-" : "") + units;
    }
    if (text.size() < static_cast<size_t>(w))
        text.insert(0, static_cast<size_t>(w) - text.size(), ' ');
    return text;
}

// Counts the values whose texts differ, reporting the first few.
struct Differences {
    size_t count = 0, checked = 0;
    void check(double x, int w, int d) {
        ++checked;
        const std::string want = reference_fmt(x, w, d);
        std::string got;
        append_fmt(got, x, w, d);
        const std::string cut = want.substr(0, TEXT_CAPACITY);
        if (got == want && text_view(fmt(x, w, d)) == cut) return;
        if (++count <= 10) {
            char shown[40];
            std::snprintf(shown, sizeof shown, "%.17g", x);
            ADD_FAILURE() << shown << " w " << w << " d " << d << ": \"" << got << "\", not \""
                          << want << "\"";
        }
    }
    // x and the doubles next to it, at the widths and decimals the worksheet uses and more.
    void around(double x) {
        double v = x;
        for (int i = 0; i < 2; ++i)
            v = std::nextafter(v, 0.0);
        for (int i = 0; i < 5; ++i, v = std::nextafter(v, INFINITY))
            for (int d = 0; d <= 5; ++d)
                for (const int w : {1, 5}) {
                    check(v, w, d);
                    check(-v, w, d);
                }
    }
};

double parsed(const std::string& decimal) { return std::strtod(decimal.c_str(), nullptr); }

TEST(ValueTexts, boundary_values_give_the_reference_texts) {
    Differences diff;
    // Half a unit of the last decimal shown, at every decade: 0.005, 1.005, 10.005, ...,
    // 0.5, 1.5, ... and 0.00005 up to the 12 digits the rounding is decided on.
    for (int decade = 0; decade <= 15; ++decade)
        for (const char* first : {"", "1", "2", "4", "9", "99", "12345"})
            for (const char* tie : {"5", "05", "005", "0005", "00005", "15", "25", "995", "9995"}) {
                std::string whole = std::string(first) + std::string(decade, first[0] ? '0' : '9');
                if (whole.size() > 16) whole.resize(16);
                diff.around(parsed((whole.empty() ? "0" : whole) + "." + tie));
            }
    // The 12th digit's edge: a 12-digit significand with a 5 after it, at each exponent, so
    // that its 13th digit decides; exact ties among them are integers of 13 digits.
    std::mt19937_64 random(12);
    for (int exponent = -6; exponent <= 16; ++exponent)
        for (int i = 0; i < 40; ++i) {
            const uint64_t significand = i < 3 ? (i == 0   ? 100000000000u
                                                  : i == 1 ? 999999999999u
                                                           : 499999999999u)
                                               : 100000000000u + random() % 900000000000u;
            const std::string digits = std::to_string(significand) + "5";
            diff.around(parsed(digits + "e" + std::to_string(exponent - 12)));
            diff.around(parsed(digits.substr(0, 12) + "49999e" + std::to_string(exponent - 16)));
        }
    // Every way out of the integer path and the values at its ends.
    const double limits[] = {0.0,
                             1e-4,
                             1e-5,
                             1e15,
                             1e16,
                             1e20,
                             1e300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double x : limits) {
        diff.around(x);
        for (const int d : {-1, 0, 1, 2, 3, 4, 5, 8, 16, 17, 30})
            for (int w = 0; w <= 12; ++w)
                diff.check(x, w, d);
    }
    diff.check(-0.0, 5, 2);
    EXPECT_EQ(diff.count, 0u) << "of " << diff.checked;
}

TEST(ValueTexts, random_values_give_the_reference_texts) {
    const char* setting = std::getenv("TAXCALC_FMT_VALUES");
    const long count = setting && *setting ? std::atol(setting) : 200000;
    std::mt19937_64 random(2027);
    std::uniform_real_distribution<double> unit(0, 1);
    Differences diff;
    for (long i = 0; i < count; ++i) {
        double x = 0;
        switch (i % 5) {
        case 0: { // any double at all
            const uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof x);
            break;
        }
        case 1: // any magnitude the integer path takes, and a little past its ends
            x = std::pow(10.0, -5 + 21 * unit(random)) * (random() % 2 ? 1 : -1);
            break;
        case 2: // amounts in cents and tenths of cents
            x = static_cast<double>(random() % 100000000000000u) / (random() % 2 ? 100 : 1000);
            break;
        case 3: { // amounts as the rules make them: a rate or a half of a typed amount
            constexpr double FACTORS[] = {0.1, 0.2, 0.3, 0.37, 0.4, 0.5};
            x = static_cast<double>(random() % 10000000000u) / 100 * FACTORS[random() % 6];
            break;
        }
        default: // whole amounts and the counts
            x = static_cast<double>(random() % (i % 2 ? 4 : 10000000000000u));
            break;
        }
        diff.check(x, static_cast<int>(random() % 7), static_cast<int>(random() % 9) - 1);
    }
    EXPECT_EQ(diff.count, 0u) << "of " << diff.checked;
}

// A typed amount's value is strtod's for every text of the grammar the form takes.
TEST(ValueTexts, typed_amounts_convert_as_strtod) {
    std::mt19937_64 random(7);
    const std::string alphabet = "0123456789.-+ eE";
    size_t differ = 0, numbers = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string typed;
        const size_t length = 1 + random() % 10;
        // Mostly digits with a point, so most texts are numbers.
        for (size_t k = 0; k < length; ++k)
            typed += alphabet[random() % (i % 3 ? 11 : alphabet.size())];
        bool ok = false;
        Amount value = 0;
        convert_amount(make_text(typed), ok, value);
        if (!ok) continue;
        ++numbers;
        const char* start = typed.c_str() + typed.find_first_not_of(' ');
        char* end = nullptr;
        const double want = std::strtod(start, &end);
        // A lone point is a zero here; strtod reads no number there.
        if (std::memcmp(&value, &want, sizeof value) != 0 && end != start && ++differ <= 10)
            ADD_FAILURE() << "\"" << typed << "\": " << value << ", not " << want;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(numbers, 50000u);
}
} // namespace
