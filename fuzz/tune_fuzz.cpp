// libFuzzer entry: fuzzed tune macros.
#include "fuzz/harness.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stop_on_verdict("tune", run_tune_input(data, size));
    return 0;
}
