// The window host's parts that need no display or sound card: the keyboard as the BIOS gives
// it, the picture's place and scale in the window, the square wave's timing, the poll rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/shared/keyboard.h"
#include "backends/shared/page_scaling.h"
#include "backends/shared/poll_pacer.h"
#include "backends/window/printer_thread.h"
#include "backends/window/printer_title.h"
#include "backends/window/square_wave.h"
#include "tests/support.h"

namespace {

KeyMods mods(const char* held, bool num_lock = false, bool caps_lock = false) {
    KeyMods m;
    for (const char* p = held; *p; ++p) {
        if (*p == 's') m.shift = true;
        if (*p == 'c') m.ctrl = true;
        if (*p == 'a') m.alt = true;
    }
    m.num_lock = num_lock;
    m.caps_lock = caps_lock;
    return m;
}

constexpr uint16_t letter(char c) { return static_cast<uint16_t>(usb::A + (c - 'a')); }

} // namespace

TEST(WindowKeyboard, physical_keys_give_bios_keystrokes) {
    struct Case {
        uint16_t key;
        KeyMods mods;
        int ch, scan; // ch < 0: the key gives nothing
    };
    const Case cases[] = {
        {letter('a'), mods(""), 'a', 0x1E},
        {letter('a'), mods("s"), 'A', 0x1E},
        {letter('a'), mods("", false, true), 'A', 0x1E},  // Caps Lock
        {letter('a'), mods("s", false, true), 'a', 0x1E}, // Caps Lock and Shift
        {letter('p'), mods("c"), 16, 0x19},               // Ctrl-P
        {letter('z'), mods("c"), 26, 0x2C},
        {letter('x'), mods("a"), 0, 0x2D},  // Alt+letter
        {letter('x'), mods("ca"), 0, 0x2D}, // Alt wins over Ctrl
        {usb::DIGIT_1, mods(""), '1', 0x02},
        {usb::DIGIT_1, mods("s"), '!', 0x02},
        {usb::DIGIT_1, mods("a"), 0, 0x78},
        {usb::DIGIT_0, mods("s"), ')', 0x0B},
        {usb::SLASH, mods("s"), '?', 0x35},
        {usb::F1, mods(""), 0, 0x3B},
        {usb::F1, mods("s"), 0, 0x54},
        {usb::F10, mods("a"), 0, 0x71},
        {usb::UP, mods(""), 0, 0x48},
        {usb::DOWN, mods(""), 0, 0x50},
        {usb::LEFT, mods("", true), 0, 0x4B}, // grey arrows ignore Num Lock
        {usb::RIGHT, mods(""), 0, 0x4D},
        {usb::LEFT, mods("c"), 0, 0x73},
        {usb::KP_4, mods("", true), '4', 0x4B},
        {usb::KP_6, mods("", true), '6', 0x4D},
        {usb::KP_4, mods(""), 0, 0x4B},
        {usb::KP_6, mods(""), 0, 0x4D},
        {usb::KP_6, mods("s", true), 0, 0x4D}, // Shift undoes Num Lock
        {usb::KP_5, mods(""), -1, 0},
        {usb::ENTER, mods(""), 13, 0x1C},
        {usb::KP_ENTER, mods(""), 13, 0x1C},
        {usb::ESC, mods(""), 27, 0x01},
        {usb::BACKSPACE, mods(""), 8, 0x0E},
        {usb::BACKSPACE, mods("c"), 127, 0x0E},
        {usb::TAB, mods(""), 9, 0x0F},
        {usb::TAB, mods("s"), 0, 0x0F},
        {usb::SPACE, mods("s"), ' ', 0x39},
        {usb::GRAVE, mods("a"), -1, 0},
        {usb::PRINT_SCREEN, mods(""), -1, 0},
    };
    for (const Case& c : cases) {
        const std::optional<KeyStroke> k = pc_keystroke(c.key, c.mods);
        SCOPED_TRACE(testing::Message() << "usb key " << c.key << " shift " << c.mods.shift
                                        << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt);
        if (c.ch < 0) {
            EXPECT_FALSE(k.has_value());
            continue;
        }
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->char_code, c.ch);
        EXPECT_EQ(k->scan_code, c.scan);
    }
}

