// The printer under the program: its settings, the status byte each kind of printer reports,
// how the bytes become jobs, and what arrives where a print goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/program_state.h"
#include "backends/destinations/printer_sink.h"
#include "devices/screen_copy.h"
#include "devices/services.h"
#include "host/screen.h"
#include "printer/escp_page.h"
#include "tax/input.h"
#include "tests/support.h"
#include "text/text160.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A pixel of a shot of the print layout is set when it is not the background, colour 0.
bool set_in(const Shot& layout, int x, int y) { return layout.at(x, y) != palette_rgb(0); }

// On the sheet a screen pixel (x, y) is one dot wide and two rows high: the left margin of 2
// columns puts x at dot 18 + x; the paper feed of 135/180 inch puts y at row 135 + 2y, and 14
// rows more below band 0. Band 0 of the layout is blank, so the job sends only its line feed
// before any ESC 3 16, and that feeds the 30 rows of a printer just switched on instead of 16.
constexpr int LAYOUT_LEFT_DOTS = 18, LAYOUT_TOP_ROWS = 135 + 14;

} // namespace

TEST(PrinterSettings, each_kind_names_a_destination_and_one_naming_none_is_refused) {
    // Each kind names what it prints to; one that names nothing is refused.
    for (const char* good : {"pdf", "pdf:out", "cups", "cups:q", "cups-raw:q", "|lp", "x.prn"}) {
        std::string error;
        EXPECT_TRUE(make_printer_destination({good, "", Paper::A4}, nullptr, error)) << good;
    }
    for (const char* bad : {"pdf:", "cups:", "cups-raw:", "|"}) {
        std::string error;
        EXPECT_FALSE(make_printer_destination({bad, "", Paper::A4}, nullptr, error)) << bad;
        EXPECT_EQ(error.rfind("TAXCALC_PRINTER: ", 0), 0u) << error;
    }
}

TEST(PrinterStatus, a_printer_drivers_status_lines_map_to_the_bios_byte) {
    // The driver's byte (linux/lp.h): 0x80 not busy, 0x40 acknowledge (low active), 0x20 paper
    // out, 0x10 selected, 0x08 error (low active: set while there is no error).
    struct Case {
        int lines;
        uint8_t bios;
        bool not_ready, no_paper;
    };
    const Case cases[] = {
        {0xD8, 0x90, false, false}, // on line, idle
        {0x18, 0x90, false, false}, // busy shows as not busy: the host takes the bytes
        {0x08, 0x80, true, false},  // not selected: switched off line
        {0x10, 0x98, true, false},  // selected with the error line low
        {0x00, 0x88, true, false},  // nothing: the printer is off
        {0x38, 0xB0, false, true},  // selected, paper out
        {0x30, 0xB8, true, true},   // paper out and the error line low
    };
    for (const Case& c : cases) {
        const uint8_t b = bios_status_from_lp(c.lines);
        EXPECT_EQ(b, c.bios) << std::hex << c.lines;
        EXPECT_EQ(PRINTER_NOT_READY(b), c.not_ready) << std::hex << c.lines;
        EXPECT_EQ(PRINTER_OUT_OF_PAPER(b), c.no_paper) << std::hex << c.lines;
    }
}

TEST(PrinterStatus, a_cups_queues_state_maps_to_the_bios_byte) {
    struct Case {
        bool stopped, accepting;
        std::vector<std::string> reasons;
        uint8_t bios;
    };
    const Case cases[] = {
        {false, true, {"none"}, 0x90},
        {false, true, {"toner-low-warning"}, 0x90},
        {true, true, {"paused"}, 0x08},
        {false, false, {}, 0x08},
        {false, true, {"offline-report"}, 0x08},
        {false, true, {"media-empty-error"}, 0x30},
        {false, true, {"media-needed"}, 0x30},
        {false, true, {"media-empty-warning", "offline-report"}, 0x08},
        {true, true, {"media-needed-error"}, 0x08},
        {false, true, {"media-emptying"}, 0x90}, // another keyword, not a suffix
    };
    for (const Case& c : cases)
        EXPECT_EQ(bios_status_from_queue(c.stopped, c.accepting, c.reasons), c.bios)
            << c.stopped << c.accepting << (c.reasons.empty() ? "" : c.reasons[0]);
}

namespace {
// A destination that keeps what it is given, answers with the deliveries a test sets and
// says where each job went.
struct Recorder final : PrinterDestination {
    std::vector<Bytes> jobs;
    int ended = 0, abandoned = 0;
    uint8_t status_now = PRINTER_READY_STATUS;
    Delivery next_send = DONE;

