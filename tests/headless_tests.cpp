// The headless host: the virtual clock, the key-script items, shots and the speaker log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "devices/services.h"
#include "gfx/graph.h"
#include "host/local_clock.h"
#include "host/pc_keys.h"
#include "tests/support.h"

namespace {
// A function that returns a value cannot use ASSERT, so a script that fails to parse marks the
// test failed with the parser's message and the test runs on with whatever items were filled in.
std::vector<ScriptItem> script(const std::string& text) {
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_TRUE(parse_key_script(text, items, error)) << error;
    return items;
}
} // namespace

class Headless : public HeadlessTest {
protected:
    // Sets the script and leaves the other options at their defaults; tests that need a start time
    // or a shot directory build their own HeadlessOptions.
    HeadlessHost& with_script(const std::string& text) {
        HeadlessOptions o;
        o.script = script(text);
        return start_host(o);
    }
};

TEST(KeyNames, named_and_typed_keys_give_bios_keystrokes) {
    struct Case {
        const char* name;
        uint8_t ch, scan;
    };
    const Case cases[] = {
        {"Enter", 13, 0x1C}, {"Esc", 27, 0x01},    {"Backspace", 8, 0x0E},
        {"Tab", 9, 0x0F},    {"Space", 32, 0x39},  {"F1", 0, 0x3B},
        {"F10", 0, 0x44},    {"Up", 0, 0x48},      {"Down", 0, 0x50},
        {"Left", 0, 0x4B},   {"Right", 0, 0x4D},   {"Home", 0, 0x47},
        {"End", 0, 0x4F},    {"PgUp", 0, 0x49},    {"PgDn", 0, 0x51},
        {"Ins", 0, 0x52},    {"Del", 0, 0x53},     {"KP4", '4', 0x4B},
        {"KP6", '6', 0x4D},  {"Ctrl+P", 16, 0x19}, {"Ctrl+A", 1, 0x1E},
        {"Alt+X", 0, 0x2D},  {"Alt+b", 0, 0x30},   {"Ctrl+Backspace", 127, 0x0E},
        {"a", 'a', 0x1E},    {"A", 'A', 0x1E},     {"!", '!', 0x02},
        {"`", '`', 0x29},    {"\\", '\\', 0x2B},   {"?", '?', 0x35},
        {"0", '0', 0x0B},    {"~", '~', 0x29},
    };
    for (const Case& c : cases) {
        const auto k = key_by_name(c.name);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(k->char_code, c.ch) << c.name;
        EXPECT_EQ(k->scan_code, c.scan) << c.name;
    }
    for (const char* bad : {"F11", "F0", "Ctrl+1", "Alt+", "Enterr", ""})
        EXPECT_FALSE(key_by_name(bad)) << bad;
}

TEST(KeyScript, bad_lines_are_reported_with_their_number) {
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_FALSE(parse_key_script("key Enter\n\n  # note\nkey Nope\n", items, error));
    EXPECT_EQ(error, "line 4: unknown key 'Nope'");
    for (const char* bad : {"wait x", "raw 0D", "raw 0D 1C 00", "printer 1FF", "shot", "jump 3"}) {
        items.clear();
        EXPECT_FALSE(parse_key_script(bad, items, error)) << bad;
    }
    // A line too long to be a script's is refused, and a long word is quoted in part.
    const std::string word(200, 'q');
    // 1 MB is 1,048,576 bytes: a comment line of exactly that is taken, one byte more is not.
    for (const size_t bytes : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
        items.clear();
        const bool taken =
            parse_key_script("key a\n#" + std::string(bytes - 1, 'a') + "\n", items, error);
        EXPECT_EQ(taken, bytes == 1048576) << bytes;
        if (!taken) {
            EXPECT_EQ(error, "line 2: longer than 1 MB");
        }
    }
    EXPECT_FALSE(parse_key_script("key Enter\nkey " + word + "\n", items, error));
    EXPECT_EQ(error, "line 2: unknown key '" + word.substr(0, 80) + "...'");
    EXPECT_FALSE(parse_key_script(word + " 1\n", items, error));
    EXPECT_EQ(error, "line 1: unknown item '" + word.substr(0, 80) + "...'");
}

TEST(KeyScript, type_takes_the_rest_of_the_line_verbatim) {
    const auto items = script("type a #b\nkey #\nkey x # comment\n");
    // The type line gives four items, one per character with the space and the # included. Each
    // key line gives one, and the comment after x adds none.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].key.char_code, 'a');
    EXPECT_EQ(items[1].key.char_code, ' ');
    EXPECT_EQ(items[2].key.char_code, '#');
    EXPECT_EQ(items[3].key.char_code, 'b');
    EXPECT_EQ(items[4].key.char_code, '#');
    EXPECT_EQ(items[5].key.char_code, 'x');
}

TEST_F(Headless, wait_advances_exactly) {
    with_script("key a\n");
    wait_ms(250);
    EXPECT_EQ(machine().now_ms(), 250u);
    EXPECT_TRUE(key_waiting()); // the script's key is there at once
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(machine().now_ms(), 250u);
}

