// Printing the entries to PDF in worker processes, one per core.
#include "batch/pdf_pages.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "batch/print_job.h"
#include "host/page_writer.h"

namespace {
// What a worker sends for each entry, in its order: a status, the payload's length, the
// payload (the page's rectangles for a single PDF, the reason when it failed).
enum : uint8_t { PAGE_DONE = 0, PAGE_FAILED = 1 };
// Sent as raw memory: both ends are forks of one process, so layout and byte order agree. length
// counts bytes, not rectangles.
struct MessageHead {
    uint8_t status;
    uint32_t length;
};

// A pipe may take only part of the data, so the loop goes on from where the last write stopped; a
// signal's interruption is retried.
bool write_all(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Succeeds only with all n bytes. An end of file, even partway, counts as a failure; that is how
// the parent notices a worker that has died.
bool read_all(int fd, void* data, size_t n) {
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool send(int fd, uint8_t status, const void* payload, size_t length) {
    const MessageHead head{status, static_cast<uint32_t>(length)};
    return write_all(fd, &head, sizeof head) && write_all(fd, payload, length);
}

// The affinity mask comes first because the process may be limited to fewer cores than are online.
// The result is at least 1, which print_pdfs needs for its worker count.
int processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int digits_of(int n) {
    int d = 1;
    while (n >= 10) n /= 10, ++d;
    return d;
}

// One worker: entries first, first + step, ... each printed on its own headless host.
[[noreturn]] void run_worker(const std::vector<const BatchEntry*>& entries, size_t first,
                             size_t step, const PdfTarget& target, int digits, int fd) {
    // A sheet's dots take more than a megabyte: kept on the heap for the next sheet rather
    // than mapped and faulted in afresh for each.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The fork gave this process its own copy of the program's global state, so the host set up
    // here serves this worker alone.
    HeadlessHost machine(HeadlessOptions{});
    start_print_host(machine);
    std::vector<uint8_t> job;
    // With 4 workers and 10 entries, worker 1 prints entries 1, 5 and 9. Each pass sends one
    // message, failures included, because the parent counts on one per entry in this order.
    for (size_t i = first; i < entries.size(); i += step) {
        const BatchEntry& entry = *entries[i];
        Refusal refusal;
        std::string error;
        bool ok = print_entry_job(machine, entry.fields, job, refusal);
        if (!ok) error = "entry on line " + std::to_string(entry.line) + " refused";
        std::vector<PrintedPage> pages;
        if (ok) pages = escp_pages(job.data(), job.size(), target.paper);
        // The parent adds one page per entry to a single PDF, so any other page count is treated
        // as a failure.
        if (ok && pages.size() != 1) {
            ok = false;
            error = "entry on line " + std::to_string(entry.line) + " printed " +
                    std::to_string(pages.size()) + " pages";
        }
        bool sent = false;
        if (!ok) {
            sent = send(fd, PAGE_FAILED, error.data(), error.size());
        } else if (target.one_file) {
            // Only the parent writes the shared document; the worker does the costly printing and
            // reduces the page to rectangles for the pipe.
            const std::vector<DotRect> rects = page_rects(pages[0]);
            sent = send(fd, PAGE_DONE, rects.data(), rects.size() * sizeof(DotRect));
        } else {
            // In a folder each entry has a file of its own, so the worker writes it directly and
            // reports success with an empty payload.
            const std::string path =
                target.path + "/" + entry_pdf_name(entry.line, digits, entry.fields[0]);
            if (write_pdf_file(pages, path, error))
                sent = send(fd, PAGE_DONE, nullptr, 0);
            else
                sent = send(fd, PAGE_FAILED, error.data(), error.size());
        }
        if (!sent) _exit(1); // the parent has gone
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which are the
    // parent's to run and flush.
    _exit(0);
}

// The defaults mark a worker that was never started, so stop_workers can be called with the list
// only partly filled.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
};

// Ends the workers still running and waits for all of them.
void stop_workers(std::vector<Worker>& workers, bool kill_them) {
    // All pipes are closed before any wait: a worker blocked on a full pipe then fails its write
    // and ends, where waiting first could hang.
    for (Worker& w : workers) {
        if (w.fd >= 0) ::close(w.fd);
        w.fd = -1;
        if (w.pid > 0 && kill_them) ::kill(w.pid, SIGTERM);
    }
    for (Worker& w : workers) {
        if (w.pid <= 0) continue;
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        w.pid = -1;
    }
}

// "done/total, rate a second" over the same line of the terminal.
void show_progress(size_t done, size_t total, double seconds, bool last) {
    // The first page may be counted before the clock has moved, hence the guard against dividing
    // by zero.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::fprintf(stderr, "\rPDF pages: %zu/%zu, %.0f a second%s", done, total, rate,
                 last ? "\n" : "");
    std::fflush(stderr);
}
} // namespace

PdfTarget pdf_target(const std::string& path, Paper paper) {
    PdfTarget target;
    target.path = path;
    target.paper = paper;
    struct stat st;
    // A path that does not exist is no folder, so a new "out.PDF" becomes one file, while an
    // existing folder named "old.pdf" stays a folder.
    const bool folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    target.one_file = !folder && suffix == ".pdf";
    return target;
}

std::string entry_pdf_name(int line, int digits, const std::string& heading) {
    std::string number = std::to_string(line);
    if (static_cast<int>(number.size()) < digits)
        number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    std::string words;
    bool gap = false;
    for (const char c : heading) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '\\') continue; // an underline mark is no letter of its own
        if (!keep) {
            gap = true;
            continue;
        }
        // The "_" is written only when a kept character follows, so gaps at the start or end of
        // the heading leave no trace.
        if (gap && !words.empty()) words += '_';
        gap = false;
        words += c;
    }
    return number + (words.empty() ? "" : "-" + words) + ".pdf";
}

