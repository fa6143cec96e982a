// A CUPS queue as the printer, against a print server each test starts for itself: its own
// configuration folder and socket, and queues whose device is a socket the test listens on,
// so that what a queue prints arrives here byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/shell.h"
#include "devices/printer.h"
#include "devices/services.h"
#include "host/printer_sink.h"
#include "tests/support.h"

// Runs the printing path end to end through a private scheduler and looks at the bytes that come
// out. The fixture starts a PrintServer in a scratch folder, points libcups at its socket and adds
// queues whose device is the JobCatcher's port. A job then travels from the program or a
// PrinterSink into a queue, and from there over the loopback connection into the catcher's list,
// which the tests wait on. The server must be answering before a queue is added, and libcups must
// be pointed at it before a destination is made. EnableInDialog stands between the program and the
// machine to act as a user at the keyboard.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* LPADMIN = "/usr/sbin/lpadmin";
// Both limits cost time only when something fails, because the waiting loops return as soon as
// their condition holds.
constexpr auto START_LIMIT = std::chrono::seconds(20);
constexpr auto JOB_LIMIT = std::chrono::seconds(30);

// Takes what connects to a port on the loopback address; each connection, read to its end,
// is one job.
class JobCatcher {
public:
    // The thread starts last, when listener_ and port_ have their final values, so serve() can
    // read listener_ without a lock.
    JobCatcher() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in the address is still zero, so the system picks a free one and getsockname
        // reads back which. If a step fails, port_ stays 0.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: serve() still polls the listener until the join returns, so closing it
    // earlier would pull it away from a running thread. The 50 ms poll timeouts let the thread see
    // stop_ soon.
    ~JobCatcher() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // The jobs so far, once there are n of them or the limit has passed.
    std::vector<Bytes> wait_for(size_t n) {
        // The result is a copy made under the lock, and it may hold fewer than n jobs after the
        // limit or more than n at any time, so callers check the size. The lock is released before
        // the sleep, otherwise serve() could not add a job.
        const auto until = Clock::now() + JOB_LIMIT;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (jobs_.size() >= n || Clock::now() > until) return jobs_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // Connections are taken one after another, so the jobs stand in the order they were accepted;
    // others wait in the listen backlog meanwhile. A connection that sends nothing still counts as
    // a job, with no bytes.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            Bytes job;
            uint8_t buf[8192];
            while (!stop_) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0) continue;
                const ssize_t n = read(c, buf, sizeof buf);
                // Zero is the end of the stream and a negative value an error; both end the job
                // with the bytes received so far.
                if (n <= 0) break;
                job.insert(job.end(), buf, buf + n);
            }
            close(c);
            // The lock is taken only once the job is complete, so a waiting test does not see a
            // half-read job during normal running.
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
    }

    int listener_ = -1, port_ = 0;
    // stop_ is shared without the mutex and is therefore atomic; mutex_ guards jobs_ alone.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Bytes> jobs_;
    std::thread thread_;
};

// A scheduler of the test's own in a scratch folder, listening only on a socket there.
class PrintServer {
public:
    explicit PrintServer(const std::string& dir) : dir_(dir), socket_(dir + "/sock") {}
    // Asks the scheduler to end, polls for up to 5 seconds, then kills it and reaps it with a
    // blocking wait, so no child process outlives the test. The guard on pid_ matters because kill
    // with -1 would signal every process this one may signal.
    ~PrintServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(5);
        int status;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const std::string& socket_path() const { return socket_; }

