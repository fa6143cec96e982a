// A CUPS queue as the printer: the job rendered as PDF, or its ESC/P bytes sent raw, and the
// status byte from the queue's state. libcups lives in the client program taxcalc-cups, run
// for each status check and each job with a deadline (cups_protocol.h says what they say), so
// the programs never load it and no server holds them past the deadline.
#include "backends/destinations/cups_destination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "backends/destinations/child_process.h"
#include "backends/destinations/cups_protocol.h"
#include "backends/destinations/printer_sink.h"
#include "host/data_files.h"

static std::string cups_client_path(); // below

namespace {

// A check that found the server not answering is taken as the answer of the checks that
// follow for this long: the printer check asks three times in a row (status, initialise,
// status), and each would wait the whole limit again for a server that is not there.
constexpr int64_t NO_ANSWER_HOLDS_MS = 5000;

const char* const CLIENT_NAME = "taxcalc-cups";
const char* const CLIENT_FROM_PROGRAM = TAXCALC_CUPS_CLIENT_FROM_PROGRAM;

std::mutex client_mutex;
std::string client_override;

// What came of running the client once.
struct ClientRun {
    enum Outcome { ANSWERED, TIMED_OUT, BROKEN } outcome = BROKEN;
    std::vector<std::string> answer; // ANSWERED: the answer's fields
    std::string why;                 // BROKEN: what went wrong
};

void end_client(pid_t pid) {
    kill(pid, SIGKILL);
    int ignored;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
}

// Runs the client with the request on a socket pair as its standard input and output, and
// ends it (and reaps it) when the limit passes, whatever it is doing.
ClientRun run_client(const std::vector<std::string>& request, int limit_ms) {
    ClientRun run;
    const int64_t deadline_ms = steady_ms() + limit_ms;
    const std::string client = cups_client_path();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        run.why = std::string("cannot run ") + CLIENT_NAME + ": " + std::strerror(errno);
        return run;
    }
    // The program's other descriptors (a device, a pipe to a command) stay its own. A client
    // whose program has gone dies on its first write.
    ChildSetup setup;
    setup.input = setup.output = ends[1];
    setup.close_others = true;
    setup.default_signals = {SIGPIPE};
    char name[] = "taxcalc-cups";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    const int e = spawn_child(client.c_str(), argv, setup, pid);
    ::close(ends[1]);
    const int fd = ends[0];
    if (e != 0) {
        ::close(fd);
        run.why = "cannot run " + client + ": " + std::strerror(e);
        return run;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);

    const std::string out = encode_fields(request);
    std::string in;
    size_t sent = 0;
    bool writing = true, reading = true;
    while (reading) {
        const int64_t left_ms = deadline_ms - steady_ms();
        if (left_ms <= 0) break;
        pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (poll(&p, 1, static_cast<int>(left_ms)) < 0 && errno != EINTR) break;
        if (writing && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
            // A client that has gone takes no more; its answer, if any, is still read.
            if (sent == out.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                writing = false;
                shutdown(fd, SHUT_WR);
            }
        }
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            char buf[65536];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) in.append(buf, static_cast<size_t>(n));
            // The end of the answer, or an answer no client gives: either way no more is read.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
                in.size() > CUPS_MESSAGE_LIMIT_BYTES)
                reading = false;
        }
    }
    ::close(fd);
    if (reading) {
        end_client(pid);
        run.outcome = ClientRun::TIMED_OUT;
        return run;
    }
    // The answer is whole: the client is ending. It gets what is left of the limit to do so.
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, WNOHANG)) == 0 && steady_ms() < deadline_ms) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (r != pid) end_client(pid);
    if (in.size() > CUPS_MESSAGE_LIMIT_BYTES || !decode_fields(in, run.answer) ||
        run.answer.size() < 3) {
        run.why = client + " ended without an answer";
        if (r == pid && WIFSIGNALED(status))
            run.why += " (signal " + std::to_string(WTERMSIG(status)) + ")";
        return run;
    }
    run.outcome = ClientRun::ANSWERED;
    return run;
}

bool reason_is(const std::string& reason, const char* keyword) {
    const size_t n = std::strlen(keyword);
    return reason.compare(0, n, keyword) == 0 && (reason.size() == n || reason[n] == '-');
}

// A queue's state in words: "the queue is stopped (paused)".
std::string queue_state_text(bool stopped, bool accepting,
                             const std::vector<std::string>& reasons) {
    std::string said;
    for (const std::string& r : reasons)
        if (r != "none") said += (said.empty() ? "" : ", ") + r;
    if (!stopped && accepting) return said.empty() ? "ready" : "the printer reports " + said;
    std::string text = stopped && !accepting ? "the queue is stopped and refusing jobs"
                       : stopped             ? "the queue is stopped"
                                             : "the queue is refusing jobs";
    return said.empty() ? text : text + " (" + said + ")";
}

std::string no_answer_text(int limit_ms) {
    return "the print server did not answer in " + std::to_string(limit_ms / 1000) + " s";
}

// IPP's printer-state "stopped".
constexpr int PRINTER_STATE_STOPPED = 5;

// The job as the virtual printer's PDF, or its bytes as they came (raw), sent to the queue.
class CupsPrinter final : public PdfJobDestination {
public:
    CupsPrinter(std::string queue, bool raw, Paper paper, std::function<LocalTime()> clock)
        : PdfJobDestination(paper, std::move(clock)), queue_(std::move(queue)), raw_(raw),
          paper_(paper) {}

