// The batch tools' worksheets: 100,000 entries read from a CSV, checked and computed, their
// CSV written; the goal is under 2 seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "batch/batch.h"
#include "bench/batch_entries.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
std::string entries_csv(int count) {
    std::string csv = BENCH_ENTRIES_HEADER;
    for (int i = 0; i < count; ++i)
        append_bench_entry(csv, i);
    return csv;
}

void BM_worksheets_of_100000_entries(benchmark::State& state) {
    const std::string csv = entries_csv(100000);
    for (auto _ : state) {
        std::string out, err;
        if (compute_csv(csv, "bench.csv", out, err) != BATCH_SOME_REFUSED)
            state.SkipWithError(err.c_str());
        if (std::count(err.begin(), err.end(), '\n') != 1000)
            state.SkipWithError("unexpected refusals");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_worksheets_of_100000_entries)->Unit(benchmark::kMillisecond);
} // namespace
