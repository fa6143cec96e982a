// The start of the program: the picture-file error screen, and whole runs with a wrong-size,
// a missing and the delivered LOGO.PIC.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/screens.h"
#include "devices/services.h"
#include "gfx/graph.h"
#include "host/output_file.h"
#include "host/screen.h"
#include "tests/support.h"

namespace {

// A copy of the program in a folder of its own, so that the data folder beside it holds only
// the LOGO.PIC a test puts there.
std::string program_copy(const std::string& program) {
    const std::string dir = temp_dir();
    const std::string copy = dir + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    return copy;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

class PictureError : public HeadlessTest {};

TEST_F(PictureError, beeps_draws_its_window_and_leaves_only_on_enter) {
    for (bool hercules : {false, true}) {
        start_display(hercules);
        press_named("Esc");
        press_named("F1");
        press_keys("x ");
        press_named("Enter");
        press_keys("y");
        show_picture_error();
        EXPECT_EQ(read_key(), 'y') << "Enter and the keys before it are read, not the one after";
        EXPECT_EQ(machine().speaker(), (std::vector<SpeakerEvent>{{0, 440}, {100, 0}}));
        // Everything lies in the window (168, 88)-(472, 215).
        int outside = 0;
        for (int16_t y = 0; y <= GetMaxY(); ++y)
            for (int16_t x = 0; x <= GetMaxX(); ++x)
                if (GetPixel(x, y) != 0 && (x < 168 || x > 472 || y < 88 || y > 215)) ++outside;
        EXPECT_EQ(outside, 0) << hercules;
        EXPECT_GT(count_lit(screen()), 0) << hercules;
    }
    // On colour: the two message lines in yellow in the 16 rows below their y, the hint in
    // light green, the Enter button's frame in brown.
    start_display();
    press_named("Enter");
    show_picture_error();
    const auto count_in = [](int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
        int n = 0;
        for (int16_t y = y1; y <= y2; ++y)
            for (int16_t x = x1; x <= x2; ++x)
                n += GetPixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(count_in(168, 110, 472, 125, 14), 0);
    EXPECT_GT(count_in(168, 135, 472, 150, 14), 0);
    EXPECT_EQ(count_in(168, 88, 472, 109, 14) + count_in(168, 126, 472, 134, 14) +
                  count_in(168, 151, 472, 215, 14),
              0);
    EXPECT_GT(count_in(298, 175, 472, 190, 10), 0);
    EXPECT_EQ(count_in(168, 88, 297, 215, 10), 0);
    EXPECT_EQ(GetPixel(245, 171), 6);
    EXPECT_EQ(GetPixel(295, 195), 6);
    EXPECT_GT(count_in(250, 175, 290, 182, 0), 0) << "Enter in black on the button";
}

// A file of another size, and anything that is no regular file (a named pipe nothing writes
// to, which would hold an open for good, or a device), is the picture-file error.
TEST(StartProgram, wrong_size_picture_shows_the_error_screen_and_ends_with_0_after_enter) {
    const std::string program = program_copy(TAXCALC_PROGRAM);
    const std::string dir = folder_of(program);
    const std::string picture = dir + "/LOGO.PIC";
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"9007 bytes", [&] { std::ofstream(picture) << std::string(9007, '\0'); }},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(picture.c_str(), 0644), 0); }},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", picture); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        std::filesystem::remove(picture);
        std::filesystem::remove(dir + "/speaker");
        make();
        const ProgramRun r =
            run_program(program, "key Esc\nshot " + dir + "/error.png\nkey Enter\n",
                        {"TAXCALC_SPEAKER_LOG=" + dir + "/speaker"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The beep, and neither the tune nor the menu.
        EXPECT_EQ(lines_of(dir + "/speaker"), (std::vector<std::string>{"0 tone 440", "100 stop"}));
        const Shot shot = read_shot(dir + "/error.png");
        ASSERT_EQ(shot.width, 640);
        EXPECT_EQ(shot.at(200, 150), palette_rgb(6)) << "the window's content";
        EXPECT_EQ(shot.at(100, 300), palette_rgb(0));
    }
}