    uint8_t status(std::string& why) override {
        if (steady_ms() < no_answer_until_ms_) {
            why = no_answer_why_;
            return PRINTER_OFFLINE_STATUS;
        }
        const ClientRun run = run_client({"status", queue_}, CUPS_STATUS_LIMIT_MS);
        if (run.outcome == ClientRun::TIMED_OUT) {
            no_answer_why_ = why = where("") + ": " + no_answer_text(CUPS_STATUS_LIMIT_MS);
            no_answer_until_ms_ = steady_ms() + NO_ANSWER_HOLDS_MS;
            return PRINTER_OFFLINE_STATUS;
        }
        if (run.outcome == ClientRun::BROKEN) {
            why = where("") + ": " + run.why;
            return PRINTER_OFFLINE_STATUS;
        }
        const std::vector<std::string>& a = run.answer;
        if (a[0] != "queue" || a.size() < 4) {
            why = where(a[1]) + ": " + a.back();
            return PRINTER_OFFLINE_STATUS;
        }
        const bool stopped = std::atoi(a[2].c_str()) == PRINTER_STATE_STOPPED;
        const bool accepting = a[3] == "1";
        const std::vector<std::string> reasons(a.begin() + 4, a.end());
        why = where(a[1]) + ": " + queue_state_text(stopped, accepting, reasons);
        return bios_status_from_queue(stopped, accepting, reasons);
    }
    bool begin(std::string& why) override {
        bytes_.clear();
        return raw_ || PdfJobDestination::begin(why);
    }
    Delivery send(const uint8_t* bytes, size_t count, std::string& why) override {
        if (!raw_) return PdfJobDestination::send(bytes, count, why);
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return DONE;
    }
    Delivery end(std::string& text) override {
        if (!raw_) return PdfJobDestination::end(text);
        const Delivery d = submit(bytes_, text);
        bytes_.clear();
        return d;
    }
    void abandon() override {
        bytes_.clear();
        PdfJobDestination::abandon();
    }

protected:
    Delivery deliver(const std::vector<uint8_t>& pdf, const LocalTime&,
                     std::string& text) override {
        return submit(pdf, text);
    }

private:
    // The job's document to the queue: text says where it went, or why it did not.
    Delivery submit(const std::vector<uint8_t>& document, std::string& text) {
        const char* media = raw_                      ? ""
                            : paper_ == Paper::LETTER ? "na_letter_8.5x11in"
                                                      : "iso_a4_210x297mm";
        const ClientRun run = run_client({"print", queue_, raw_ ? "raw" : "pdf", media,
                                          std::string(document.begin(), document.end())},
                                         CUPS_JOB_LIMIT_MS);
        if (run.outcome == ClientRun::ANSWERED && run.answer[0] == "printed") {
            text = run.answer[1] + ", job " + run.answer[2];
            return DONE;
        }
        text = run.outcome == ClientRun::TIMED_OUT
                   ? where("") + ": " + no_answer_text(CUPS_JOB_LIMIT_MS)
               : run.outcome == ClientRun::BROKEN ? where("") + ": " + run.why
                                                  : where(run.answer[1]) + ": " + run.answer.back();
        return LOST;
    }
    // cups:QUEUE or cups-raw:QUEUE; plain cups until the default queue is known.
    std::string where(const std::string& found) const {
        const std::string& queue = queue_.empty() ? found : queue_;
        return std::string(raw_ ? "cups-raw" : "cups") + (queue.empty() ? "" : ":" + queue);
    }

    std::string queue_;
    bool raw_;
    Paper paper_;
    std::vector<uint8_t> bytes_; // a raw job's bytes
    int64_t no_answer_until_ms_ = 0;
    std::string no_answer_why_;
};

} // namespace

// The client's path: beside the program (the build folder), else in the installed helper
// folder, ../libexec/taxcalc from the program's folder.
static std::string cups_client_path() {
    {
        std::lock_guard<std::mutex> lock(client_mutex);
        if (!client_override.empty()) return client_override;
    }
    const std::string dir = executable_dir();
    const std::string beside = dir + "/" + CLIENT_NAME;
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return dir + "/" + CLIENT_FROM_PROGRAM + "/" + CLIENT_NAME;
}

void use_cups_client(const std::string& path) {
    std::lock_guard<std::mutex> lock(client_mutex);
    client_override = path;
}

uint8_t bios_status_from_queue(bool stopped, bool accepting,
                               const std::vector<std::string>& reasons) {
    bool offline = stopped || !accepting, no_paper = false;
    for (const std::string& r : reasons) {
        offline = offline || reason_is(r, "offline");
        no_paper = no_paper || reason_is(r, "media-empty") || reason_is(r, "media-needed");
    }
    if (offline) return PRINTER_OFFLINE_STATUS;
    return no_paper ? PRINTER_PAPER_OUT_STATUS : PRINTER_READY_STATUS;
}

std::unique_ptr<PrinterDestination> make_cups_destination(const std::string& queue, bool raw,
                                                          Paper paper,
                                                          std::function<LocalTime()> clock) {
    return std::make_unique<CupsPrinter>(queue, raw, paper, std::move(clock));
}
