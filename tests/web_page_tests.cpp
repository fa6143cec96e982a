// The web edition in a real browser (headless Chromium, driven by the scripts in tests/web):
// against the headless host, the same key script gives the same canvas, pixel for pixel, and
// the same tones; and the page around the program does what it should. Skipped while no web
// build exists (./dev web makes it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/local_clock.h"
#include "tax/edition.h"
#include "tests/support.h"

namespace {

const std::string SITE = TAXCALC_WEB_SITE;
const std::string SCRIPTS = TAXCALC_WEB_SCRIPTS;
const char* const START_CLOCK = "2008-06-11T09:41:27";

struct BrowserShot {
    std::string path;
    LocalTime clock; // the time the program in the page had read last; year 0 for none
};
struct Tone {
    double at_ms;
    int freq_hz;
};
struct BrowserRun {
    std::vector<BrowserShot> shots;
    std::vector<Tone> tones;
    std::vector<double> key_reads_ms;
    std::vector<std::string> downloads; // the files the browser downloaded, in dir
    int64_t took_s = 0;                 // the browser's whole run, in whole seconds up
};

// The key script run in the page at the address's query; the shots land in dir, and so do
// the downloads, of which it waits for that many.
BrowserRun run_in_browser(const std::string& query, const std::string& script,
                          const std::string& dir, int downloads, bool touch) {
    BrowserRun run;
    std::ofstream(dir + "/keys") << script;
    const auto started = std::chrono::steady_clock::now();
    const CommandRun r = run_command(
        "node '" + SCRIPTS + "/run_script.js' '" + SITE + "' '" + query + "' '" + dir + "/keys' '" +
        dir + "' " + std::to_string(downloads) + (touch ? " --touch" : "") + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const auto took = std::chrono::steady_clock::now() - started;
    run.took_s = std::chrono::ceil<std::chrono::seconds>(took).count();
    std::ifstream result(dir + "/result.txt");
    for (std::string line; std::getline(result, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "shot") {
            std::string file, clock;
            in >> file >> clock;
            BrowserShot s{dir + "/" + file, {}};
            EXPECT_TRUE(clock == "-" || parse_clock(clock.c_str(), s.clock)) << line;
            run.shots.push_back(s);
        } else if (kind == "tone") {
            Tone t{};
            in >> t.at_ms >> t.freq_hz;
            run.tones.push_back(t);
        } else if (kind == "key") {
            double at = 0;
            in >> at;
            run.key_reads_ms.push_back(at);
        } else if (kind == "download") {
            std::string name;
            in >> name;
            run.downloads.push_back(name);
        }
    }
    return run;
}

// The headless host with the time the program read last before each shot it takes.
class ShotClock final : public HostRelay {
public:
    explicit ShotClock(HeadlessHost& inner) : HostRelay(inner), in_(inner) {}
    std::vector<LocalTime> at_shot;

    LocalTime local_time() override { return last_ = in_.local_time(); }
    bool key_ready() override { return noted(in_.key_ready()); }
    KeyStroke take_key() override { return noted(in_.take_key()); }
    void wait_ms(uint32_t ms) override {
        in_.wait_ms(ms);
        noted(0);
    }
    bool printer_write(const uint8_t* bytes, size_t count) override {
        return noted(in_.printer_write(bytes, count));
    }
    // For a shot taken in the call that ended the run.
    void catch_up() { noted(0); }

private:
    template <typename T> T noted(T result) {
        while (at_shot.size() < in_.shots_taken().size())
            at_shot.push_back(last_);
        return result;
    }
    HeadlessHost& in_;
    LocalTime last_{};
};

bool web_build_present() { return std::filesystem::exists(SITE + "/index.html"); }

// Pixel for pixel; on a difference, names the first one and writes a picture of where they
// differ (black) beside the browser's shot.
testing::AssertionResult same_pixels(const std::string& browser, const std::string& headless) {
    const Shot a = read_shot(browser), b = read_shot(headless);
    if (a.width == 0 || b.width == 0)
        return testing::AssertionFailure() << "cannot read " << browser << " or " << headless;
    if (a.width != b.width || a.height != b.height)
        return testing::AssertionFailure()
               << browser << " is " << a.width << " x " << a.height << ", " << headless << " "
               << b.width << " x " << b.height;
    int differ = 0, first = -1;
    std::string diff;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const bool same = a.rgb[i] == b.rgb[i];
        diff += same ? '\xff' : '\0';
        if (!same && differ++ == 0) first = static_cast<int>(i);
    }
    if (differ == 0) return testing::AssertionSuccess();
    std::ofstream(browser + ".diff.pgm", std::ios::binary)
        << "P5\n"
        << a.width << " " << a.height << "\n255\n"
        << diff;
    char colours[64];
    std::snprintf(colours, sizeof colours, "%06X in the browser, %06X headless",
                  a.rgb[static_cast<size_t>(first)], b.rgb[static_cast<size_t>(first)]);
    return testing::AssertionFailure()
           << differ << " pixels differ, the first at (" << first % a.width << ", "
           << first / a.width << "): " << colours << " (" << browser << ", " << headless << ", "
           << browser << ".diff.pgm)";
}

class WebPage : public HeadlessTest {
protected:
    void SetUp() override {
        if (!web_build_present())
            GTEST_SKIP() << "needs the web edition built in " << SITE
                         << " (./dev web; ./dev test then installs chromium for it, "
                            "tools/install-deps.sh web-test)";
        dir_ = temp_dir();
    }
    void TearDown() override { edition = EDITION_A; }

