// The whole program run twice in one process, each run after reset_program_state(): the second
// must show, sound and print exactly what the first did, whatever the first left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "backends/headless/headless_host.h"
#include "devices/services.h"
#include "host/host_relay.h"
#include "host/screen.h"
#include "tests/support.h"

namespace {

// The page as it stood each time the program took a key: every screen a user answers.
class ScreenAtEachKey final : public HostRelay {
public:
    explicit ScreenAtEachKey(Host& inner) : HostRelay(inner) {}
    KeyStroke take_key() override {
        screens.push_back(screen().pixels);
        return HostRelay::take_key();
    }
    std::vector<std::vector<uint8_t>> screens;
};

struct Session {
    size_t held_at_start = 0; // files and blocks held when the run began
    size_t held_at_end = 0;
    int exit_code = -1;
    std::vector<std::vector<uint8_t>> screens;
    std::vector<SpeakerEvent> speaker;
    std::vector<uint8_t> printed;
};

// A part of the start-up tune, the worked example typed, computed, printed and reviewed, the
// help screen, a refused exit, and a second entry that the script's end cuts off in its form:
// the run ends holding the screen-save buffer, a typed heading and half a form.
const char* const SESSION = "wait 1500\n"
                            "key Space\n"
                            "key Enter\n"
                            "type Example\nkey Enter\nkey Enter\n"
                            "type 420000\nkey Enter\ntype 2\nkey Enter\ntype 1\nkey Enter\n"
                            "type 3\nkey Enter\ntype 1\nkey Enter\ntype 0\nkey Enter\n"
                            "type 40000\nkey Enter\ntype 50000\nkey Enter\ntype 0\nkey Enter\n"
                            "type 20000\nkey Enter\ntype 0\nkey Enter\n"
                            "key Enter\nkey Ctrl+P\n"
                            "key Right\nkey Enter\nkey Enter\n"
                            "key F1\nkey Enter\n"
                            "key Esc\nkey Enter\n"
                            "key Left\nkey Enter\ntype Second\nkey Enter\nkey Enter\n"
                            "type 1000\nkey Enter\ntype 1\n";

class ProgramState : public HeadlessTest {
protected:
    Session run_session() {
        HeadlessHost& h = start_program_host(SESSION); // after reset_program_state()
        ScreenAtEachKey watch(h);
        set_host(&watch);
        Session s;
        s.held_at_start = held_count();
        s.exit_code = run_program_main();
        s.held_at_end = held_count();
        s.screens = std::move(watch.screens);
        s.speaker = h.speaker();
        s.printed = h.printed();
        set_host(&h);
        return s;
    }
};

TEST_F(ProgramState, a_second_run_in_the_same_process_shows_sounds_and_prints_the_same) {
    const Session first = run_session();
    ASSERT_EQ(first.exit_code, 124); // the script ran out in the second entry's form
    ASSERT_FALSE(first.printed.empty());
    ASSERT_FALSE(first.speaker.empty());
    ASSERT_GT(first.screens.size(), 40u);
    EXPECT_EQ(first.held_at_start, 0u);
    ASSERT_GT(first.held_at_end, 0u); // the screen-save buffer

    const Session second = run_session();
    EXPECT_EQ(second.held_at_start, 0u) << "the first run's files and blocks are still held";
    EXPECT_EQ(second.held_at_end, first.held_at_end);
    EXPECT_EQ(second.exit_code, first.exit_code);
    ASSERT_EQ(second.screens.size(), first.screens.size());
    for (size_t i = 0; i < first.screens.size(); ++i)
        EXPECT_TRUE(second.screens[i] == first.screens[i]) << "the screen at key read " << i;
    EXPECT_EQ(second.speaker, first.speaker);
    EXPECT_TRUE(second.printed == first.printed) << "the print job differs";
}

} // namespace