    uint8_t status(std::string&) override { return status_now; }
    bool begin(std::string&) override {
        jobs.emplace_back();
        return true;
    }
    Delivery send(const uint8_t* b, size_t n, std::string& why) override {
        jobs.back().insert(jobs.back().end(), b, b + n);
        why = "the recorder said so";
        return next_send;
    }
    Delivery end(std::string& text) override {
        text = "job " + std::to_string(++ended);
        return DONE;
    }
    void abandon() override { ++abandoned; }
};

struct SinkWithRecorder {
    SinkWithRecorder() {
        auto r = std::make_unique<Recorder>();
        rec = r.get();
        sink.attach(std::move(r), [this](const std::string& line) { lines.push_back(line); });
    }
    bool write(const Bytes& b) { return sink.write(b.data(), b.size()); }
    PrinterSink sink;
    Recorder* rec;
    std::vector<std::string> lines;
};
} // namespace

TEST(PrinterSink, a_job_ends_at_its_form_feed_and_not_at_a_0C_in_its_data) {
    SinkWithRecorder s;
    const Bytes first = {0x1B, 0x2A, 0x26, 0x01, 0x00, 0x0C, 0x0C, 0x0C, 0x0C};
    const Bytes second = {0x1B, 0x33, 0x0C, 0x0A, 0x0C};
    const Bytes third = {0x1B, 0x4A};
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    all.insert(all.end(), third.begin(), third.end());
    EXPECT_TRUE(s.write(all)); // two whole jobs and the start of a third in one write
    ASSERT_EQ(s.rec->jobs.size(), 3u);
    EXPECT_EQ(s.rec->jobs[0], first);
    EXPECT_EQ(s.rec->jobs[1], second);
    EXPECT_EQ(s.lines, (std::vector<std::string>{"printed: job 1", "printed: job 2"}));

    // Within a job the status is the one read before it: the BIOS reads one after each byte.
    s.rec->status_now = PRINTER_OFFLINE_STATUS;
    EXPECT_EQ(s.sink.status(), PRINTER_READY_STATUS);
    s.sink.close(); // the run ends with the third job under way: it ends as it stands
    EXPECT_EQ(s.rec->jobs[2], third);
    EXPECT_EQ(s.lines.back(), "printed: job 3");
    EXPECT_EQ(s.sink.status(), PRINTER_OFFLINE_STATUS);
}

TEST(PrinterSink, a_lost_job_goes_on_quietly_and_a_failed_one_is_refused_to_its_end) {
    SinkWithRecorder s;
    s.rec->next_send = PrinterDestination::LOST;
    EXPECT_TRUE(s.write({0x1B, 0x4A, 0x01}));
    EXPECT_TRUE(s.write({0x0A})); // dropped: the job is lost
    EXPECT_TRUE(s.write({0x0C}));
    EXPECT_EQ(s.rec->jobs[0], (Bytes{0x1B, 0x4A, 0x01}));
    EXPECT_EQ(s.rec->abandoned, 1);
    EXPECT_EQ(s.lines.back(), "not printed: the recorder said so");

    s.rec->next_send = PrinterDestination::FAILED;
    EXPECT_FALSE(s.write({0x1B, 0x4A, 0x01}));
    EXPECT_FALSE(s.write({0x0A}));
    EXPECT_FALSE(s.write({0x0C})); // the form feed, through the device path: Runtime error 101
    EXPECT_EQ(s.lines.back(), "not printed: the recorder said so");
    s.rec->next_send = PrinterDestination::DONE;
    EXPECT_TRUE(s.write({0x0C})); // the next job starts afresh
    EXPECT_EQ(s.lines.back(), "printed: job 1");
}

