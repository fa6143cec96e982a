// Reading the TAXCALC_* settings: each is looked at once, here, and each wrong value gives one
// line that names it.
#include "host/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/excerpt.h"

namespace {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// YYYY-MM-DDTHH:MM:SS of a real day; the weekday is left for the clock to work out.
bool parse_clock(const char* text, LocalTime& out) {
    int y, mo, d, h, mi, s;
    // Catches text after the seconds: one extra character makes sscanf return 7 instead of 6, and
    // the value is refused.
    char tail;
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    static const int DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    // The month is range-checked above, before it indexes the table. The condition adds 1 as a
    // number: February 2008 has 28 + 1 = 29 days.
    const int days = DAYS_IN_MONTH[mo - 1] + (mo == 2 && leap_year(y));
    if (d < 1 || d > days) return false; // 2009-02-30 and the like
    out = LocalTime{static_cast<int16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d), 0,
                    static_cast<uint8_t>(h), static_cast<uint8_t>(mi), static_cast<uint8_t>(s), 0};
    return true;
}

// One of a setting's words; false with "NAME: expected A or B, got VALUE".
bool choose(const char* name, const std::string& value, const char* a, const char* b,
            bool& is_a, std::string& error) {
    // The comparison is exact, case included. On any other value is_a keeps what it held.
    if (value == a || value == b) {
        is_a = value == a;
        return true;
    }
    error = std::string(name) + ": expected " + a + " or " + b + ", got " + excerpt(value);
    return false;
}

} // namespace

bool paper_setting(const std::string& value, Paper& out, std::string& error) {
    if (paper_from_name(value, out)) return true;
    error = "TAXCALC_PAPER: expected a4 or letter, got " + excerpt(value);
    return false;
}

bool read_settings(const std::function<const char*(const char*)>& lookup, Settings& out,
                   std::string& error) {
    // Turns a null from lookup into an empty string, so an unset variable and an empty one are
    // treated alike.
    auto get = [&](const char* name) {
        const char* v = lookup(name);
        return std::string(v ? v : "");
    };
    // Filled as a local and moved to out only at the end, so a wrong value leaves the caller's
    // settings untouched. Reading stops at the first error, in the order below.
    Settings s;
    // An empty value skips the block, and the field keeps the default from Settings.
    if (const std::string v = get("TAXCALC_HOST"); !v.empty()) {
        bool window = true;
        if (!choose("TAXCALC_HOST", v, "window", "headless", window, error)) return false;
        s.host = window ? HostKind::WINDOW : HostKind::HEADLESS;
    }
    // The first word is the one that means true: "hercules" sets the flag, "vga" clears it.
    if (const std::string v = get("TAXCALC_DISPLAY"); !v.empty())
        if (!choose("TAXCALC_DISPLAY", v, "hercules", "vga", s.hercules, error)) return false;
    if (const std::string v = get("TAXCALC_SOUND"); !v.empty())
        if (!choose("TAXCALC_SOUND", v, "on", "off", s.sound, error)) return false;
    if (const std::string v = get("TAXCALC_PRINTER"); !v.empty()) s.printer.destination = v;
    // Runs whether or not the variable was set, so the default destination passes through the same
    // check.
    if (!check_printer_setting(s.printer.destination, error)) return false;
    s.printer.print_dir = get("TAXCALC_PRINT_DIR");
    if (const std::string v = get("TAXCALC_PAPER"); !v.empty())
        if (!paper_setting(v, s.printer.paper, error)) return false;
    if (const std::string v = get("TAXCALC_KEYS"); !v.empty()) {
        if (!read_key_script(v, s.script, error)) {
            // The script reader's reason does not come with the setting's name from here, so it is
            // put in front.
            error = "TAXCALC_KEYS: " + error;
            return false;
        }
    }
    if (const std::string v = get("TAXCALC_CLOCK"); !v.empty()) {
        LocalTime t{};
        if (!parse_clock(v.c_str(), t)) {
            error = "TAXCALC_CLOCK: expected YYYY-MM-DDTHH:MM:SS, got " + excerpt(v);
            return false;
        }
        // Set only from a fully checked time; without the variable clock_start keeps its default.
        s.clock_start = t;
    }
    // These paths are taken as given, with no check here; unset means empty.
    s.shot_dir = get("TAXCALC_SHOT_DIR");
    s.speaker_log_path = get("TAXCALC_SPEAKER_LOG");
    out = std::move(s);
    return true;
}

bool settings_from_environment(Settings& out, std::string& error) {
    // The environment is just one lookup: read_settings() accepts any function from name to value,
    // and null stands for unset.
    return read_settings([](const char* name) { return std::getenv(name); }, out, error);
}