    // The script headless, as the page's address sets the machine, with the clock started at
    // start_shift_s seconds after START_CLOCK; the shots land in a folder of their own, and
    // so do the virtual printer's PDFs.
    std::string run_headless(const std::string& script, bool hercules, Edition ed,
                             int64_t start_shift_s, std::vector<LocalTime>& at_shot) {
        const std::string out = temp_dir();
        HeadlessOptions o;
        o.hercules = hercules;
        o.shot_dir = out;
        LocalTime start{};
        o.printer = {"pdf:" + out, "", paper_};
        parse_clock(START_CLOCK, start);
        o.clock_start = civil_from_seconds(seconds_of(start) + start_shift_s, 0);
        edition = ed;
        HeadlessHost& inner = start_program_host(script, o);
        ShotClock watch(inner);
        set_host(&watch);
        run_program_main();
        watch.catch_up();
        at_shot = watch.at_shot;
        speaker_ = inner.speaker();
        return out;
    }

    // Runs the script in the page and headless, and compares every shot. The page's clock
    // started at START_CLOCK runs in real time, the headless one on the script's waits: each
    // headless shot is taken again with its clock moved by the seconds the two differ at
    // that shot, which may be a second or two as the browser is slower.
    // Returns the run in the page, and the headless run's folder in headless_dir_. touch: the
    // page on a phone's screen, worked by touch alone.
    BrowserRun expect_same_pictures(const std::string& query, const std::string& script,
                                    bool hercules = false, Edition ed = EDITION_A,
                                    int downloads = 0, bool touch = false) {
        const BrowserRun page =
            run_in_browser(query + "&clock=" + START_CLOCK, script, dir_, downloads, touch);
        tones_ = page.tones;
        key_reads_ms_ = page.key_reads_ms;
        std::vector<LocalTime> at_shot;
        const std::string first = run_headless(script, hercules, ed, 0, at_shot);
        headless_dir_ = first;
        EXPECT_EQ(page.shots.size(), at_shot.size()) << "shots taken in the page and headless";
        if (page.shots.size() != at_shot.size()) return page;
        for (size_t k = 0; k < page.shots.size(); ++k) {
            const std::string name = std::filesystem::path(page.shots[k].path).filename();
            // Year 0: no time read yet.
            EXPECT_EQ(page.shots[k].clock.year == 0, at_shot[k].year == 0) << name;
            if ((page.shots[k].clock.year == 0) != (at_shot[k].year == 0)) return page;
            const int64_t shift = page.shots[k].clock.year == 0
                                      ? 0
                                      : seconds_of(page.shots[k].clock) - seconds_of(at_shot[k]);
            EXPECT_LE(std::llabs(shift), 2) << name << ": the page's clock does not keep time";
            std::string headless = first;
            if (shift != 0) {
                std::vector<LocalTime> again;
                headless = run_headless(script, hercules, ed, shift, again);
            }
            EXPECT_TRUE(same_pixels(page.shots[k].path, headless + "/" + name)) << name;
        }
        return page;
    }

