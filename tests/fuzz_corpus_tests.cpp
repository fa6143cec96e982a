// The fuzzers' kept inputs, replayed: the seeds and every input a fuzzer once found at fault
// keep the rules, and each seed reaches the end it was written for. And the fuzzers' watchdog
// does see a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs every file of one corpus folder; the exit code each seed named here must give.
void replay(const std::string& folder, RunResult (*run)(const uint8_t*, size_t),
            const std::map<std::string, int>& seed_codes) {
    int files = 0;
    std::map<std::string, int> codes;
    for (const auto& entry :
         std::filesystem::directory_iterator(TAXCALC_FUZZ_CORPUS "/" + folder)) {
        const std::vector<uint8_t> input = bytes_of(entry.path());
        const RunResult r = run(input.data(), input.size());
        EXPECT_EQ(r.verdict, "") << entry.path();
        codes[entry.path().filename()] = r.exit_code;
        ++files;
    }
    EXPECT_GT(files, 0) << folder;
    for (const auto& [name, code] : seed_codes) {
        ASSERT_TRUE(codes.count(name)) << folder << "/" << name << " is missing";
        EXPECT_EQ(codes[name], code) << folder << "/" << name;
    }
}

} // namespace

TEST(FuzzCorpus, program_inputs_end_by_the_exit_path_or_the_scripts_end) {
    // Every seed ends with Esc twice at the menu, so each one that reaches it ends with 0.
    std::map<std::string, int> seeds;
    for (const char* name :
         {"entry", "entry-review", "help", "exit-stay", "no-result-review", "refused-values",
          "heading-zero", "print-ready", "print-out-of-paper", "print-not-ready-cancel",
          "print-both-faults", "type-ahead-burst", "hercules-edition-b", "menu-clock",
          "tune-to-the-end", "extended-keys"})
        seeds[name] = 0;
    // The first input the fuzzer stopped on, no keys at all: the tune plays, and the script's
    // end then cuts the run off with the screen-save block still held (it leaked from one run
    // to the next).
    seeds["regress-no-keys"] = 124;
    replay("program", run_program_input, seeds);
}

TEST(FuzzCorpus, picture_files_draw_show_the_error_screen_or_stop_with_error_100) {
    replay("picture", run_picture_input,
           {{"delivered", 0},
            {"describes-fewer", 0},
            {"header-only", 0},
            {"empty", 0},
            {"one-byte-short", 0},
            {"describes-more", 100}});
}

TEST(FuzzCorpus, tunes_end_in_time_with_the_speaker_off) {
    replay("tune", run_tune_input, {{"startup-tune", 0}, {"open-corners", 0}});
}

TEST(FuzzWatchdog, cuts_off_a_run_past_its_bound_or_with_its_clock_standing) {
    HeadlessOptions o;
    o.poll_limit_ms = UINT64_MAX;
    HeadlessHost machine(o);
    Watchdog past(machine, 1000);
    past.wait_ms(1000); // up to the bound is fine
    EXPECT_THROW(past.wait_ms(1), Hang);

    HeadlessHost still_machine(o);
    Watchdog still(still_machine, 1000);
    uint64_t calls = 0;
    try {
        for (;;) {
            still.local_time();
            ++calls;
        }
    } catch (const Hang&) {
    }
    EXPECT_EQ(calls, Watchdog::STALL_CALLS);
}
