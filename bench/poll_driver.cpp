// A program that polls like the menu's clock: the DOS time and the keyboard without pause,
// through the window host, redrawing a small field when the second changes. For measuring
// the CPU it costs and how late the second and the keys are. Each key read is reported; b
// sounds a 50 ms beep, t ten notes as the tune plays them; Esc ends it and reports on
// standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "backends/window/window_host.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "host/host.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
int64_t wall_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

int main() {
    Settings settings;
    std::string error;
    std::unique_ptr<Host> h;
    if (settings_from_environment(settings, error)) h = make_window_host(settings, "", error);
    if (!h) {
        std::fprintf(stderr, "poll_driver: no window: %s\n", error.c_str());
        return 1;
    }
    set_host(h.get());
    console_open();
    init_display();
    SetBkColor(1);

    long polls = 0, changes = 0;
    int64_t worst_seen_us = 0, worst_shown_us = 0;
    int last_second = -1;
    for (;;) {
        const DosTime t = dos_get_time();
        bool drew = false;
        int64_t seen_us = 0;
        if (t.second != last_second) {
            seen_us = wall_us() % 1000000; // how long after the whole second it was seen
            SetFillStyle(SOLID_FILL, static_cast<uint8_t>(t.second % 2 ? 14 : 7));
            Bar(260, 10, 275, 26);
            drew = last_second >= 0;
            last_second = t.second;
        }
        ++polls;
        const bool key = key_waiting();
        if (drew) {
            // The poll after the drawing presented it, unless a frame had not yet passed.
            const int64_t shown_us = wall_us() % 1000000;
            ++changes;
            if (std::getenv("POLL_DRIVER_EVERY"))
                std::fprintf(stderr, "second %d seen %.2f ms, shown %.2f ms\n", t.second,
                             seen_us / 1000.0, shown_us / 1000.0);
            if (seen_us < 500000 && seen_us > worst_seen_us) worst_seen_us = seen_us;
            if (shown_us < 500000 && shown_us > worst_shown_us) worst_shown_us = shown_us;
        }
        if (key) {
            const uint8_t c = read_key();
            const int64_t now = wall_us();
            std::fprintf(stderr, "key %u read at %lld.%06lld\n", c,
                         static_cast<long long>(now / 1000000),
                         static_cast<long long>(now % 1000000));
            if (c == 27) break;
            if (c == 'b') {
                // The reject beep: 1500 Hz for 50 ms.
                start_tone(1500);
                wait_ms(50);
                stop_tone();
            }
            if (c == 't') {
                // Ten notes as the tune plays them: a key check after every note.
                for (int n = 0; n < 10 && !key_waiting(); ++n) {
                    start_tone(static_cast<uint16_t>(440 + 40 * n));
                    wait_ms(90);
                    stop_tone();
                    wait_ms(30);
                }
            }
        }
    }
    std::fprintf(stderr,
                 "polls %ld, second changes %ld, second seen at most %.2f ms and the poll "
                 "after its drawing done %.2f ms after the whole second\n",
                 polls, changes, worst_seen_us / 1000.0, worst_shown_us / 1000.0);
    end_program(0);
}
