// The settings record: every TAXCALC_* value as it lands in the record, and each wrong one
// refused with one line that names it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "backends/destinations/printer_sink.h"
#include "backends/settings.h"
#include "host/excerpt.h"
#include "tests/support.h"

namespace {

using Env = std::map<std::string, std::string>;

// The settings read from env alone, as if it were the whole environment.
bool read(const Env& env, Settings& out, std::string& error) {
    return read_settings(
        [&](const char* name) {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        out, error);
}

} // namespace

TEST(Settings, nothing_set_gives_the_defaults) {
    Settings s;
    std::string error;
    ASSERT_TRUE(read({}, s, error)) << error;
    EXPECT_EQ(s.host, HostKind::WINDOW);
    EXPECT_FALSE(s.hercules);
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.printer.destination, "pdf");
    EXPECT_EQ(s.printer.print_dir, "");
    EXPECT_EQ(s.printer.paper, Paper::A4);
    EXPECT_TRUE(s.script.empty());
    EXPECT_FALSE(s.clock_start.has_value());
    // An empty value is the same as none.
    ASSERT_TRUE(
        read({{"TAXCALC_HOST", ""}, {"TAXCALC_PRINTER", ""}, {"TAXCALC_SOUND", ""}}, s, error));
    EXPECT_EQ(s.host, HostKind::WINDOW);
    EXPECT_EQ(s.printer.destination, "pdf");
    ASSERT_TRUE(read({{"TAXCALC_PAPER", "A4"}}, s, error)); // paper names in any letters
    EXPECT_EQ(s.printer.paper, Paper::A4);
}

TEST(Settings, each_value_lands_in_the_record) {
    ScratchDir dir;
    std::ofstream(dir.path + "/keys") << "key Enter\nwait 5\n";
    Settings s;
    std::string error;
    ASSERT_TRUE(read({{"TAXCALC_HOST", "headless"},
                      {"TAXCALC_DISPLAY", "hercules"},
                      {"TAXCALC_SOUND", "off"},
                      {"TAXCALC_PRINTER", "cups-raw:Dots"},
                      {"TAXCALC_PRINT_DIR", "/srv/prints"},
                      {"TAXCALC_PAPER", "letter"},
                      {"TAXCALC_KEYS", dir.path + "/keys"},
                      {"TAXCALC_CLOCK", "2008-02-29T23:59:58"},
                      {"TAXCALC_SHOT_DIR", "shots"},
                      {"TAXCALC_SPEAKER_LOG", "speaker.log"}},
                     s, error))
        << error;
    EXPECT_EQ(s.host, HostKind::HEADLESS);
    EXPECT_TRUE(s.hercules);
    EXPECT_FALSE(s.sound);
    EXPECT_EQ(s.printer.destination, "cups-raw:Dots"); // a queue's name keeps its letters
    EXPECT_EQ(s.printer.print_dir, "/srv/prints");
    EXPECT_EQ(s.printer.paper, Paper::LETTER);
    ASSERT_EQ(s.script.size(), 2u);
    EXPECT_EQ(s.script[0].key.char_code, 13);
    EXPECT_EQ(s.script[1].wait_ms, 5u);
    ASSERT_TRUE(s.clock_start.has_value());
    EXPECT_EQ(s.clock_start->year, 2008);
    EXPECT_EQ(s.clock_start->month, 2);
    EXPECT_EQ(s.clock_start->day, 29);
    EXPECT_EQ(s.clock_start->second, 58);
    EXPECT_EQ(s.shot_dir, "shots");
    EXPECT_EQ(s.speaker_log_path, "speaker.log");

    // What is no keyword in any letters is a file or a device.
    for (const char* file : {"./PDF", "pdfs", "cupsd.prn", "/dev/usb/lp0", "office:pdf"}) {
        ASSERT_TRUE(read({{"TAXCALC_PRINTER", file}}, s, error)) << file << ": " << error;
        EXPECT_EQ(s.printer.destination, file);
    }
}

