// Pages presented per second by the window host at full load: every pixel of the page changes
// before each present. Needs a display (under Xvfb: xvfb-run -s "-screen 0 1600x1200x24").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "backends/window/window_host.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "host/host.h"
#include "host/screen.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
// The window host with the display open, made once; null (and the benchmark skipped) when
// there is no display.
Host* window(benchmark::State& state) {
    static std::unique_ptr<Host> h;
    static std::string why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        Settings settings;
        if (settings_from_environment(settings, why)) h = make_window_host(settings, "", why);
        if (h) {
            set_host(h.get());
            init_display();
        }
    }
    if (!h) state.SkipWithError(("no window: " + why).c_str());
    return h.get();
}

void change_every_pixel(int round) {
    SetFillStyle(SOLID_FILL, static_cast<uint8_t>(round % 2 ? 14 : 1));
    Bar(0, 0, GetMaxX(), GetMaxY());
}
} // namespace

// The whole page scaled and pushed at once, as fast as it goes.
static void full_page_present(benchmark::State& state) {
    Host* h = window(state);
    if (!h) return;
    int round = 0;
    for (auto _ : state) {
        change_every_pixel(++round);
        present_page_now(*h);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = pages presented");
}
BENCHMARK(full_page_present)->UseRealTime()->MinTime(2.0);

// The program's own path: the whole page changed, then a keyboard poll, which presents at
// most once a display frame; the rest of the polls only pump the window's events.
static void full_page_change_and_poll(benchmark::State& state) {
    Host* h = window(state);
    if (!h) return;
    int round = 0;
    for (auto _ : state) {
        change_every_pixel(++round);
        benchmark::DoNotOptimize(h->key_ready());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = page changes, presents at most one a frame");
}
BENCHMARK(full_page_change_and_poll)->UseRealTime()->MinTime(2.0);
