// The destinations that need no print server: the virtual printer's PDFs, a command, a
// device or a file.
#include "backends/destinations/printer_sink.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "backends/destinations/child_process.h"
#include "host/excerpt.h"
#include "host/output_file.h"
#include "host/run_end.h"
#include "printer/page_writer.h"

namespace {

// A printer that takes nothing for this long is given up on: the rest of the job is lost.
constexpr int64_t STALL_LIMIT_MS = 10000;
// Bytes are handed on in blocks: the BIOS path brings them one at a time.
constexpr size_t BLOCK_BYTES = 4096;

// Faults of a printer that is switched off or unplugged, or of a reader that went away.
bool printer_fault(int e) {
    return e == EPIPE || e == EIO || e == ENXIO || e == ENODEV || e == ECONNRESET;
}

// While it lives, a write to a pipe whose reader left fails with EPIPE and raises no SIGPIPE,
// whatever the process does with the signal otherwise.
class NoSigpipe {
public:
    NoSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~NoSigpipe() {
        if (!was_pending_) {
            sigset_t pending;
            sigpending(&pending);
            const timespec zero{0, 0};
            if (sigismember(&pending, SIGPIPE) == 1) sigtimedwait(&pipe_, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t pipe_, old_;
    bool was_pending_;
};

// Writes all the bytes to a descriptor opened non-blocking, waiting while the reader makes
// progress; never longer than STALL_LIMIT_MS without any.
PrinterDestination::Delivery write_all(int fd, const uint8_t* bytes, size_t count,
                                       std::string& why) {
    NoSigpipe guard;
    int64_t progress_ms = steady_ms();
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
            progress_ms = steady_ms();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const int64_t left = STALL_LIMIT_MS - (steady_ms() - progress_ms);
            if (left <= 0) {
                why =
                    "the printer took nothing for " + std::to_string(STALL_LIMIT_MS / 1000) + " s";
                return PrinterDestination::LOST;
            }
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(left));
            continue;
        }
        const int e = n < 0 ? errno : EIO;
        why = std::strerror(e);
        return printer_fault(e) ? PrinterDestination::LOST : PrinterDestination::FAILED;
    }
    return PrinterDestination::DONE;
}

// The bytes of a job on their way to a descriptor, handed on a block at a time.
class BlockWriter {
public:
    PrinterDestination::Delivery send(int fd, const uint8_t* bytes, size_t count,
                                      std::string& why) {
        held_.insert(held_.end(), bytes, bytes + count);
        return held_.size() >= BLOCK_BYTES ? flush(fd, why) : PrinterDestination::DONE;
    }
    PrinterDestination::Delivery flush(int fd, std::string& why) {
        const PrinterDestination::Delivery d = write_all(fd, held_.data(), held_.size(), why);
        held_.clear();
        return d;
    }
    void clear() { held_.clear(); }

private:
    std::vector<uint8_t> held_;
};

// The parallel port's lines as a driver reports them, in words.
std::string lp_lines_text(int lines) {
    std::string text;
    auto add = [&](const char* word) { text += (text.empty() ? "" : ", ") + std::string(word); };
    if (lines & LP_POUTPA) add("paper out");
    if (!(lines & LP_PSELECD)) add("not selected");
    if (!(lines & LP_PERRORP)) add("error line active");
    if (text.empty()) add("selected");
    return text;
}

// The file a path ends at: where its links lead, the last of them included when it points at
// nothing yet (an open that creates the file would make it there).
std::string final_target(const std::string& path) {
    std::filesystem::path p = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(p, ec)) break;
        const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

// A file, a named pipe or a printer device, opened for appending when the status is first
// read or a job starts, and closed after the job. A file may be shared by programs printing at
// once: each job is held until its end and then appended whole under an advisory lock of the
// file (flock), so that jobs never interleave; a job that cannot be appended whole (a full
// disk, a file-size limit) is cut off the file again.
class FilePrinter final : public PrinterDestination {
public:
    explicit FilePrinter(std::string path) : path_(std::move(path)) {}
    ~FilePrinter() override { close_port(); }

