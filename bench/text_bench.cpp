// Drawing text against a plain memset of the same page: one 160-letter line and a full screen
// of 60 lines of 80 letters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_host.h"
#include "gfx/graph.h"
#include "host/screen.h"
#include "tax/edition.h"
#include "text/render.h"

Edition edition = EDITION_A;

namespace {

// Letters of every kind the screens show: words, digits and signs.
Text160 sample_line(int letters) {
    static const char words[] = "Taxable income 12,345.67 less allowances (3) = 9,876.50; ";
    Text160 t;
    for (int i = 0; i < letters; ++i)
        text_append(t, words[i % (sizeof words - 1)]);
    return t;
}

} // namespace

static void draw_text_160_letters(benchmark::State& state) {
    bench_display();
    const Text160 line = sample_line(160);
    SetColor(15);
    for (auto _ : state) {
        draw_text(0, 100, line); // letters past x = 639 are clipped, as on the screen
        benchmark::DoNotOptimize(screen().pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 160);
}
BENCHMARK(draw_text_160_letters);

static void draw_text_full_screen(benchmark::State& state) {
    bench_display();
    const Text160 line = sample_line(80);
    SetColor(15);
    for (auto _ : state) {
        for (int16_t row = 0; row < 60; ++row)
            draw_text(0, static_cast<int16_t>(row * 8), line);
        benchmark::DoNotOptimize(screen().pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 60 * 80);
}
BENCHMARK(draw_text_full_screen);

static void memset_full_page(benchmark::State& state) {
    std::vector<uint8_t> page(640 * 480);
    for (auto _ : state) {
        std::memset(page.data(), 15, page.size());
        benchmark::DoNotOptimize(page.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(memset_full_page);
