// The browser host's settings, read from the page's address (?edition=b&display=hercules...):
// the edition, which the native programs take from their build, and the machine's settings
// record, which they read from TAXCALC_DISPLAY, TAXCALC_SOUND, TAXCALC_PAPER and
// TAXCALC_CLOCK.
#pragma once

#include <string>
#include <string_view>

#include "host/settings.h"
#include "tax/edition.h"

struct WebSettings {
    Edition edition = EDITION_A; // edition=a or b
    Settings machine;            // display=vga or hercules, sound=on or off, paper=a4 or letter,
                                 // clock=YYYY-MM-DDTHH:MM:SS (the time at the start)
};

// Reads the address's query (with or without its leading '?'); false with one line in error
// naming the first parameter whose value is wrong. Parameters of other names are ignored, and
// of one named twice the last counts.
bool web_settings_from_query(std::string_view query, WebSettings& out, std::string& error);