    uint8_t status(std::string& why) override {
        if (!open_port(why)) return PRINTER_OFFLINE_STATUS;
        if (!device_) return PRINTER_READY_STATUS;
        int lines = 0;
        if (ioctl(fd_, LPGETSTATUS, &lines) == 0) {
            const uint8_t s = bios_status_from_lp(lines);
            why = path_ + ": " + lp_lines_text(lines);
            return s;
        }
        // A device whose driver keeps no printer status (a terminal, /dev/null) is ready.
        if (errno == ENOTTY || errno == EINVAL) return PRINTER_READY_STATUS;
        why = path_ + ": " + std::strerror(errno);
        close_port(); // unplugged under the open descriptor: opened again next time
        return PRINTER_OFFLINE_STATUS;
    }
    bool begin(std::string& why) override {
        writer_.clear();
        held_.clear();
        return open_port(why);
    }
    Delivery send(const uint8_t* bytes, size_t count, std::string& why) override {
        Delivery d = DONE;
        if (!regular_) {
            d = writer_.send(fd_, bytes, count, why);
        } else {
            held_.insert(held_.end(), bytes, bytes + count);
            // A job larger than anything the program prints is not held whole: the file is
            // locked for the rest of it instead.
            if (held_.size() >= HOLD_LIMIT_BYTES) d = append_held(why);
        }
        if (d != DONE) why = path_ + ": " + why;
        return d;
    }
    Delivery end(std::string& text) override {
        std::string why;
        const Delivery d = regular_ ? append_held(why) : writer_.flush(fd_, why);
        if (!close_port() && d == DONE) {
            text = path_ + ": " + std::strerror(errno);
            return printer_fault(errno) ? LOST : FAILED;
        }
        text = d == DONE ? path_ : path_ + ": " + why;
        return d;
    }
    void abandon() override {
        writer_.clear();
        held_.clear();
        cut_back();
        close_port();
    }

private:
    bool open_port(std::string& why) {
        if (fd_ >= 0) return true;
        // A device that is not there is a printer that is not there: no file is made in its
        // place under /dev, nor through a link that points at nothing.
        const bool device_path = under_dev(final_target(path_));
        const int create = device_path ? 0 : O_CREAT;
        // Non-blocking: a named pipe without a reader fails at once (ENXIO) instead of
        // waiting for one, and a printer that cannot take bytes never holds the program.
        fd_ = ::open(path_.c_str(),
                     O_WRONLY | O_APPEND | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            why = path_ + ": " + open_failure(errno, device_path);
            return false;
        }
        struct stat st {};
        const bool known = fstat(fd_, &st) == 0;
        device_ = known && S_ISCHR(st.st_mode);
        regular_ = known && S_ISREG(st.st_mode);
        locked_ = false;
        return true;
    }
    // The file locked for this job (waiting while another holds it, never longer than
    // STALL_LIMIT_MS), then the held bytes appended. A job that fails part way is cut off.
    Delivery append_held(std::string& why) {
        if (!locked_) {
            const int64_t limit_ms = steady_ms() + STALL_LIMIT_MS;
            while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EINTR) continue;
                if (errno != EWOULDBLOCK) {
                    why = std::string("cannot lock the file: ") + std::strerror(errno);
                    return FAILED;
                }
                if (steady_ms() >= limit_ms) {
                    why = "another job held the file for " + std::to_string(STALL_LIMIT_MS / 1000) +
                          " s";
                    return LOST;
                }
                const timespec pause{0, 2000000};
                nanosleep(&pause, nullptr);
            }
            locked_ = true;
            struct stat st {};
            job_start_ = fstat(fd_, &st) == 0 ? st.st_size : -1;
        }
        const Delivery d = write_all(fd_, held_.data(), held_.size(), why);
        held_.clear();
        if (d != DONE) cut_back();
        return d;
    }
    // What a failed job appended goes again, while the file is still locked for it.
    void cut_back() {
        if (fd_ >= 0 && locked_ && job_start_ >= 0) {
            const int e = errno;
            const bool cut = ftruncate(fd_, job_start_) == 0;
            errno = e;
            if (!cut) job_start_ = -1; // nothing more can be done for the file
        }
        job_start_ = -1;
    }
    // Why the file or device could not be opened, in words.
    std::string open_failure(int e, bool device_path) const {
        struct stat st {};
        const bool exists = lstat(path_.c_str(), &st) == 0;
        if (e == ENOENT && device_path) return "no such device";
        if (e == ENOENT && exists) return "the link points at nothing";
        if (e == ENOENT) return "the folder " + folder_of(path_) + " is missing";
        if (e == ENXIO && exists && S_ISFIFO(st.st_mode)) return "nothing reads the named pipe";
        if ((e == EACCES || e == EROFS) && !exists)
            return "the folder " + folder_of(path_) + " cannot be written (" + std::strerror(e) +
                   ")";
        if (e == EACCES || e == EROFS)
            return std::string("cannot be written (") + std::strerror(e) + ")";
        return std::strerror(e);
    }
    // Closing also releases the job's lock.
    bool close_port() {
        if (fd_ < 0) return true;
        const int r = ::close(fd_);
        fd_ = -1;
        locked_ = false;
        job_start_ = -1;
        return r == 0 || errno == EINTR;
    }

    // More than 30 of the program's jobs.
    static constexpr size_t HOLD_LIMIT_BYTES = 4 << 20;

    std::string path_;
    int fd_ = -1;
    bool device_ = false, regular_ = false;
    bool locked_ = false;       // the file is locked for the job under way
    off_t job_start_ = -1;      // the file's size before the job, while locked
    BlockWriter writer_;        // devices and named pipes: a block at a time
    std::vector<uint8_t> held_; // a file's job until its end
};

