// The browser host's parts that need no browser: the page's key codes as PC keys, the
// address's settings, the program time of its waits; and the page's icons.
#include <gtest/gtest.h>

#include <string>

#include "backends/shared/keyboard.h"
#include "backends/shared/page_scaling.h"
#include "backends/web/key_codes.h"
#include "backends/web/wait_clock.h"
#include "backends/web/web_settings.h"
#include "host/local_clock.h"
#include "tests/support.h"

TEST(WebKeys, browser_codes_give_the_window_hosts_bios_keystrokes) {
    // The codes name places on the keyboard, so a layout that puts 'a' on KeyQ still types q.
    struct Case {
        const char* code;
        const char* held; // s shift, n Num Lock
        int ch, scan;     // ch < 0: nothing reaches the program
    };
    const Case cases[] = {
        {"KeyQ", "", 'q', 0x10},
        {"KeyQ", "s", 'Q', 0x10},
        {"KeyZ", "", 'z', 0x2C},
        {"Digit1", "s", '!', 0x02},
        {"Digit0", "", '0', 0x0B},
        {"Minus", "", '-', 0x0C},
        {"Equal", "", '=', 0x0D},
        {"Quote", "", '\'', 0x28},
        {"Backquote", "", '`', 0x29},
        {"Backslash", "", '\\', 0x2B},
        {"IntlBackslash", "s", '|', 0x2B},
        {"Period", "", '.', 0x34},
        {"Slash", "", '/', 0x35},
        {"Enter", "", 13, 0x1C},
        {"NumpadEnter", "", 13, 0x1C},
        {"Escape", "", 27, 0x01},
        {"Backspace", "", 8, 0x0E},
        {"Tab", "", 9, 0x0F},
        {"Space", "", ' ', 0x39},
        {"F1", "", 0, 0x3B},
        {"F10", "", 0, 0x44},
        {"ArrowLeft", "", 0, 0x4B},
        {"ArrowDown", "", 0, 0x50},
        {"Delete", "", 0, 0x53},
        {"Numpad4", "n", '4', 0x4B},
        {"Numpad4", "", 0, 0x4B},
        {"Numpad6", "n", '6', 0x4D},
        {"NumpadDecimal", "n", '.', 0x53},
        {"NumpadSubtract", "", '-', 0x4A},
        {"F11", "", -1, 0},
        {"MetaLeft", "", -1, 0},
        {"CapsLock", "", -1, 0},
        {"", "", -1, 0},
        {"KeyAB", "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code '" << c.code << "' with '" << c.held << "'");
        const std::string held = c.held;
        KeyboardState kb;
        if (held.find('s') != std::string::npos)
            kb.key_down(usb_key_of_code("ShiftLeft"), false, false, false);
        const KeyAction a =
            kb.key_down(usb_key_of_code(c.code), false, held.find('n') != std::string::npos, false);
        if (c.ch < 0) {
            EXPECT_EQ(a.kind, KeyAction::NOTHING);
            continue;
        }
        ASSERT_EQ(a.kind, KeyAction::KEY);
        EXPECT_EQ(a.key.char_code, c.ch);
        EXPECT_EQ(a.key.scan_code, c.scan);
    }
}

TEST(WebKeys, modifier_codes_hold_ctrl_and_alt_for_the_keys_after_them) {
    KeyboardState kb;
    kb.key_down(usb_key_of_code("ControlRight"), false, false, false);
    const KeyAction ctrl_p = kb.key_down(usb_key_of_code("KeyP"), false, false, false);
    EXPECT_EQ(ctrl_p.key.char_code, 16);
    EXPECT_EQ(ctrl_p.key.scan_code, 0x19);
    kb.key_up(usb_key_of_code("ControlRight"));
    kb.key_down(usb_key_of_code("AltLeft"), false, false, false);
    const KeyAction alt_x = kb.key_down(usb_key_of_code("KeyX"), false, false, false);
    EXPECT_EQ(alt_x.key.char_code, 0);
    EXPECT_EQ(alt_x.key.scan_code, 0x2D);
    EXPECT_EQ(kb.key_down(usb_key_of_code("Enter"), false, false, false).kind,
              KeyAction::TOGGLE_FULL_SCREEN);
}

