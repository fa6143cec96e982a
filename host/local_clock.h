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

// Reads a clock setting, YYYY-MM-DDTHH:MM:SS of a real day; false for any other text. The
// weekday is left 0, for the clock to work out.
bool parse_clock(const char* text, LocalTime& out);