    // One of tests/web/page_checks.js.
    void expect_page_check(const char* check) {
        const CommandRun r =
            run_command("node '" + SCRIPTS + "/page_checks.js' '" + SITE + "' " + check + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
    }

    std::string dir_;
    std::string headless_dir_;
    Paper paper_ = Paper::A4; // the headless printer's, as the address sets the page's
    std::vector<Tone> tones_;
    std::vector<double> key_reads_ms_;
    std::vector<SpeakerEvent> speaker_;
};

// From the start to the menu.
const std::string TO_MENU = "key Space\n";
// The worked example entered and computed (as docs/worksheet.keys).
const std::string WORKED_EXAMPLE =
    "key Space\nkey Enter\ntype Example\nkey Enter\nkey Enter\n"
    "type 420000\nkey Enter\ntype 2\nkey Enter\ntype 1\nkey Enter\n"
    "type 3\nkey Enter\ntype 1\nkey Enter\ntype 0\nkey Enter\n"
    "type 40000\nkey Enter\ntype 50000\nkey Enter\ntype 0\nkey Enter\n"
    "type 20000\nkey Enter\ntype 0\nkey Enter\nkey Enter\n";

} // namespace

TEST_F(WebPage, start_screen_tune_and_a_refused_value_sound_and_look_as_headless) {
    // The start screen as the tune begins, a key during its third note, then a wage the form
    // refuses, with its beep and notice.
    expect_same_pictures("?edition=a",
                         "shot start.png\nwait 5000\nkey Space\nkey Enter\ntype Example\n"
                         "key Enter\nkey Enter\ntype -5\nkey Enter\nwait 1000\nshot refused.png\n");
    // Frequency for frequency, each tone and pause as long within 5 ms; but for the pauses in
    // which keys were read, which the browser takes in real time and the headless host in none.
    ASSERT_EQ(tones_.size(), speaker_.size());
    for (size_t i = 0; i < tones_.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "speaker change " << i);
        EXPECT_EQ(tones_[i].freq_hz, speaker_[i].freq_hz);
        if (i == 0) continue;
        const double from = tones_[i - 1].at_ms, to = tones_[i].at_ms;
        const bool typed = std::any_of(key_reads_ms_.begin(), key_reads_ms_.end(),
                                       [&](double k) { return k > from && k < to; });
        if (typed) continue;
        const double page_ms = to - from;
        const double headless_ms = double(speaker_[i].time_ms) - double(speaker_[i - 1].time_ms);
        EXPECT_NEAR(page_ms, headless_ms, 5.0);
    }
}

TEST_F(WebPage, menu_help_and_exit_dialog_look_as_headless) {
    expect_same_pictures("?edition=a", TO_MENU + "wait 2500\nshot menu.png\nkey F1\nshot help.png\n"
                                                 "key Enter\nkey Esc\nshot exit.png\n");
}

TEST_F(WebPage, worked_example_looks_as_headless_in_both_editions) {
    expect_same_pictures("?edition=a", WORKED_EXAMPLE + "wait 1000\nshot worksheet.png\n");
    expect_same_pictures("?edition=b", WORKED_EXAMPLE + "wait 1000\nshot worksheet-b.png\n", false,
                         EDITION_B);
}

TEST_F(WebPage, worked_example_by_touch_alone_looks_as_headless) {
    // Taps on the on-screen keys, and each text put into the typing box at once, as a phone's
    // keyboard does: the program reads every character in order.
    expect_same_pictures("?edition=a", WORKED_EXAMPLE + "wait 1000\nshot worksheet.png\n", false,
                         EDITION_A, 0, true);
}