bool print_pdfs(const std::vector<const BatchEntry*>& entries, const PdfTarget& target,
                bool progress, std::string& error) {
    // With nothing accepted, neither a folder nor a file is made.
    if (entries.empty()) return true;
    PdfFileWriter document;
    if (target.one_file) {
        if (!document.open(target.path, error)) return false;
    } else if (::mkdir(target.path.c_str(), 0777) != 0) {
        // The stat below may change errno, and the message needs mkdir's reason. EEXIST is fine
        // only for a folder, since a plain file of that name gives it too.
        const int made_errno = errno;
        struct stat st;
        if (made_errno != EEXIST || ::stat(target.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "cannot make the folder " + target.path + ": " + std::strerror(made_errno);
            return false;
        }
    }
    int last_line = 0;
    for (const BatchEntry* e : entries)
        last_line = e->line > last_line ? e->line : last_line;
    const int digits = digits_of(last_line);

    // No more workers than entries, and at least one, since entries is not empty here; the i %
    // count below relies on that.
    const size_t count = std::min(entries.size(), static_cast<size_t>(processor_count()));
    std::vector<Worker> workers(count);
    std::fflush(nullptr); // nothing buffered is written twice by the workers
    for (size_t w = 0; w < count; ++w) {
        int fds[2];
        if (::pipe(fds) != 0) {
            error = std::string("cannot start the printing processes: ") + std::strerror(errno);
            stop_workers(workers, true);
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The fork also copied the read ends of the earlier workers' pipes. Held open here,
            // they would keep those workers from noticing that the parent has gone.
            for (size_t v = 0; v < w; ++v)
                ::close(workers[v].fd);
            run_worker(entries, w, count, target, digits, fds[1]);
        }
        ::close(fds[1]);
        // The parent has just given up its copy of the write end; otherwise a dead worker's pipe
        // would never reach its end and read_all would wait for good.
        if (pid < 0) {
            ::close(fds[0]);
            error = std::string("cannot start the printing processes: ") + std::strerror(errno);
            stop_workers(workers, true);
            return false;
        }
        // Recorded only once the fork has succeeded; on the failure paths above, this round's
        // worker is not in the list.
        workers[w] = {pid, fds[0]};
    }

    // The pages come back in the entries' order, entry i from worker i mod count.
    const auto start = std::chrono::steady_clock::now();
    auto shown = start;
    std::vector<DotRect> rects;
    std::string reason;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Reading in turn keeps the pages in order without sorting. A worker that gets ahead waits
        // on its full pipe, which bounds what is held in memory.
        Worker& w = workers[i % count];
        MessageHead head{};
        bool ok = read_all(w.fd, &head, sizeof head);
        if (ok && head.status == PAGE_DONE && target.one_file) {
            rects.resize(head.length / sizeof(DotRect));
            // The remainder is tested before the read, because resize rounded the count down while
            // the read goes by bytes and could run past the end.
            ok = head.length % sizeof(DotRect) == 0 && read_all(w.fd, rects.data(), head.length);
            if (ok) document.add_page(target.paper, rects);
        } else if (ok && head.length > 0) {
            reason.resize(head.length);
            ok = read_all(w.fd, reason.data(), head.length);
        }
        // A failed read means the pipe ended early, so no reason came; otherwise the worker's own
        // reason is in the message. The first failure ends the whole run, but PDFs already written
        // to a folder stay.
        if (!ok || head.status != PAGE_DONE) {
            error = ok ? "cannot write " + reason : "a printing process stopped";
            stop_workers(workers, true);
            if (target.one_file) { // no half-made document is left behind
                // The close's own error goes to a separate string, so that error keeps the reason
                // for the stop.
                std::string ignored;
                document.close(ignored);
                ::unlink(target.path.c_str());
            }
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        // At most about ten updates a second, but the last entry is always shown, as it ends the
        // progress line.
        if (progress && (now - shown > std::chrono::milliseconds(100) || i + 1 == entries.size())) {
            show_progress(i + 1, entries.size(), std::chrono::duration<double>(now - start).count(),
                          i + 1 == entries.size());
            shown = now;
        }
    }
    // Each message has been read, so the workers end by themselves and need no signal.
    stop_workers(workers, false);
    // The single PDF counts as written only if its close succeeds; in a folder there is no
    // document to close.
    return !target.one_file || document.close(error);
}
