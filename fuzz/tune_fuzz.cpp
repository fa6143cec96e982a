// libFuzzer entry: fuzzed tune macros.
#include <cstdio>
#include <cstdlib>

#include "tax/edition.h"
#include "fuzz/harness.h"

Edition edition = EDITION_A;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RunResult r = run_tune_input(data, size);
    if (!r.verdict.empty()) {
        std::fprintf(stderr, "tune fuzz: %s\n", r.verdict.c_str());
        std::abort();
    }
    return 0;
}