TEST(WebSettings, the_address_sets_edition_card_paper_sound_and_clock) {
    WebSettings s;
    std::string error;
    ASSERT_TRUE(web_settings_from_query("", s, error));
    EXPECT_EQ(s.edition, EDITION_A);
    EXPECT_FALSE(s.machine.hercules);
    EXPECT_EQ(s.machine.printer.paper, Paper::A4);
    EXPECT_TRUE(s.machine.sound);
    EXPECT_FALSE(s.machine.clock_start);

    ASSERT_TRUE(web_settings_from_query(
        "?edition=b&display=hercules&paper=letter&sound=off&clock=2008-06-11T09%3A41%3A27&keys=on",
        s, error))
        << error;
    EXPECT_EQ(s.edition, EDITION_B);
    EXPECT_TRUE(s.machine.hercules);
    EXPECT_EQ(s.machine.printer.paper, Paper::LETTER);
    EXPECT_FALSE(s.machine.sound);
    ASSERT_TRUE(s.machine.clock_start);
    EXPECT_EQ(s.machine.clock_start->hour, 9);
    EXPECT_EQ(s.machine.clock_start->second, 27);
    EXPECT_EQ(s.on_screen_keys, true);

    // Without the '?' the same; paper names in any case, as TAXCALC_PAPER takes them.
    ASSERT_TRUE(web_settings_from_query("paper=A4&display=vga&keys=off", s, error));
    EXPECT_EQ(s.machine.printer.paper, Paper::A4);
    EXPECT_FALSE(s.machine.hercules);
    EXPECT_EQ(s.on_screen_keys, false);
    ASSERT_TRUE(web_settings_from_query("?paper=Letter", s, error));
    EXPECT_EQ(s.machine.printer.paper, Paper::LETTER);
    EXPECT_FALSE(s.on_screen_keys);
}

TEST(WebSettings, a_wrong_value_is_named_and_changes_nothing) {
    const struct {
        const char* query;
        const char* error;
    } cases[] = {
        {"?edition=c", "edition: expected a or b, got c"},
        {"?display=", "display: expected vga or hercules, got "},
        {"?paper=legal", "paper: expected a4 or letter, got legal"},
        {"?sound=OFF", "sound: expected on or off, got OFF"},
        {"?clock=2009-02-30T00:00:00",
         "clock: expected YYYY-MM-DDTHH:MM:SS, got 2009-02-30T00:00:00"},
        {"?clock=2008-06-11T09:41", "clock: expected YYYY-MM-DDTHH:MM:SS, got 2008-06-11T09:41"},
        {"?edition=b+", "edition: expected a or b, got b "},
        {"?keys=yes", "keys: expected on or off, got yes"},
        // Names: unknown, mis-cased, given twice (the value the same or not), or without '='.
        {"?edition=b&Edition=b",
         "Edition: no such setting (the settings are edition, display, paper, sound, clock and "
         "keys)"},
        {"?colour=green",
         "colour: no such setting (the settings are edition, display, paper, sound, clock and "
         "keys)"},
        {"?edition=b&display=vga&edition=a", "edition: given twice"},
        {"?paper=a4&paper=a4", "paper: given twice"},
        {"?edition", "edition: expected a or b, got "},
        {"?%65dition=b&edition=b", "edition: given twice"},
    };
    for (const auto& c : cases) {
        WebSettings s;
        s.machine.hercules = true;
        std::string error;
        EXPECT_FALSE(web_settings_from_query(c.query, s, error)) << c.query;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(s.machine.hercules) << c.query;
    }
}

