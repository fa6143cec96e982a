// The hard copy of the print layout page against a plain pass over the same pixels.
// Goal: print_screen_copy(479) at most 3 times the plain pass.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/shell.h"
#include "devices/printer.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "host/headless/headless_host.h"
#include "tax/edition.h"
#include "tax/flow.h"
#include "tax/input.h"
#include "tax/rules.h"

Edition edition = EDITION_A;

namespace {
// A headless machine showing the print layout of the worked example.
HeadlessHost& print_layout_host() {
    static HeadlessHost h{HeadlessOptions{}};
    static bool up = false;
    if (!up) {
        set_host(&h);
        init_display();
        SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
        ClearViewPort();
        save_under = memory_get(ImageSize(0, 0, 320, 300));
        reset_tax_input();
        TaxInput& in = tax_input;
        in.gross_income = line1_copy = 420000;
        in.status_code = 2;
        in.status_detail_code = 1;
        in.count_total = 3;
        in.count_higher = 1;
        in.split_deduction = split_deduction_copy = 40000;
        in.halvable_allowance = halvable_allowance_copy = 50000;
        in.limited_deduction = 20000;
        print_worksheet();
        h.clear_printed();
        up = true;
    }
    return h;
}
} // namespace

static void print_layout_copy(benchmark::State& state) {
    HeadlessHost& h = print_layout_host();
    for (auto _ : state) {
        print_screen_copy(479);
        benchmark::DoNotOptimize(h.printed().data());
        state.counters["bytes"] = static_cast<double>(h.printed().size());
        h.clear_printed();
    }
}
BENCHMARK(print_layout_copy)->Unit(benchmark::kMicrosecond);

// Every pixel read once with GetPixel, as the copy reads them.
static void plain_pixel_pass(benchmark::State& state) {
    print_layout_host();
    for (auto _ : state) {
        uint32_t lit = 0;
        for (int16_t y = 0; y < 480; ++y)
            for (int16_t x = 0; x < 640; ++x)
                lit += GetPixel(x, y) != 0;
        benchmark::DoNotOptimize(lit);
    }
}
BENCHMARK(plain_pixel_pass)->Unit(benchmark::kMicrosecond);