// Page 1 of a PDF at 180 dots per inch, grey.
GreyPicture rasterised(const std::string& pdf) {
    const std::string out = pdf + ".page";
    const std::string options = "-r 180 -gray -aa no -aaVector no -singlefile -f 1 -l 1";
    const CommandRun r = run_command("pdftoppm " + options + " '" + pdf + "' '" + out + "' 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_pgm(out + ".pgm");
}

TEST_F(WebPage, print_looks_as_headless_and_downloads_the_virtual_printers_pdf) {
    // On Letter paper, which only the address chooses.
    paper_ = Paper::LETTER;
    const BrowserRun page =
        expect_same_pictures("?edition=a&paper=letter",
                             WORKED_EXAMPLE + "key Ctrl+P\nshot print.png\n", false, EDITION_A, 1);
    ASSERT_EQ(page.downloads.size(), 1u);
    const std::vector<std::string> native = names_in(headless_dir_);
    const auto pdf = std::find_if(native.begin(), native.end(), [](const std::string& n) {
        return n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0;
    });
    ASSERT_NE(pdf, native.end()) << "no PDF from the headless virtual printer";

    // Named by the page's clock as the job ended: started at START_CLOCK, it runs in real time,
    // so no sooner than the headless clock, which moves only by the program's waits, and no
    // later than the browser's run took.
    const std::string& name = page.downloads[0];
    const auto stamp_of = [](const std::string& n, LocalTime& t) {
        if (n.size() != std::string("taxcalc-YYYYMMDD-HHMMSS.pdf").size()) return false;
        const std::string text = n.substr(8, 4) + "-" + n.substr(12, 2) + "-" + n.substr(14, 2) +
                                 "T" + n.substr(17, 2) + ":" + n.substr(19, 2) + ":" +
                                 n.substr(21, 2);
        return n.rfind("taxcalc-", 0) == 0 && n.substr(16, 1) == "-" && n.substr(23) == ".pdf" &&
               parse_clock(text.c_str(), t);
    };
    LocalTime web_at{}, native_at{}, start{};
    ASSERT_TRUE(stamp_of(name, web_at)) << name;
    ASSERT_TRUE(stamp_of(*pdf, native_at)) << *pdf;
    parse_clock(START_CLOCK, start);
    EXPECT_GE(seconds_of(web_at), seconds_of(native_at)) << name << ", headless " << *pdf;
    EXPECT_LE(seconds_of(web_at), seconds_of(start) + page.took_s)
        << name << ": the run took " << page.took_s << " s";

    // The same sheet dot for dot, and the same invisible text over it.
    const std::string web_pdf = dir_ + "/" + name, native_pdf = headless_dir_ + "/" + *pdf;
    EXPECT_EQ(pdfinfo_field(web_pdf, "Page size"), pdfinfo_field(native_pdf, "Page size"));
    const GreyPicture web_sheet = rasterised(web_pdf), native_sheet = rasterised(native_pdf);
    ASSERT_GT(native_sheet.width, 0);
    EXPECT_EQ(web_sheet.width, native_sheet.width);
    EXPECT_EQ(web_sheet.height, native_sheet.height);
    EXPECT_TRUE(web_sheet.grey == native_sheet.grey) << "the sheets differ";
    const std::vector<PdfWord> web_words = pdf_words(web_pdf), native_words = pdf_words(native_pdf);
    ASSERT_FALSE(native_words.empty());
    ASSERT_EQ(web_words.size(), native_words.size());
    for (size_t i = 0; i < web_words.size(); ++i) {
        EXPECT_EQ(web_words[i].text, native_words[i].text) << "word " << i;
        EXPECT_EQ(web_words[i].x_min, native_words[i].x_min) << web_words[i].text;
        EXPECT_EQ(web_words[i].y_min, native_words[i].y_min) << web_words[i].text;
    }
    // Byte for byte the same document: the headless run again with its clock moved by the
    // seconds the two prints differ, so that its print carries the page's date and name.
    const int64_t shift = seconds_of(web_at) - seconds_of(native_at);
    std::string dated = native_pdf;
    if (shift != 0) {
        std::vector<LocalTime> again;
        dated = run_headless(WORKED_EXAMPLE + "key Ctrl+P\nshot print.png\n", false, EDITION_A,
                             shift, again) +
                "/" + name;
    }
    const auto bytes_of = [](const std::string& path) {
        std::stringstream in;
        in << std::ifstream(path, std::ios::binary).rdbuf();
        return in.str();
    };
    const std::string web_bytes = bytes_of(web_pdf), native_bytes = bytes_of(dated);
    ASSERT_FALSE(native_bytes.empty()) << "no headless PDF named " << name;
    EXPECT_TRUE(web_bytes == native_bytes) << "the documents differ: " << web_pdf << ", " << dated;
}

TEST_F(WebPage, hercules_card_shows_as_headless) {
    expect_same_pictures("?display=hercules",
                         TO_MENU + "wait 1500\nshot menu.png\nkey Enter\n"
                                   "wait 500\nshot heading.png\n",
                         true);
}

TEST_F(WebPage, leaving_says_so_and_a_key_starts_a_new_pc) { expect_page_check("restart"); }

TEST_F(WebPage, a_wrong_address_is_told_and_starts_nothing) { expect_page_check("wrong-address"); }

TEST_F(WebPage, the_programs_keys_are_kept_from_the_browser) { expect_page_check("keys"); }

TEST_F(WebPage, alt_enter_and_the_button_switch_full_screen) { expect_page_check("full-screen"); }

TEST_F(WebPage, the_picture_is_wholly_seen_in_every_window_and_on_every_touch_screen) {
    expect_page_check("layout");
}

TEST_F(WebPage, on_screen_keys_are_named_buttons_and_alt_holds_for_the_next_letter) {
    expect_page_check("touch-keys");
}

TEST_F(WebPage, sound_full_screen_and_settings_work_from_the_keyboard) {
    expect_page_check("controls");
}

TEST_F(WebPage, settings_chosen_in_the_bar_hold_at_the_next_start_and_the_address_wins) {
    expect_page_check("settings");
}

TEST_F(WebPage, leaving_asks_first_only_while_work_would_be_lost) { expect_page_check("leave"); }

TEST_F(WebPage, a_paste_types_its_text_at_the_programs_pace) { expect_page_check("paste"); }

TEST_F(WebPage, dev_web_serve_serves_on_the_port_given_and_refuses_a_busy_one) {
    expect_page_check("serve");
}

TEST_F(WebPage, starts_offline_after_the_first_visit_and_can_be_installed) {
    expect_page_check("offline");
    expect_page_check("installable");
}

TEST_F(WebPage, a_screen_reader_finds_the_named_canvas_the_screen_as_text_and_the_notices) {
    expect_page_check("screen-reader");
}
