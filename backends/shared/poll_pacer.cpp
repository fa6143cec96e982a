// The back-off rule for a program that polls the keyboard without pause.
#include "backends/shared/poll_pacer.h"

#include <algorithm>

int PollPacer::idle_poll(int64_t us_into_second, int64_t present_due_us) {
    if (idle_polls_ < QUICK_POLLS) {
        ++idle_polls_;
        return 0;
    }
    // Wake a millisecond after the second turns, so that the time read then shows it.
    int64_t wait_us = 1000000 - std::clamp<int64_t>(us_into_second, 0, 999999) + 1000;
    if (present_due_us >= 0) wait_us = std::min(wait_us, present_due_us);
    return static_cast<int>((wait_us + 999) / 1000);
}
