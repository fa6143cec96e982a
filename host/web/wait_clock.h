// The browser host's waits and the moments its tone changes stand for. A browser's timers
// wake a millisecond or more late. A wait that starts straight after the last one ended
// counts from that one's end, so that the lateness never adds up over a tune; and a tone
// change made straight after a late wake stands for the moment the wait was due to end, so
// that each tone lasts as long as the program held it. Free of the browser.
#pragma once

#include <cstdint>

class WaitClock {
public:
    // Program time after a wake that still counts as straight after it.
    static constexpr int64_t STRAIGHT_AFTER_US = 1000;
    // A wake later than this restarts the count: a tab the browser held back (in the
    // background, say) does not race through the waits that follow to catch up.
    static constexpr int64_t LONGEST_CARRY_US = 20000;

    // A wait of ms starts at now_us; returns when it ends.
    int64_t begin_wait(int64_t now_us, uint32_t ms);
    // The wait begun last is over; now_us is when the program runs again.
    void wait_over(int64_t now_us);
    // The program slept for another reason (a key read, a poll): nothing carries over.
    void slept() { carry_ = false; }
    // The moment a tone change made at now_us stands for.
    int64_t stamp(int64_t now_us) const;

private:
    bool straight_after(int64_t now_us) const {
        return carry_ && now_us - woke_us_ < STRAIGHT_AFTER_US;
    }

    bool carry_ = false;
    int64_t due_us_ = 0;  // when the wait begun last was due to end
    int64_t woke_us_ = 0; // when the program ran again after it
};