TEST(PrinterSink, the_virtual_printer_names_each_pdf_by_the_clock_and_never_overwrites) {
    ScratchDir dir;
    const LocalTime at{2008, 6, 11, 3, 9, 41, 27, 0};
    std::string error;
    PrinterSink sink;
    std::vector<std::string> lines;
    sink.attach(make_printer_destination(
                    {"pdf:" + dir.path, "", Paper::LETTER}, [&] { return at; }, error),
                [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(sink.status(), PRINTER_READY_STATUS);
    const Bytes job = {0x1B, 0x2A, 0x26, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x0C};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sink.write(job.data(), job.size()));
    const std::string base = dir.path + "/taxcalc-20080611-094127";
    EXPECT_EQ(lines,
              (std::vector<std::string>{"printed: " + base + ".pdf", "printed: " + base + "-2.pdf",
                                        "printed: " + base + "-3.pdf"}));
    EXPECT_EQ(pdfinfo_field(base + "-3.pdf", "Page size"), "612 x 792 pts (letter)");

    // A folder that is missing, or is no folder, is a printer that is not ready.
    for (const std::string& missing : {dir.path + "/gone", base + ".pdf"}) {
        PrinterSink gone;
        gone.attach(make_printer_destination(
                        {"pdf:" + missing, "", Paper::A4}, [&] { return at; }, error),
                    [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(gone.status(), PRINTER_OFFLINE_STATUS) << missing;
        EXPECT_TRUE(gone.write(job.data(), job.size()));
        EXPECT_EQ(lines.back().rfind("not printed: " + missing + ": ", 0), 0u) << lines.back();
    }
}

namespace {
// What one status check of a destination says: the line it reports, empty for none. As the
// unprivileged user when asked, so that a folder's permissions hold even for root; the line
// comes back through a pipe.
std::string status_line(const PrinterSettings& printer, bool unprivileged = false) {
    auto check = [printer] {
        PrinterSink sink;
        std::string error, line;
        sink.attach(make_printer_destination(printer, nullptr, error),
                    [&](const std::string& l) { line = l; });
        sink.status();
        return line;
    };
    if (!unprivileged) return check();
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const int code = run_unprivileged([&] {
        const std::string line = check();
        return ::write(ends[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0
                                                                                               : 1;
    });
    ::close(ends[1]);
    std::string line;
    char b[512];
    for (ssize_t n; (n = ::read(ends[0], b, sizeof b)) > 0;)
        line.append(b, static_cast<size_t>(n));
    ::close(ends[0]);
    return code == 0 ? line : "the check did not run: " + std::to_string(code);
}
} // namespace

TEST(PrinterSink, a_printer_that_is_not_ready_says_where_and_why) {
    ScratchDir dir;
    chmod(dir.path.c_str(), 0755); // the unprivileged user may look in, not write
    const std::string ro = dir.path + "/ro", fifo = dir.path + "/fifo";
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    std::ofstream(dir.path + "/file") << "x";
    // A device name nothing has, nor ever had.
    const std::string device = "/dev/taxcalc-test-" + std::to_string(getpid()) + "-lp0";
    ASSERT_NE(symlink(device.c_str(), (dir.path + "/to-device").c_str()), -1);
    struct Case {
        PrinterSettings printer;
        bool unprivileged;
        std::string line;
    };
    const Case cases[] = {
        {{"pdf", dir.path + "/gone", Paper::A4},
         false,
         "not ready: " + dir.path + "/gone: no such folder"},
        {{"pdf:" + dir.path + "/file", "", Paper::A4},
         false,
         "not ready: " + dir.path + "/file: not a folder"},
        {{"pdf:" + ro, "", Paper::A4},
         true,
         "not ready: " + ro + ": the folder cannot be written (Permission denied)"},
        {{"pdf:/dev", "", Paper::A4},
         false,
         "not ready: /dev: the virtual printer makes no files under /dev"},
        {{dir.path + "/gone/out.prn", "", Paper::A4},
         false,
         "not ready: " + dir.path + "/gone/out.prn: the folder " + dir.path + "/gone is missing"},
        {{ro + "/out.prn", "", Paper::A4},
         true,
         "not ready: " + ro + "/out.prn: the folder " + ro +
             " cannot be written (Permission denied)"},
        {{dir.path + "/file", "", Paper::A4},
         true,
         "not ready: " + dir.path + "/file: cannot be written (Permission denied)"},
        {{device, "", Paper::A4}, false, "not ready: " + device + ": no such device"},
        {{"/dev/taxcalc-test-none/lp0", "", Paper::A4},
         false,
         "not ready: /dev/taxcalc-test-none/lp0: no such device"},
        {{dir.path + "/to-device", "", Paper::A4},
         false,
         "not ready: " + dir.path + "/to-device: no such device"},
        {{fifo, "", Paper::A4}, false, "not ready: " + fifo + ": nothing reads the named pipe"},
        {{dir.path + "/out.prn", "", Paper::A4}, false, ""}, // ready: says nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(status_line(c.printer, c.unprivileged), c.line) << c.printer.destination;
    // None of it made a file where a device should be.
    EXPECT_FALSE(std::filesystem::exists(device));
    EXPECT_FALSE(std::filesystem::exists("/dev/taxcalc-test-none"));

    // A job for the missing device is lost with the same reason, and makes no file either.
    PrinterSink sink;
    std::string error, line;
    sink.attach(make_printer_destination({device, "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { line = l; });
    const Bytes job = {0x1B, 0x4A, 0x87, 0x0C};
    EXPECT_TRUE(sink.write(job.data(), job.size()));
    EXPECT_EQ(line, "not printed: " + device + ": no such device");
    EXPECT_FALSE(std::filesystem::exists(device));
}

namespace {
// A printer whose status and reason the test sets before each check.
class SetStatus : public PrinterDestination {
public:
    explicit SetStatus(std::pair<uint8_t, std::string>& now) : now_(now) {}
    uint8_t status(std::string& why) override {
        why = now_.second;
        return now_.first;
    }
    bool begin(std::string&) override { return true; }
    Delivery send(const uint8_t*, size_t, std::string&) override { return DONE; }
    Delivery end(std::string& text) override {
        text = "here";
        return DONE;
    }
    void abandon() override {}

private:
    std::pair<uint8_t, std::string>& now_;
};
} // namespace

TEST(PrinterSink, a_reason_is_said_once_for_each_dialog_and_again_when_it_changes) {
    // Steps: a status byte and reason checked (as "08 gone"), or K, the program reads a key.
    // The program's dialog checks three times (a check, an initialise, a check again) before
    // it shows itself, and again after Enter.
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one dialog", {"08 gone", "08 gone", "08 gone"}, {"not ready: gone"}},
        {"Enter, and the dialog again",
         {"08 gone", "08 gone", "08 gone", "K", "08 gone", "08 gone", "08 gone"},
         {"not ready: gone", "not ready: gone"}},
        {"a key the dialog ignores, then Enter",
         {"30 no paper", "30 no paper", "K", "K", "30 no paper", "30 no paper"},
         {"out of paper: no paper", "out of paper: no paper"}},
        {"the reason changes within a dialog",
         {"08 gone", "08 off", "08 off", "30 off", "30 off"},
         {"not ready: gone", "not ready: off", "out of paper: off"}},
        {"both at once, then one of them",
         {"28 jam", "28 jam", "08 jam"},
         {"not ready: jam", "out of paper: jam"}},
        {"ready between two checks",
         {"08 gone", "90 ", "08 gone"},
         {"not ready: gone", "not ready: gone"}},
        {"ready", {"90 ", "K", "90 "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::pair<uint8_t, std::string> now;
        std::vector<std::string> lines;
        PrinterSink sink;
        sink.attach(std::make_unique<SetStatus>(now),
                    [&](const std::string& line) { lines.push_back(line); });
        for (const std::string& step : c.steps) {
            if (step == "K") {
                sink.key_read();
                continue;
            }
            now = {static_cast<uint8_t>(std::stoi(step.substr(0, 2), nullptr, 16)), step.substr(3)};
            EXPECT_EQ(sink.status(), now.first);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(PrinterSink, one_ctrl_p_to_a_printer_that_is_not_ready_says_so_once_a_dialog) {
    // Ctrl-P, Enter in the dialog while the folder is still missing, and Esc: two dialogs.
    const ProgramRun r = run_program(
        TAXCALC_PROGRAM, PRINT_ENTRY_SCRIPT + "key Enter\nkey Esc\nwait 100\n" + LEAVE_SCRIPT,
        {"TAXCALC_PRINTER=pdf:/nonexistent-taxcalc-prints"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string line = "not ready: /nonexistent-taxcalc-prints: no such folder\n";
    EXPECT_EQ(r.err, line + line);
}

TEST(PrinterSink, files_devices_and_pipes_without_a_reader) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint8_t status;
        bool written;     // what the job's writes return
        const char* line; // how the line after the job begins
    };
    const Case cases[] = {
        {dir.path + "/out.prn", 0x90, true, "printed: "},
        {"/dev/null", 0x90, true, "printed: "}, // a device whose driver keeps no status
        {fifo, 0x08, true, "not printed: "},    // no reader: not ready, and no wait for one
        {dir.path + "/no/such/folder", 0x08, true, "not printed: "},
        {"/dev/full", 0x90, false, "not printed: "},
    };
    const Bytes job = {0x1B, 0x4A, 0x87, 0x0A, 0x0C};
    for (const Case& c : cases) {
        PrinterSink sink;
        std::string error, line;
        sink.attach(make_printer_destination({c.path, "", Paper::A4}, nullptr, error),
                    [&](const std::string& l) { line = l; });
        EXPECT_EQ(sink.status(), c.status) << c.path;
        EXPECT_EQ(sink.write(job.data(), job.size()), c.written) << c.path;
        EXPECT_EQ(line.rfind(std::string(c.line) + c.path, 0), 0u) << line;
    }
    EXPECT_EQ(file_text(dir.path + "/out.prn"), std::string(job.begin(), job.end()));
}

TEST(PrinterSink, a_command_gets_the_job_on_its_input_and_its_failures_are_said) {
    ScratchDir dir;
    Bytes job(100000, 0); // more than a pipe holds: a reader that left is noticed
    job.back() = 0x0C;
    struct Case {
        std::string command;
        std::string line;
    };
    const Case cases[] = {
        {"cat >" + dir.path + "/got", "printed: |cat >" + dir.path + "/got"},
        {"true", "not printed: |true: Broken pipe"},
        {"cat >/dev/null; exit 3", "not printed: |cat >/dev/null; exit 3: exit status 3"},
    };
    for (const Case& c : cases) {
        PrinterSink sink;
        std::string error, line;
        sink.attach(make_printer_destination({"|" + c.command, "", Paper::A4}, nullptr, error),
                    [&](const std::string& l) { line = l; });
        EXPECT_EQ(sink.status(), PRINTER_READY_STATUS);
        EXPECT_TRUE(sink.write(job.data(), job.size())) << c.command;
        EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(file_text(dir.path + "/got"), std::string(job.begin(), job.end()));
}

TEST(PrinterSink, a_command_gets_ten_seconds_after_its_job_and_is_then_ended_with_its_group) {
    // Each command writes its shell's process id, which is its group's, so that the test can
    // see that nothing of the group is left. Real time: the cases run side by side.
    ScratchDir dir;
    Bytes job(100000, 0); // more than a pipe holds
    job.back() = 0x0C;
    struct Case {
        std::string command; // after "echo $$ >PIDFILE; "
        std::string reason;
        int64_t at_least_ms, below_ms;
    };
    const std::string late = "not finished 10 s after the job ended, so it was ended";
    const Case cases[] = {
        // A slow but steady reader, 4 KB every 5 s: it would take two minutes over the job.
        {"while :; do head -c 4096 >/dev/null; sleep 5; done", late, 9500, 20000},
        // One that takes the whole job and then never ends.
        {"cat >/dev/null; sleep 1000", late, 9500, 20000},
        // One that closes its input and goes on: the job is lost, and the command ended at once.
        {"exec 0<&-; sleep 1000", "Broken pipe", 0, 5000},
    };
    struct Outcome {
        std::string line;
        int64_t took_ms = -1;
    };
    std::vector<Outcome> outcomes(std::size(cases));
    std::vector<std::thread> runs;
    for (size_t i = 0; i < std::size(cases); ++i)
        runs.emplace_back([&, i] {
            const std::string command =
                "echo $$ >" + dir.path + "/pid" + std::to_string(i) + "; " + cases[i].command;
            PrinterSink sink;
            std::string error;
            sink.attach(make_printer_destination({"|" + command, "", Paper::A4}, nullptr, error),
                        [&](const std::string& l) { outcomes[i].line = l; });
            const auto start = std::chrono::steady_clock::now();
            sink.write(job.data(), job.size());
            outcomes[i].took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count();
        });
    for (std::thread& t : runs)
        t.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.command);
        // A line names a command by its first 80 characters.
        const std::string command =
            "echo $$ >" + dir.path + "/pid" + std::to_string(i) + "; " + c.command;
        const std::string named = command.size() > 80 ? command.substr(0, 80) + "..." : command;
        EXPECT_EQ(outcomes[i].line, "not printed: |" + named + ": " + c.reason);
        EXPECT_GE(outcomes[i].took_ms, c.at_least_ms);
        EXPECT_LT(outcomes[i].took_ms, c.below_ms);
        const int group = std::atoi(file_text(dir.path + "/pid" + std::to_string(i)).c_str());
        ASSERT_GT(group, 1);
        // What was killed may stay a moment as a zombie until its new parent reaps it.
        bool gone = false;
        for (int tries = 0; tries < 200 && !gone; ++tries) {
            gone = kill(-group, 0) == -1 && errno == ESRCH;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "the command's group is still there";
    }
}

class PrinterPrograms : public HeadlessTest {
protected:
    void TearDown() override { reset_program_state(); }
};

TEST_F(PrinterPrograms, a_job_rendered_back_is_the_print_layout_dot_for_pixel) {
    ScratchDir dir;
    // The shot is taken at the job's first byte, when the print layout is complete.
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + "shot " + dir.path + "/layout.png\n"), 124);
    const Shot layout = read_shot(dir.path + "/layout.png");
    ASSERT_EQ(layout.width, 640);
    const std::vector<PrintedPage> pages =
        escp_pages(machine().printed().data(), machine().printed().size());
    ASSERT_EQ(pages.size(), 1u);
    const PrintedPage& page = pages[0];
    int set = 0, wrong = 0, ink = 0;
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            set += set_in(layout, x, y);
            for (int row = 0; row < 2; ++row)
                if (page.ink(LAYOUT_LEFT_DOTS + x, LAYOUT_TOP_ROWS + 2 * y + row) !=
                        set_in(layout, x, y) &&
                    wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << ")";
        }
    for (uint8_t d : page.dots)
        ink += d;
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(set, 10000);
    EXPECT_EQ(ink, 2 * set); // and no dot anywhere else
}

TEST_F(PrinterPrograms, the_default_printer_writes_a_one_page_pdf_of_the_print_layout) {
    struct Case {
        const char* paper;
        const char* size;
        int left_dots;
    };
    const Case cases[] = {{"a4", "595 x 842 pts (A4)", 12},
                          {"letter", "612 x 792 pts (letter)", 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        ScratchDir dir;
        const ProgramRun r =
            run_program(TAXCALC_PROGRAM,
                        PRINT_ENTRY_SCRIPT + "shot " + dir.path + "/layout.png\n" + LEAVE_SCRIPT,
                        {"TAXCALC_PRINTER=", "TAXCALC_PRINT_DIR=" + dir.path,
                         std::string("TAXCALC_PAPER=") + c.paper});
        EXPECT_EQ(r.exit_code, 0);
        std::string pdf;
        for (const auto& f : std::filesystem::directory_iterator(dir.path))
            if (f.path().extension() == ".pdf") pdf = f.path().string();
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(r.err, "printed: " + pdf + "\n");
        EXPECT_EQ(pdf.rfind(dir.path + "/taxcalc-20080611-09", 0), 0u) << pdf;
        EXPECT_EQ(pdfinfo_field(pdf, "Pages"), "1");
        EXPECT_EQ(pdfinfo_field(pdf, "Page size"), c.size);

        // At 180 per inch a screen pixel is 2 x 2 pixels, placed by the paper's print area
        // (left_dots, 61 rows down) and the job's margin and feed.
        ASSERT_EQ(run_command("pdftoppm -r 180 -gray -singlefile " + pdf + " " + dir.path + "/page")
                      .exit_code,
                  0);
        const GreyPicture page = read_pgm(dir.path + "/page.pgm");
        ASSERT_FALSE(page.grey.empty()) << "no page picture";
        const Shot layout = read_shot(dir.path + "/layout.png");
        ASSERT_EQ(layout.width, 640);
        int wrong = 0, set = 0, black = 0;
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x) {
                set += set_in(layout, x, y);
                const int px_x = 2 * (c.left_dots + LAYOUT_LEFT_DOTS + x);
                const int px_y = 61 + LAYOUT_TOP_ROWS + 2 * y;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (page.black(px_x + dx, px_y + dy) != set_in(layout, x, y) &&
                            wrong++ == 0)
                            ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << ")";
            }
        for (uint8_t g : page.grey)
            black += g < 128;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(black, 4 * set);
    }
}

TEST_F(PrinterPrograms, a_printer_that_cannot_be_opened_shows_the_dialog_and_holds_nothing_up) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const PrinterSettings cases[] = {
        {fifo, "", Paper::A4},                  // a named pipe nobody reads
        {"pdf", dir.path + "/gone", Paper::A4}, // the virtual printer's folder is missing
        {dir.path + "/gone/out.prn", "", Paper::A4},
    };
    for (const PrinterSettings& printer : cases) {
        SCOPED_TRACE(printer.destination + " " + printer.print_dir);
        HeadlessOptions o;
        o.printer = printer;
        // Esc in the dialog gives up (with no key typed after it); Esc and Esc leave.
        EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + "key Esc\nwait 100\n" + LEAVE_SCRIPT, o),
                  0);
        EXPECT_TRUE(machine().printed().empty());
        const std::vector<std::string>& trace = machine().trace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), "printer_init"), trace.end());
    }
}

TEST_F(PrinterPrograms, pipes_get_the_exact_job_and_a_reader_that_leaves_stops_nothing) {
    ScratchDir dir;
    HeadlessOptions o;
    o.printer.destination = "|cat >" + dir.path + "/job.prn";
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    const Bytes job = machine().printed();
    EXPECT_GT(job.size(), 100000u);
    EXPECT_EQ(file_text(dir.path + "/job.prn"), std::string(job.begin(), job.end()));

    o.printer.destination = "|true";
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    EXPECT_EQ(machine().printed().size(), job.size());
}

TEST_F(PrinterPrograms, a_wrong_setting_stops_either_host_at_start_in_one_line) {
    ScratchDir dir;
    struct Case {
        std::string setting;
        std::string line;
    };
    const Case cases[] = {
        {"TAXCALC_PAPER=legal", "taxcalc: TAXCALC_PAPER: expected a4 or letter, got legal\n"},
        {"TAXCALC_PRINTER=cups-raw:", "taxcalc: TAXCALC_PRINTER: cups-raw: names no queue\n"},
        {"TAXCALC_PRINTER=PDF", "taxcalc: TAXCALC_PRINTER: PDF: write pdf in lower case, or "
                                "./PDF for a file of that name\n"},
        {"TAXCALC_SOUND=loud", "taxcalc: TAXCALC_SOUND: expected on or off, got loud\n"},
        {"TAXCALC_KEYS=" + dir.path,
         "taxcalc: TAXCALC_KEYS: " + dir.path + ": not a regular file or named pipe\n"},
    };
    for (const char* host : {"TAXCALC_HOST=headless", "TAXCALC_HOST=window"})
        for (const Case& c : cases) {
            const ProgramRun r = run_program(TAXCALC_PROGRAM, "", {host, c.setting});
            EXPECT_EQ(r.exit_code, 1) << host << " " << c.setting;
            EXPECT_EQ(r.err, c.line) << host;
        }
}

namespace {
// A pseudo-terminal to stand for a printer device: its slave is the device the program writes
// to; a reader on the master takes the first bytes of the job and then lets go of the master,
// after which every write to the device fails with EIO, as with a printer unplugged mid-job.
class FailingDevice {
public:
    explicit FailingDevice(size_t bytes_before_failing) : bytes_(bytes_before_failing) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
        path = ptsname(master_);
        reader_ = std::thread([this, bytes_before_failing] {
            std::vector<char> b(bytes_before_failing);
            size_t got = 0;
            while (got < b.size()) {
                const ssize_t n = ::read(master_, b.data() + got, b.size() - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            ::close(master_);
            done_ = true;
        });
    }
    ~FailingDevice() {
        if (!reader_.joinable()) return;
        if (!done_) {
            // The program never wrote its bytes: give the reader what it waits for.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
            const std::string fill(bytes_, '\0');
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, fill.data(), fill.size());
                ::close(fd);
            }
        }
        reader_.join();
    }
    std::string path;

private:
    size_t bytes_;
    int master_ = -1;
    std::atomic<bool> done_{false};
    std::thread reader_;
};
} // namespace

TEST_F(PrinterPrograms, printer_faults_keep_the_entry_and_its_screen_or_stop_with_error_101) {
    // Each fault is met by the worked example's print; then the entry is reviewed. Where the
    // bytes are lost or the dialog is given up, the review must show the same screen and the
    // same stored entry as after a print that went well; a full disk stops the program with
    // the run-time error of the print flow's I/O check.
    const std::string review = "key Right\nkey Enter\n";
    ASSERT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + review), 124);
    const Shot want_screen = shot_of(screen());
    const TaxInput want_entry = tax_input;
    ASSERT_EQ(no_result_stored, 0);

    ScratchDir dir;
    FailingDevice device(100);
    ASSERT_FALSE(device.path.empty());
    FullDisk full(dir.path);
    struct Case {
        std::string destination;
        std::string after_ctrl_p; // keys the fault's dialog takes
        int exit_code;
        bool job_sent; // the program sent the whole job
    };
    std::vector<Case> cases = {
        {"|head -c 100 >/dev/null", "", 124, true}, // the reader leaves mid-job
        {device.path, "", 124, true},               // a device that starts failing
        {dir.path + "/gone/out.prn", "key Esc\nwait 100\n", 124, false}, // cannot be opened
    };
    if (!full.path.empty()) {
        cases.push_back({full.path + "/out.prn", "", 101, false});
        cases.push_back({"pdf:" + full.path, "", 101, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        HeadlessOptions o;
        o.printer.destination = c.destination;
        EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + c.after_ctrl_p + review, o), c.exit_code);
        if (c.exit_code == 101) {
            EXPECT_EQ(machine().trace().back(), "end 101");
            continue;
        }
        EXPECT_EQ(machine().printed().size() > 100000, c.job_sent);
        EXPECT_EQ(no_result_stored, 0);
        for (int i = 0; i < FORM_ROWS; ++i)
            EXPECT_EQ(text_view(tax_input.texts[i]), text_view(want_entry.texts[i])) << i;
        EXPECT_TRUE(same_picture(shot_of(screen()), want_screen, "review"));
    }
    if (full.path.empty())
        GTEST_SKIP() << "needs a tmpfs mounted for the full disk (mount, as root)";
}

namespace {
// The worked example printed by the virtual printer into dir.
ProgramRun print_into(const std::string& dir, const std::string& program = TAXCALC_PROGRAM) {
    return run_program(program, PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, {"TAXCALC_PRINTER=pdf:" + dir});
}
} // namespace

TEST_F(PrinterPrograms, the_virtual_printer_writes_whole_pdfs_under_names_no_file_has) {
    // The print's name comes from the virtual clock, the same in every run of the script.
    ScratchDir dir;
    const std::string first = dir.path + "/first";
    std::filesystem::create_directory(first);
    const ProgramRun learn = print_into(first);
    ASSERT_EQ(learn.exit_code, 0) << learn.err;
    ASSERT_EQ(learn.err.rfind("printed: " + first + "/taxcalc-", 0), 0u) << learn.err;
    const size_t slash = learn.err.rfind('/') + 1;
    const std::string name = learn.err.substr(slash, learn.err.find('\n') - slash);
    ASSERT_EQ(name.size(), std::string("taxcalc-YYYYMMDD-HHMMSS.pdf").size()) << name;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string pdf = file_text(first + "/" + name);
    ASSERT_EQ(pdfinfo_field(first + "/" + name, "Pages"), "1");

    {
        SCOPED_TRACE("a link planted under the name");
        const std::string links = dir.path + "/links", target = dir.path + "/theirs";
        std::filesystem::create_directory(links);
        std::ofstream(target) << "theirs";
        ASSERT_EQ(symlink(target.c_str(), (links + "/" + name).c_str()), 0);
        const ProgramRun r = print_into(links);
        EXPECT_EQ(r.err, "printed: " + links + "/" + stem + "-2.pdf\n");
        EXPECT_EQ(file_text(target), "theirs");
        EXPECT_TRUE(std::filesystem::is_symlink(links + "/" + name));
        EXPECT_EQ(file_text(links + "/" + stem + "-2.pdf"), pdf);
    }
    {
        SCOPED_TRACE("a full disk");
        FullDisk full(dir.path, name, "the earlier print");
        if (!full.path.empty()) {
            EXPECT_EQ(print_into(full.path).exit_code, 101); // a printer write that failed
            EXPECT_EQ(file_text(full.path + "/" + name), "the earlier print");
            EXPECT_EQ(names_in(full.path), (std::vector<std::string>{"filler", name}));
        }
    }
    {
        SCOPED_TRACE("a file-size limit");
        // The write fails as on a full disk, instead of the limit's signal ending the program.
        const std::string limited = dir.path + "/limited";
        std::filesystem::create_directory(limited);
        const ProgramRun r =
            print_into(limited, std::string("sh -c 'ulimit -c 0; ulimit -f 1; exec \"$0\"' ") +
                                    TAXCALC_PROGRAM);
        EXPECT_EQ(r.exit_code, 101);
        EXPECT_NE(r.err.find("Runtime error 101"), std::string::npos) << r.err;
        EXPECT_EQ(names_in(limited), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("eight programs printing into one folder at the same moment");
        const std::string shared = dir.path + "/shared";
        std::filesystem::create_directory(shared);
        std::ofstream(dir.path + "/keys") << PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT;
        std::string command = "cd " + dir.path +
                              " && for i in 1 2 3 4 5 6 7 8; do env "
                              "TAXCALC_HOST=headless TAXCALC_KEYS=keys "
                              "TAXCALC_CLOCK=2008-06-11T09:00:00 TAXCALC_PRINTER=pdf:" +
                              shared + " " + TAXCALC_PROGRAM + " 2>/dev/null & done; wait";
        ASSERT_EQ(run_command(command).exit_code, 0);
        std::vector<std::string> want = {name};
        for (int i = 2; i <= 8; ++i)
            want.push_back(stem + "-" + std::to_string(i) + ".pdf");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(shared), want);
        for (const std::string& n : want)
            EXPECT_EQ(file_text(shared + "/" + n), pdf) << n;
    }
}
