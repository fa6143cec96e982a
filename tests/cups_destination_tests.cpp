// A CUPS queue as the printer, against a print server each test starts for itself: its own
// configuration folder and socket, and queues whose device is a socket the test listens on,
// so that what a queue prints arrives here byte for byte. Where a server must misbehave or
// give answers a real one does not, a fake one on a socket of the test's own answers instead.
#include <gtest/gtest.h>

#include <fcntl.h>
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "app/program_state.h"
#include "app/shell.h"
#include "backends/destinations/cups_destination.h"
#include "backends/destinations/cups_protocol.h"
#include "backends/destinations/printer_sink.h"
#include "devices/screen_copy.h"
#include "devices/services.h"
#include "tests/support.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* LPADMIN = "/usr/sbin/lpadmin";
constexpr auto START_LIMIT = std::chrono::seconds(20);
constexpr auto JOB_LIMIT = std::chrono::seconds(30);

// A listening socket and the thread that serves it until its owner goes. Its owner declares
// it last, so that the thread starts after the owner's other members and stops before them.
class ServingThread {
public:
    explicit ServingThread(int listener) : listener_(listener) {}
    ~ServingThread() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    void start(std::function<void()> serve) { thread_ = std::thread(std::move(serve)); }
    int listener() const { return listener_; }
    bool stopping() const { return stop_; }

private:
    int listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Takes what connects to a port on the loopback address; each connection, read to its end,
// is one job.
class JobCatcher {
public:
    JobCatcher() : serving_(loopback_listener(port_)) {
        serving_.start([this] { serve(); });
    }
    int port() const { return port_; }
    // The jobs so far, once there are n of them or the limit has passed.
    std::vector<Bytes> wait_for(size_t n) {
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
    void serve() {
        while (!serving_.stopping()) {
            pollfd p{serving_.listener(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept4(serving_.listener(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            Bytes job;
            uint8_t buf[8192];
            while (!serving_.stopping()) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0) continue;
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                job.insert(job.end(), buf, buf + n);
            }
            close(c);
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
    }

    int port_ = 0;
    std::mutex mutex_;
    std::vector<Bytes> jobs_;
    ServingThread serving_;
};

// A scheduler of the test's own in a scratch folder, listening only on a socket there.
class PrintServer {
public:
    explicit PrintServer(const std::string& dir) : dir_(dir), socket_(dir + "/sock") {}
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
    pid_t pid() const { return pid_; }

    // False with the reason when it does not come up in time.
    bool start(std::string& why) {
        // The scheduler runs its jobs as lp, which must reach the folders it works in.
        const passwd* lp = getpwnam("lp");
        if (!lp) {
            why = "there is no lp user";
            return false;
        }
        chmod(dir_.c_str(), 0755);
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "ppd"}) {
            const std::string d = dir_ + "/" + sub;
            mkdir(d.c_str(), 0755);
            if (chown(d.c_str(), lp->pw_uid, lp->pw_gid) != 0) {
                why = "cannot give " + d + " to lp";
                return false;
            }
        }
        std::ofstream(dir_ + "/cupsd.conf")
            << "Listen " << socket_ << "\nWebInterface No\nLogLevel warn\nDefaultAuthType None\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream(dir_ + "/cups-files.conf")
            << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
            << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/tmp\n"
            << "ErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\n"
            << "PageLog " << dir_ << "/log/page_log\nServerBin /usr/lib/cups\n"
            << "DataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup lpadmin\n";
        const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
        const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = dir_ + "/log/cupsd.out";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int e =
            posix_spawn(&pid_, CUPSD, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (e != 0) {
            pid_ = -1;
            why = std::string("cannot start cupsd: ") + std::strerror(e);
            return false;
        }
        const auto until = Clock::now() + START_LIMIT;
        while (Clock::now() < until) {
            int status;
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
        const CommandRun r = run_command("CUPS_SERVER=" + socket_ + " " + command + " 2>&1");
        output = r.out;
        return r.exit_code == 0;
    }
    bool add_queue(const std::string& name, int port, std::string& output) {
        return admin(std::string(LPADMIN) + " -p " + name +
                         " -E -v socket://127.0.0.1:" + std::to_string(port) + " -m raw",
                     output);
    }

private:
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
        return text.empty() ? "(no log)" : text;
    }

    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// Settings of the process's environment, which the CUPS client inherits, put back as they
// were when the test ends; and the client of the build folder for the destinations to run.
class TestEnvironment {
public:
    TestEnvironment() {
        use_cups_client(TAXCALC_CUPS_CLIENT);
        // The user's and the system's own default queue stay out of every test.
        for (const char* name : {"LPDEST", "PRINTER"})
            unset(name);
        set("HOME", "/nonexistent-home");
        set("CUPS_SERVERROOT", "/nonexistent-serverroot");
    }
    ~TestEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        use_cups_client("");
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;
    void set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What a destination says: each status check's byte and the lines it wrote.
struct Said {
    uint8_t status = 0;
    std::vector<std::string> lines;
};
Said check_status(const std::string& destination) {
    Said said;
    PrinterSink sink;
    std::string error;
    sink.attach(make_printer_destination({destination, "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { said.lines.push_back(l); });
    said.status = sink.status();
    return said;
}
// A job of one form feed: the line after it.
std::string print_form_feed(const std::string& destination) {
    PrinterSink sink;
    std::string error, line;
    sink.attach(make_printer_destination({destination, "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { line = l; });
    const uint8_t ff = 0x0C;
    EXPECT_TRUE(sink.write(&ff, 1));
    return line;
}

// A socket listening at path.
int unix_listener(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 8) != 0)
        ADD_FAILURE() << "cannot listen on " << path;
    return listener;
}

// An IPP attribute: its tag, its name (empty for a further value) and its value.
void ipp_attribute(std::string& ipp, char tag, const std::string& name, const std::string& value) {
    ipp += tag;
    for (const std::string* s : {&name, &value}) {
        ipp += static_cast<char>(s->size() >> 8);
        ipp += static_cast<char>(s->size() & 0xFF);
        ipp += *s;
    }
}

void send_all(int c, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
        const ssize_t n = send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

// Reads the head of the HTTP request at the start of buf, through more() while it is not
// whole, and takes it off buf: the head lower-cased and the body's length. False when the
// client went first.
bool take_request_head(std::string& buf, const std::function<bool()>& more, std::string& head,
                       size_t& length) {
    size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
        if (!more()) return false;
    head = buf.substr(0, head_end);
    buf.erase(0, head_end + 4);
    for (char& ch : head)
        ch = static_cast<char>(std::tolower(static_cast<uint8_t>(ch)));
    const size_t at = head.find("content-length:");
    length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
    return true;
}

// A whole HTTP answer with an IPP message of this status to the request of this id: a job's
// number for a Print-Job, a printer of this name and these reasons for any other request.
std::string ipp_answer(uint16_t status, bool print_job, const std::string& id,
                       const std::string& printer = "q",
                       const std::vector<std::string>& reasons = {"none"}) {
    std::string ipp = {2, 0, static_cast<char>(status >> 8), static_cast<char>(status)};
    ipp += id + '\x01';
    ipp_attribute(ipp, 0x47, "attributes-charset", "utf-8");
    ipp_attribute(ipp, 0x48, "attributes-natural-language", "en");
    if (status <= 0xFF && print_job) {
        ipp += '\x02';
        ipp_attribute(ipp, 0x21, "job-id", std::string("\0\0\0\x07", 4));
    } else if (status <= 0xFF) {
        ipp += '\x04';
        ipp_attribute(ipp, 0x42, "printer-name", printer);
        ipp_attribute(ipp, 0x23, "printer-state", std::string("\0\0\0\x03", 4)); // idle
        for (size_t i = 0; i < reasons.size(); ++i)
            ipp_attribute(ipp, 0x44, i == 0 ? "printer-state-reasons" : "", reasons[i]);
        ipp_attribute(ipp, 0x22, "printer-is-accepting-jobs", "\x01");
    }
    ipp += '\x03';
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(ipp.size()) + "\r\n\r\n" + ipp;
}

// A print server of the test's own on a Unix socket: it answers every IPP request with one
// status code and, for a printer's attributes or the default printer, a printer named "fake"
// with the reasons given; or, told to stay silent, takes each request and never answers.
class FakeIppServer {
public:
    FakeIppServer(const std::string& dir, bool silent)
        : path_(dir + "/ipp.sock"), silent_(silent), serving_(unix_listener(path_)) {
        serving_.start([this] { serve(); });
    }
    const std::string& path() const { return path_; }
    void answer_with(uint16_t status, std::vector<std::string> reasons = {"none"}) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        reasons_ = std::move(reasons);
    }
    // Connections taken so far, and of those the ones the client closed.
    int accepted() const { return accepted_; }
    int hung_up() const { return hung_up_; }
    // The IPP operation of each request so far.
    std::vector<int> operations() {
        std::lock_guard<std::mutex> lock(mutex_);
        return operations_;
    }

private:
    void serve() {
        // The silent server reads what its clients send, never answers, and notes when a
        // client hangs up.
        std::vector<pollfd> polled = {{serving_.listener(), POLLIN, 0}};
        while (!serving_.stopping()) {
            if (poll(polled.data(), polled.size(), 50) <= 0) continue;
            for (size_t i = polled.size(); i-- > 1;) {
                if (!polled[i].revents) continue;
                char buf[4096];
                if (read(polled[i].fd, buf, sizeof buf) > 0) continue;
                close(polled[i].fd);
                polled.erase(polled.begin() + static_cast<long>(i));
                ++hung_up_;
            }
            if (!(polled[0].revents & POLLIN)) continue;
            const int c = accept4(serving_.listener(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted_;
            if (silent_) {
                polled.push_back({c, POLLIN, 0});
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ++talking_;
            std::thread([this, c] { converse(c); }).detach();
        }
        for (size_t i = 1; i < polled.size(); ++i)
            close(polled[i].fd);
        std::lock_guard<std::mutex> lock(mutex_);
        while (talking_ > 0) {
            mutex_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            mutex_.lock();
        }
    }
    // Reads what has come into buf; false at the end or once the server stops.
    bool read_more(int c, std::string& buf) {
        while (!serving_.stopping()) {
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 50) <= 0) continue;
            char part[65536];
            const ssize_t n = read(c, part, sizeof part);
            if (n <= 0) return false;
            buf.append(part, static_cast<size_t>(n));
            return true;
        }
        return false;
    }
    void converse(int c) {
        std::string buf;
        while (exchange(c, buf)) {
        }
        close(c);
        std::lock_guard<std::mutex> lock(mutex_);
        --talking_;
    }
    // One HTTP request read and answered; false when the client has gone.
    bool exchange(int c, std::string& buf) {
        std::string head;
        size_t length;
        if (!take_request_head(
                buf, [&] { return read_more(c, buf); }, head, length))
            return false;
        if (head.find("expect: 100-continue") != std::string::npos)
            send_all(c, "HTTP/1.1 100 Continue\r\n\r\n");
        while (buf.size() < length)
            if (!read_more(c, buf)) return false;
        if (length < 8) return false;
        send_all(c, response(buf.substr(0, length)));
        buf.erase(0, length);
        return true;
    }
    std::string response(const std::string& request) {
        const int op = static_cast<uint8_t>(request[2]) << 8 | static_cast<uint8_t>(request[3]);
        std::lock_guard<std::mutex> lock(mutex_);
        operations_.push_back(op);
        return ipp_answer(status_, op == PRINT_JOB, request.substr(4, 4), "fake", reasons_);
    }

    static constexpr int PRINT_JOB = 0x0002;
    std::string path_;
    bool silent_;
    std::mutex mutex_;
    uint16_t status_ = 0;
    std::vector<std::string> reasons_ = {"none"};
    std::vector<int> operations_;
    int talking_ = 0;
    std::atomic<int> accepted_{0}, hung_up_{0};
    ServingThread serving_;
};

// Turns the queue on when the program, having seen the printer not ready, waits for a key in
// its dialog: the user who switched the printer on and now presses Enter.
class EnableInDialog final : public HostRelay {
public:
    EnableInDialog(Host& inner, std::function<void()> enable)
        : HostRelay(inner), enable_(std::move(enable)) {}
    uint8_t printer_status() override {
        const uint8_t s = HostRelay::printer_status();
        seen_not_ready = seen_not_ready || PRINTER_NOT_READY(s);
        return s;
    }
    KeyStroke take_key() override {
        if (seen_not_ready && !enabled) {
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

class CupsPrinting : public HeadlessTest {
protected:
    void SetUp() override {
        if (access(CUPSD, X_OK) != 0 || access(LPADMIN, X_OK) != 0)
            GTEST_SKIP() << "needs the print server, " << CUPSD << " and " << LPADMIN
                         << " (tools/install-deps.sh test: packages cups, cups-client)";
        server_ = std::make_unique<PrintServer>(dir_.path);
        std::string why;
        ASSERT_TRUE(server_->start(why)) << why;
        // The client the destination runs, and the administration commands, talk to it.
        env_.set("CUPS_SERVER", server_->socket_path());
    }
    void TearDown() override { reset_program_state(); }
    void add_queue(const std::string& name) {
        std::string out;
        ASSERT_TRUE(server_->add_queue(name, catcher_.port(), out)) << out;
    }
    void admin(const std::string& command) {
        std::string out;
        ASSERT_TRUE(server_->admin(command, out)) << command << ": " << out;
    }

    ScratchDir dir_;
    TestEnvironment env_;
    JobCatcher catcher_;
    std::unique_ptr<PrintServer> server_;
};

TEST_F(CupsPrinting, cups_delivers_the_virtual_printers_pdf_and_cups_raw_the_exact_bytes) {
    add_queue("office");
    add_queue("dots");
    admin("/usr/sbin/lpadmin -d office"); // the default queue for plain "cups"

    HeadlessOptions o;
    o.printer.destination = "cups";
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    const Bytes escp = machine().printed();
    std::vector<Bytes> jobs = catcher_.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string pdf = dir_.path + "/job.pdf";
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(jobs[0].data()),
               static_cast<std::streamsize>(jobs[0].size()));
    EXPECT_EQ(pdfinfo_field(pdf, "Pages"), "1");
    EXPECT_EQ(pdfinfo_field(pdf, "Page size"), "595 x 842 pts (A4)");
    // The same document as the virtual printer makes of the print, its texts included.
    const std::string folder = dir_.path + "/virtual";
    std::filesystem::create_directory(folder);
    o.printer.destination = "pdf:" + folder;
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    std::ifstream virtual_pdf(made[0], std::ios::binary);
    EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(virtual_pdf), {}) == jobs[0]);
    EXPECT_NE(run_command("pdftotext " + pdf + " -").out.find("420000.00"), std::string::npos);

    o.printer.destination = "cups-raw:dots";
    EXPECT_EQ(run_whole_program(PRINT_ENTRY_SCRIPT + LEAVE_SCRIPT, o), 0);
    jobs = catcher_.wait_for(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1] == machine().printed()) << jobs[1].size() << " bytes arrived";
    EXPECT_EQ(machine().printed(), escp);

    // After each job the queue and the job's number are told.
    PrinterSink sink;
    std::string error, line;
    sink.attach(make_printer_destination({"cups-raw:dots", "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { line = l; });
    const uint8_t ff = 0x0C;
    EXPECT_TRUE(sink.write(&ff, 1));
    EXPECT_EQ(line, "printed: dots, job 3");
    EXPECT_EQ(catcher_.wait_for(3).size(), 3u);
}

TEST_F(CupsPrinting, the_queues_state_is_the_status_and_a_check_not_ready_says_why) {
    add_queue("office");
    const std::string no_server = dir_.path + "/nobody-here";
    struct Case {
        const char* before; // an administration command, or a server to use instead
        const char* after;
        const char* destination;
        uint8_t status;
        std::string line; // "" for none
    } cases[] = {
        {"", "", "cups:office", PRINTER_READY_STATUS, ""},
        {"", "", "cups:nosuch", PRINTER_OFFLINE_STATUS,
         "not ready: cups:nosuch: the print server has no such queue"},
        {"", "", "cups", PRINTER_OFFLINE_STATUS,
         "not ready: cups: the print server has no default queue"},
        {"cupsdisable office", "cupsenable office", "cups-raw:office", PRINTER_OFFLINE_STATUS,
         "not ready: cups-raw:office: the queue is stopped (paused)"},
        {"cupsreject office", "cupsaccept office", "cups:office", PRINTER_OFFLINE_STATUS,
         "not ready: cups:office: the queue is refusing jobs"},
        {"server", "", "cups:office", PRINTER_OFFLINE_STATUS,
         "not ready: cups:office: no print server answers at " + no_server},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " after " + c.before);
        if (std::strcmp(c.before, "server") == 0)
            env_.set("CUPS_SERVER", no_server);
        else if (*c.before)
            admin(std::string("/usr/sbin/") + c.before);
        const Said said = check_status(c.destination);
        EXPECT_EQ(said.status, c.status);
        EXPECT_EQ(said.lines,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        if (*c.after) admin(std::string("/usr/sbin/") + c.after);
    }

    // No server: a job is lost at once with a line that says so.
    const auto start = Clock::now();
    EXPECT_EQ(print_form_feed("cups:office"),
              "not printed: cups:office: no print server answers at " + no_server);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CupsPrinting, plain_cups_uses_the_default_queue_lpstat_reports) {
    // Every queue stopped, so that a check names the queue it asked about.
    for (const char* q : {"server", "env", "printer", "user", "system"}) {
        add_queue(q);
        admin(std::string("/usr/sbin/cupsdisable ") + q);
    }
    admin("/usr/sbin/lpadmin -d server");
    const std::string home = dir_.path + "/home", root = dir_.path + "/etc";
    std::filesystem::create_directories(home + "/.cups");
    std::filesystem::create_directories(root);
    env_.set("HOME", home);
    env_.set("CUPS_SERVERROOT", root);
    struct Case {
        const char* lpdest;
        const char* printer;
        const char* user_lpoptions;
        const char* system_lpoptions;
        const char* queue;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "server"},
        {"env", nullptr, nullptr, nullptr, "env"},
        {nullptr, "printer", nullptr, nullptr, "printer"},
        {nullptr, "lp", nullptr, nullptr, "server"}, // the customary PRINTER=lp is no choice
        {nullptr, nullptr, "Dest env media=a4\nDefault user/two copies=2\n", nullptr, "user"},
        {nullptr, nullptr, nullptr, "Default system\n", "system"},
        {nullptr, nullptr, "Default user\n", "Default system\n", "user"},
        {"env", "printer", "Default user\n", nullptr, "env"},
        {nullptr, "printer", "Default user\n", nullptr, "printer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        for (auto [name, value] : {std::pair{"LPDEST", c.lpdest}, {"PRINTER", c.printer}})
            value ? env_.set(name, value) : env_.unset(name);
        std::filesystem::remove(home + "/.cups/lpoptions");
        std::filesystem::remove(root + "/lpoptions");
        if (c.user_lpoptions) std::ofstream(home + "/.cups/lpoptions") << c.user_lpoptions;
        if (c.system_lpoptions) std::ofstream(root + "/lpoptions") << c.system_lpoptions;

        const Said said = check_status("cups");
        EXPECT_EQ(said.lines, std::vector<std::string>{"not ready: cups:" + std::string(c.queue) +
                                                       ": the queue is stopped (paused)"});
        // The same as CUPS's own command says.
        const std::string lpstat = run_command("lpstat -d").out;
        EXPECT_EQ(lpstat.substr(0, lpstat.find_first_of("/\n")),
                  "system default destination: " + std::string(c.queue));
    }
}

TEST_F(CupsPrinting, a_server_stopped_during_a_submission_loses_the_job_within_its_limit) {
    add_queue("office");
    PrinterSink sink;
    std::string error, line;
    sink.attach(make_printer_destination({"cups:office", "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { line = l; });
    ASSERT_EQ(sink.status(), PRINTER_READY_STATUS);
    kill(server_->pid(), SIGSTOP);
    const auto start = Clock::now();
    const uint8_t ff = 0x0C;
    EXPECT_TRUE(sink.write(&ff, 1));
    const auto took = Clock::now() - start;
    kill(server_->pid(), SIGCONT);
    EXPECT_EQ(line, "not printed: cups:office: the print server did not answer in 10 s");
    // The job's limit, with a margin for a loaded machine.
    EXPECT_LT(took, std::chrono::milliseconds(CUPS_JOB_LIMIT_MS) + std::chrono::seconds(5));
}

TEST_F(CupsPrinting, a_disabled_queue_shows_the_dialog_and_enter_prints_once_it_is_enabled) {
    add_queue("office");
    admin("/usr/sbin/cupsdisable office");
    HeadlessOptions o;
    o.printer.destination = "cups:office";
    start_program_host(PRINT_ENTRY_SCRIPT + "key Enter\n" + LEAVE_SCRIPT, o);
    EnableInDialog user(machine(), [this] { admin("/usr/sbin/cupsenable office"); });
    set_host(&user);
    EXPECT_EQ(run_program_main(), 0);
    set_host(&machine());
    EXPECT_TRUE(user.seen_not_ready);
    EXPECT_TRUE(user.enabled);
    const std::vector<std::string>& trace = machine().trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "printer_init"), trace.end());
    const std::vector<Bytes> jobs = catcher_.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_GE(jobs[0].size(), 5u);
    EXPECT_EQ(std::string(jobs[0].begin(), jobs[0].begin() + 5), "%PDF-");
}

// Against the fake server: what the destination makes of answers a real server seldom gives,
// how many requests it makes, and a server that never answers.
class FakeCupsServer : public ::testing::Test {
protected:
    void serve(bool silent) {
        server_ = std::make_unique<FakeIppServer>(dir_.path, silent);
        env_.set("CUPS_SERVER", server_->path());
    }
    ScratchDir dir_;
    TestEnvironment env_;
    std::unique_ptr<FakeIppServer> server_;
};

TEST_F(FakeCupsServer, a_status_check_is_one_request_and_reads_the_printers_reasons) {
    serve(false);
    constexpr int GET_PRINTER_ATTRIBUTES = 0x000B, CUPS_GET_DEFAULT = 0x4001;
    struct Case {
        const char* destination;
        uint16_t ipp_status;
        std::vector<std::string> reasons;
        uint8_t status;
        const char* line;
        int operation;
    } cases[] = {
        {"cups:fake", 0x0000, {"none"}, PRINTER_READY_STATUS, "", GET_PRINTER_ATTRIBUTES},
        // successful-ok-ignored-or-substituted-attributes is as good as successful-ok
        {"cups:fake", 0x0001, {"none"}, PRINTER_READY_STATUS, "", GET_PRINTER_ATTRIBUTES},
        {"cups", 0x0000, {"none"}, PRINTER_READY_STATUS, "", CUPS_GET_DEFAULT},
        {"cups",
         0x0000,
         {"media-empty-error", "media-needed"},
         PRINTER_PAPER_OUT_STATUS,
         "out of paper: cups:fake: the printer reports media-empty-error, media-needed",
         CUPS_GET_DEFAULT},
        {"cups-raw:fake",
         0x0000,
         {"offline-report"},
         PRINTER_OFFLINE_STATUS,
         "not ready: cups-raw:fake: the printer reports offline-report",
         GET_PRINTER_ATTRIBUTES},
        // A server's words are quoted with their control characters escaped.
        {"cups-raw:fake",
         0x0000,
         {"offline-report\x1b[2J"},
         PRINTER_OFFLINE_STATUS,
         "not ready: cups-raw:fake: the printer reports offline-report\\x1b[2J",
         GET_PRINTER_ATTRIBUTES},
        {"cups:fake",
         0x0406,
         {},
         PRINTER_OFFLINE_STATUS,
         "not ready: cups:fake: the print server has no such queue",
         GET_PRINTER_ATTRIBUTES},
    };
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " " + std::to_string(c.ipp_status));
        server_->answer_with(c.ipp_status, c.reasons);
        const Said said = check_status(c.destination);
        EXPECT_EQ(said.status, c.status);
        EXPECT_EQ(said.lines,
                  *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        const std::vector<int> ops = server_->operations();
        EXPECT_EQ(std::vector<int>(ops.begin() + static_cast<long>(asked), ops.end()),
                  std::vector<int>{c.operation});
        asked = ops.size();
    }
}

TEST_F(FakeCupsServer, a_job_answered_with_any_successful_status_is_printed) {
    serve(false);
    struct Case {
        uint16_t ipp_status;
        const char* line;
    } cases[] = {
        {0x0000, "printed: fake, job 7"}, // successful-ok
        {0x0001, "printed: fake, job 7"}, // successful-ok-ignored-or-substituted-attributes
        {0x0002, "printed: fake, job 7"}, // successful-ok-conflicting-attributes
        {0x00FF, "printed: fake, job 7"}, // the last of the successful codes
        {0x0400, "not printed: cups-raw:fake: the print server answered: client-error-bad-request"},
        {0x0506,
         "not printed: cups-raw:fake: the print server answered: server-error-not-accepting-jobs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ipp_status);
        server_->answer_with(c.ipp_status);
        const size_t before = server_->operations().size();
        const std::string line = print_form_feed("cups-raw:fake");
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(server_->operations().size(), before + 1) << "one Print-Job request";
    }
    // The default queue's name comes from the server first.
    server_->answer_with(0x0000);
    EXPECT_EQ(print_form_feed("cups"), "printed: fake, job 7");
}

// A server that takes the connection and never answers: a check ends at its limit, and the
// checks that follow at once take its answer instead of waiting again.
TEST_F(FakeCupsServer, a_server_that_never_answers_costs_a_check_its_limit) {
    serve(true);
    PrinterSink sink;
    std::string error;
    std::vector<std::string> lines;
    sink.attach(make_printer_destination({"cups:office", "", Paper::A4}, nullptr, error),
                [&](const std::string& l) { lines.push_back(l); });
    const auto start = Clock::now();
    // As the printer check asks: the status, the initialisation, the status again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sink.status(), PRINTER_OFFLINE_STATUS);
    const auto took = Clock::now() - start;
    const std::string line = "not ready: cups:office: the print server did not answer in 10 s";
    EXPECT_EQ(lines, std::vector<std::string>{line}) << "one line for the dialog";
    EXPECT_GE(took, std::chrono::milliseconds(CUPS_STATUS_LIMIT_MS));
    EXPECT_LT(took, std::chrono::milliseconds(CUPS_STATUS_LIMIT_MS) + std::chrono::seconds(5));
}

TEST_F(FakeCupsServer, a_server_that_never_answers_costs_a_job_its_limit) {
    serve(true);
    const auto start = Clock::now();
    EXPECT_EQ(print_form_feed("cups:office"),
              "not printed: cups:office: the print server did not answer in 10 s");
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(CUPS_JOB_LIMIT_MS));
    EXPECT_LT(took, std::chrono::milliseconds(CUPS_JOB_LIMIT_MS) + std::chrono::seconds(5));
}

namespace {

// A print server that answers each request with bytes a test chooses, whole, cut or garbled,
// and then closes the connection. Like a real server it sends 100 Continue once it has the
// request's head, unless its answer is nothing at all.
class BrokenIppServer {
public:
    // The answer to a request: whether it is a Print-Job, and the request's id.
    using Answer = std::function<std::string(bool print_job, const std::string& id)>;
    explicit BrokenIppServer(const std::string& dir)
        : path_(dir + "/broken.sock"), serving_(unix_listener(path_)) {
        serving_.start([this] { serve(); });
    }
    const std::string& path() const { return path_; }
    void answer_with(Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }

private:
    void serve() {
        while (!serving_.stopping()) {
            pollfd p{serving_.listener(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept4(serving_.listener(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            converse(c);
            close(c);
        }
    }
    bool read_more(int c, std::string& buf) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 5000) <= 0) return false;
        char part[65536];
        const ssize_t n = read(c, part, sizeof part);
        if (n <= 0) return false;
        buf.append(part, static_cast<size_t>(n));
        return true;
    }
    void converse(int c) {
        std::string buf, head;
        size_t length;
        if (!take_request_head(
                buf, [&] { return read_more(c, buf); }, head, length))
            return;
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer = answer_;
        }
        const bool silent = answer(false, "").empty();
        if (!silent && head.find("expect: 100-continue") != std::string::npos)
            send_all(c, "HTTP/1.1 100 Continue\r\n\r\n");
        while (buf.size() < length)
            if (!read_more(c, buf)) return;
        const std::string request = buf.substr(0, length);
        if (request.size() < 8) return;
        send_all(c, answer(request[2] == 0 && request[3] == 2, request.substr(4, 4)));
    }
    std::string path_;
    std::mutex mutex_;
    Answer answer_ = [](bool, const std::string&) { return std::string(); };
    ServingThread serving_;
};

// The CUPS client run once on a request, as the program runs it: how it ended (a signal ends
// it abnormally) and its answer's fields.
struct ClientAnswer {
    bool exited = false;
    int code = -1;
    std::vector<std::string> fields;
    bool whole = false; // the answer decodes
};
ClientAnswer ask_client(const std::vector<std::string>& request) {
    ClientAnswer result;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {"taxcalc-cups", nullptr};
    pid_t pid = -1;
    const int e = posix_spawn(&pid, TAXCALC_CUPS_CLIENT, &actions, nullptr,
                              const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (e == 0) {
        const std::string message = encode_fields(request);
        if (write(in[1], message.data(), message.size()) != static_cast<ssize_t>(message.size()))
            ADD_FAILURE() << "the request was not taken";
    }
    close(in[1]);
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        answer.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (e != 0 || waitpid(pid, &status, 0) != pid) return result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.whole = decode_fields(answer, result.fields);
    return result;
}

} // namespace

// Whatever a server answers, the client ends normally with one whole answer, and a failure
// says what happened: no answer, a broken or cut one, or a refusal with its status. A real
// answer is cut at every byte, and bytes at random stand in for garbage.
TEST_F(FakeCupsServer, the_client_never_crashes_and_names_what_a_broken_server_did) {
    BrokenIppServer server(dir_.path);
    env_.set("CUPS_SERVER", server.path());
    const std::string no_answer = "the print server closed the connection without an answer";
    const std::string broken = "the print server's answer was broken or cut short";
    const struct {
        const char* name;
        std::vector<std::string> request;
        bool print_job;
        std::vector<std::string> done; // the answer to the whole, right answer
    } operations[] = {
        {"status", {"status", "q"}, false, {"queue", "q", "3", "1", "none"}},
        {"print", {"print", "q", "raw", "", "\x0C"}, true, {"printed", "q", "7"}},
    };
    const auto check = [&](const std::vector<std::string>& request, const std::string& what,
                           const std::vector<std::string>& expected) {
        const ClientAnswer a = ask_client(request);
        EXPECT_TRUE(a.exited && a.code == 0) << what << ": ended with " << a.code;
        EXPECT_TRUE(a.whole) << what;
        EXPECT_EQ(a.fields, expected) << what;
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        const std::string whole = ipp_answer(0, op.print_job, std::string("\0\0\0\x01", 4));
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            server.answer_with([&, cut](bool print_job, const std::string& id) {
                return ipp_answer(0, print_job, id.empty() ? std::string(4, '\x01') : id)
                    .substr(0, cut);
            });
            check(op.request, "cut at " + std::to_string(cut),
                  cut == whole.size()
                      ? op.done
                      : std::vector<std::string>{"failed", "q", cut == 0 ? no_answer : broken});
        }
        std::mt19937 random(7);
        for (int i = 0; i < 20; ++i) {
            std::string junk(1 + random() % 300, '\0');
            for (char& c : junk)
                c = static_cast<char>(random());
            server.answer_with([junk](bool, const std::string&) { return junk; });
            check(op.request, "random bytes " + std::to_string(i), {"failed", "q", broken});
        }
        const struct {
            std::string answer;
            std::string why;
        } refusals[] = {
            {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
             "the print server answered: HTTP 403 Forbidden"},
            {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
             "the print server answered: HTTP 500 Internal Server Error"},
            {"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n"
             "not ipp!!",
             broken},
            {ipp_answer(0x0400, op.print_job, std::string(4, '\x01')),
             "the print server answered: client-error-bad-request"},
            {ipp_answer(0x0406, op.print_job, std::string(4, '\x01')),
             "the print server has no such queue"},
        };
        for (const auto& r : refusals) {
            server.answer_with([&r](bool, const std::string&) { return r.answer; });
            check(op.request, r.answer.substr(0, 20), {"failed", "q", r.why});
        }
    }
    // Through the printer: the job's line names what happened.
    server.answer_with([](bool print_job, const std::string& id) {
        return ipp_answer(0, print_job, id.empty() ? std::string(4, '\x01') : id).substr(0, 40);
    });
    EXPECT_EQ(print_form_feed("cups-raw:q"), "not printed: cups-raw:q: " + broken);
}

TEST(CupsClient, messages_keep_every_field_whole_and_a_cut_message_is_refused) {
    const std::vector<std::string> fields = {"print", "", std::string("\0\x0C\xFF", 3),
                                             std::string(70000, 'x')};
    const std::string message = encode_fields(fields);
    // Each field: its length in 4 bytes, lowest first, then its bytes.
    EXPECT_EQ(message.substr(0, 9), std::string("\x05\0\0\0print", 9));
    EXPECT_EQ(message.size(), 4 * 4 + 5 + 0 + 3 + 70000u);
    std::vector<std::string> back;
    ASSERT_TRUE(decode_fields(message, back));
    EXPECT_EQ(back, fields);
    for (size_t cut : {size_t{1}, size_t{3}, size_t{7}, message.size() - 1}) {
        EXPECT_FALSE(decode_fields(message.substr(0, cut), back)) << cut;
    }
    EXPECT_TRUE(decode_fields("", back));
    EXPECT_TRUE(back.empty());
}

TEST_F(FakeCupsServer, a_program_that_ends_while_a_check_waits_leaves_no_client_behind) {
    serve(true);
    // The program, killed while its check of the printer waits for the server.
    std::ofstream(dir_.path + "/keys") << PRINT_ENTRY_SCRIPT;
    std::vector<std::string> settings = {"TAXCALC_HOST=headless",
                                         "TAXCALC_KEYS=" + dir_.path + "/keys",
                                         "TAXCALC_PRINTER=cups:office"};
    std::vector<char*> env;
    for (std::string& s : settings)
        env.push_back(s.data());
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path.c_str());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {TAXCALC_PROGRAM, nullptr};
    pid_t program = -1;
    const int e = posix_spawn(&program, TAXCALC_PROGRAM, &actions, nullptr,
                              const_cast<char**>(argv), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(e, 0);
    const auto start = Clock::now();
    while (server_->accepted() == 0 && Clock::now() - start < std::chrono::seconds(8))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_->accepted(), 1) << "the program's check never reached the server";
    kill(program, SIGKILL);
    int status;
    waitpid(program, &status, 0);
    // The client goes with it, at once rather than when libcups would give up.
    const auto killed = Clock::now();
    while (server_->hung_up() == 0 && Clock::now() - killed < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server_->hung_up(), 1);
}

// The print-only libraries a program loads at start, as ldd lists them.
std::vector<std::string> print_only_libraries_of(const std::string& program) {
    const CommandRun ldd = run_command("ldd " + program);
    EXPECT_EQ(ldd.exit_code, 0) << ldd.out;
    return print_only_libraries_in(ldd.out);
}

TEST(CupsClient, the_programs_load_no_print_only_library_and_the_client_holds_them) {
    EXPECT_EQ(print_only_libraries_of(TAXCALC_PROGRAM), std::vector<std::string>{});
    EXPECT_EQ(print_only_libraries_of(TAXCALC_PROGRAM_B), std::vector<std::string>{});
    const std::vector<std::string> client = print_only_libraries_of(TAXCALC_CUPS_CLIENT);
    EXPECT_NE(std::find(client.begin(), client.end(), "libcups.so.2"), client.end());
}

TEST(CupsClient, an_installed_program_finds_it_in_the_helper_folder) {
    // An installed tree: the program in bin, its picture beside it, the client where the
    // package puts it, or not at all.
    ScratchDir root;
    namespace fs = std::filesystem;
    const std::string bin = root.path + "/bin", helpers = root.path + "/libexec/taxcalc";
    fs::create_directories(bin);
    fs::copy_file(TAXCALC_PROGRAM, bin + "/taxcalc");
    fs::copy_file(program_data_dir() + "/LOGO.PIC", bin + "/LOGO.PIC");
    const std::string script =
        PRINT_ENTRY_SCRIPT + "key Esc\nwait 500\n" + LEAVE_SCRIPT; // Esc gives up the dialog
    const std::vector<std::string> env = {"TAXCALC_PRINTER=cups:office",
                                          "CUPS_SERVER=" + root.path + "/none"};
    const std::string missing = "not ready: cups:office: cannot run " + bin +
                                "/../libexec/taxcalc/taxcalc-cups: No such file or directory\n";
    ProgramRun run = run_program(bin + "/taxcalc", script, env);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;

    fs::create_directories(helpers);
    fs::copy_file(TAXCALC_CUPS_CLIENT, helpers + "/taxcalc-cups");
    run = run_program(bin + "/taxcalc", script, env);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(
        run.err.find("not ready: cups:office: no print server answers at " + root.path + "/none"),
        std::string::npos)
        << run.err;
}
