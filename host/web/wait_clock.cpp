// The carry rule of the browser's waits.
#include "host/web/wait_clock.h"

// A wait begun straight after a wake counts from the previous due time: due at 10000, woken at
// 11500, a 10 ms wait ends at 20000.
int64_t WaitClock::begin_wait(int64_t now_us, uint32_t ms) {
    const int64_t from = straight_after(now_us) ? due_us_ : now_us;
    due_us_ = from + int64_t{ms} * 1000;
    carry_ = false;
    return due_us_;
}

void WaitClock::wait_over(int64_t now_us) {
    woke_us_ = now_us;
    carry_ = now_us >= due_us_ && now_us - due_us_ <= LONGEST_CARRY_US;
}

int64_t WaitClock::stamp(int64_t now_us) const {
    return straight_after(now_us) ? due_us_ + (now_us - woke_us_) : now_us;
}