TEST(WindowKeyboard, host_keys_never_reach_the_program) {
    KeyboardState kb;
    kb.key_down(usb::LEFT_ALT, false, false, false);
    EXPECT_EQ(kb.key_down(usb::ENTER, false, false, false).kind, KeyAction::TOGGLE_FULL_SCREEN);
    // Holding the keys down does not toggle again and again.
    EXPECT_EQ(kb.key_down(usb::ENTER, true, false, false).kind, KeyAction::NOTHING);
    // Alt+letter stays the program's.
    const KeyAction alt_x = kb.key_down(letter('x'), false, false, false);
    EXPECT_EQ(alt_x.kind, KeyAction::KEY);
    EXPECT_EQ(alt_x.key.char_code, 0);
    EXPECT_EQ(alt_x.key.scan_code, 0x2D);
    kb.key_up(usb::LEFT_ALT);
    EXPECT_EQ(kb.key_down(usb::ENTER, false, false, false).kind, KeyAction::KEY);
    EXPECT_EQ(kb.key_down(usb::PRINT_SCREEN, false, false, false).kind, KeyAction::SAVE_PICTURE);
    EXPECT_EQ(kb.key_down(usb::LEFT_SHIFT, false, false, false).kind, KeyAction::NOTHING);
}

TEST(WindowKeyboard, modifiers_follow_key_events_and_focus) {
    KeyboardState kb;
    auto typed = [&](uint16_t key, bool repeat = false) {
        return kb.key_down(key, repeat, false, false).key.char_code;
    };
    kb.key_down(usb::RIGHT_SHIFT, false, false, false);
    EXPECT_EQ(typed(letter('q')), 'Q');
    EXPECT_EQ(typed(letter('q'), true), 'Q'); // the system's key repeat gives the key again
    kb.key_down(usb::LEFT_SHIFT, false, false, false);
    kb.key_up(usb::RIGHT_SHIFT);
    EXPECT_EQ(typed(letter('q')), 'Q'); // the other Shift is still down
    kb.key_up(usb::LEFT_SHIFT);
    EXPECT_EQ(typed(letter('q')), 'q');

    // Alt held while the window loses the keyboard is not stuck afterwards.
    kb.key_down(usb::RIGHT_ALT, false, false, false);
    kb.key_down(usb::LEFT_CTRL, false, false, false);
    kb.focus_lost();
    EXPECT_EQ(typed(letter('q')), 'q');
}

TEST(WindowKeyboard, buffer_keeps_fifteen_keys_in_order) {
    KeyBuffer b;
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(b.push({static_cast<uint8_t>('a' + i), 0}));
    EXPECT_FALSE(b.push({'z', 0})); // the sixteenth is lost, as on a PC
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.pop().char_code, 'a' + i);
    // Room for five more, which wrap round the ring and come out after the ten left.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(b.push({static_cast<uint8_t>('A' + i), 0}));
    EXPECT_FALSE(b.push({'Z', 0}));
    std::string out;
    while (!b.empty())
        out += static_cast<char>(b.pop().char_code);
    EXPECT_EQ(out, "fghijklmnoABCDE");
}

