// When a keyboard poll that finds no key may block. A program that polls over and over with
// nothing else in between (the menu's clock) would otherwise spin a core; a program that polls
// once between two waits (the tune after each note) must not be slowed. Free of SDL.
#pragma once

#include <cstdint>

class PollPacer {
public:
    // Polls in a row that answer at once before the host starts blocking.
    static constexpr int QUICK_POLLS = 8;

    // The program did something besides polling and reading the clock: drew, waited, read a
    // key, sounded a tone, printed or read a file.
    void activity() { idle_polls_ = 0; }

    // A poll found no key. Returns how many ms it may block waiting for a key: 0 for the first
    // polls of a run, then until just after the next whole second of the wall clock (the
    // clock the program reads changes only then), or until a present that is due sooner.
    // us_into_second: the wall clock's microseconds past its second; present_due_us: when the
    // next present is due from now, negative when none is waiting.
    int idle_poll(int64_t us_into_second, int64_t present_due_us);

private:
    int idle_polls_ = 0;
};