TEST(WebWaits, program_time_moves_by_the_waits_and_not_by_late_wakes_or_work) {
    WaitClock w;
    w.restart(0);
    // The first note: work before it takes no program time, and a wake 3 ms late does not
    // make the tone longer, nor the rest after it.
    EXPECT_EQ(w.now(2500), 0);
    EXPECT_EQ(w.begin_wait(2600, 100), 100000);
    w.wait_over(100000);
    EXPECT_EQ(w.now(103000), 100000);
    EXPECT_EQ(w.begin_wait(103300, 50), 150000);
    w.wait_over(150000);
    // After a sleep for a key, the program time is the real time again.
    w.restart(300000);
    EXPECT_EQ(w.now(300200), 300000);
    EXPECT_EQ(w.begin_wait(300200, 10), 310000);
    w.wait_over(310000);
    // A browser that held the program back longer catches up: no race through the waits.
    const int64_t late = 310000 + WaitClock::LONGEST_LAG_US + 1;
    EXPECT_EQ(w.now(late), late);
    EXPECT_EQ(w.begin_wait(late + 500, 20), late + 20000);
}

TEST(WebLayout, whole_scales_where_they_fill_two_thirds_else_the_largest_4_3_picture_sharp) {
    struct Case {
        int page_w, page_h, out_w, out_h;
        PageView view; // smoothed, up_x, up_y, left, top, width, height
    };
    const Case cases[] = {
        // Desktop boxes: whole scales, as in the window.
        {640, 480, 1400, 1050, {false, 2, 2, 60, 45, 1280, 960}},
        {640, 480, 1000, 670, {false, 1, 1, 180, 95, 640, 480}},
        {640, 480, 1900, 1500, {false, 2, 2, 310, 270, 1280, 960}},
        {720, 348, 1600, 1200, {false, 2, 3, 80, 78, 1440, 1044}},
        {640, 480, 2100, 1500, {false, 3, 3, 90, 30, 1920, 1440}},
        // 640 of 1200 is less than two thirds: smoothed to the 4:3 box.
        {640, 480, 1230, 900, {true, 1, 1, 15, 0, 1200, 900}},
        // The page does not fit at all (an 800 x 600 window): once, smoothed down.
        {640, 480, 800, 427, {true, 1, 1, 115, 0, 569, 427}},
        // A portrait phone: the full width.
        {640, 480, 1170, 1500, {true, 1, 1, 0, 311, 1170, 877}},
        {640, 480, 300, 200, {true, 1, 1, 17, 0, 266, 200}},
        // The Hercules page twice as tall fills two thirds of the height there.
        {720, 348, 1170, 1500, {false, 1, 2, 225, 402, 720, 696}},
        {720, 348, 900, 600, {true, 1, 1, 50, 0, 800, 600}},
        // No box at all still gives a picture, never a division by zero.
        {640, 480, 0, 0, {true, 1, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.page_w << "x" << c.page_h << " in " << c.out_w << "x" << c.out_h);
        const PageView v = fit_page_view(c.page_w, c.page_h, c.out_w, c.out_h);
        EXPECT_TRUE(v == c.view) << "got smoothed " << v.smoothed << ", up " << v.up_x << " x "
                                 << v.up_y << ", at " << v.left << ", " << v.top << ", " << v.width
                                 << " x " << v.height;
        if (c.out_w > 0) {
            EXPECT_LE(v.left + v.width, c.out_w);
            EXPECT_LE(v.top + v.height, c.out_h);
        }
    }
}

TEST(WebIcons, are_the_desktop_icons_as_the_icon_maker_makes_them) {
    // The web edition keeps its icons in web/icons, so that it builds without the native
    // tools; they must stay what the icon maker makes of the picture.
    const std::string dir = temp_dir();
    for (int size : {48, 128, 192, 256, 512}) {
        const std::string kept =
            std::string(TAXCALC_WEB_SOURCE) + "/icons/taxcalc-" + std::to_string(size) + ".png";
        const std::string made = dir + "/" + std::to_string(size) + ".png";
        ASSERT_EQ(run_command(std::string(MAKE_ICON_TOOL) + " " + TAXCALC_LOGO_DRAWING + " " +
                              std::to_string(size) + " " + made)
                      .exit_code,
                  0);
        EXPECT_EQ(run_command("cmp -s " + kept + " " + made).exit_code, 0)
            << kept << " is not the icon the maker makes now; make it again with "
            << "make_icon assets/logo.txt " << size << " " << kept;
    }
}
