// The machine the benchmarks draw on: one headless host, made once, with the display up and
// the viewport on the whole screen, as after the program's display start-up.
#pragma once

#include "backends/headless/headless_host.h"

HeadlessHost& bench_display();