// A log that cannot be written, or not even opened, is said once and the run goes on to its
// normal end.
TEST(StartProgram, a_speaker_log_that_cannot_be_written_is_said_once) {
    const std::string dir = temp_dir();
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
    const std::pair<std::string, const char*> cases[] = {
        // The tune's events fill the log's buffer many times over before the key stops it.
        {"/dev/full", "No space left on device"},
        {dir, "Is a directory"},
        {dir + "/pipe", "No such device or address"}, // nothing reads it
        {dir + "/none/speaker", "No such file or directory"},
    };
    for (const auto& [log, reason] : cases) {
        const ProgramRun r =
            run_program(TAXCALC_PROGRAM, "wait 60000\nkey Space\nkey Esc\nkey Esc\n",
                        {"TAXCALC_SPEAKER_LOG=" + log});
        EXPECT_EQ(r.exit_code, 0) << log << ": " << r.err;
        EXPECT_EQ(r.err, "TAXCALC_SPEAKER_LOG: " + log + ": " + reason + "\n");
    }
}

// A long run keeps neither its printed bytes nor its speaker events: they go to the printer
// and the log as they come. 10,000 prints of 107,373 bytes each (a gigabyte) in one run take
// no more memory than a few do. The figure is the run's peak resident memory, read by a small
// process of its own (a process forked from the test program would count the test's pages).
TEST(StartProgram, ten_thousand_prints_in_one_run_take_at_most_64_mb) {
    constexpr int PRINTS = 10000;
    constexpr long LIMIT_KB = 64 * 1024;
    const std::string dir = temp_dir();
    // The first print types the entry; each after it reviews the last result and prints it.
    std::string script = PRINT_ENTRY_SCRIPT + "key Right\nkey Enter\nkey Ctrl+P\n";
    for (int i = 2; i < PRINTS; ++i)
        script += "key Enter\nkey Ctrl+P\n";
    std::ofstream(dir + "/keys") << script << LEAVE_SCRIPT;
    // AddressSanitizer keeps freed blocks aside (256 MB of them by default), which would count
    // as the run's own; with a small quarantine the figure is the program's.
    const std::string command = std::string("cd ") + dir +
                                " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                "quarantine_size_mb=1 TAXCALC_HOST=headless TAXCALC_KEYS=keys "
                                "TAXCALC_PRINTER=/dev/null TAXCALC_SPEAKER_LOG=speaker " +
                                TAXCALC_PROGRAM + " 2>err";
    const std::string peak_file = dir + "/peak";
    const int status = std::system(
        (std::string(PEAK_MEMORY_TOOL) + " " + peak_file + " '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> said = lines_of(dir + "/err");
    ASSERT_EQ(said.size(), static_cast<size_t>(PRINTS));
    EXPECT_EQ(said.front(), "printed: /dev/null");
    EXPECT_EQ(said.back(), "printed: /dev/null");
    // The speaker's events reached the log: the tune up to the key that stopped it.
    const std::vector<std::string> log = lines_of(dir + "/speaker");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "0 stop");
    const std::vector<std::string> peak = lines_of(peak_file);
    ASSERT_EQ(peak.size(), 1u);
    EXPECT_LE(std::stol(peak[0]), LIMIT_KB);
}

TEST(StartProgram, missing_picture_ends_with_runtime_error_2) {
    const std::string program = program_copy(TAXCALC_PROGRAM);
    const std::string dir = folder_of(program);
    const ProgramRun r =
        run_program(program, "key Enter\n", {"TAXCALC_SPEAKER_LOG=" + dir + "/speaker"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("LOGO.PIC: not found in the current folder ("), std::string::npos);
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "Runtime error 2\n");
    EXPECT_TRUE(lines_of(dir + "/speaker").empty()) << "stopped before anything else";
}

TEST(StartProgram, a_picture_it_cannot_open_is_named_with_the_places_looked_in) {
    // The program in ROOT/bin, its installed data folder ROOT/share/taxcalc, run from a
    // folder of its own.
    const std::string root = temp_dir(), bin = root + "/bin", share = root + "/share/taxcalc";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(share);
    std::filesystem::copy_file(TAXCALC_PROGRAM, bin + "/taxcalc");
    struct Case {
        std::string cwd;
        std::string folder_named_logo; // where LOGO.PIC is a folder, or none
        int code;
        std::string err;
    };
    const std::string work = root + "/work", odd = root + "/odd\x1b[2J";
    const std::string here = "the current folder (" + work + ")";
    const Case cases[] = {
        {work, "", 2,
         "LOGO.PIC: not found in " + here + ", " + bin + " or " + share + "\nRuntime error 2\n"},
        {odd, "", 2,
         "LOGO.PIC: not found in the current folder (" + root + "/odd\\x1b[2J), " + bin + " or " +
             share + "\nRuntime error 2\n"},
        {work, work, 5, "LOGO.PIC: Is a directory; looked in " + here + "\nRuntime error 5\n"},
        {work, bin, 5,
         bin + "/LOGO.PIC: Is a directory; looked in " + here + " and " + bin +
             "\nRuntime error 5\n"},
        {work, share, 5,
         share + "/LOGO.PIC: Is a directory; looked in " + here + ", " + bin + " and " + share +
             "\nRuntime error 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::filesystem::create_directories(c.cwd);
        for (const std::string& dir : {work, bin, share})
            std::filesystem::remove(dir + "/LOGO.PIC");
        if (!c.folder_named_logo.empty())
            std::filesystem::create_directory(c.folder_named_logo + "/LOGO.PIC");
        const std::string err = root + "/err";
        const int status = std::system(
            ("cd '" + c.cwd + "' && TAXCALC_HOST=headless " + bin + "/taxcalc 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_EQ(file_contents(err), c.err);
    }
}

TEST(StartProgram, start_screen_shows_the_picture_in_its_panel_and_a_key_reaches_the_menu) {
    const std::string dir = temp_dir();
    const ProgramRun r = run_program(
        TAXCALC_PROGRAM, "shot " + dir + "/start.png\nwait 3000\npress Space\nkey Esc\nkey Esc\n",
        {"TAXCALC_SPEAKER_LOG=" + dir + "/speaker"});
    EXPECT_EQ(r.exit_code, 0) << r.err;

    // The tune starts and the key pressed during its second note stops it after that note.
    const std::vector<std::string> log = lines_of(dir + "/speaker");
    const std::vector<std::string> tune_start = {"0 stop", "0 tone 494", "2041 stop",
                                                 "2333 tone 659", "4374 stop"};
    ASSERT_GE(log.size(), tune_start.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5), tune_start);
    for (size_t i = 5; i < log.size(); ++i) {
        std::istringstream item(log[i]);
        uint64_t t;
        std::string what;
        unsigned freq = 0;
        item >> t >> what >> freq;
        if (what == "tone") {
            EXPECT_TRUE(freq == 440 || freq == 1500) << log[i] << ": not a beep";
        }
    }

    // The shot, taken during the first note: the panel's face in light magenta around the
    // picture, and the picture's cells from (144, 160) in yellow on black, bit for bit as the
    // delivered file holds them.
    const Shot shot = read_shot(dir + "/start.png");
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(shot.at(135, 260), palette_rgb(13));
    EXPECT_EQ(shot.at(514, 260), palette_rgb(13));
    EXPECT_EQ(shot.at(320, 150), palette_rgb(13));
    EXPECT_EQ(shot.at(320, 370), palette_rgb(13));
    EXPECT_EQ(shot.at(60, 60), palette_rgb(0));
    std::ifstream f(program_data_dir() + "/LOGO.PIC", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 8u + 45 * 25 * 8);
    int wrong = 0;
    for (int cell = 0; cell < 45 * 25; ++cell)
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit) {
                const bool set = file[8 + 8 * cell + row] & (0x80 >> bit);
                const int x = 144 + 8 * (cell % 45) + bit, y = 160 + 8 * (cell / 45) + row;
                wrong += shot.at(x, y) != palette_rgb(set ? 14 : 0);
            }
    EXPECT_EQ(wrong, 0);
}
