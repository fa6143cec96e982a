// Nothing a run leaves behind, however it ends: the programs and tools killed or signalled at
// chosen points of their file writing (the kill points library, preloaded), the process groups
// of printer commands, and jobs of several programs in one capture file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "host/output_file.h"
#include "host/run_end.h"
#include "tests/support.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// All of a descriptor's bytes to its end.
std::string read_to_end(int fd) {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    return all;
}

// What a child run gave: its wait status and all it wrote on standard output and error.
struct Ended {
    int status = -1;
    std::string out;
    bool by_signal(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// A program or tool started in a process group of its own, with the kill points preloaded and
// the settings env beside the test's environment. Standard output and error go to one pipe,
// which every process of the run holds (its workers too); descriptor 3 is the kill points'
// KILL_POINT_FD, and log, when given, becomes descriptor 4.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& folder, int log = -1) {
        int out[2], note[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(note, O_CLOEXEC) != 0) return;
        std::vector<std::string> vars = env;
        vars.push_back(std::string("LD_PRELOAD=") + KILL_POINTS_LIBRARY);
        vars.push_back("KILL_POINT_FD=3");
        // The sanitizers' runtime comes after the preloaded library.
        const char* asan = std::getenv("ASAN_OPTIONS");
        vars.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0");
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) vars.push_back(*e);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& v : vars)
            envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (chdir(folder.c_str()) != 0) _exit(126);
            // Each out of the way first: a source may have a target's number.
            const int o = fcntl(out[1], F_DUPFD, 100), n = fcntl(note[1], F_DUPFD, 100);
            const int l = log >= 0 ? fcntl(log, F_DUPFD, 100) : -1;
            dup2(o, 1);
            dup2(o, 2);
            dup2(n, 3);
            if (l >= 0) dup2(l, 4);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        setpgid(pid_, pid_); // as the child does, so that the group exists when signalled
        ::close(out[1]);
        ::close(note[1]);
        out_ = out[0];
        note_ = note[0];
    }
    ~Child() {
        if (out_ >= 0) ::close(out_);
        if (note_ >= 0) ::close(note_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the run to reach its stopping point; false when it ended without.
    bool stopped() {
        char c;
        ssize_t n;
        while ((n = ::read(note_, &c, 1)) < 0 && errno == EINTR) {
        }
        return n == 1;
    }
    void signal_group(int sig) { kill(-pid_, sig); }
    // Once every process of the run has closed the pipe, the run's status.
    Ended wait() {
        Ended e;
        e.out = read_to_end(out_);
        while (waitpid(pid_, &e.status, 0) < 0 && errno == EINTR) {
        }
        return e;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, note_ = -1;
};

Ended run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& folder, int log = -1) {
    Child c(argv, env, folder, log);
    return c.wait();
}

// Whether qpdf finds the PDF sound.
bool passes_qpdf(const std::string& path) {
    return run_command("qpdf --check '" + path + "' >/dev/null 2>&1").exit_code == 0;
}

const std::string ENTRIES_HEADER =
    "heading,gross_wage,family_type,only_you_earn,children,children_higher,life_policy,"
    "work_expenses,loan_interest,other_reliefs,donation,tax_withheld\n";
const std::string ENTRIES = ENTRIES_HEADER + "One,420000,2,1,3,1,0,40000,50000,0,20000,0\n" +
                            "Two,185000,1,,,,0,0,0,0,0,4000\n" +
                            "Three,360000,2,2,1,1,25000,20000,0,10000,0,12000\n";
// Two sheets of a few dots each.
const char TWO_SHEETS_BYTES[] =
    "\x1b*\x26\x01\x00\xff\xff\x00\x0c\x1b*\x26\x01\x00\x0f\x0f\x00\x0c";
const std::string TWO_SHEETS(TWO_SHEETS_BYTES, sizeof TWO_SHEETS_BYTES - 1);

// One of the whole-file writers, run in a folder of its own: its files land in out.
struct Writer {
    std::string name;
    std::function<std::vector<std::string>(const std::string& inputs)> argv;
    std::function<std::vector<std::string>(const std::string& inputs, const std::string& out)> env;
    bool one_process; // else its points are its workers', one entry each
};

std::vector<Writer> writers() {
    const auto none = [](const std::string&, const std::string&) {
        return std::vector<std::string>{};
    };
    return {
        {"program print",
         [](const std::string&) { return std::vector<std::string>{TAXCALC_PROGRAM}; },
         [](const std::string& inputs, const std::string& out) {
             return std::vector<std::string>{
                 "TAXCALC_HOST=headless", "TAXCALC_KEYS=" + inputs + "/keys",
                 "TAXCALC_CLOCK=2008-06-11T09:00:00", "TAXCALC_PRINTER=pdf:" + out};
         },
         true},
        {"--pdf FILE.pdf",
         [](const std::string& inputs) {
             return std::vector<std::string>{TAXCALC_BATCH_TOOL, "--pdf", "all.pdf",
                                             inputs + "/entries.csv"};
         },
         none, true},
        {"--pdf DIR",
         [](const std::string& inputs) {
             return std::vector<std::string>{TAXCALC_BATCH_TOOL, "--pdf", "pages",
                                             inputs + "/entries.csv"};
         },
         none, false},
        {"escp_render",
         [](const std::string& inputs) {
             return std::vector<std::string>{ESCP_RENDER_TOOL, inputs + "/job.prn", "out.pdf"};
         },
         none, true},
    };
}

// The inputs every writer reads, in a folder.
void write_inputs(const std::string& inputs) {
    put_file(inputs + "/keys", PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT);
    put_file(inputs + "/entries.csv", ENTRIES);
    put_file(inputs + "/job.prn", TWO_SHEETS);
}

// Every file of a folder and its folders, by its path from the folder.
std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory()) found.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(found.begin(), found.end());
    return found;
}