// A shell command started at a job's first byte, in a process group of its own, with the job
// on its standard input, which is closed after the form feed. What the pipe does not take at
// once is held, so that the program never waits for the command during the job; from the
// job's end the command has COMMAND_LIMIT_MS in all to take the rest and finish. After that,
// or when its job is lost, it and everything it started are ended; when it has finished, what
// it started and left behind in its group is ended too. Until then the group is tracked, so
// that it ends with the program however the program ends.
class CommandPrinter final : public PrinterDestination {
public:
    explicit CommandPrinter(std::string command) : command_(std::move(command)) {}
    ~CommandPrinter() override { abandon(); }

    uint8_t status(std::string& why) override {
        if (access(SHELL, X_OK) == 0) return PRINTER_READY_STATUS;
        why = where() + ": cannot run " + SHELL + ": " + std::strerror(errno);
        return PRINTER_OFFLINE_STATUS;
    }
    bool begin(std::string& why) override {
        held_.clear();
        offered_ = 0;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            why = where() + ": " + std::strerror(errno);
            return false;
        }
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        // The program ignores SIGINT, SIGPIPE and SIGXFSZ; the command gets them back.
        ChildSetup setup;
        setup.input = ends[0];
        setup.own_group = true; // its own group, led by the shell
        setup.default_signals = {SIGPIPE, SIGINT, SIGXFSZ};
        char sh[] = "sh", dash_c[] = "-c";
        char* argv[] = {sh, dash_c, command_.data(), nullptr};
        const int e = spawn_child(SHELL, argv, setup, pid_);
        ::close(ends[0]);
        if (e != 0) {
            ::close(ends[1]);
            pid_ = -1;
            why = where() + ": cannot start " + SHELL + ": " + std::strerror(e);
            return false;
        }
        fd_ = ends[1];
        track_job_group(pid_);
        return true;
    }
    Delivery send(const uint8_t* bytes, size_t count, std::string& why) override {
        held_.insert(held_.end(), bytes, bytes + count);
        // The BIOS path brings the bytes one at a time: they are offered a block at a time.
        if (held_.size() < offered_ + BLOCK_BYTES) return DONE;
        const Delivery d = pour(-1, why);
        offered_ = held_.size();
        if (d != DONE) why = where() + ": " + why;
        return d;
    }
    Delivery end(std::string& text) override {
        const int64_t deadline_ms = steady_ms() + COMMAND_LIMIT_MS;
        std::string why;
        Delivery d = pour(deadline_ms, why);
        const bool all_taken = held_.empty();
        ::close(fd_);
        fd_ = -1;
        held_.clear();
        offered_ = 0;
        std::string failed;
        if (d == DONE && all_taken && wait_for_command(deadline_ms, failed)) {
            if (!failed.empty()) {
                d = LOST;
                why = failed;
            }
        } else if (d == DONE) {
            d = LOST;
            why = "not finished " + std::to_string(COMMAND_LIMIT_MS / 1000) +
                  " s after the job ended, so it was ended";
        }
        end_command();
        text = d == DONE ? where() : where() + ": " + why;
        return d;
    }
    void abandon() override {
        held_.clear();
        offered_ = 0;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        end_command();
    }

