// Printing the entries to PDF in worker processes, one per core.
#include "batch/pdf_pages.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "batch/print_job.h"
#include "host/le32.h"
#include "printer/page_writer.h"

namespace {
// Entries handed to one worker and not yet taken back. A few keep it busy while the parent
// takes in another's page; more would only hold memory.
constexpr size_t ENTRIES_IN_FLIGHT = 4;

// What a worker sends back for each entry, in their order: a status byte, the payload's
// length in four bytes and the payload (the page for a single PDF, the reason when it failed).
enum : uint8_t { PAGE_DONE = 0, PAGE_FAILED = 1 };
constexpr size_t RESULT_HEAD_BYTES = 5;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put_le32(out.data() + out.size() - 4, v);
}

// Sends never raise SIGPIPE: a process at the other end that has gone is an error to report.
bool send_all(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads n bytes; false at the end of the stream or on an error.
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

// An entry for a worker: its length in four bytes, then its page's index in the document, the
// entry's line and each field's length and bytes.
void entry_message(const BatchEntry& entry, size_t index, std::vector<uint8_t>& out) {
    out.assign(4, 0);
    put_u32(out, static_cast<uint32_t>(index));
    put_u32(out, static_cast<uint32_t>(entry.line));
    for (const std::string& field : entry.fields) {
        put_u32(out, static_cast<uint32_t>(field.size()));
        out.insert(out.end(), field.begin(), field.end());
    }
    put_le32(out.data(), static_cast<uint32_t>(out.size() - 4));
}

// The next entry from the parent; false when the parent has no more (or has gone).
bool read_entry(int fd, BatchEntry& entry, size_t& index, std::vector<uint8_t>& buffer) {
    uint8_t head[4];
    if (!read_all(fd, head, sizeof head)) return false;
    buffer.resize(get_le32(head));
    if (!read_all(fd, buffer.data(), buffer.size())) return false;
    size_t at = 0;
    const auto u32 = [&](uint32_t& v) {
        if (buffer.size() - at < 4) return false;
        v = get_le32(buffer.data() + at);
        at += 4;
        return true;
    };
    uint32_t page = 0, line = 0;
    if (!u32(page) || !u32(line)) return false;
    index = page;
    entry.line = static_cast<int>(line);
    for (std::string& field : entry.fields) {
        uint32_t length = 0;
        if (!u32(length) || buffer.size() - at < length) return false;
        field.assign(reinterpret_cast<const char*>(buffer.data() + at), length);
        at += length;
    }
    return true;
}

// A page's objects as a worker sends them: its index and paper, the count of its objects and
// their offsets, its outline entry's length and bytes, then the page's bytes.
void page_message(const PdfPageObjects& page, std::vector<uint8_t>& out) {
    out.clear();
    put_u32(out, static_cast<uint32_t>(page.index));
    out.push_back(static_cast<uint8_t>(page.paper));
    put_u32(out, static_cast<uint32_t>(page.offsets.size()));
    for (const uint32_t offset : page.offsets)
        put_u32(out, offset);
    put_u32(out, static_cast<uint32_t>(page.outline.size()));
    out.insert(out.end(), page.outline.begin(), page.outline.end());
    out.insert(out.end(), page.bytes.begin(), page.bytes.end());
}

bool read_page_message(const std::vector<uint8_t>& message, PdfPageObjects& page) {
    if (message.size() < 9) return false;
    page.index = get_le32(message.data());
    page.paper = static_cast<Paper>(message[4]);
    const size_t count = get_le32(message.data() + 5);
    if ((message.size() - 9) / 4 < count + 1) return false;
    page.offsets.resize(count);
    for (size_t i = 0; i < count; ++i)
        page.offsets[i] = get_le32(message.data() + 9 + 4 * i);
    size_t at = 9 + 4 * count;
    const size_t outline = get_le32(message.data() + at);
    at += 4;
    if (message.size() - at < outline) return false;
    page.outline.assign(message.begin() + static_cast<std::ptrdiff_t>(at),
                        message.begin() + static_cast<std::ptrdiff_t>(at + outline));
    page.bytes.assign(message.begin() + static_cast<std::ptrdiff_t>(at + outline), message.end());
    return true;
}

// An entry's outline entry: its line and its heading, less the underline marks.
std::string outline_entry(const BatchEntry& entry) {
    std::string heading;
    for (const char c : entry.fields[0])
        if (c != '\\') heading += c;
    while (!heading.empty() && heading.back() == ' ')
        heading.pop_back();
    return "Line " + std::to_string(entry.line) + (heading.empty() ? "" : ": " + heading);
}

bool send_result(int fd, uint8_t status, const void* payload, size_t length) {
    uint8_t head[RESULT_HEAD_BYTES] = {status};
    put_le32(head + 1, static_cast<uint32_t>(length));
    return send_all(fd, head, sizeof head) && send_all(fd, payload, length);
}

int digits_of(int n) {
    int d = 1;
    while (n >= 10)
        n /= 10, ++d;
    return d;
}

// One worker: the entries the parent sends, each printed on its own headless host, until the
// parent has no more.
[[noreturn]] void run_worker(const PdfTarget& target, const PdfMetadata& dated, int digits, int fd,
                             pid_t parent) {
    // A worker ends with the tool, however the tool ends: SIGTERM removes what it was writing.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    // A sheet's dots take more than a megabyte: kept on the heap for the next sheet rather
    // than mapped and faulted in afresh for each.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    HeadlessHost machine(HeadlessOptions{});
    start_print_host(machine);
    BatchEntry entry;
    size_t index = 0;
    std::vector<uint8_t> buffer, job;
    PdfPageObjects page;
    while (read_entry(fd, entry, index, buffer)) {
        Refusal refusal;
        std::string error;
        bool ok = print_entry_job(machine, entry.fields, job, refusal);
        if (!ok) error = "entry on line " + std::to_string(entry.line) + " refused";
        std::vector<PrintedPage> pages;
        if (ok) pages = escp_pages(job.data(), job.size(), target.paper);
        if (ok && pages.size() != 1) {
            ok = false;
            error = "entry on line " + std::to_string(entry.line) + " printed " +
                    std::to_string(pages.size()) + " pages";
        }
        bool sent = false;
        if (!ok) {
            sent = send_result(fd, PAGE_FAILED, error.data(), error.size());
        } else if (target.one_file) {
            // The page with the same text layer as the program's own print.
            if (make_pdf_page_objects(pages[0], machine.print_texts(), index, page, error)) {
                page.outline = outline_entry(entry);
                page_message(page, buffer);
                sent = send_result(fd, PAGE_DONE, buffer.data(), buffer.size());
            } else {
                sent = send_result(fd, PAGE_FAILED, error.data(), error.size());
            }
        } else {
            const std::string path =
                target.path + "/" + entry_pdf_name(entry.line, digits, entry.fields[0]);
            // Titled by its own sheet, dated as the batch.
            PdfMetadata meta;
            meta.dated = dated.dated;
            meta.created = dated.created;
            if (write_pdf_file(pages, machine.print_texts(), path, error, meta))
                sent = send_result(fd, PAGE_DONE, nullptr, 0);
            else
                sent = send_result(fd, PAGE_FAILED, error.data(), error.size());
        }
        if (!sent) _exit(1); // the parent has gone
    }
    _exit(0);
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
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '\\') continue; // an underline mark is no letter of its own
        if (!keep) {
            gap = true;
            continue;
        }
        if (gap && !words.empty()) words += '_';
        gap = false;
        words += c;
    }
    return number + (words.empty() ? "" : "-" + words) + ".pdf";
}

