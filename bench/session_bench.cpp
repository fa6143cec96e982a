// One whole headless session: start-up with the tune stopped at once, a full entry, its
// worksheet, the review of it from the menu, and the exit. Goal: at most 50 ms wall a session.
#include <benchmark/benchmark.h>

#include <string>

#include "app/shell.h"
#include "backends/headless/headless_host.h"
#include "devices/services.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
const char* const SESSION = "key Space\n" // stops the start-up tune
                            "key Enter\n" // new entry
                            "type `Benchmark\nkey Enter\nkey Enter\n"
                            "type 420000\nkey Enter\ntype 2\nkey Enter\ntype 1\nkey Enter\n"
                            "type 3\nkey Enter\ntype 1\nkey Enter\ntype 0\nkey Enter\n"
                            "type 40000\nkey Enter\ntype 50000\nkey Enter\ntype 0\nkey Enter\n"
                            "type 20000\nkey Enter\ntype 0\nkey Enter\n"
                            "key Enter\n"            // the worksheet
                            "key Enter\n"            // back to the menu
                            "key Right\nkey Enter\n" // the review
                            "key Enter\n"
                            "key Esc\nkey Esc\n"; // exit, confirmed
} // namespace

static void whole_session(benchmark::State& state) {
    HeadlessOptions o;
    std::string error;
    if (!parse_key_script(SESSION, o.script, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    o.data_dir = TAXCALC_DATA_DIR;
    for (auto _ : state) {
        HeadlessHost h{o};
        set_host(&h);
        int code = -1;
        try {
            program_main();
        } catch (const HostExit& exit) {
            code = exit.code;
        }
        if (code != 0) {
            state.SkipWithError("the session did not end through the exit confirmation");
            return;
        }
    }
}
BENCHMARK(whole_session)->Unit(benchmark::kMillisecond);