private:
    static constexpr const char* SHELL = "/bin/sh";
    static constexpr int64_t COMMAND_LIMIT_MS = 10000;

    // A long command is named by its start.
    std::string where() const { return "|" + excerpt(command_); }

    // Writes what the pipe takes of the held bytes: without waiting when deadline_ms is -1,
    // else waiting for the command until then. DONE also when bytes are still held.
    Delivery pour(int64_t deadline_ms, std::string& why) {
        NoSigpipe guard;
        size_t taken = 0;
        Delivery d = DONE;
        while (taken < held_.size()) {
            const ssize_t n = ::write(fd_, held_.data() + taken, held_.size() - taken);
            if (n > 0) {
                taken += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                const int64_t left = deadline_ms - steady_ms();
                if (deadline_ms < 0 || left <= 0) break;
                pollfd p{fd_, POLLOUT, 0};
                poll(&p, 1, static_cast<int>(left));
                continue;
            }
            const int e = n < 0 ? errno : EIO;
            why = std::strerror(e);
            d = printer_fault(e) ? LOST : FAILED;
            break;
        }
        held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(taken));
        return d;
    }
    // True when the command ended before deadline_ms, with failed empty or saying how it
    // failed. Its status is looked at but not taken: until its group has been ended, the
    // shell's zombie keeps the group's number from being given to another.
    bool wait_for_command(int64_t deadline_ms, std::string& failed) {
        for (;;) {
            siginfo_t info{};
            const int r =
                waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
            if (r == 0 && info.si_pid == pid_) {
                if (info.si_code == CLD_EXITED && info.si_status != 0)
                    failed = "exit status " + std::to_string(info.si_status);
                else if (info.si_code != CLD_EXITED)
                    failed = "ended by signal " + std::to_string(info.si_status);
                return true;
            }
            if (r < 0 && errno != EINTR) return false;
            if (steady_ms() >= deadline_ms) return false;
            const timespec pause{0, 2000000};
            nanosleep(&pause, nullptr);
        }
    }
    // Ends the command's whole group, whether the shell has finished or not: SIGTERM, then
    // SIGKILL for what is left after the grace; the shell is reaped.
    void end_command() {
        if (pid_ <= 0) return;
        end_process_group(pid_);
        untrack_job_group(pid_);
        pid_ = -1;
    }

    std::string command_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::vector<uint8_t> held_; // the job's bytes the command has not taken yet
    size_t offered_ = 0;        // how many were held when the pipe was last offered them
};

// The virtual printer: each job becomes one PDF, taxcalc-YYYYMMDD-HHMMSS.pdf, in a folder.
class PdfFolderPrinter final : public PdfJobDestination {
public:
    PdfFolderPrinter(std::string dir, Paper paper, std::function<LocalTime()> clock)
        : PdfJobDestination(paper, std::move(clock)), dir_(std::move(dir)) {}

