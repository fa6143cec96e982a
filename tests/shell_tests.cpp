// The spine: the start-up order as the host sees it, and whole-program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell.h"
#include "host/host_relay.h"
#include "tests/support.h"

namespace {
// Reads a big-endian 32-bit number at byte offset `at` of a PNG. After the 8-byte signature and
// the 8 bytes of IHDR length and type, the width starts at 16 and the height at 20. A file that is
// absent or too short gives 0, which matches no expected size.
uint32_t png_dimension(const std::string& path, size_t at) {
    std::ifstream f(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < at + 4) return 0;
    // The casts matter where char is signed: 640 is stored as 00 00 02 80, and a sign-extended
    // 0x80 would set all the higher bits.
    return (uint8_t(b[at]) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) |
           uint8_t(b[at + 3]);
}
} // namespace

class Shell : public HeadlessTest {};

TEST_F(Shell, start_up_calls_the_services_in_order_and_esc_esc_ends_with_0) {
    HeadlessOptions o;
    o.data_dir = program_data_dir();
    std::string error;
    // The first key stops the start-up tune and is dropped.
    ASSERT_TRUE(parse_key_script("key Space\nkey Esc\nkey Esc\n", o.script, error));
    start_host(o);
    // No expected exit has -1, so a program_main() that returns without throwing HostExit fails
    // the check below.
    int code = -1;
    try {
        program_main();
    } catch (const HostExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    const std::vector<std::string>& t = machine().trace();
    const std::vector<std::string> first = {"console_open",          "printer_open",
                                            "device_errors_ignored", "break_check_off",
                                            "text_screen_clear",     "display_open"};
    // ASSERT rather than EXPECT, because begin() + 6 below would run past the end of a shorter
    // trace.
    ASSERT_GE(t.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6), first);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "display_close");
    EXPECT_EQ(t.back(), "end 0");
}

// The flag the web page asks before leaving: set while a heading or an entry is typed or a
// worksheet shows, as the program reads each key.
TEST_F(Shell, work_on_screen_holds_from_a_new_entry_until_the_menu_shows_again) {
    // Stands between the program and the real host and samples work_on_screen before passing the
    // call on, so each digit shows the flag as the program asks for a key, not after it has acted
    // on it.
    struct Watch final : HostRelay {
        using HostRelay::HostRelay;
        std::string at_keys; // per key read: 1 with work on the screen, 0 without
        KeyStroke take_key() override {
            at_keys += work_on_screen ? '1' : '0';
            return HostRelay::take_key();
        }
    };
    // The start screen, the menu, the help, the menu, a heading typed and kept, the form
    // quit with 0, the menu again and the exit question.
    HeadlessHost& inner = start_program_host("key Space\nkey F1\nkey Enter\nkey Enter\ntype Ex\n"
                                             "key Enter\nkey Enter\ntype 0\nkey Enter\n"
                                             "key Esc\nkey Esc\n");
    Watch watch(inner);
    // The relay must be in place before the program runs, or its key reads would go straight to
    // the inner host and at_keys would stay empty.
    set_host(&watch);
    EXPECT_EQ(run_program_main(), 0);
    // One digit for each of the 12 keys: Space, F1 and two Enters give 0000; E, x, two Enters, 0
    // and Enter give 111111; the two Escs give 00.
    EXPECT_EQ(watch.at_keys, "000011111100");
    EXPECT_FALSE(work_on_screen);
}

TEST(Program, esc_twice_ends_with_exit_code_0) {
    for (const char* program : {TAXCALC_PROGRAM, TAXCALC_PROGRAM_B}) {
        const ProgramRun r = run_program(program, "key Space\nkey Esc\nkey Esc\n");
        EXPECT_EQ(r.exit_code, 0) << program << ": " << r.err;
    }
}

TEST(Program, script_running_out_ends_with_124) {
    // The single Esc only stops the start-up tune, so the program still wants a key when the
    // script is empty.
    const ProgramRun r = run_program(TAXCALC_PROGRAM, "key Esc\n");
    EXPECT_EQ(r.exit_code, 124);
    EXPECT_EQ(r.err, "key script ended\n");
}

TEST(Program, shot_is_the_size_of_the_card) {
    const std::string dir = temp_dir();
    for (bool herc : {false, true}) {
        const std::string shot = dir + (herc ? "/herc.png" : "/vga.png");
        std::vector<std::string> env;
        // With no variable set the display is the 640 by 480 VGA one.
        if (herc) env.push_back("TAXCALC_DISPLAY=hercules");
        const ProgramRun r =
            run_program(TAXCALC_PROGRAM, "shot " + shot + "\nkey Space\nkey Esc\nkey Esc\n", env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(png_dimension(shot, 16), herc ? 720u : 640u);
        EXPECT_EQ(png_dimension(shot, 20), herc ? 348u : 480u);
    }
}

TEST(Program, wrong_settings_end_with_a_clear_line_and_code_1) {
    const ProgramRun host = run_program(TAXCALC_PROGRAM, "", {"TAXCALC_HOST=mainframe"});
    EXPECT_EQ(host.exit_code, 1);
    EXPECT_NE(host.err.find("TAXCALC_HOST"), std::string::npos) << host.err;
    const ProgramRun clock = run_program(TAXCALC_PROGRAM, "", {"TAXCALC_CLOCK=yesterday"});
    EXPECT_EQ(clock.exit_code, 1);
    EXPECT_NE(clock.err.find("TAXCALC_CLOCK"), std::string::npos) << clock.err;
}

TEST(Program, no_display_names_the_display_tried_and_the_headless_host) {
    // Both display variables are emptied so that a desktop running the tests cannot lend its own,
    // and SDL is held to its X11 driver.
    const ProgramRun r =
        run_program(TAXCALC_PROGRAM, "",
                    {"TAXCALC_HOST=window", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("TAXCALC_HOST=headless"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << r.err;
    // A display number no X server has.
    int free_display = 100;
    // A number counts as free only if neither its socket nor its lock file exists; with X100
    // present, 101 is tried next.
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free_display)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(free_display) + "-lock"))
        ++free_display;
    const std::string display = ":" + std::to_string(free_display);
    const ProgramRun named = run_program(
        TAXCALC_PROGRAM, "", {"TAXCALC_HOST=window", "DISPLAY=" + display, "WAYLAND_DISPLAY="});
    EXPECT_EQ(named.exit_code, 1);
    // rfind with position 0 can match only at the start, so this is a prefix test; the reason
    // after the bracket is left open.
    EXPECT_EQ(named.err.rfind("taxcalc: cannot open a window on DISPLAY=" + display + " (", 0), 0u)
        << named.err;
}
