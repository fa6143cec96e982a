// The address parameters of the page.
#include "backends/web/web_settings.h"

#include <cctype>
#include <set>

#include "host/excerpt.h"
#include "host/local_clock.h"
#include "printer/escp_page.h"

namespace {

// Returns -1 for anything but a hex digit, which decoded tests before it combines two digits. The
// cast to unsigned char is needed because tolower is undefined for a negative char.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A part of a query as the browser sends it: '+' for a space, %XX for any byte.
std::string decoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            // A '%' without two hex digits after it isn't an error: it falls through and is kept
            // as it stands, so "5%" stays "5%". With "%3a" the digits give 3 * 16 + 10 = 58, a
            // colon, and i skips both of them.
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The parameters of two words: the first word is the setting's default.
struct TwoWords {
    const char* name;
    const char* first;
    const char* second;
    void (*set)(WebSettings& s, bool second);
};
// A row's set runs only when its name is given, so keys=on stores true, while leaving keys out
// keeps the optional empty.
const TwoWords TWO_WORDS[] = {
    {"edition", "a", "b", [](WebSettings& s, bool b) { s.edition = b ? EDITION_B : EDITION_A; }},
    {"display", "vga", "hercules", [](WebSettings& s, bool h) { s.machine.hercules = h; }},
    {"sound", "on", "off", [](WebSettings& s, bool off) { s.machine.sound = !off; }},
    {"keys", "on", "off", [](WebSettings& s, bool off) { s.on_screen_keys = !off; }},
};

bool take(const std::string& name, const std::string& value, WebSettings& s, std::string& error) {
    if (name == "paper") {
        // In any case, as TAXCALC_PAPER and the batch tool's --paper take it.
        if (value.find('\0') != std::string::npos ||
            !paper_from_name(value, s.machine.printer.paper)) {
            error = "paper: expected a4 or letter, got " + excerpt(value);
            return false;
        }
        return true;
    }
    for (const TwoWords& p : TWO_WORDS) {
        if (name != p.name) continue;
        if (value != p.first && value != p.second) {
            error = name + ": expected " + p.first + " or " + p.second + ", got " + excerpt(value);
            return false;
        }
        p.set(s, value == p.second);
        return true;
    }
    if (name == "clock") {
        LocalTime t{};
        // A %00 in the address decodes to a zero byte, where c_str() would end the text early and
        // hide whatever follows it, so such a value is refused first.
        if (value.find('\0') != std::string::npos || !parse_clock(value.c_str(), t)) {
            error = "clock: expected YYYY-MM-DDTHH:MM:SS, got " + excerpt(value);
            return false;
        }
        s.machine.clock_start = t;
        return true;
    }
    error = excerpt(name) + ": no such setting (the settings are " + WEB_SETTING_NAMES + ")";
    return false;
}

} // namespace

// Settings gather in a local record and reach out only once every parameter has passed, so a
// refused query leaves out as it was.
bool web_settings_from_query(std::string_view query, WebSettings& out, std::string& error) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    WebSettings s;
    std::set<std::string> given;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        // The split at '&' and the first '=' comes before decoding, so an encoded %26 or %3D stays
        // part of its text. A part without '=' has an empty value.
        const std::string value = eq == std::string_view::npos ? "" : decoded(part.substr(eq + 1));
        const std::string name = decoded(part.substr(0, eq));
        // Names are compared decoded, so two spellings of one name count as a repeat, even with
        // equal values.
        if (!given.insert(name).second) {
            error = excerpt(name) + ": given twice";
            return false;
        }
        if (!take(name, value, s, error)) return false;
    }
    out = std::move(s);
    return true;
}
