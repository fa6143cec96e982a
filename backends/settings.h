// The machine's settings: every TAXCALC_* environment variable, read once at start into one
// record that the hosts take. A wrong value stops the program at start with one line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "host/host.h"
#include "host/key_script.h"
#include "printer/escp_page.h"

enum class HostKind { WINDOW, HEADLESS };

struct Settings {
    HostKind host = HostKind::WINDOW;              // TAXCALC_HOST
    bool hercules = false;                         // TAXCALC_DISPLAY
    bool sound = true;                             // TAXCALC_SOUND
    PrinterSettings printer{"pdf", "", Paper::A4}; // TAXCALC_PRINTER, _PRINT_DIR, _PAPER
    std::vector<ScriptItem> script;                // TAXCALC_KEYS; empty when unset
    std::optional<LocalTime> clock_start;          // TAXCALC_CLOCK; unset: the real local time
    std::string shot_dir;                          // TAXCALC_SHOT_DIR
    std::string speaker_log_path;                  // TAXCALC_SPEAKER_LOG; empty: no log
};

// Reads every setting through lookup (a name to its value, null when unset); false with one
// line that names the setting when a value is wrong. An empty value counts as unset.
bool read_settings(const std::function<const char*(const char*)>& lookup, Settings& out,
                   std::string& error);
// The same from the process's environment.
bool settings_from_environment(Settings& out, std::string& error);

// A TAXCALC_PAPER value, for the program and the batch tools alike; false with the line.
bool paper_setting(const std::string& value, Paper& out, std::string& error);