bool hidden(const std::string& relative) {
    return std::filesystem::path(relative).filename().string()[0] == '.';
}

// A file as it was when qpdf last looked at it.
struct FileSeen {
    std::string name;
    ino_t inode;
    off_t size;
    int64_t changed_ns;
    bool operator==(const FileSeen&) const = default;
};

// The first file under a name of its own that qpdf finds broken, of those new or changed since
// the last look; empty when there is none.
std::string first_broken(const std::string& out, std::vector<FileSeen>& checked) {
    for (const std::string& f : files_under(out)) {
        if (hidden(f)) continue;
        struct stat st;
        if (stat((out + "/" + f).c_str(), &st) != 0) return f;
        const FileSeen now{f, st.st_ino, st.st_size,
                           int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
        if (std::find(checked.begin(), checked.end(), now) != checked.end()) continue;
        if (!passes_qpdf(out + "/" + f)) return f;
        std::erase_if(checked, [&](const FileSeen& s) { return s.name == f; });
        checked.push_back(now);
    }
    return "";
}

// The number of points a whole run of a writer makes, by its log.
long points_of(const Writer& w, const std::string& inputs, const std::string& out, bool named) {
    int log[2];
    if (pipe2(log, O_CLOEXEC) != 0) return 0;
    std::vector<std::string> env = w.env(inputs, out);
    env.push_back("KILL_POINT_LOG=4");
    if (named) env.push_back("NO_TMPFILE=1");
    const Ended e = run_child(w.argv(inputs), env, out, log[1]);
    ::close(log[1]);
    const std::string points = read_to_end(log[0]);
    const long lines = std::count(points.begin(), points.end(), '\n');
    ::close(log[0]);
    EXPECT_TRUE(e.exited(0)) << w.name << ": " << e.out;
    return w.one_process ? lines : lines / 3; // three entries, a worker each
}

// The tests' folder, with the inputs every writer reads in its folder inputs.
class RunEnd : public ::testing::Test {
protected:
    void SetUp() override {
        inputs = dir.path + "/inputs";
        std::filesystem::create_directory(inputs);
        write_inputs(inputs);
    }
    ScratchDir dir;
    std::string inputs;
};

} // namespace

