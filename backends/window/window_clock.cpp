// The steady and wall clocks of the window host.
#include "backends/window/window_clock.h"

#include <chrono>
#include <ctime>

// Reads the steady and the system clock in whole microseconds, and splits one system reading into
// local calendar fields.
int64_t steady_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t wall_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

LocalTime wall_local_time() {
    // One reading gives both the seconds and the hundredths, so the two cannot disagree when a
    // second turns over.
    const int64_t us = wall_us();
    const std::time_t secs = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalTime t{};
    t.year = static_cast<int16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint8_t>(tm.tm_mon + 1);
    t.day = static_cast<uint8_t>(tm.tm_mday);
    t.weekday = static_cast<uint8_t>(tm.tm_wday);
    t.hour = static_cast<uint8_t>(tm.tm_hour);
    t.minute = static_cast<uint8_t>(tm.tm_min);
    // A leap second can come as 60; it is held at 59.
    t.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    // A remainder of 987654 us gives 98.
    t.hundredths = static_cast<uint8_t>(us % 1000000 / 10000);
    return t;
}
