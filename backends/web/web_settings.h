// The browser host's settings, read from the page's address (?edition=b&display=hercules...):
// the edition, which the native programs take from their build, and the machine's settings
// record, which they read from TAXCALC_DISPLAY, TAXCALC_SOUND, TAXCALC_PAPER and
// TAXCALC_CLOCK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/settings.h"
#include "tax/edition.h"

struct WebSettings {
    Edition edition = EDITION_A; // edition=a or b
    Settings machine;            // display=vga or hercules, sound=on or off, paper=a4 or letter,
                                 // clock=YYYY-MM-DDTHH:MM:SS (the time at the start)
    std::optional<bool> on_screen_keys; // keys=on or off; none: the page decides by the pointer
};

// The names the address may use, for the line that refuses any other.
constexpr const char* WEB_SETTING_NAMES = "edition, display, paper, sound, clock and keys";

// Reads the address's query (with or without its leading '?'); false with one line in error
// naming the first parameter that is wrong: its value, its name (names are lower case, and
// unknown names are refused so that a misspelt one is not silently ignored) or a name given
// twice. Paper names are taken in any case.
bool web_settings_from_query(std::string_view query, WebSettings& out, std::string& error);
