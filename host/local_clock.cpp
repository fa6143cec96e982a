// Civil dates and times from seconds and back, and the clock setting's text.
#include "host/local_clock.h"

#include <cstdio>

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the year before, so a leap day falls at
    // the end of the counted year and shifts no later month.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is lowered first to round down: -1 gives
    // era -1 and yoe 399, never a negative yoe.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: April 1 gives (153 * 1 + 2) / 5 + 0 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

} // namespace

LocalTime civil_from_seconds(int64_t seconds, unsigned hundredths) {
    // Rounds down before 1970 too: -1 second is day -1 with secs 86399, so 1969-12-31T23:59:59.
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t secs = seconds - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing, or the last day of a 400-year era would spill into
    // year 400: 146096 - 100 + 4 - 1 = 145999, and / 365 gives 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    LocalTime t{};
    t.year = static_cast<int16_t>(y);
    t.month = static_cast<uint8_t>(m);
    t.day = static_cast<uint8_t>(d);
    // The remainder can be as low as -6; adding 11 keeps it positive and makes day 0 a 4, counting
    // from Sunday as 0.
    t.weekday = static_cast<uint8_t>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    t.hour = static_cast<uint8_t>(secs / 3600);
    t.minute = static_cast<uint8_t>(secs / 60 % 60);
    t.second = static_cast<uint8_t>(secs % 60);
    t.hundredths = static_cast<uint8_t>(hundredths);
    return t;
}

int64_t seconds_of(const LocalTime& t) {
    return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

LocalTime clock_after(const LocalTime& start, uint64_t elapsed_ms) {
    const int64_t last = seconds_of(LAST_CLOCK_TIME);
    const int64_t s = seconds_of(start) + static_cast<int64_t>(elapsed_ms / 1000);
    if (s > last) return LAST_CLOCK_TIME;
    // The hundredths come from elapsed_ms alone; those of start are not added.
    return civil_from_seconds(s, static_cast<unsigned>(elapsed_ms % 1000 / 10));
}

bool parse_clock(const char* text, LocalTime& out) {
    // Fixed places: digits where the pattern has D, its signs elsewhere, then the end.
    static const char PATTERN[] = "DDDD-DD-DDTDD:DD:DD";
    int fields[6] = {};
    int field = 0;
    for (size_t i = 0; PATTERN[i]; ++i) {
        const char c = text[i];
        if (PATTERN[i] != 'D') {
            if (c != PATTERN[i]) return false;
            ++field;
        } else if (c < '0' || c > '9') {
            // Stopping here at a short text's end keeps the loop from reading past its terminator.
            return false; // also the text's end
        } else {
            fields[field] = fields[field] * 10 + (c - '0');
        }
    }
    if (text[sizeof PATTERN - 1] != '\0') return false;
    const int y = fields[0], mo = fields[1], d = fields[2], h = fields[3], mi = fields[4],
              s = fields[5];
    static const int DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59) return false;
    // The month must be checked before it indexes the table.
    const int days = DAYS_IN_MONTH[mo - 1] + (mo == 2 && leap_year(y));
    if (d < 1 || d > days) return false; // 2009-02-30 and the like
    out = LocalTime{static_cast<int16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d), 0,
                    static_cast<uint8_t>(h), static_cast<uint8_t>(mi), static_cast<uint8_t>(s), 0};
    return true;
}