// Each writer is killed (SIGKILL) at 50 points chosen at random among all the points of its
// file writing, half with unnamed temporary files and half with named ones as on other file
// systems. After each kill every file under a name of its own is a sound PDF, and the next run
// into the folder leaves no temporary file, the killed run's included.
TEST_F(RunEnd, a_kill_at_any_point_leaves_sound_files_and_the_next_run_no_temporary_file) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Writer> all = writers();
    std::vector<std::string> faults(all.size());
    std::vector<std::thread> runs;
    for (size_t wi = 0; wi < all.size(); ++wi) {
        runs.emplace_back([&, wi] {
            const Writer& w = all[wi];
            std::string& fault = faults[wi];
            const std::string out = dir.path + "/out" + std::to_string(wi);
            std::filesystem::create_directory(out);
            std::mt19937 random(seed + static_cast<unsigned>(wi));
            std::vector<FileSeen> checked;
            const long points[2] = {points_of(w, inputs, out, false),
                                    points_of(w, inputs, out, true)};
            if (points[0] < 3 || points[1] < 3) {
                fault = "too few points: " + std::to_string(points[0]) + ", " +
                        std::to_string(points[1]);
                return;
            }
            for (int i = 0; i < 50 && fault.empty(); ++i) {
                const bool named = i % 2 == 1;
                const long at = 1 + static_cast<long>(random() % points[named]);
                const std::string where = "kill " + std::to_string(i) + " at point " +
                                          std::to_string(at) + (named ? " (named)" : "");
                std::vector<std::string> env = w.env(inputs, out);
                if (named) env.push_back("NO_TMPFILE=1");
                std::vector<std::string> killed_env = env;
                killed_env.push_back("KILL_POINT=" + std::to_string(at));
                const Ended killed = run_child(w.argv(inputs), killed_env, out);
                if (killed.exited(0)) fault = where + ": the run was not stopped";
                const std::string broken = first_broken(out, checked);
                if (!broken.empty()) fault = where + ": " + broken + " is broken";
                const Ended next = run_child(w.argv(inputs), env, out);
                if (!next.exited(0)) fault = where + ": the next run failed: " + next.out;
                for (const std::string& f : files_under(out))
                    if (hidden(f)) fault = where + ": the next run left " + f;
            }
            const std::string broken = first_broken(out, checked);
            if (!broken.empty()) fault = "at the end, " + broken + " is broken";
        });
    }
    for (std::thread& t : runs)
        t.join();
    for (size_t wi = 0; wi < all.size(); ++wi)
        EXPECT_EQ(faults[wi], "") << all[wi].name;
}

// INT, TERM, HUP and PIPE sent to a writer's process group (as a terminal sends them) while it
// writes a named temporary file: the file is removed and the run ends by the signal (a
// shell's 128 + N). The program itself ignores INT, as its Ctrl-Break setting asks, and PIPE.
TEST_F(RunEnd, a_signal_while_writing_removes_the_temporary_file_and_ends_by_it) {
    int n = 0;
    for (const Writer& w : writers()) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            SCOPED_TRACE(w.name + ", signal " + std::to_string(sig));
            const std::string out = dir.path + "/out" + std::to_string(n++);
            std::filesystem::create_directory(out);
            std::vector<std::string> env = w.env(inputs, out);
            for (const char* v :
                 {"NO_TMPFILE=1", "KILL_POINT_FILES=1", "KILL_POINT=1", "KILL_POINT_ACTION=wait"})
                env.push_back(v);
            Child c(w.argv(inputs), env, out);
            ASSERT_TRUE(c.stopped()) << c.wait().out;
            // Stopped in its first write to the temporary file, which has its name.
            bool temporary = false;
            for (const std::string& f : files_under(out))
                temporary = temporary || hidden(f);
            EXPECT_TRUE(temporary);
            c.signal_group(sig);
            if (w.name == "program print" && (sig == SIGINT || sig == SIGPIPE)) {
                // Ignored: the write goes on from the point, which waits for another signal.
                c.signal_group(SIGTERM);
                EXPECT_TRUE(c.wait().by_signal(SIGTERM));
            } else {
                EXPECT_TRUE(c.wait().by_signal(sig));
            }
            EXPECT_EQ(files_under(out), std::vector<std::string>{}) << w.name;
        }
    }
}