    // False with the reason when it does not come up in time.
    bool start(std::string& why) {
        // The scheduler runs its jobs as lp, which must reach the folders it works in.
        const passwd* lp = getpwnam("lp");
        if (!lp) {
            why = "there is no lp user";
            return false;
        }
        // The lp user needs search permission on the scratch folder itself to get at the folders
        // below it.
        chmod(dir_.c_str(), 0755);
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "ppd"}) {
            const std::string d = dir_ + "/" + sub;
            mkdir(d.c_str(), 0755);
            // Giving a folder to another user normally needs root rights, so a run without them
            // ends here with the reason in why.
            if (chown(d.c_str(), lp->pw_uid, lp->pw_gid) != 0) {
                why = "cannot give " + d + " to lp";
                return false;
            }
        }
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before the scheduler is started. The policy asks for no login, which lets
        // lpadmin and the other commands run unattended.
        std::ofstream(dir_ + "/cupsd.conf")
            << "Listen " << socket_ << "\nWebInterface No\nLogLevel warn\nDefaultAuthType None\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        // Spool, cache, state and logs stay in the scratch folder, while the helper programs and
        // data come from the installed CUPS.
        std::ofstream(dir_ + "/cups-files.conf")
            << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
            << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/tmp\n"
            << "ErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\n"
            << "PageLog " << dir_ << "/log/page_log\nServerBin /usr/lib/cups\n"
            << "DataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup lpadmin\n";
        const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
        // With -f the scheduler stays in the foreground, so pid_ is the scheduler itself; as a
        // daemon it would detach and waitpid would report an early end. The two paths are named
        // strings because argv keeps pointers into them.
        const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = dir_ + "/log/cupsd.out";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0644);
        // Standard error follows standard output into the same file, so this action must come
        // after the one that opens it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int e =
            posix_spawn(&pid_, CUPSD, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number instead of setting errno. pid_ goes back to -1 so
        // that the destructor has nothing to signal.
        if (e != 0) {
            pid_ = -1;
            why = std::string("cannot start cupsd: ") + std::strerror(e);
            return false;
        }
        const auto until = Clock::now() + START_LIMIT;
        while (Clock::now() < until) {
            int status;
            // A scheduler that has already ended is reaped here, so its number must be forgotten:
            // the system may give it to another process. Checking this before answers() also
            // avoids waiting out the whole limit.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why = "cupsd ended at once: " + log();
                return false;
            }
            if (answers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        why = "cupsd did not answer in time: " + log();
        return false;
    }

    // An administration command against this server; its output when it fails.
    bool admin(const std::string& command, std::string& output) {
        // The assignment in front of the command sets CUPS_SERVER for that command alone, and 2>&1
        // puts error messages into the captured text. The output is stored on success too.
        const CommandRun r = run_command("CUPS_SERVER=" + socket_ + " " + command + " 2>&1");
        output = r.out;
        return r.exit_code == 0;
    }
    bool add_queue(const std::string& name, int port, std::string& output) {
        // After -p, -E enables the queue and makes it accept jobs; in front of it the same letter
        // would ask for encryption. The raw model keeps filters out, so the bytes reach the port
        // as they were submitted.
        return admin(std::string(LPADMIN) + " -p " + name +
                         " -E -v socket://127.0.0.1:" + std::to_string(port) + " -m raw",
                     output);
    }

private:
    // Being able to connect is the sign of readiness; the socket file alone would not show that
    // somebody listens.
    bool answers() const {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }
    std::string log() const {
        std::ifstream f(dir_ + "/log/error_log");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A missing log file reads as empty text, so both cases give the same placeholder.
        return text.empty() ? "(no log)" : text;
    }

    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// Turns the queue on when the program, having seen the printer not ready, waits for a key in
// its dialog: the user who switched the printer on and now presses Enter.
class EnableInDialog final : public HostRelay {
public:
    EnableInDialog(Host& inner, std::function<void()> enable)
        : HostRelay(inner), enable_(std::move(enable)) {}
    // The status passes through unchanged; seen_not_ready latches, so a later ready status does
    // not clear it.
    uint8_t printer_status() override {
        const uint8_t s = HostRelay::printer_status();
        seen_not_ready = seen_not_ready || PRINTER_NOT_READY(s);
        return s;
    }
    KeyStroke take_key() override {
        if (seen_not_ready && !enabled) {
            // Set before the callback so that the queue is enabled once. The callback finishes
            // before the key is handed over, so the program finds the queue on when it acts on the
            // key.
            enabled = true;
            enable_();
        }
        return HostRelay::take_key();
    }
    bool seen_not_ready = false, enabled = false;

private:
    std::function<void()> enable_;
};

} // namespace

// Gives each test a scheduler, a catcher and a scratch folder of its own, so job numbers and queue
// states do not carry over from one test to the next.
class CupsPrinting : public HeadlessTest {
protected:
    void SetUp() override {
        // A machine without CUPS skips these tests, whereas a scheduler that is installed but does
        // not start fails them.
        if (access(CUPSD, X_OK) != 0 || access(LPADMIN, X_OK) != 0)
            GTEST_SKIP() << "the print server is not installed (packages cups, cups-client)";
        server_ = std::make_unique<PrintServer>(dir_.path);
        std::string why;
        ASSERT_TRUE(server_->start(why)) << why;
        // This process's libcups talks to that server.
        setenv("CUPS_SERVER", server_->socket_path().c_str(), 1);
        cupsSetServer(server_->socket_path().c_str());
    }
    // Both server settings belong to the process and would otherwise send later tests to a socket
    // that is gone. This also runs after a skipped SetUp.
    void TearDown() override {
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        memory_free(save_under);
        save_under = nullptr;
    }
    void add_queue(const std::string& name) {
        std::string out;
        // A failed assertion here leaves only this helper: the test is marked as failed, but its
        // body carries on.
        ASSERT_TRUE(server_->add_queue(name, catcher_.port(), out)) << out;
    }
    void admin(const std::string& command) {
        std::string out;
        ASSERT_TRUE(server_->admin(command, out)) << command << ": " << out;
    }
    static uint8_t status_of(const std::string& destination) {
        // A new sink and destination for each question, so the answer does not rest on an earlier
        // one.
        PrinterSink sink;
        std::string error;
        sink.attach(make_printer_destination({destination, "", Paper::A4}, nullptr, error), {});
        return sink.status();
    }

    // Members are destroyed in reverse order: the scheduler ends while the catcher still listens,
    // and the folder holding its files goes last.
    ScratchDir dir_;
    JobCatcher catcher_;
    std::unique_ptr<PrintServer> server_;
};