TEST(WindowPicture, fit_takes_whole_scales_at_four_by_three) {
    struct Case {
        int page_w, page_h, out_w, out_h;
        PictureFit fit; // scale_x, scale_y, left, top, width, height
    };
    const Case cases[] = {
        {640, 480, 1280, 960, {2, 2, 0, 0, 1280, 960}},
        {640, 480, 1600, 1200, {2, 2, 160, 120, 1280, 960}},
        {640, 480, 1920, 1080, {2, 2, 320, 60, 1280, 960}},
        {640, 480, 1279, 960, {1, 1, 319, 240, 640, 480}},
        {640, 480, 2560, 1920, {4, 4, 0, 0, 2560, 1920}},
        // The Hercules page: 2 x 3 is within 4 % of 4:3; 4 x 6 wins over 3 x 5 (7 % off).
        {720, 348, 1600, 1200, {2, 3, 80, 78, 1440, 1044}},
        {720, 348, 3840, 2160, {4, 6, 480, 36, 2880, 2088}},
        // No scale near 4:3 fits: the closest one that does.
        {720, 348, 1024, 768, {1, 2, 152, 36, 720, 696}},
        // Too small for any picture: the smallest one, centred and cut.
        {640, 480, 600, 400, {1, 1, -20, -40, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.page_w << "x" << c.page_h << " in " << c.out_w << "x" << c.out_h);
        const PictureFit f = fit_picture(c.page_w, c.page_h, c.out_w, c.out_h);
        EXPECT_EQ(f.scale_x, c.fit.scale_x);
        EXPECT_EQ(f.scale_y, c.fit.scale_y);
        EXPECT_EQ(f.left, c.fit.left);
        EXPECT_EQ(f.top, c.fit.top);
        EXPECT_EQ(f.width, c.fit.width);
        EXPECT_EQ(f.height, c.fit.height);
    }
    // The window sizes at start: twice the page where the desktop allows, else once.
    EXPECT_EQ(picture_at_scale(640, 480, 2), (PictureFit{2, 2, 0, 0, 1280, 960}));
    EXPECT_EQ(picture_at_scale(720, 348, 2), (PictureFit{2, 3, 0, 0, 1440, 1044}));
    EXPECT_EQ(picture_at_scale(720, 348, 1), (PictureFit{1, 2, 0, 0, 720, 696}));
}

namespace {

// A 3 x 2 page of colours 1 to 6 and a 32-bit target of 10 x 8 pixels filled with 0xEE.
struct SmallPage {
    Screen page;
    uint32_t shown[256];
    std::vector<uint32_t> out = std::vector<uint32_t>(10 * 8, 0xEE);
    PixelTarget target{reinterpret_cast<uint8_t*>(out.data()), 10 * 4, 10, 8, 4};

    SmallPage() {
        page.resize(3, 2, false);
        for (int i = 0; i < 6; ++i)
            page.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
        for (int i = 0; i < 256; ++i)
            shown[i] = static_cast<uint32_t>(0xA0 + i);
    }
    // The target as rows of characters: the shown colour's digit, '.' where untouched.
    std::string picture() const {
        std::string s;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                const uint32_t v = out[static_cast<size_t>(y) * 10 + x];
                s += v == 0xEE ? '.' : static_cast<char>('0' + (v - 0xA0));
            }
            s += '\n';
        }
        return s;
    }
};

} // namespace

TEST(WindowPicture, scaler_repeats_each_page_pixel_and_reports_what_it_wrote) {
    SmallPage p;
    const PictureFit fit{2, 3, 1, 1, 6, 6};
    EXPECT_EQ(scale_page_rect(p.page, p.shown, fit, 0, 0, 2, 1, p.target), (PixelRect{1, 1, 6, 6}));
    EXPECT_EQ(p.picture(), "..........\n"
                           ".112233...\n"
                           ".112233...\n"
                           ".112233...\n"
                           ".445566...\n"
                           ".445566...\n"
                           ".445566...\n"
                           "..........\n");

    // Only the changed rectangle: page pixel (2, 1) alone.
    SmallPage q;
    EXPECT_EQ(scale_page_rect(q.page, q.shown, fit, 2, 1, 2, 1, q.target), (PixelRect{5, 4, 2, 3}));
    EXPECT_EQ(q.picture(), "..........\n"
                           "..........\n"
                           "..........\n"
                           "..........\n"
                           ".....66...\n"
                           ".....66...\n"
                           ".....66...\n"
                           "..........\n");
}

TEST(WindowPicture, scaler_cuts_at_the_window_and_the_page) {
    SmallPage p;
    // The picture hangs over the left and bottom edges; the rectangle asked for runs past the
    // page.
    const PictureFit fit{3, 3, -2, 4, 9, 6};
    EXPECT_EQ(scale_page_rect(p.page, p.shown, fit, -5, -5, 40, 40, p.target),
              (PixelRect{0, 4, 7, 4}));
    EXPECT_EQ(p.picture(), "..........\n"
                           "..........\n"
                           "..........\n"
                           "..........\n"
                           "1222333...\n"
                           "1222333...\n"
                           "1222333...\n"
                           "4555666...\n");
    // A picture wholly outside writes nothing.
    EXPECT_EQ(scale_page_rect(p.page, p.shown, PictureFit{1, 1, 20, 0, 3, 2}, 0, 0, 2, 1, p.target),
              PixelRect{});
}