PdfPrinter::PdfPrinter() = default;

// A document not committed leaves no file, and an earlier one of its name as it was.
PdfPrinter::~PdfPrinter() { stop_workers(); }

bool PdfPrinter::start(const PdfTarget& target, size_t total, int last_line, int jobs,
                       bool progress, std::string& error) {
    target_ = target;
    total_ = total;
    progress_ = progress;
    digits_ = digits_of(last_line);
    if (total == 0) return true;
    // The PDFs are dated by the computer's clock when the batch starts; the single one says
    // what it holds.
    metadata_.title = "Tax worksheets with their forms as entered, one page an entry";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) {
        metadata_.dated = true;
        metadata_.created = {static_cast<int16_t>(local.tm_year + 1900),
                             static_cast<uint8_t>(local.tm_mon + 1),
                             static_cast<uint8_t>(local.tm_mday),
                             static_cast<uint8_t>(local.tm_wday),
                             static_cast<uint8_t>(local.tm_hour),
                             static_cast<uint8_t>(local.tm_min),
                             static_cast<uint8_t>(std::min(local.tm_sec, 59)),
                             0};
    }
    if (target.one_file) {
        document_ = std::make_unique<PdfDocumentWriter>();
        if (!document_->open(target.path, error)) return false;
        document_->set_metadata(metadata_);
    } else if (::mkdir(target.path.c_str(), 0777) != 0) {
        const int made_errno = errno;
        struct stat st;
        if (made_errno != EEXIST || ::stat(target.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "cannot make the folder " + target.path + ": " + std::strerror(made_errno);
            return false;
        }
    }
    const size_t count = std::min(total, static_cast<size_t>(jobs));
    std::fflush(nullptr); // nothing buffered is written twice by the workers
    const pid_t parent = getpid();
    for (size_t w = 0; w < count; ++w) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            error = std::string("cannot start the printing processes: ") + std::strerror(errno);
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Another worker's end kept open here would hide the end of its entries from it.
            for (const Worker& other : workers_)
                ::close(other.fd);
            run_worker(target_, metadata_, digits_, fds[1], parent);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            error = std::string("cannot start the printing processes: ") + std::strerror(errno);
            return false;
        }
        workers_.push_back({pid, fds[0]});
    }
    started_ = shown_ = std::chrono::steady_clock::now();
    return true;
}