TEST_F(CupsPrinting, cups_delivers_the_job_as_pdf_and_cups_raw_as_its_exact_bytes) {
    add_queue("office");
    add_queue("dots");
    admin("/usr/sbin/lpadmin -d office"); // the default queue for plain "cups"

    HeadlessOptions o;
    o.printer.destination = "cups";
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    // Copied now because the second run is compared with it at the end: the emulated printer must
    // receive the same bytes whichever destination is set.
    const Bytes escp = machine().printed();
    std::vector<Bytes> jobs = catcher_.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string pdf = dir_.path + "/job.pdf";
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(jobs[0].data()),
               static_cast<std::streamsize>(jobs[0].size()));
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is 595.3 x 841.9, which rounds to 595 x
    // 842.
    EXPECT_EQ(pdfinfo_field(pdf, "Pages"), "1");
    EXPECT_EQ(pdfinfo_field(pdf, "Page size"), "595 x 842 pts (A4)");

    o.printer.destination = "cups-raw:dots";
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    // Both queues print to the same port, so the count covers both and the raw job is the second
    // entry.
    jobs = catcher_.wait_for(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1] == machine().printed()) << jobs[1].size() << " bytes arrived";
    EXPECT_EQ(machine().printed(), escp);

    // After each job the queue and the job's number are told.
    PrinterSink sink;
    std::string error, line;
    sink.attach(make_printer_destination({"cups-raw:dots", "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { line = l; });
    // A single form feed is enough to make the sink submit a job. The two program runs were jobs 1
    // and 2 of this new scheduler, hence number 3 below.
    const uint8_t ff = 0x0C;
    EXPECT_TRUE(sink.write(&ff, 1));
    EXPECT_EQ(line, "printed: dots, job 3");
    EXPECT_EQ(catcher_.wait_for(3).size(), 3u);
}

TEST_F(CupsPrinting, the_queues_state_is_the_printers_status) {
    add_queue("office");
    EXPECT_EQ(status_of("cups:office"), PRINTER_READY_STATUS);
    EXPECT_EQ(status_of("cups:nosuch"), PRINTER_OFFLINE_STATUS);
    EXPECT_EQ(status_of("cups"), PRINTER_OFFLINE_STATUS); // no default queue
    // Disabling stops a queue from printing and rejecting stops it from taking jobs. The queue is
    // enabled again before it rejects, so each state is tested on its own.
    admin("/usr/sbin/cupsdisable office");
    EXPECT_EQ(status_of("cups-raw:office"), PRINTER_OFFLINE_STATUS);
    admin("/usr/sbin/cupsenable office");
    admin("/usr/sbin/cupsreject office");
    EXPECT_EQ(status_of("cups:office"), PRINTER_OFFLINE_STATUS);
    admin("/usr/sbin/cupsaccept office");
    EXPECT_EQ(status_of("cups:office"), PRINTER_READY_STATUS);

    // No server: not ready, and a job is lost at once with a line that says so.
    cupsSetServer((dir_.path + "/nobody-here").c_str());
    EXPECT_EQ(status_of("cups:office"), PRINTER_OFFLINE_STATUS);
    PrinterSink sink;
    std::string error, line;
    sink.attach(make_printer_destination({"cups:office", "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { line = l; });
    const uint8_t ff = 0x0C;
    const auto start = Clock::now();
    // The write still succeeds although the job is lost; the loss shows only in the line. The time
    // bound catches a sink that would hold the program up while it waits for a server.
    EXPECT_TRUE(sink.write(&ff, 1));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // Finding the prefix at position 0 means the line starts with it; the reason that follows is
    // left open.
    EXPECT_EQ(line.rfind("not printed: cups:office: ", 0), 0u) << line;
}

TEST_F(CupsPrinting, a_disabled_queue_shows_the_dialog_and_enter_prints_once_it_is_enabled) {
    add_queue("office");
    admin("/usr/sbin/cupsdisable office");
    HeadlessOptions o;
    o.printer.destination = "cups:office";
    // The extra Enter between the two scripts answers the dialog. Taking a key after the not-ready
    // status is what triggers the enabling.
    start_program_host(PRINT_ENTRY_SCRIPT + "key Enter\n" + LEAVE_SCRIPT, o);
    EnableInDialog user(machine(), [this] { admin("/usr/sbin/cupsenable office"); });
    set_host(&user);
    EXPECT_EQ(run_program_main(), 0);
    // The relay is a local object, so the machine is put back as host before it goes out of scope.
    set_host(&machine());
    EXPECT_TRUE(user.seen_not_ready);
    EXPECT_TRUE(user.enabled);
    const std::vector<std::string>& trace = machine().trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "printer_init"), trace.end());
    const std::vector<Bytes> jobs = catcher_.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    // Must hold before the next line, which reads five bytes from the start of the job.
    ASSERT_GE(jobs[0].size(), 5u);
    EXPECT_EQ(std::string(jobs[0].begin(), jobs[0].begin() + 5), "%PDF-");
}