// A file takes its name, and then its folder is flushed, so that the name is on the disk
// before the file is reported written.
TEST_F(RunEnd, the_folder_is_flushed_after_the_file_takes_its_name) {
    const Writer render = writers()[3];
    // The points from the file's flush on: an unnamed file that replaces another is linked
    // under a temporary name first, which is renamed over the earlier file.
    const struct {
        bool named, replace;
        std::string last;
    } cases[] = {
        {false, false, "fsync-file link fsync-folder"},
        {false, true, "fsync-file link rename fsync-folder"},
        {true, false, "fsync-file rename fsync-folder"},
        {true, true, "fsync-file rename fsync-folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        const std::string out = dir.path + (c.named ? "/named" : "/unnamed");
        std::filesystem::create_directories(out);
        if (!c.replace) std::filesystem::remove(out + "/out.pdf");
        int log[2];
        ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
        std::vector<std::string> env = {"KILL_POINT_LOG=4"};
        if (c.named) env.push_back("NO_TMPFILE=1");
        EXPECT_TRUE(run_child(render.argv(inputs), env, out, log[1]).exited(0));
        ::close(log[1]);
        std::string points = read_to_end(log[0]);
        ::close(log[0]);
        // The writes, then the rest; a link tried by descriptor and then by /proc (as a user
        // without the privilege) counts once.
        std::replace(points.begin(), points.end(), '\n', ' ');
        for (size_t at; (at = points.find("link link ")) != std::string::npos;)
            points.erase(at, 5);
        const size_t rest = points.find("fsync");
        ASSERT_NE(rest, std::string::npos) << points;
        EXPECT_EQ(points.substr(rest), c.last + " ");
        EXPECT_EQ(files_under(out), std::vector<std::string>{"out.pdf"});
    }
}

// A file-size limit fails the write as a full disk does: the program stops with its run-time
// error 101, the tools with exit 2 and the reason; no file is left, and an earlier file of
// the name stays as it was.
TEST_F(RunEnd, a_file_size_limit_is_a_write_error_that_leaves_nothing) {
    int n = 0;
    for (const Writer& w : writers()) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(w.name + (named ? ", named" : ""));
            const std::string out = dir.path + "/out" + std::to_string(n++);
            std::filesystem::create_directory(out);
            std::vector<std::string> env = w.env(inputs, out);
            if (named) env.push_back("NO_TMPFILE=1");
            // The limit (in 512-byte blocks) only for the writer.
            std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 1; exec \"$@\"", "sh"};
            for (const std::string& a : w.argv(inputs))
                argv.push_back(a);
            const Ended e = run_child(argv, env, out);
            const bool program = w.name == "program print";
            EXPECT_TRUE(e.exited(program ? 101 : 2)) << e.status << " " << e.out;
            EXPECT_NE(e.out.find(program ? "Runtime error 101" : "File too large"),
                      std::string::npos)
                << e.out;
            std::vector<std::string> left = files_under(out);
            // The folder of --pdf DIR is made before the pages.
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
}