TEST(WindowPicture, scaler_writes_narrow_pixel_formats_low_byte_first) {
    Screen page;
    page.resize(2, 1, false);
    page.pixels = {1, 2};
    uint32_t shown[256] = {};
    shown[1] = 0x112233;
    shown[2] = 0x445566;
    std::vector<uint8_t> out(12, 0);
    const PixelTarget t{out.data(), 12, 4, 1, 3};
    EXPECT_EQ(scale_page_rect(page, shown, PictureFit{2, 1, 0, 0, 4, 1}, 0, 0, 1, 0, t),
              (PixelRect{0, 0, 4, 1}));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x66,
                                         0x55, 0x44}));
}

void PrintTo(const PageRect& r, std::ostream* os) {
    *os << "(" << r.x1 << "," << r.y1 << ")-(" << r.x2 << "," << r.y2 << ")";
}

TEST(WindowPicture, changed_rects_find_what_differs_from_the_page_last_shown) {
    Screen page;
    page.resize(16, 30, false);
    std::vector<uint8_t> shown;
    PageRect r[4];
    auto changes = [&](int x1, int y1, int x2, int y2, int most) {
        const int n = changed_rects(page, shown, x1, y1, x2, y2, r, most);
        return std::vector<PageRect>(r, r + n);
    };
    using Rects = std::vector<PageRect>;
    // Nothing shown yet: all that was asked for, cut to the page.
    EXPECT_EQ(changes(-3, 2, 40, 5, 4), (Rects{{0, 2, 15, 5}}));
    EXPECT_EQ(changes(0, 0, 15, 29, 4), Rects{});

    auto set = [&](int x, int y) { page.pixels[static_cast<size_t>(y) * 16 + x] = 9; };
    // Two changes in one row, one ten rows below, two rows within MERGE_ROWS (8) of each
    // other nine rows below that.
    set(3, 2), set(5, 2), set(10, 12), set(1, 21), set(7, 28);
    EXPECT_EQ(changes(0, 0, 15, 29, 4), (Rects{{3, 2, 5, 2}, {10, 12, 10, 12}, {1, 21, 7, 28}}));
    EXPECT_EQ(changes(0, 0, 15, 29, 4), Rects{}); // now shown

    // Out of rectangles: the last takes in the rest.
    set(0, 0), set(15, 10), set(4, 29);
    EXPECT_EQ(changes(0, 0, 15, 29, 2), (Rects{{0, 0, 0, 0}, {4, 10, 15, 29}}));

    // Only the rectangle asked for is looked at; what changed outside it is found later.
    set(2, 5), set(12, 5);
    EXPECT_EQ(changes(0, 0, 7, 29, 4), (Rects{{2, 5, 2, 5}}));
    EXPECT_EQ(changes(0, 0, 15, 29, 4), (Rects{{12, 5, 12, 5}}));
}

namespace {

// Plays requests through the generator buffer by buffer, as the audio device would ask for
// them: callback k comes at k * 10 ms plus late_us[k % size]. Returns every sample made.
struct Request {
    int64_t time_us;
    uint16_t freq_hz;
};
std::vector<int16_t> play(const std::vector<Request>& requests, int buffers,
                          const std::vector<int64_t>& late_us = {0}) {
    SquareWave wave(48000, 480);
    std::vector<int16_t> out(static_cast<size_t>(buffers) * 480);
    size_t next = 0;
    for (int k = 0; k < buffers; ++k) {
        const int64_t now = int64_t{k} * 10000 + late_us[static_cast<size_t>(k) % late_us.size()];
        // Requests made before the device asks are seen by this buffer.
        while (next < requests.size() && requests[next].time_us < now) {
            wave.request(requests[next].time_us, requests[next].freq_hz);
            ++next;
        }
        wave.render(&out[static_cast<size_t>(k) * 480], 480, now);
    }
    return out;
}

// The first and one past the last sample that sound.
std::pair<int, int> sounding_span(const std::vector<int16_t>& s) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(s.size()); ++i)
        if (s[static_cast<size_t>(i)] != 0) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last + 1};
}

constexpr int RAMP_SAMPLES = 96; // 2 ms at 48 kHz

} // namespace