// A host builds its printer from the record and stops with the builder's line if it cannot; so
// every printer the record takes must build, and every one it refuses fails with the same line.
TEST(Settings, the_record_takes_exactly_the_printers_a_host_can_build) {
    for (const char* value :
         {"pdf", "pdf:out", "cups", "cups:q", "cups-raw:q", "|lp", "x.prn", "./PDF", "office:pdf",
          "PDF", "Cups:q", "cups-raw", "cups-raw:", "pdf:", "cups:", "|"}) {
        Settings s;
        std::string read_error, build_error;
        const bool read_ok = read({{"TAXCALC_PRINTER", value}}, s, read_error);
        PrinterSettings printer{value, "", Paper::A4};
        const bool built = make_printer_destination(printer, nullptr, build_error) != nullptr;
        EXPECT_EQ(built, read_ok) << value;
        EXPECT_EQ(build_error, read_error) << value;
    }
}

TEST(Settings, wrong_values_are_refused_with_one_line_naming_the_setting) {
    const std::string long_value(300, 'x');
    struct Case {
        const char* name;
        std::string value;
        std::string line;
    };
    const Case cases[] = {
        {"TAXCALC_HOST", "mainframe", "TAXCALC_HOST: expected window or headless, got mainframe"},
        {"TAXCALC_DISPLAY", "cga", "TAXCALC_DISPLAY: expected hercules or vga, got cga"},
        {"TAXCALC_DISPLAY", "Hercules", "TAXCALC_DISPLAY: expected hercules or vga, got Hercules"},
        {"TAXCALC_SOUND", "mute", "TAXCALC_SOUND: expected on or off, got mute"},
        {"TAXCALC_PAPER", "legal", "TAXCALC_PAPER: expected a4 or letter, got legal"},
        {"TAXCALC_PRINTER", "PDF",
         "TAXCALC_PRINTER: PDF: write pdf in lower case, or ./PDF for a file of that name"},
        {"TAXCALC_PRINTER", "Cups",
         "TAXCALC_PRINTER: Cups: write cups in lower case, or ./Cups for a file of that name"},
        {"TAXCALC_PRINTER", "Cups:office",
         "TAXCALC_PRINTER: Cups:office: write cups:office in lower case, or ./Cups:office for a "
         "file of that name"},
        {"TAXCALC_PRINTER", "CUPS-RAW:Dots",
         "TAXCALC_PRINTER: CUPS-RAW:Dots: write cups-raw:Dots in lower case, or ./CUPS-RAW:Dots "
         "for a file of that name"},
        {"TAXCALC_PRINTER", "Pdf:out",
         "TAXCALC_PRINTER: Pdf:out: write pdf:out in lower case, or ./Pdf:out for a file of that "
         "name"},
        {"TAXCALC_PRINTER", "cups-raw", "TAXCALC_PRINTER: cups-raw needs a queue: cups-raw:QUEUE"},
        {"TAXCALC_PRINTER", "cups-raw:", "TAXCALC_PRINTER: cups-raw: names no queue"},
        {"TAXCALC_PRINTER", "pdf:", "TAXCALC_PRINTER: pdf: names no folder"},
        {"TAXCALC_PRINTER", "|", "TAXCALC_PRINTER: | names no command"},
        {"TAXCALC_CLOCK", "2009-02-29T12:00:00",
         "TAXCALC_CLOCK: expected YYYY-MM-DDTHH:MM:SS, got 2009-02-29T12:00:00"},
        {"TAXCALC_CLOCK", "2008-06-11T24:00:00",
         "TAXCALC_CLOCK: expected YYYY-MM-DDTHH:MM:SS, got 2008-06-11T24:00:00"},
        // A huge value is quoted in its first 80 characters.
        {"TAXCALC_SOUND", long_value,
         "TAXCALC_SOUND: expected on or off, got " + long_value.substr(0, 80) + "..."},
    };
    for (const Case& c : cases) {
        Settings s;
        std::string error;
        EXPECT_FALSE(read({{c.name, c.value}}, s, error)) << c.name << "=" << c.value;
        EXPECT_EQ(error, c.line);
    }
}

