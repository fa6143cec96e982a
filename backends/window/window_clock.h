// The window host's clocks: a steady one for waits, presents and the speaker, and the wall
// clock, as the local time too. Free of SDL.
#pragma once

#include <cstdint>

#include "host/host.h"

// Microseconds on a clock that only moves forward.
int64_t steady_us();
// Microseconds since the epoch by the wall clock.
int64_t wall_us();
// The wall clock as the local time, to the hundredth.
LocalTime wall_local_time();