bool PdfPrinter::add(const BatchEntry& entry, std::string& error) {
    if (workers_.empty()) {
        error = "the entries changed while they were read";
        return false;
    }
    if (sent_ - done_ >= ENTRIES_IN_FLIGHT * workers_.size() && !take_result(error)) return false;
    entry_message(entry, sent_, message_);
    if (!send_all(workers_[sent_ % workers_.size()].fd, message_.data(), message_.size())) {
        error = "a printing process stopped";
        return false;
    }
    ++sent_;
    return true;
}

// The result of the oldest entry in flight: entry i went to worker i mod count.
bool PdfPrinter::take_result(std::string& error) {
    const Worker& w = workers_[done_ % workers_.size()];
    uint8_t head[RESULT_HEAD_BYTES];
    if (!read_all(w.fd, head, sizeof head)) {
        error = "a printing process stopped";
        return false;
    }
    message_.resize(get_le32(head + 1));
    if (!read_all(w.fd, message_.data(), message_.size())) {
        error = "a printing process stopped";
        return false;
    }
    if (head[0] != PAGE_DONE) {
        error = "cannot write " + std::string(message_.begin(), message_.end());
        return false;
    }
    if (document_ && !(read_page_message(message_, page_) && document_->add(page_, error))) {
        if (error.empty()) error = "a printing process sent a broken page";
        return false;
    }
    ++done_;
    const auto now = std::chrono::steady_clock::now();
    if (progress_ && (now - shown_ > std::chrono::milliseconds(100) || done_ == total_)) {
        show_progress(done_ == total_);
        shown_ = now;
    }
    return true;
}

bool PdfPrinter::finish(std::string& error) {
    while (done_ < sent_)
        if (!take_result(error)) return false;
    stop_workers();
    return !document_ || document_->commit(error);
}

void PdfPrinter::stop_workers() {
    // A worker sees the end of its entries and ends after the one it is printing.
    for (Worker& w : workers_)
        ::close(w.fd);
    for (Worker& w : workers_) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    workers_.clear();
}

void PdfPrinter::clear_progress() {
    if (progress_shown_) std::fputs("\r\x1b[K", stderr);
}

// "done/total, rate a second" over the same line of the terminal.
void PdfPrinter::show_progress(bool last) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    std::fprintf(stderr, "\rPDF pages: %zu/%zu, %.0f a second%s", done_, total_, rate,
                 last ? "\n" : "");
    std::fflush(stderr);
    progress_shown_ = !last;
}
