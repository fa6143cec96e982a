// Local times as the hosts count them: seconds on a civil calendar with no time zone, so that
// a clock started at a given time reads the same wherever the program runs.
#pragma once

#include <cstdint>

#include "host/host.h"

// The local time that many seconds after 1970-01-01T00:00:00 (proleptic Gregorian), with
// these hundredths; its weekday worked out.
LocalTime civil_from_seconds(int64_t seconds, unsigned hundredths);

// The seconds of a local time since 1970-01-01T00:00:00; its weekday and hundredths are
// not looked at.
int64_t seconds_of(const LocalTime& t);

// The last instant a clock shows: the calendar's four-digit years end with 9999.
constexpr LocalTime LAST_CLOCK_TIME{9999, 12, 31, 5, 23, 59, 59, 99}; // a Friday

// The local time elapsed_ms after start; a clock that reaches LAST_CLOCK_TIME stays there.
LocalTime clock_after(const LocalTime& start, uint64_t elapsed_ms);

// Reads a clock setting, YYYY-MM-DDTHH:MM:SS of a real day from 0001-01-01 to 9999-12-31,
// every field its digits and nothing else; false for any other text. The weekday is left 0,
// for the clock to work out.
bool parse_clock(const char* text, LocalTime& out);
