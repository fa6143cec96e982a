// A full-page Bar against memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_host.h"
#include "gfx/graph.h"
#include "host/screen.h"
#include "tax/edition.h"

// Both loops count 640 x 480 = 307,200 bytes a pass, so their reported rates compare directly.
Edition edition = EDITION_A;

static void full_page_bar(benchmark::State& state) {
    bench_display();
    SetFillStyle(SOLID_FILL, 7);
    for (auto _ : state) {
        // The corners are inclusive: 639 and 479 are the last column and row.
        Bar(0, 0, 639, 479);
        benchmark::DoNotOptimize(screen().pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(full_page_bar);

static void full_page_memset(benchmark::State& state) {
    std::vector<uint8_t> page(640 * 480);
    for (auto _ : state) {
        std::memset(page.data(), 7, page.size());
        benchmark::DoNotOptimize(page.data());
        // Makes the compiler treat the filled page as read, so it cannot drop the repeated memset.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(full_page_memset);