TEST(WindowSpeaker, a_fifty_ms_beep_lasts_fifty_ms_however_the_buffers_fall) {
    // The first buffer is asked for at 0 and stands for the 10 ms before it, so sample n is
    // the moment n / 48 ms - 10 ms. A tone from 25 ms to 75 ms starts at sample 1680 and stops
    // 2400 samples later, then fades out over the ramp.
    const std::vector<Request> beep = {{25000, 1500}, {75000, 0}};
    const std::vector<std::vector<int64_t>> lateness = {
        {0}, {0, 3000, 500, 7000, 0, 1200}, {0, 9000, 9000, 2000}};
    for (const auto& late : lateness) {
        const auto [first, end] = sounding_span(play(beep, 12, late));
        SCOPED_TRACE(testing::Message() << "callbacks late by up to " << late.back() << " us");
        EXPECT_NEAR(first, 1680, 1);
        EXPECT_NEAR(end - first, 2400 + RAMP_SAMPLES, 2);
    }
}

TEST(WindowSpeaker, tones_rise_and_fall_without_a_click_at_moderate_volume) {
    const auto s = play({{15000, 440}, {215000, 0}}, 30);
    const auto [first, end] = sounding_span(s);
    const double full = SquareWave::VOLUME * 32767;
    int peak = 0;
    for (int16_t v : s)
        peak = std::max(peak, std::abs(int{v}));
    EXPECT_LE(peak, full * 1.05);
    EXPECT_GE(peak, full * 0.95);
    // A tenth of the ramp into the tone, and a tenth of it before silence, the wave is still
    // within a tenth of its full height (and a little for the smoothed edges).
    for (int i = first; i < first + RAMP_SAMPLES / 10; ++i)
        EXPECT_LE(std::abs(int{s[static_cast<size_t>(i)]}), full * 0.12) << "sample " << i;
    for (int i = end - RAMP_SAMPLES / 10; i < end; ++i)
        EXPECT_LE(std::abs(int{s[static_cast<size_t>(i)]}), full * 0.12) << "sample " << i;
    for (size_t i = static_cast<size_t>(end); i < s.size(); ++i)
        ASSERT_EQ(s[i], 0);
}

TEST(WindowSpeaker, wave_has_the_requested_period_and_changes_tone_without_a_gap) {
    // 1000 Hz at 48 kHz: 48 samples a period, 24 up and 24 down. Then 2000 Hz at once.
    const auto s = play({{5000, 1000}, {55000, 2000}, {105000, 0}}, 14);
    auto crossings = [&](int from, int to) {
        int n = 0;
        for (int i = from + 1; i < to; ++i)
            if ((s[static_cast<size_t>(i - 1)] > 0) != (s[static_cast<size_t>(i)] > 0)) ++n;
        return n;
    };
    // Sample n stands for n / 48 ms - 10 ms: the first tone holds samples 720 to 3120, the
    // second 3120 to 5520.
    EXPECT_NEAR(crossings(800, 3000), 2200 / 24, 1);
    EXPECT_NEAR(crossings(3200, 5400), 2200 / 12, 1);
    // No gap at the change: only a lone sample at a smoothed edge is ever 0.
    int run = 0, longest = 0;
    for (int i = 3020; i < 3220; ++i) {
        run = s[static_cast<size_t>(i)] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 1);
}

namespace {

// A stand-in for the sound device: it runs only from a start the wave asks for to the next
// stop, its first buffer coming start_delay_us after the start and one every 10 ms after
// that. It keeps each sample with the moment it is heard, which is when its buffer was asked
// for and its place in it.
struct HeardSample {
    int64_t heard_us;
    int16_t value;
};
struct StandInDevice {
    SquareWave wave{48000, 480};
    int64_t start_delay_us = 0;
    bool running = false;
    int starts = 0, stops = 0;
    std::vector<int64_t> buffers_at_us;
    std::vector<HeardSample> heard;

