// A fuzz target for the batch tools: any bytes as a CSV of entries, through the reader, the
// checks and the worksheets, in both editions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    std::string out, err;
    const int code = compute_csv(csv, "fuzz.csv", out, err);
    if (code == BATCH_BAD_INPUT) {
        // One line that says why, and no worksheet.
        if (count_lines(err) != 1 || err.back() != '\n' || !out.empty()) __builtin_trap();
        return 0;
    }
    // A well-formed file: one output line per accepted entry after the header (no accepted
    // heading holds a line break), one error line per refused one.
    CsvReader reader(csv);
    CsvRecord record;
    size_t records = 0;
    while (reader.next(record, 0))
        ++records;
    if (reader.failed() || records == 0) __builtin_trap();
    if (count_lines(out) - 1 + count_lines(err) != records - 1) __builtin_trap();
    if ((code == BATCH_ALL_ACCEPTED) != err.empty()) __builtin_trap();
    return 0;
}
