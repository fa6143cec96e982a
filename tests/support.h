// What the tests share: a headless host driven in-process, and ways to look at the page.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_host.h"
#include "host/host_relay.h"
#include "host/screen.h"
#include "printer/escp_page.h"

class HeadlessTest : public ::testing::Test {
protected:
    // A new headless host with these options, made the current host.
    HeadlessHost& start_host(HeadlessOptions options = {});
    // A host and the display up, as after the program's display start-up: the viewport set
    // to the whole screen and cleared.
    HeadlessHost& start_display(bool hercules = false);
    // Types keys as the key script's key items do, each given once the program has read the
    // one before: each character as typed, or a key name when it stands alone.
    void press_keys(std::string_view typed);
    void press_named(std::string_view name);
    HeadlessHost& machine() { return *host_; }
    // A new host for a whole program run: these options, this key script, the data folder.
    HeadlessHost& start_program_host(const std::string& script, HeadlessOptions options = {});
    // The whole program in-process on the current host; the exit code (124: the script ran out).
    static int run_program_main();
    // Both: the whole program on a new host.
    int run_whole_program(const std::string& script, HeadlessOptions options = {}) {
        start_program_host(script, std::move(options));
        return run_program_main();
    }

private:
    std::unique_ptr<HeadlessHost> host_;
};

// The headless host with one addition: at every key-waiting poll it notes the bounding box of
// the pixels written since the poll before, so a test sees what each pass of a polling loop
// drew and when.
struct Touched {
    uint64_t at_ms;
    int16_t x1, y1, x2, y2;
    bool operator==(const Touched&) const = default;
};
inline void PrintTo(const Touched& t, std::ostream* os) {
    *os << t.at_ms << " ms: (" << t.x1 << ", " << t.y1 << ")-(" << t.x2 << ", " << t.y2 << ")";
}

class PollRecorder final : public HostRelay {
public:
    explicit PollRecorder(HeadlessHost& inner) : HostRelay(inner), in(inner) {
        screen().dirty = false;
    }
    std::vector<Touched> passes;

    bool key_ready() override {
        Screen& s = screen();
        if (s.dirty)
            passes.push_back({in.now_ms(), s.dirty_x1, s.dirty_y1, s.dirty_x2, s.dirty_y2});
        s.dirty = false;
        return in.key_ready();
    }

private:
    HeadlessHost& in;
};

// Runs what must stop the program and returns the exit it ended with.
template <typename F> HostExit stopped_by(F f) {
    try {
        f();
    } catch (const HostExit& e) {
        return e;
    }
    ADD_FAILURE() << "the program did not stop";
    return {-1, ""};
}

