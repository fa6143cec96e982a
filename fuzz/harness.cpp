// Decoding the fuzzed bytes and running the program on them in-process. The program's state
// is global, so every run first puts it back as it stands when the program is loaded.
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "app/program_state.h"
#include "app/shell.h"
#include "backends/shared/keyboard.h"
#include "devices/music.h"
#include "devices/picture.h"
#include "devices/services.h"
#include "host/pc_keys.h"
#include "tax/edition.h"

namespace {

// Op bytes of the whole-program input; see README.md.
constexpr uint8_t OP_KEY = 0x80, OP_RAW = 0x81, OP_SHORT_WAIT = 0x82, OP_LONG_WAIT = 0x83,
                  OP_BURST = 0x84, OP_PRINTER = 0x85, OP_HERCULES = 0x86, OP_EDITION_B = 0x87,
                  FIRST_TABLE_KEY = 0x88;
constexpr uint32_t SHORT_WAIT_STEP_MS = 10, LONG_WAIT_STEP_MS = 1000;
constexpr unsigned BURST_MOST = 32;

// The longest the program may go on after one key without wanting another: the whole
// start-up tune is 70 s, a timed notice 20 s, a worksheet prompt cycle 10 s, a printer
// initialisation 3 s.
constexpr uint64_t PER_KEY_BOUND_MS = 120000;
// Polling after the script ran out ends the run this much later (the menu's clock would go on
// for ever). No key comes any more, so there is nothing to gain from polling longer.
constexpr uint64_t POLL_LIMIT_MS = 1000;
constexpr uint32_t LONGEST_NOTE_MS = 2 * 65535, LONGEST_REST_MS = 65535;
constexpr size_t MACRO_LIMIT = 253;

// LOGO.PIC is the fuzzed bytes; every other file is the host's.
class PictureFile final : public HostRelay {
public:
    PictureFile(Host& inner, const uint8_t* data, size_t size)
        : HostRelay(inner), bytes_(data, data + size) {
        bytes_.push_back(0); // fmemopen wants a buffer even for an empty file
    }
    std::FILE* file_open(const char* name, std::string& why) override {
        if (std::string_view(name) != "LOGO.PIC") return HostRelay::file_open(name, why);
        return fmemopen(bytes_.data(), bytes_.size() - 1, "rb");
    }

private:
    std::vector<uint8_t> bytes_;
};

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

KeyStroke named(const char* name) { return *key_by_name(name); }

// A byte below 0x80 as a key: a printable character as typed, the control characters as the
// keys that give them, and the five left over as F1 and the arrows.
KeyStroke ascii_key(uint8_t b) {
    if (const auto k = key_for_char(static_cast<char>(b))) return *k;
    switch (b) {
    case 0x08:
        return named("Backspace");
    case 0x09:
        return named("Tab");
    case 0x0D:
        return named("Enter");
    case 0x1B:
        return named("Esc");
    case 0x7F:
        return named("Ctrl+Backspace");
    case 0x00:
        return named("F1");
    case 0x1C:
        return named("Left");
    case 0x1D:
        return named("Right");
    case 0x1E:
        return named("Up");
    case 0x1F:
        return named("Down");
    default:
        return {b, letter_scan(static_cast<char>('a' + b - 1))}; // Ctrl+A to Ctrl+Z
    }
}

bool decode_key(Reader& r, uint8_t b, KeyStroke& k) {
    const std::vector<KeyStroke>& table = keyboard_keystrokes();
    if (b < 0x80) {
        k = ascii_key(b);
    } else if (b == OP_KEY) {
        k = table[r.next() % table.size()];
    } else if (b == OP_RAW) {
        const uint8_t char_code = r.next();
        k = {char_code, r.next()};
    } else if (b >= FIRST_TABLE_KEY) {
        k = table[(b - FIRST_TABLE_KEY) % table.size()];
    } else {
        return false;
    }
    return true;
}

// The program's global state as it stands when the program is loaded.
void load_program_state(Edition e) {
    edition = e;
    reset_program_state();
}

HeadlessOptions run_options(std::vector<ScriptItem> script, bool hercules) {
    HeadlessOptions o;
    o.script = std::move(script);
    o.hercules = hercules;
    o.data_dir = TAXCALC_DATA_DIR;
    o.poll_limit_ms = POLL_LIMIT_MS;
    return o;
}

// Runs the program to its end; the exit code, or a verdict when it hung or returned.
int run_to_end(Host& host, std::string& verdict) {
    set_host(&host);
    int code = -1;
    try {
        program_main();
        verdict = "the program returned";
    } catch (const HostExit& e) {
        code = e.code;
    } catch (const Hang& h) {
        verdict = "hang: " + h.why;
    }
    // The files and blocks the script's end or a hang left held.
    reset_program_state();
    set_host(nullptr);
    return code;
}

std::string describe_end(int code) {
    return code == 0 ? "the exit path (0)" : "code " + std::to_string(code);
}

} // namespace