    // Plays the requests and lets the device start and stop as the wave decides after each
    // request and each buffer, until end_us.
    void play(const std::vector<Request>& requests, int64_t end_us) {
        int64_t next_buffer_us = 0;
        size_t next = 0;
        for (;;) {
            const int64_t request_at = next < requests.size() ? requests[next].time_us : end_us;
            if (running && next_buffer_us <= request_at) {
                int16_t out[480];
                wave.render(out, 480, next_buffer_us);
                buffers_at_us.push_back(next_buffer_us);
                for (int i = 0; i < 480; ++i)
                    heard.push_back({next_buffer_us + int64_t{i} * 1000000 / 48000, out[i]});
                next_buffer_us += 10000;
            } else if (next < requests.size()) {
                wave.request(requests[next].time_us, requests[next].freq_hz);
                ++next;
            } else {
                return;
            }
            switch (wave.device_step(running)) {
            case SquareWave::DeviceStep::START:
                wave.restart(48000, 480);
                running = true;
                ++starts;
                next_buffer_us = requests[next - 1].time_us + start_delay_us;
                break;
            case SquareWave::DeviceStep::STOP:
                running = false;
                ++stops;
                break;
            case SquareWave::DeviceStep::KEEP:
                break;
            }
        }
    }
    // The moments the first and one past the last sample heard between from_us and to_us.
    std::pair<int64_t, int64_t> sounding(int64_t from_us, int64_t to_us) const {
        int64_t first = -1, last = -1;
        for (const HeardSample& h : heard)
            if (h.heard_us >= from_us && h.heard_us < to_us && h.value != 0) {
                if (first < 0) first = h.heard_us;
                last = h.heard_us;
            }
        return {first, last + 1000000 / 48000};
    }
};

} // namespace

TEST(WindowSpeaker, device_stops_in_silence_and_a_later_tone_is_heard_at_its_time) {
    // Two 50 ms beeps, the second five seconds later or soon after the device has stopped.
    // Each is heard one buffer (10 ms) after it was asked for, as from a device that runs
    // all along, and lasts 50 ms and its 2 ms fade. A device that takes longer than a buffer
    // to start plays the beep late, but whole.
    struct Case {
        int64_t start_delay_us, second_at_us, first_heard_us, second_heard_us;
    };
    const Case cases[] = {{0, 5000000, 30000, 5010000},
                          {700, 5000000, 30000, 5010000},
                          {9000, 5000000, 30000, 5010000},
                          {25000, 5000000, 45000, 5025000},
                          {700, 125000, 30000, 135000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device starts " << c.start_delay_us
                                        << " us late, second beep at " << c.second_at_us);
        StandInDevice d;
        d.start_delay_us = c.start_delay_us;
        d.play({{20000, 1500}, {70000, 0}, {c.second_at_us, 1500}, {c.second_at_us + 50000, 0}},
               c.second_at_us + 1000000);
        EXPECT_EQ(d.starts, 2);
        EXPECT_EQ(d.stops, 2);
        // Stopped in between: no buffer from a little after the first beep's fade (two silent
        // buffers) to the second beep.
        for (int64_t at : d.buffers_at_us)
            EXPECT_TRUE(at <= 115000 || at >= c.second_at_us) << "a buffer at " << at << " us";
        const auto [first_from, first_to] = d.sounding(0, 110000);
        const auto [second_from, second_to] = d.sounding(110000, c.second_at_us + 1000000);
        // Within two samples (21 us each): a tone starts on the sample after its moment, and
        // the wave is 0 on its first rising edge.
        EXPECT_NEAR(first_from, c.first_heard_us, 42);
        EXPECT_NEAR(first_to - first_from, 52000, 63);
        EXPECT_NEAR(second_from, c.second_heard_us, 42);
        EXPECT_NEAR(second_to - second_from, 52000, 63);
    }
}

TEST(WindowPolling, a_poll_between_waits_never_blocks) {
    // The tune: tone, wait, stop, wait, poll, for note after note.
    PollPacer p;
    for (int note = 0; note < 100; ++note) {
        p.activity();
        p.activity();
        EXPECT_EQ(p.idle_poll(400000, -1), 0);
    }
}

TEST(WindowPolling, polling_without_pause_blocks_until_just_past_the_second) {
    PollPacer p;
    for (int i = 0; i < PollPacer::QUICK_POLLS; ++i)
        EXPECT_EQ(p.idle_poll(250000, -1), 0);
    // 750 ms to the next whole second and 1 ms more.
    EXPECT_EQ(p.idle_poll(250000, -1), 751);
    EXPECT_EQ(p.idle_poll(999999, -1), 2);
    EXPECT_EQ(p.idle_poll(0, -1), 1001);
    // A present due sooner wakes it for that (rounded up to whole ms).
    EXPECT_EQ(p.idle_poll(250000, 16600), 17);
    EXPECT_EQ(p.idle_poll(250000, 0), 0);
    // Drawing starts a new run of quick polls.
    p.activity();
    EXPECT_EQ(p.idle_poll(250000, -1), 0);
}