// Pixels of the page that differ from index 0.
int count_lit(const Screen& s);
// Pixels of one colour.
int count_colour(const Screen& s, uint8_t colour);
// Pixels of one colour inside a rectangle of the page.
int count_in(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// The pixels of the page inside a rectangle, row by row, as characters: '.' for 0, and the
// hexadecimal digit of the colour otherwise. For tests that state a small picture.
std::string page_picture(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// A whole program run as its own process. The start-up tune reads and drops the first key it
// finds waiting, so a script that means to reach the menu at once starts with "key Space".
// Prints go to /dev/null unless env names a printer (TAXCALC_PRINTER= for the default one).
struct ProgramRun {
    int exit_code;
    std::string err; // what it wrote on standard error
};
ProgramRun run_program(const std::string& program, const std::string& script,
                       const std::vector<std::string>& env = {});
// Runs f in a child process and returns the child's exit code, f's result. Where the tests run
// as root, who may open any file, the child first becomes the unprivileged user nobody, so
// that file permissions hold for it. 125 when it cannot.
int run_unprivileged(const std::function<int()>& f);

// A new empty folder under /tmp. It goes, with all in it, when the test that made it ends
// without failing; a failed test's folders are kept and named on standard error.
std::string temp_dir();
// Sets up that removal; test programs call it once before running their tests.
void remove_temp_dirs_after_each_test();

// A fresh folder under /tmp, removed with all it holds when the test is done with it.
struct ScratchDir {
    ScratchDir() : path(temp_dir()) {}
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
};

// A small tmpfs filled to the brim, for a file on a full disk; path is empty when it cannot be
// mounted (mounting needs root).
class FullDisk {
public:
    // With a file of these bytes on it first, when a name is given.
    explicit FullDisk(const std::string& dir, const std::string& name = "",
                      const std::string& bytes = "");
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    std::string path;

private:
    std::string dir_;
    bool mounted_ = false;
};

// A TCP socket listening on the loopback address at a port the system picked, for servers of
// the tests' own; -1 when there is none. port is set to the port.
int loopback_listener(int& port);

// A file's bytes (empty when it cannot be read), and a file made of these bytes.
std::string file_contents(const std::string& path);
void put_file(const std::string& path, const std::string& bytes);

// The names in a folder (hidden ones too), sorted.
std::vector<std::string> names_in(const std::string& dir);

// A shell command's standard output and exit code.
struct CommandRun {
    int exit_code;
    std::string out;
};
CommandRun run_command(const std::string& command);
// The print-only libraries named in a listing of libraries (ldd's lines, or a process's
// /proc/PID/maps), each once in the order first met: what libcups brings and a program of SDL
// and cairo's image surfaces does not, PRINT_ONLY_LIBRARIES.
extern const std::vector<std::string> PRINT_ONLY_LIBRARIES;
std::vector<std::string> print_only_libraries_in(const std::string& listing);
// A field of what pdfinfo says about a PDF ("Pages", "Page size"); empty when it has none.
std::string pdfinfo_field(const std::string& pdf, const std::string& name);

// A word pdftotext finds on a page, with its box in points from the page's top left corner.
struct PdfWord {
    std::string text; // UTF-8
    double x_min, y_min, x_max, y_max;
};
// The words of page `page` (from 1) of a PDF, in pdftotext's reading order; empty when there
// are none or the file cannot be read.
std::vector<PdfWord> pdf_words(const std::string& pdf, int page = 1);

struct Shot;
// Checks page `page` of the PDF of a print of the print layout against the layout's screen
// shot: every word pdftotext finds on the page lies on its own letters, that is, each of its
// letters drawn at the place the word's box gives is ink in the shot, pixel for pixel; and
// each word of `expected` is among the words, as often as it is listed there. A word's box
// holds its letters' whole cells: its left edge is screen x (x_min / 0.8 pt) minus the paper's
// left offset and the copy's 18 dots, and its top is sheet row y_min / 0.4 pt, which is
// 210 + 2y for screen row y (the print area's 61 rows, the feed's 135 and the blank first
// band's 30, less the 16 rows of band 0).
void expect_print_words(const std::string& pdf, int page, const Shot& layout, Paper paper,
                        const std::vector<std::string>& expected);

// A PNG picture (a screen shot) as 0xRRGGBB values; empty when it cannot be read.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
Shot read_shot(const std::string& path);

// A binary PGM picture (as pdftoppm -gray writes it) as grey levels, 0 black; empty when it
// cannot be read.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> grey;
    bool black(int x, int y) const { return grey[static_cast<size_t>(y) * width + x] < 128; }
};
GreyPicture read_pgm(const std::string& path);

// The page as it stores its pixels, each index in its own palette colour (so two pictures
// match exactly when their indexes do), and a grey picture as grey colours, for the
// whole-picture compare below.
Shot shot_of(const Screen& s);
Shot shot_of(const GreyPicture& g);

// The whole of a picture against the one expected, pixel for pixel. On a mismatch it writes
// NAME-actual.png, NAME-expected.png and NAME-diff.png (the differing pixels red, the others
// the expected picture darkened) into folder, or into a new temp_dir() when folder is empty,
// and fails naming the first differing pixel, its two colours, how many differ and the files.
// An empty picture never matches.
testing::AssertionResult same_picture(const Shot& actual, const Shot& expected,
                                      const std::string& name, std::string folder = "");

// Key scripts: the worked example entered from the start, its worksheet computed and Ctrl-P
// pressed; and, from the menu, Esc and Esc to leave.
inline const std::string PRINT_ENTRY_SCRIPT =
    "key Space\nkey Enter\ntype `Test\nkey Enter\nkey Enter\n"
    "type 420000\nkey Enter\ntype 2\nkey Enter\ntype 1\nkey Enter\n"
    "type 3\nkey Enter\ntype 1\nkey Enter\ntype 0\nkey Enter\n"
    "type 40000\nkey Enter\ntype 50000\nkey Enter\ntype 0\nkey Enter\n"
    "type 20000\nkey Enter\ntype 0\nkey Enter\nkey Enter\nkey Ctrl+P\n";
inline const std::string LEAVE_SCRIPT = "key Esc\nkey Esc\n";

// The folder beside the built programs that holds their data files (LOGO.PIC).
std::string program_data_dir();
