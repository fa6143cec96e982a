// libFuzzer entry: the whole program on fuzzed keys, waits and printer states.
#include <cstdio>

#include "fuzz/harness.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
// Inputs run and keys the program read, reported now and then so a long run can be summed.
uint64_t inputs_run = 0, keys_read = 0;
constexpr uint64_t REPORT_EVERY = 1000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RunResult r = run_program_input(data, size);
    stop_on_verdict("program", r);
    keys_read += r.keys;
    if (++inputs_run % REPORT_EVERY == 0)
        std::fprintf(stderr, "program fuzz: %llu inputs, %llu keys read\n",
                     static_cast<unsigned long long>(inputs_run),
                     static_cast<unsigned long long>(keys_read));
    return 0;
}