TEST(Settings, a_key_script_is_a_readable_regular_file_or_named_pipe) {
    ScratchDir dir;
    std::ofstream(dir.path + "/bad") << "key Enter\njump 3\n";
    struct Case {
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        {dir.path, "TAXCALC_KEYS: " + dir.path + ": not a regular file or named pipe"},
        {"/dev/zero", "TAXCALC_KEYS: /dev/zero: not a regular file or named pipe"},
        {dir.path + "/none", "TAXCALC_KEYS: " + dir.path + "/none: No such file or directory"},
        {dir.path + "/bad", "TAXCALC_KEYS: " + dir.path + "/bad: line 2: unknown item 'jump'"},
    };
    for (const Case& c : cases) {
        Settings s;
        std::string error;
        EXPECT_FALSE(read({{"TAXCALC_KEYS", c.path}}, s, error)) << c.path;
        EXPECT_EQ(error, c.line);
    }
    // A script no user may read, for a user who is not root.
    std::ofstream(dir.path + "/secret") << "key Enter\n";
    chmod(dir.path.c_str(), 0755);
    chmod((dir.path + "/secret").c_str(), 0600);
    EXPECT_EQ(run_unprivileged([&] {
                  Settings s;
                  std::string error;
                  const bool ok = read({{"TAXCALC_KEYS", dir.path + "/secret"}}, s, error);
                  return !ok && error == "TAXCALC_KEYS: " + dir.path + "/secret: Permission denied"
                             ? 0
                             : 1;
              }),
              0);

    // A named pipe is read to its end; one that never ends is cut off at the limit.
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const size_t bytes : {size_t{14}, KEY_SCRIPT_LIMIT_BYTES + 1}) {
        std::thread writer([&] {
            // The reader that stops at the limit makes the rest of the writes fail, not the
            // test program end.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            std::string text;
            while (text.size() < bytes)
                text += "wait 1\n";
            text.resize(bytes);
            for (size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
                if (n <= 0) break; // the reader stopped at the limit
                at += static_cast<size_t>(n);
            }
            ::close(fd);
        });
        Settings s;
        std::string error;
        const bool ok = read({{"TAXCALC_KEYS", fifo}}, s, error);
        writer.join();
        if (bytes == 14) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(s.script.size(), 2u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "TAXCALC_KEYS: " + fifo + ": longer than 16 MB");
        }
    }
}

// A message line that quotes outside input shows its control characters (below 32, 127 and
// the C1 controls) and any byte that is no UTF-8 as \xNN, so that it stays one line and a
// terminal never obeys it: the setting that would retitle the terminal is quoted harmless.
TEST(Messages, outside_input_is_quoted_with_control_characters_escaped) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain text", "plain text"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
        {"\x7f", "\\x7f"},
        {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},                         // CSI as a C1 control in UTF-8
        {"caf\xc3\xa9 \xee\x82\x80", "caf\xc3\xa9 \xee\x82\x80"}, // UTF-8 stays as it is
        {"\xff\xc3", "\\xff\\xc3"},                               // no UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                               // an overlong form
    };
    for (const auto& c : cases)
        EXPECT_EQ(escaped(c.text), c.shown) << c.shown;

    // Each kind of message that quotes outside input: settings, key scripts, printers.
    const std::string esc = "\x1b[2J";
    Settings s;
    std::string error;
    EXPECT_FALSE(read({{"TAXCALC_SOUND", "\x1b]0;owned\x07"}}, s, error));
    EXPECT_EQ(error, "TAXCALC_SOUND: expected on or off, got \\x1b]0;owned\\x07");
    EXPECT_FALSE(read({{"TAXCALC_KEYS", "/nonexistent" + esc}}, s, error));
    EXPECT_EQ(error, "TAXCALC_KEYS: /nonexistent\\x1b[2J: No such file or directory");
    std::vector<ScriptItem> items;
    EXPECT_FALSE(parse_key_script("type a\x1b\n", items, error));
    EXPECT_EQ(error, "line 1: cannot type '\\x1b'");
    EXPECT_FALSE(parse_key_script("key " + esc + "\n", items, error));
    EXPECT_EQ(error, "line 1: unknown key '\\x1b[2J'");
    std::vector<std::string> lines;
    {
        PrinterSink sink;
        sink.attach(make_printer_destination({"/nonexistent" + esc + "/job.prn", "", Paper::A4},
                                             nullptr, error),
                    [&](const std::string& l) { lines.push_back(l); });
        sink.status();
    }
    EXPECT_EQ(lines, std::vector<std::string>{"not ready: /nonexistent\\x1b[2J/job.prn: the "
                                              "folder /nonexistent\\x1b[2J is missing"});

    // The whole program: the line it stops with holds no escape.
    const ProgramRun run =
        run_program(TAXCALC_PROGRAM, "key Enter\n", {"TAXCALC_PAPER=\x1b]0;owned\x07"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "taxcalc: TAXCALC_PAPER: expected a4 or letter, got \\x1b]0;owned\\x07\n");
}
