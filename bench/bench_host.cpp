// The benchmarks' headless machine.
#include "bench/bench_host.h"

#include "gfx/display.h"
#include "gfx/graph.h"

// Only the first call sets the host, display and viewport; later calls return the machine as
// earlier drawing left it.
HeadlessHost& bench_display() {
    static HeadlessHost h{HeadlessOptions{}};
    static bool up = false;
    if (!up) {
        set_host(&h);
        init_display();
        SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
        up = true;
    }
    return h;
}