TEST_F(Headless, only_a_poll_straight_after_a_poll_moves_the_clock) {
    with_script("wait 5\nkey b\nwait 100\nkey c\n");
    int polls = 0;
    while (!key_waiting())
        ++polls;
    EXPECT_EQ(polls, 6) << "the first poll follows nothing and takes no time";
    EXPECT_EQ(machine().now_ms(), 5u);
    EXPECT_EQ(read_key(), 'b');
    EXPECT_FALSE(key_waiting()); // after a read: no time
    EXPECT_EQ(machine().now_ms(), 5u);
    EXPECT_FALSE(key_waiting()); // after a poll: 1 ms
    EXPECT_EQ(machine().now_ms(), 6u);
    wait_ms(20);
    EXPECT_FALSE(key_waiting()); // after a wait: no time
    EXPECT_EQ(machine().now_ms(), 26u);
    EXPECT_EQ(read_key(), 'c');
    EXPECT_EQ(machine().now_ms(), 105u);
}

TEST_F(Headless, the_keyboard_keeps_fifteen_keys_typed_ahead_and_loses_the_rest) {
    // Sixteen keys typed ahead, then a key item that also finds the buffer full: both are
    // lost, and the script goes on past the lost key item instead of waiting for its read.
    std::string text;
    for (char c = 'a'; c <= 'p'; ++c)
        text += std::string("press ") + c + "\n";
    with_script(text + "key q\nwait 10\nkey r\n");
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(machine().queued_keys(), 15u);
    EXPECT_EQ(machine().keys_lost(), 2u);
    std::string read;
    for (int i = 0; i < 15; ++i)
        read += static_cast<char>(read_key());
    EXPECT_EQ(read, "abcdefghijklmno");
    EXPECT_EQ(read_key(), 'r');
    EXPECT_EQ(machine().now_ms(), 10u);
    // A key read makes room for one more.
    for (char c = 'a'; c <= 'p'; ++c)
        machine().press({static_cast<uint8_t>(c), 0});
    EXPECT_EQ(read_key(), 'a');
    machine().press({'z', 0});
    EXPECT_EQ(machine().queued_keys(), 15u);
    EXPECT_EQ(machine().keys_lost(), 3u);
}

TEST_F(Headless, a_read_waits_until_the_next_item_is_due) {
    with_script("wait 1200\nkey Enter\n");
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(machine().now_ms(), 1200u);
}

TEST_F(Headless, key_items_wait_for_the_program_to_read_them) {
    with_script("key a\nkey b\n");
    // Starting the host gives out no keys; the first poll takes up the first item.
    EXPECT_EQ(machine().queued_keys(), 0u);
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(machine().queued_keys(), 1u); // b is given only once a is read
    EXPECT_EQ(read_key(), 'a');
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 'b');
}

TEST_F(Headless, press_types_ahead) {
    with_script("press a\npress b\nkey c\n");
    EXPECT_TRUE(key_waiting());
    // A key item holds back what follows it, not itself: c joins the two pressed keys while they
    // are still unread.
    EXPECT_EQ(machine().queued_keys(), 3u);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 'b');
    EXPECT_EQ(read_key(), 'c');
}

TEST_F(Headless, raw_and_extended_keys_reach_both_key_paths) {
    with_script("raw 00 3B\nkey F1\nkey Left\nkey Alt+Q\n");
    // The console read hands out a key with character 0 in two reads, first the 0 and then the
    // scan code. The BIOS read returns both at once.
    EXPECT_EQ(read_key(), 0);
    EXPECT_TRUE(key_waiting()); // the scan code waits
    EXPECT_EQ(read_key(), 0x3B);
    const BiosKey f1 = bios_read_key();
    EXPECT_EQ(f1.char_code, 0);
    EXPECT_EQ(f1.scan_code, 0x3B);
    // A key whose 0 the console read took is finished whole by the BIOS read.
    EXPECT_EQ(read_key(), 0);
    const BiosKey left = bios_read_key();
    EXPECT_EQ(left.scan_code, 0x4B);
    EXPECT_EQ(left.char_code, 0);
    EXPECT_EQ(read_key(), 0);
    // This 16 is Q's scan code, 0x10, and not the character that Ctrl+P gives.
    EXPECT_EQ(read_key(), 16); // Alt+Q
}

TEST_F(Headless, running_out_of_script_ends_the_run_with_124) {
    with_script("key a\n");
    EXPECT_EQ(read_key(), 'a');
    try {
        read_key();
        FAIL() << "the read returned";
    } catch (const HostExit& e) {
        EXPECT_EQ(e.code, 124);
        EXPECT_EQ(e.message, "key script ended");
    }
}