void Watchdog::check() {
    const uint64_t now = in_.now_ms();
    if (now > bound_ms_)
        throw Hang{"still running at " + std::to_string(now) + " ms, past the bound of " +
                   std::to_string(bound_ms_) + " ms"};
    if (now != last_ms_) {
        last_ms_ = now;
        still_calls_ = 0;
    } else if (++still_calls_ > STALL_CALLS) {
        throw Hang{"the clock stood at " + std::to_string(now) + " ms for " +
                   std::to_string(STALL_CALLS) + " host calls"};
    }
}

const std::vector<KeyStroke>& keyboard_keystrokes() {
    static const std::vector<KeyStroke> table = [] {
        std::vector<KeyStroke> keys;
        std::set<uint16_t> seen;
        KeyMods states[6];
        states[1].alt = true;
        states[2].ctrl = true;
        states[3].shift = true;
        states[4].num_lock = true;
        states[5].caps_lock = true;
        for (const KeyMods& mods : states)
            for (uint16_t usb_key = 0; usb_key < 256; ++usb_key)
                if (const auto k = pc_keystroke(usb_key, mods))
                    if (seen.insert(static_cast<uint16_t>(k->scan_code << 8 | k->char_code)).second)
                        keys.push_back(*k);
        return keys;
    }();
    return table;
}

ProgramInput decode_program_input(const uint8_t* data, size_t size) {
    ProgramInput in;
    Reader r{data, size};
    for (; r.more(); ++r.at) {
        if (data[r.at] == OP_HERCULES)
            in.hercules = true;
        else if (data[r.at] == OP_EDITION_B)
            in.edition_b = true;
        else
            break;
    }
    while (r.more()) {
        const uint8_t b = r.next();
        KeyStroke k;
        if (decode_key(r, b, k)) {
            in.script.emplace_back(ScriptItem::KEY, k);
            ++in.keys;
        } else if (b == OP_SHORT_WAIT || b == OP_LONG_WAIT) {
            ScriptItem wait{ScriptItem::WAIT};
            wait.wait_ms = r.next() * (b == OP_SHORT_WAIT ? SHORT_WAIT_STEP_MS : LONG_WAIT_STEP_MS);
            in.script_ms += wait.wait_ms;
            in.script.push_back(wait);
        } else if (b == OP_BURST) {
            const unsigned n = r.next() % BURST_MOST + 1;
            for (unsigned i = 0; i < n && r.more(); ++i)
                if (decode_key(r, r.next(), k)) {
                    in.script.emplace_back(ScriptItem::PRESS, k);
                    ++in.keys;
                }
        } else if (b == OP_PRINTER) {
            ScriptItem status{ScriptItem::PRINTER};
            status.status = r.next();
            in.script.push_back(status);
        }
        // OP_HERCULES and OP_EDITION_B count only at the start.
    }
    return in;
}

RunResult run_program_input(const uint8_t* data, size_t size) {
    ProgramInput in = decode_program_input(data, size);
    load_program_state(in.edition_b ? EDITION_B : EDITION_A);
    HeadlessHost machine(run_options(std::move(in.script), in.hercules));
    Watchdog dog(machine, in.script_ms + (in.keys + 1) * PER_KEY_BOUND_MS + POLL_LIMIT_MS);
    RunResult result;
    result.exit_code = run_to_end(dog, result.verdict);
    result.keys = machine.key_reads();
    if (result.verdict.empty() && result.exit_code != 0 && result.exit_code != 124)
        result.verdict = "ended with " + describe_end(result.exit_code);
    return result;
}