TEST(WindowTitle, a_prints_line_shows_ten_seconds_and_a_dialogs_line_while_the_dialog_stands) {
    // Steps: L a line, R a check found the printer ready, K a key read, D drawing, ? the title
    // (empty: the program's name). Times in ms.
    struct Step {
        char what;
        int64_t at_ms;
        std::string text;
    };
    const std::string printed = "printed: /home/u/taxcalc-20080611-090012.pdf";
    const std::string off = "not ready: cups:q: the print server did not answer in 10 s";
    const std::string paper = "out of paper: /dev/usb/lp0: paper out";
    const std::vector<std::vector<Step>> cases = {
        {{'L', 0, printed}, {'?', 9999, printed}, {'D', 9999, ""}, {'?', 10000, ""}},
        // The dialog draws itself, reads keys that change nothing, and Esc leaves it: the
        // next drawing is the menu's.
        {{'L', 0, off},
         {'D', 5, ""},
         {'?', 60000, off},
         {'K', 60000, ""},
         {'?', 60001, off},
         {'D', 60002, ""},
         {'?', 60002, ""}},
        // Enter: the check again, still not ready, the dialog drawn again; then ready.
        {{'L', 0, off},
         {'K', 100, ""},
         {'L', 200, paper},
         {'D', 300, ""},
         {'?', 400, paper},
         {'K', 500, ""},
         {'R', 600, ""},
         {'?', 600, ""}},
        // A print's line gives way to a dialog's; a ready check leaves a print's line alone.
        {{'L', 0, printed}, {'R', 1, ""}, {'?', 2, printed}, {'L', 3, off}, {'?', 20000, off}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        PrinterTitle title;
        for (const Step& step : cases[i]) {
            const int64_t us = step.at_ms * 1000;
            switch (step.what) {
            case 'L':
                title.line(step.text, us);
                break;
            case 'R':
                title.ready();
                break;
            case 'K':
                title.key_read();
                break;
            case 'D':
                title.drew();
                break;
            case '?':
                EXPECT_EQ(title.text(us), step.text) << "case " << i << " at " << step.at_ms;
            }
        }
    }
    PrinterTitle title;
    EXPECT_LT(title.due_us(0), 0);
    title.line(printed, 0);
    EXPECT_EQ(title.due_us(4000000), 6000000);
    title.line(off, 0);
    EXPECT_LT(title.due_us(4000000), 0); // a dialog's line goes by no clock
}

TEST(WindowPrinter, a_call_runs_on_the_printers_thread_while_the_caller_goes_on) {
    std::mutex lock;
    std::condition_variable change;
    bool release = false;
    int woken = 0;
    PrinterThread printer([&] {
        std::lock_guard<std::mutex> hold(lock);
        ++woken;
        change.notify_all();
    });
    EXPECT_TRUE(printer.finished()); // nothing started
    std::thread::id ran_on;
    printer.start([&] {
        ran_on = std::this_thread::get_id();
        std::unique_lock<std::mutex> hold(lock);
        change.wait(hold, [&] { return release; }); // a printer that takes its time
    });
    EXPECT_FALSE(printer.finished());
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    change.notify_all();
    std::unique_lock<std::mutex> hold(lock);
    change.wait(hold, [&] { return woken == 1; });
    hold.unlock();
    EXPECT_TRUE(printer.finished());
    EXPECT_NE(ran_on, std::this_thread::get_id());
    // The next call goes to the same thread.
    std::thread::id second;
    printer.start([&] { second = std::this_thread::get_id(); });
    hold.lock();
    change.wait(hold, [&] { return woken == 2; });
    EXPECT_EQ(second, ran_on);
}

TEST(WindowHost, without_a_display_the_program_ends_with_one_line) {
    // With no display SDL would fall back to a driver that shows nothing, and the program
    // would run unseen; it must refuse that and say so in one line of its own.
    const ProgramRun r = run_program(std::string("timeout 20 ") + TAXCALC_PROGRAM, "",
                                     {"TAXCALC_HOST=window", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("TAXCALC_HOST=headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}
