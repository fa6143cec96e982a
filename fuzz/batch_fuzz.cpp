// A fuzz target for the batch tools: any bytes as a CSV of entries, through the reader, the
// checks and the worksheets, in both editions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
size_t count_lines(const std::string& text) {
    size_t n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view csv(reinterpret_cast<const char*>(data), size);
    edition = size % 2 ? EDITION_B : EDITION_A;
    std::vector<BatchEntry> entries;
    std::string error;
    if (!read_entries(csv, "fuzz.csv", entries, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    std::string out, err;
    std::vector<const BatchEntry*> accepted;
    const int code = compute_entries(entries, "fuzz.csv", out, err, accepted);
    // One output line per accepted entry after the header, one error line per refused one.
    if (count_lines(out) != accepted.size() + 1) __builtin_trap();
    if (count_lines(err) != entries.size() - accepted.size()) __builtin_trap();
    if ((code == BATCH_ALL_ACCEPTED) != (accepted.size() == entries.size())) __builtin_trap();
    return 0;
}