    uint8_t status(std::string& why) override {
        return writable(why) ? PRINTER_READY_STATUS : PRINTER_OFFLINE_STATUS;
    }
    bool begin(std::string& why) override { return writable(why) && PdfJobDestination::begin(why); }

protected:
    Delivery deliver(const std::vector<uint8_t>& pdf, const LocalTime& printed,
                     std::string& text) override {
        // Whole or not at all, under a name no other file has: taxcalc-STAMP.pdf, or -2, -3 ...
        std::string path, why;
        if (!write_numbered_file(folder() + "/" + print_file_stem(printed), ".pdf", pdf.data(),
                                 pdf.size(), path, why)) {
            text = why;
            // A full disk and a file-size limit are the program's to report.
            return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? FAILED : LOST;
        }
        text = path;
        return DONE;
    }

private:
    // The folder as an absolute path, so that the line after a job says where the file is.
    std::string folder() const {
        if (!dir_.empty() && dir_[0] == '/') return dir_;
        char cwd[4096];
        const std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
        return dir_.empty() ? here : here + "/" + dir_;
    }
    // Whether a file can be made in the folder; why names the folder and says what is wrong.
    bool writable(std::string& why) const {
        const std::string dir = folder();
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0) {
            why = dir + ": " + (errno == ENOENT ? "no such folder" : std::strerror(errno));
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            why = dir + ": not a folder";
            return false;
        }
        if (under_dev(dir + "/x")) {
            why = dir + ": the virtual printer makes no files under /dev";
            return false;
        }
        if (access(dir.c_str(), W_OK | X_OK) != 0) {
            why = dir + ": the folder cannot be written (" + std::strerror(errno) + ")";
            return false;
        }
        return true;
    }
    std::string dir_;
};

bool starts_with(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

} // namespace

uint8_t bios_status_from_lp(int lp_status) {
    // Busy never shows: the host takes the bytes and hands them on itself.
    uint8_t s = PRINTER_NOT_BUSY_BIT;
    if (lp_status & LP_PSELECD) s |= PRINTER_SELECTED_BIT;
    if (lp_status & LP_POUTPA) s |= PRINTER_PAPER_OUT_BIT;
    if (!(lp_status & LP_PERRORP)) s |= PRINTER_IO_ERROR_BIT;
    return s;
}

namespace {
std::string lower_case(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

bool check_printer_setting(const std::string& d, std::string& error) {
    const std::string lower = lower_case(d);
    // A keyword in other letters would otherwise name a file of that name.
    for (const char* keyword : {"pdf", "cups", "cups-raw", "pdf:", "cups:", "cups-raw:"}) {
        const size_t n = std::strlen(keyword);
        const bool prefix = keyword[n - 1] == ':';
        if (prefix ? lower.compare(0, n, keyword) != 0 : lower != keyword) continue;
        if (d.compare(0, n, keyword) == 0) continue;
        error = "TAXCALC_PRINTER: " + excerpt(d) + ": write " + excerpt(keyword + d.substr(n)) +
                " in lower case, or ./" + excerpt(d) + " for a file of that name";
        return false;
    }
    if (d == "cups-raw") {
        error = "TAXCALC_PRINTER: cups-raw needs a queue: cups-raw:QUEUE";
        return false;
    }
    for (const auto& [prefix, what] :
         {std::pair{"pdf:", "folder"}, std::pair{"cups:", "queue"}, std::pair{"cups-raw:", "queue"},
          std::pair{"|", "command"}}) {
        if (d == prefix) {
            error = "TAXCALC_PRINTER: " + d + " names no " + what;
            return false;
        }
    }
    if (d.empty()) {
        error = "TAXCALC_PRINTER: no printer named";
        return false;
    }
    return true;
}

std::unique_ptr<PrinterDestination> make_printer_destination(const PrinterSettings& settings,
                                                             std::function<LocalTime()> clock,
                                                             std::string& error) {
    const std::string& d = settings.destination;
    if (!check_printer_setting(d, error)) return nullptr;
    if (d == "pdf")
        return std::make_unique<PdfFolderPrinter>(settings.print_dir, settings.paper, clock);
    if (starts_with(d, "pdf:"))
        return std::make_unique<PdfFolderPrinter>(d.substr(4), settings.paper, clock);
    if (d == "cups") return make_cups_destination("", false, settings.paper, clock);
    if (starts_with(d, "cups:"))
        return make_cups_destination(d.substr(5), false, settings.paper, clock);
    if (starts_with(d, "cups-raw:"))
        return make_cups_destination(d.substr(9), true, settings.paper, clock);
    if (d[0] == '|') return std::make_unique<CommandPrinter>(d.substr(1));
    return std::make_unique<FilePrinter>(d);
}
