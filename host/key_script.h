// Key scripts, the headless host's keyboard: one item a line (README, "Key scripts").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

struct ScriptItem {
    enum Kind { KEY, PRESS, WAIT, SHOT, PRINTER };
    explicit ScriptItem(Kind k, KeyStroke stroke = {0, 0}) : kind(k), key(stroke) {}
    Kind kind;
    KeyStroke key;
    uint32_t wait_ms = 0;
    std::string file;
    uint8_t status = 0;
};

// A line longer than this is refused; a script file larger than KEY_SCRIPT_LIMIT_BYTES too,
// so that reading one never takes memory without bound. A MB is 1,048,576 bytes, as
// everywhere in the programs and tools.
constexpr size_t KEY_SCRIPT_LINE_LIMIT_BYTES = size_t{1} << 20; // 1 MB
constexpr size_t KEY_SCRIPT_LIMIT_BYTES = size_t{16} << 20;     // 16 MB

// Parses a key script; false with "line N: reason" in error on the first bad line.
bool parse_key_script(const std::string& text, std::vector<ScriptItem>& items, std::string& error);

// Reads and parses the script in a file, which must be a regular file or a named pipe; false
// with "PATH: reason" in error.
bool read_key_script(const std::string& path, std::vector<ScriptItem>& items, std::string& error);