// With a command printer, what the command leaves running in its process group is ended
// when the command ends: SIGTERM, then SIGKILL after the grace for what ignores it. Each
// leftover holds the write end of a pipe, so the pipe's end shows that it is gone.
TEST_F(RunEnd, what_a_printer_command_leaves_in_its_group_ends_with_it) {
    Bytes job(5000, 0);
    job.back() = 0x0C;
    struct Case {
        std::string left; // started in the background as the job begins
        std::string said; // what it writes to the pipe before it goes
    };
    const Case cases[] = {
        {"sleep 300", ""},
        // A process that outlives SIGTERM: it says when it is ready and when it got SIGTERM,
        // and lives on until SIGKILL.
        {"(trap 'echo term >&W' TERM; echo ready >&W; while :; do :; done)", "ready\nterm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        int watch[2];
        ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
        const int inherited = dup(watch[1]); // without close-on-exec: the command gets it
        ::close(watch[1]);
        std::string left = c.left;
        const std::string fd = std::to_string(inherited);
        for (size_t at; (at = left.find(">&W")) != std::string::npos;)
            left.replace(at, 3, ">&" + fd);
        PrinterSink sink;
        std::string error, line;
        sink.attach(make_printer_destination(
                        {"|" + left + " & cat >/dev/null; exit 0", "", Paper::A4}, nullptr, error),
                    [&](const std::string& l) { line = l; });
        ASSERT_TRUE(sink.write(job.data(), 1)); // the command starts
        ::close(inherited);
        std::string said;
        char buf[64];
        if (!c.said.empty()) // its trap is set before the job ends
            while (said.find('\n') == std::string::npos) {
                const ssize_t n = ::read(watch[0], buf, sizeof buf);
                ASSERT_GT(n, 0);
                said.append(buf, static_cast<size_t>(n));
            }
        ASSERT_TRUE(sink.write(job.data() + 1, job.size() - 1));
        EXPECT_EQ(line.rfind("printed: |", 0), 0u) << line;
        // All of the group is gone once the job has ended: nothing holds the pipe.
        pollfd p{watch[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 0), 1);
        for (ssize_t n; (n = ::read(watch[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(said, c.said);
        ::close(watch[0]);
    }
}

// When the program ends with a job under way (its end, a window closed, a signal), the job's
// command and all its group end with it.
TEST_F(RunEnd, a_job_under_way_ends_with_the_program) {
    {
        SCOPED_TRACE("the program's end");
        int watch[2];
        ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
        const int inherited = dup(watch[1]);
        ::close(watch[1]);
        PrinterSink sink;
        std::string error;
        sink.attach(make_printer_destination({"|sleep 300 & cat >/dev/null", "", Paper::A4},
                                             nullptr, error),
                    [](const std::string&) {});
        const uint8_t first = 0;
        ASSERT_TRUE(sink.write(&first, 1)); // a job begun, its form feed still to come
        ::close(inherited);
        end_job_groups();
        pollfd p{watch[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 0), 1);
        char c;
        EXPECT_EQ(::read(watch[0], &c, 1), 0) << "something of the group is still there";
        ::close(watch[0]);
    }
    // The whole program, headless, held by a command that takes its job and does not end: a
    // signal ends the program, and the command with it.
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        // The command tells the test through the kill points' descriptor 3 that it has the
        // job, and keeps descriptor 1, the run's pipe, while it lives.
        Child c({TAXCALC_PROGRAM},
                {"TAXCALC_HOST=headless", "TAXCALC_KEYS=" + inputs + "/keys",
                 "TAXCALC_CLOCK=2008-06-11T09:00:00",
                 "TAXCALC_PRINTER=|cat >/dev/null; echo >&3; exec 3>&-; sleep 300"},
                dir.path);
        ASSERT_TRUE(c.stopped());
        c.signal_group(sig);
        // The pipe ends only when the program and all of the command's group are gone.
        EXPECT_TRUE(c.wait().by_signal(sig));
    }
}

// Jobs of programs printing into one capture file at once come one after another, each whole.
TEST_F(RunEnd, jobs_printed_into_one_file_at_once_come_whole_one_after_another) {
    const std::string file = dir.path + "/jobs.prn";
    std::string error;
    {
        SCOPED_TRACE("two jobs, the second begun and ended inside the first");
        Bytes a(20000, 0xAA), b(30000, 0xBB);
        a.back() = b.back() = 0x0C;
        auto first = make_printer_destination({file, "", Paper::A4}, nullptr, error);
        auto second = make_printer_destination({file, "", Paper::A4}, nullptr, error);
        std::string why, text;
        ASSERT_TRUE(first->begin(why)) << why;
        ASSERT_EQ(first->send(a.data(), 10000, why), PrinterDestination::DONE);
        ASSERT_TRUE(second->begin(why)) << why;
        ASSERT_EQ(second->send(b.data(), b.size(), why), PrinterDestination::DONE);
        ASSERT_EQ(second->end(text), PrinterDestination::DONE) << text;
        ASSERT_EQ(first->send(a.data() + 10000, a.size() - 10000, why), PrinterDestination::DONE);
        ASSERT_EQ(first->end(text), PrinterDestination::DONE) << text;
        EXPECT_TRUE(file_contents(file) ==
                    std::string(b.begin(), b.end()) + std::string(a.begin(), a.end()));
    }
    {
        SCOPED_TRACE("a job the file-size limit cuts is cut off the file again");
        const std::string earlier = file_contents(file);
        // In a child, which can limit itself without harm.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            install_run_end_signals(); // SIGXFSZ ignored, as in the program
            const rlim_t limit = earlier.size() + 10000;
            const rlimit small{limit, limit};
            setrlimit(RLIMIT_FSIZE, &small);
            std::string e;
            auto d = make_printer_destination({file, "", Paper::A4}, nullptr, e);
            Bytes job(50000, 0x11);
            std::string why, text;
            if (!d->begin(why)) _exit(3);
            const PrinterDestination::Delivery sent = d->send(job.data(), job.size(), why);
            const PrinterDestination::Delivery ended = d->end(text);
            _exit(sent == PrinterDestination::DONE && ended == PrinterDestination::FAILED &&
                          text.find("File too large") != std::string::npos
                      ? 0
                      : 4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(file_contents(file) == earlier);
    }
    {
        SCOPED_TRACE("eight programs printing at once");
        const std::string shared = dir.path + "/shared.prn";
        const std::string one = "env TAXCALC_HOST=headless TAXCALC_KEYS=inputs/keys "
                                "TAXCALC_CLOCK=2008-06-11T09:00:00 TAXCALC_PRINTER=";
        ASSERT_EQ(run_command("cd " + dir.path + " && " + one + "one.prn " + TAXCALC_PROGRAM +
                              " 2>/dev/null")
                      .exit_code,
                  0);
        const std::string job = file_contents(dir.path + "/one.prn");
        ASSERT_GT(job.size(), 100000u);
        std::string all = "cd " + dir.path + " && for i in 1 2 3 4 5 6 7 8; do " + one +
                          "shared.prn " + TAXCALC_PROGRAM + " 2>/dev/null & done; wait";
        ASSERT_EQ(run_command(all).exit_code, 0);
        std::string want;
        for (int i = 0; i < 8; ++i)
            want += job;
        EXPECT_TRUE(file_contents(shared) == want) << file_contents(shared).size() << " bytes";
    }
}
