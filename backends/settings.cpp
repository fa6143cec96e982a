// Reading the TAXCALC_* settings: each is looked at once, here, and each wrong value gives one
// line that names it.
#include "backends/settings.h"

#include <cstdlib>
#include <cstring>

#include "host/excerpt.h"
#include "host/local_clock.h"

namespace {

// One of a setting's words; false with "NAME: expected A or B, got VALUE".
bool choose(const char* name, const std::string& value, const char* a, const char* b, bool& is_a,
            std::string& error) {
    if (value == a || value == b) {
        // The first word given stands for true, so the order of the two words at each call decides
        // what the flag means. On a wrong value the flag keeps what it held.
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

// Values are gathered in a local record and the first wrong one ends the reading, so error holds
// the line for that setting alone and out is not touched on failure.
bool read_settings(const std::function<const char*(const char*)>& lookup, Settings& out,
                   std::string& error) {
    // Copying into a string at once means no later step depends on how long the pointer from
    // lookup stays valid.
    auto get = [&](const char* name) {
        const char* v = lookup(name);
        return std::string(v ? v : "");
    };
    Settings s;
    if (const std::string v = get("TAXCALC_HOST"); !v.empty()) {
        bool window = true;
        if (!choose("TAXCALC_HOST", v, "window", "headless", window, error)) return false;
        s.host = window ? HostKind::WINDOW : HostKind::HEADLESS;
    }
    if (const std::string v = get("TAXCALC_DISPLAY"); !v.empty())
        if (!choose("TAXCALC_DISPLAY", v, "hercules", "vga", s.hercules, error)) return false;
    // "on" comes first, so it gives true; with "off" first the setting would be inverted.
    if (const std::string v = get("TAXCALC_SOUND"); !v.empty())
        if (!choose("TAXCALC_SOUND", v, "on", "off", s.sound, error)) return false;
    if (const std::string v = get("TAXCALC_PRINTER"); !v.empty()) s.printer.destination = v;
    // Checked even when the variable is unset or empty, in which case it is the default "pdf" that
    // goes through.
    if (!check_printer_setting(s.printer.destination, error)) return false;
    s.printer.print_dir = get("TAXCALC_PRINT_DIR");
    if (const std::string v = get("TAXCALC_PAPER"); !v.empty())
        if (!paper_setting(v, s.printer.paper, error)) return false;
    if (const std::string v = get("TAXCALC_KEYS"); !v.empty()) {
        if (!read_key_script(v, s.script, error)) {
            // The reader's reason gets the variable's name in front here, so that the line still
            // names the setting.
            error = "TAXCALC_KEYS: " + error;
            return false;
        }
    }
    if (const std::string v = get("TAXCALC_CLOCK"); !v.empty()) {
        // Parsed into a local first: clock_start stays without a value unless the whole text
        // parses, and the headless host takes the real time when it has none.
        LocalTime t{};
        if (!parse_clock(v.c_str(), t)) {
            error = "TAXCALC_CLOCK: expected YYYY-MM-DDTHH:MM:SS, got " + excerpt(v);
            return false;
        }
        s.clock_start = t;
    }
    // Both paths are taken as they are; a log path that cannot be opened shows only once the host
    // opens it.
    s.shot_dir = get("TAXCALC_SHOT_DIR");
    s.speaker_log_path = get("TAXCALC_SPEAKER_LOG");
    out = std::move(s);
    return true;
}

bool settings_from_environment(Settings& out, std::string& error) {
    return read_settings([](const char* name) { return std::getenv(name); }, out, error);
}