TEST_F(Headless, polling_600_seconds_after_the_script_ends_the_run) {
    with_script("");
    uint64_t polls = 0;
    try {
        // Only the exception ends this loop, and the poll that throws is not counted.
        for (;;) {
            key_waiting();
            ++polls;
        }
    } catch (const HostExit& e) {
        EXPECT_EQ(e.code, 124);
    }
    // 600 seconds at 1 ms a poll make 600000 polls, plus the free first one.
    EXPECT_EQ(polls, 600001u); // the first poll takes no time
}

TEST_F(Headless, dos_time_and_date_read_the_virtual_clock) {
    HeadlessOptions o;
    // The 3 after the date is the weekday, Wednesday with Sunday as 0; it has to agree with the
    // date for the 4 expected after midnight.
    o.clock_start = {2008, 12, 31, 3, 23, 59, 58, 0};
    start_host(o);
    wait_ms(1500);
    DosTime t = dos_get_time();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 50);
    // The second wait brings the total to 2000 ms, exactly midnight, so day, month, year and
    // weekday must all roll over together.
    wait_ms(500);
    t = dos_get_time();
    const DosDate d = dos_get_date();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(d.year, 2009);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.weekday, 4); // 1 January 2009 was a Thursday
}

// Years have four digits: a setting takes 0001 to 9999 and nothing else, and a clock that
// reaches the last instant of 9999 stays at it rather than turning to a year it cannot show.
TEST_F(Headless, the_clock_takes_years_0001_to_9999_and_stops_at_the_last_instant) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"0001-01-01T00:00:00", true},   {"9999-12-31T23:59:59", true},
        {"0000-12-31T23:59:59", false},  {"10000-01-01T00:00:00", false},
        {"+999-01-01T00:00:00", false},  {" 2008-06-11T03:09:00", false},
        {"2008-+6-11T03:09:00", false},  {"2008-6-11T03:09:00", false},
        {"2008-06-11T03:09:00Z", false}, {"2008-06-11T03:09", false},
        {"2008-06-11 03:09:00", false},  {"", false},
    };
    for (const Case& c : cases) {
        LocalTime t{};
        EXPECT_EQ(parse_clock(c.text, t), c.taken) << c.text;
    }
    // 31 December 9999 is a Friday.
    EXPECT_EQ(civil_from_seconds(seconds_of(LAST_CLOCK_TIME), 0).weekday, 5);

    HeadlessOptions o;
    o.clock_start = {9999, 12, 31, 5, 23, 59, 58, 0};
    start_host(o);
    wait_ms(1990);
    DosTime t = dos_get_time();
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 99);
    for (const uint32_t later_ms : {10u, 1000u, 65535u}) {
        wait_ms(later_ms);
        t = dos_get_time();
        const DosDate d = dos_get_date();
        EXPECT_EQ(d.year, 9999);
        EXPECT_EQ(d.month, 12);
        EXPECT_EQ(d.day, 31);
        EXPECT_EQ(d.weekday, 5);
        EXPECT_EQ(t.hour, 23);
        EXPECT_EQ(t.minute, 59);
        EXPECT_EQ(t.second, 59);
        EXPECT_EQ(t.hundredths, 99);
    }
    // A print then is named by the last instant, never by a year past it.
    EXPECT_EQ(print_file_stem(machine().local_time()), "taxcalc-99991231-235959");
}

TEST_F(Headless, speaker_events_carry_virtual_time) {
    start_host();
    start_tone(440);
    wait_ms(100);
    stop_tone();
    start_tone(18); // too low for the speaker
    // A frequency of 0 marks a stop. The 18 Hz request must leave no event at all, not even a
    // second stop.
    const std::vector<SpeakerEvent> expected = {{0, 440}, {100, 0}};
    EXPECT_EQ(machine().speaker(), expected);
}

TEST_F(Headless, shot_is_taken_at_the_next_read_or_inside_a_running_wait) {
    const std::string dir = temp_dir();
    HeadlessOptions o;
    o.script = script("shot a.png\nkey x\nwait 50\nshot b.png\nkey y\n");
    o.shot_dir = dir;
    start_host(o);
    int16_t driver = VGA_DRIVER, mode = VGA_HI;
    InitGraph(driver, mode, "");
    PutPixel(0, 0, 15);
    EXPECT_EQ(read_key(), 'x'); // a.png taken before x is given
    wait_ms(1000);              // b.png falls inside this wait
    // An ASSERT, because the next line indexes the second entry.
    ASSERT_EQ(machine().shots_taken().size(), 2u);
    EXPECT_EQ(machine().shots_taken()[1], dir + "/b.png");
    std::ifstream png(dir + "/a.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 24u);
    // PNG stores its numbers high byte first. The 8-byte signature and the header chunk's length
    // and type fill bytes 0 to 15, so the width is at 16 and the height at 20, and 24 bytes must
    // be present.
    auto be32 = [&](size_t at) {
        return (uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) |
               (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
    };
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 480u);
}

TEST_F(Headless, printer_item_sets_the_status_the_bios_reports) {
    with_script("printer 30\nkey a\n");
    // The read is needed before the status check: it carries the script past the printer item. The
    // item's value is hexadecimal.
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(bios_printer(2, 0, 0), 0x30);
}
