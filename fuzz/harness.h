// The three fuzzed inputs and how one of each is run in-process on the headless host: the
// whole program on keys, waits and printer states; LOGO.PIC; tune macros. Each run returns a
// verdict: empty when the program kept its rules, else what it broke. The fuzzers stop on a
// verdict; the corpus test replays every kept input and expects none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/headless/headless_host.h"
#include "host/host_relay.h"

// What a watchdog throws to cut off a run that hangs.
struct Hang {
    std::string why;
};

// Watches the clock of the run at every time-related call: beyond the bound, or standing
// still for too many calls, the run is a hang and is cut off.
class Watchdog final : public HostRelay {
public:
    // Host calls in a row with the clock standing and no key read: a loop that never waits.
    // A printed page makes some 115000 printer calls at one instant.
    static constexpr uint64_t STALL_CALLS = 5000000;

    Watchdog(HeadlessHost& inner, uint64_t bound_ms)
        : HostRelay(inner), in_(inner), bound_ms_(bound_ms) {}

    bool key_ready() override {
        check();
        return HostRelay::key_ready();
    }
    KeyStroke take_key() override {
        check();
        const KeyStroke k = HostRelay::take_key();
        still_calls_ = 0;
        check();
        return k;
    }
    void wait_ms(uint32_t ms) override {
        check();
        HostRelay::wait_ms(ms);
        check();
    }
    LocalTime local_time() override {
        check();
        return HostRelay::local_time();
    }
    void tone_on(uint16_t freq_hz) override {
        check();
        HostRelay::tone_on(freq_hz);
    }
    void tone_off() override {
        check();
        HostRelay::tone_off();
    }
    bool printer_write(const uint8_t* bytes, size_t count) override {
        check();
        return HostRelay::printer_write(bytes, count);
    }
    uint8_t printer_status() override {
        check();
        return HostRelay::printer_status();
    }
    uint8_t printer_init() override {
        check();
        return HostRelay::printer_init();
    }

private:
    void check();

    HeadlessHost& in_;
    uint64_t bound_ms_;
    uint64_t last_ms_ = 0, still_calls_ = 0;
};

// The whole-program input decoded into a key script (README.md in this folder gives the
// byte language).
struct ProgramInput {
    std::vector<ScriptItem> script;
    bool hercules = false;
    bool edition_b = false;
    uint64_t keys = 0;      // key and press items
    uint64_t script_ms = 0; // the waits of the script together
};
ProgramInput decode_program_input(const uint8_t* data, size_t size);

// Every keystroke the window's keyboard can give, each once: every physical key alone and
// with Shift, Ctrl, Alt, Num Lock and Caps Lock.
const std::vector<KeyStroke>& keyboard_keystrokes();

struct RunResult {
    std::string verdict; // empty: the rules held
    int exit_code = -1;
    uint64_t keys = 0;
};

// The program from its start on this input. It must end by the exit path (0) or by the
// script's end (124) within a bound of virtual time per key.
RunResult run_program_input(const uint8_t* data, size_t size);

// The program's start with a LOGO.PIC made of these bytes (the first says whether the rest is
// the file, or is fitted to the accepted size): it must draw and reach the menu, show the
// picture-file error screen, or stop with run-time error 100, whichever the size and header
// call for.
RunResult run_picture_input(const uint8_t* data, size_t size);

// Macros, one a line, played in turn from the start-up tune's settings; the first byte says
// whether and when a key is pressed. Each must end with the speaker off, within the time the
// player's rules allow, having sounded only frequencies of the note table.
RunResult run_tune_input(const uint8_t* data, size_t size);

// For the fuzzers: a run with a verdict is reported on standard error and stops the process,
// so that libFuzzer keeps its input.
void stop_on_verdict(const char* fuzzer, const RunResult& result);
