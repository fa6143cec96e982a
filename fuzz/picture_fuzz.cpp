// libFuzzer entry: the program's start with fuzzed LOGO.PIC contents.
#include "fuzz/harness.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stop_on_verdict("picture", run_picture_input(data, size));
    return 0;
}
