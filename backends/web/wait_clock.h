// The browser host's program time: where the program's waits begin and end, and the moments
// its tone changes stand for. It moves only by the waits, as the headless host's clock does,
// and is set to the real time again whenever the program has slept for a key; what the program
// does between (work, and the browser's own pauses in it, such as compiling code the first
// time it runs) does not move it, so that a browser that wakes late or works slowly never
// makes a tone last longer or shorter than the program held it. Free of the browser.
#pragma once

#include <cstdint>

class WaitClock {
public:
    // Behind the real time by more than this, the program time catches up with it: a tab the
    // browser held back (in the background, say) does not race through the waits that follow,
    // and a tone change is never placed so far back that the speaker cannot place it.
    static constexpr int64_t LONGEST_LAG_US = 100000;

    // The program starts, or runs again after it slept for a key (a key read, a poll), at
    // real time real_us.
    void restart(int64_t real_us) { program_us_ = real_us; }
    // A wait of ms begins at real time real_us; returns the program time it ends at.
    int64_t begin_wait(int64_t real_us, uint32_t ms) { return now(real_us) + int64_t{ms} * 1000; }
    // The wait that ends at due_us is over.
    void wait_over(int64_t due_us) { program_us_ = due_us; }
    // The program time at real time real_us, which a tone change made then stands for.
    int64_t now(int64_t real_us) {
        if (real_us - program_us_ > LONGEST_LAG_US) program_us_ = real_us;
        return program_us_;
    }

private:
    int64_t program_us_ = 0;
};