RunResult run_picture_input(const uint8_t* input, size_t input_size) {
    // First byte 0: the rest is the file; any other: the rest cut or padded with zeros to the
    // accepted size, so that most runs try a header on a file the size check lets through.
    std::vector<uint8_t> file(input_size > 0 ? input + 1 : input, input + input_size);
    if (input_size > 0 && input[0] != 0) file.resize(PICTURE_FILE_SIZE, 0);
    const uint8_t* data = file.data();
    const size_t size = file.size();
    // Enter leaves the error screen; on the other road it stops the tune, and Esc twice ends.
    std::vector<ScriptItem> script;
    for (const char* name : {"Enter", "Esc", "Esc"})
        script.emplace_back(ScriptItem::KEY, named(name));
    load_program_state(EDITION_A);
    HeadlessHost machine(run_options(std::move(script), false));
    Watchdog dog(machine, 4 * PER_KEY_BOUND_MS);
    PictureFile picture(dog, data, size);
    RunResult result;
    result.exit_code = run_to_end(picture, result.verdict);
    result.keys = machine.key_reads();
    if (!result.verdict.empty()) return result;

    // What the rules call for: the size decides the error screen (Enter, then 0); a header
    // that describes more cells than the accepted size holds stops the drawing with error
    // 100; else the start screen and the menu, and 0 after Esc twice.
    int want_code = 0;
    uint64_t want_reads = 3;
    if (size != PICTURE_FILE_SIZE) {
        want_reads = 1;
    } else {
        auto word = [&](size_t at) { return static_cast<int16_t>(data[at] | data[at + 1] << 8); };
        const int columns = std::max(0, word(4) - word(0) + 1);
        const int height = word(6) - word(2);
        const int rows = height >= 0 ? height / 8 + 1 : 1;
        if (static_cast<uint64_t>(columns) * rows * 8 > PICTURE_FILE_SIZE - 8) {
            want_code = 100;
            want_reads = 0;
        }
    }
    if (result.exit_code != want_code || result.keys != want_reads)
        result.verdict = "ended with " + describe_end(result.exit_code) + " after " +
                         std::to_string(result.keys) + " key reads; the rules want " +
                         describe_end(want_code) + " after " + std::to_string(want_reads);
    return result;
}

RunResult run_tune_input(const uint8_t* data, size_t size) {
    // First byte: bit 7 a key is pressed, bits 0 to 6 when, in seconds.
    const uint8_t key_byte = size > 0 ? data[0] : 0;
    std::vector<ScriptItem> script;
    if (key_byte & 0x80) {
        ScriptItem wait{ScriptItem::WAIT};
        wait.wait_ms = (key_byte & 0x7F) * 1000u;
        script.push_back(wait);
        script.emplace_back(ScriptItem::PRESS, named("Space"));
    }
    std::vector<std::string> macros(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n')
            macros.emplace_back();
        else
            macros.back() += static_cast<char>(data[i]);
    }
    uint64_t bound_ms = 0;
    std::vector<uint64_t> bounds;
    for (const std::string& m : macros) {
        uint64_t b = 0;
        for (size_t i = 0; i < std::min(m.size(), MACRO_LIMIT); ++i) {
            const char c = static_cast<char>(m[i] & ~0x20); // upper case
            if (c >= 'A' && c <= 'G')
                b += LONGEST_NOTE_MS;
            else if (c == 'P')
                b += LONGEST_REST_MS;
        }
        bounds.push_back(b);
        bound_ms += b;
    }

    HeadlessOptions o = run_options(std::move(script), false);
    o.poll_limit_ms = UINT64_MAX; // a quiet script never ends a tune
    reset_program_state();
    HeadlessHost machine(o);
    Watchdog dog(machine, bound_ms);
    set_host(&dog);
    build_note_table();
    std::set<uint16_t> table_hz(note_freq + 1, note_freq + NOTE_COUNT + 1);
    RunResult result;
    try {
        for (size_t i = 0; i < macros.size() && result.verdict.empty(); ++i) {
            const uint64_t start_ms = machine.now_ms();
            play_tune(macros[i]);
            const uint64_t took_ms = machine.now_ms() - start_ms;
            if (took_ms > bounds[i])
                result.verdict = "macro " + std::to_string(i) + " took " + std::to_string(took_ms) +
                                 " ms, past its bound of " + std::to_string(bounds[i]) + " ms";
            else if (!machine.speaker().empty() && machine.speaker().back().freq_hz != 0)
                result.verdict = "macro " + std::to_string(i) + " left the speaker on";
        }
    } catch (const HostExit& e) {
        result.verdict = "the tune ended the run with " + describe_end(e.code);
    } catch (const Hang& h) {
        result.verdict = "hang: " + h.why;
    }
    set_host(nullptr);
    for (const SpeakerEvent& e : machine.speaker())
        if (result.verdict.empty() && e.freq_hz != 0 && !table_hz.count(e.freq_hz))
            result.verdict = "sounded " + std::to_string(e.freq_hz) + " Hz, not in the note table";
    result.exit_code = 0;
    return result;
}

void stop_on_verdict(const char* fuzzer, const RunResult& result) {
    if (result.verdict.empty()) return;
    std::fprintf(stderr, "%s fuzz: %s\n", fuzzer, result.verdict.c_str());
    std::abort();
}
