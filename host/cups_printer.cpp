// A CUPS queue as the printer: the job rendered as PDF, or its ESC/P bytes sent raw, submitted
// through libcups; the status byte from the queue's state.
#include <cups/cups.h>

#include <cstring>
#include <vector>

#include "host/page_writer.h"
#include "host/printer_sink.h"

namespace {

// Neither a server that does not answer nor one that stops half way holds the program long.
constexpr int CONNECT_LIMIT_MS = 3000;
// This limit is in seconds, the connect limit above in milliseconds, because the two libcups calls
// take different units. It bounds each wait on the connection, not a whole job.
constexpr double ANSWER_LIMIT_S = 10.0;

// A connection to the server libcups is set to use (CUPS_SERVER, client.conf, the local one).
class Server {
public:
    Server() {
        // Without an address list libcups looks the server up itself, over IPv4 or IPv6, and the 1
        // asks for a blocking connection. A failed connect leaves http_ null, which find_queue
        // tests before anything uses it.
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             CONNECT_LIMIT_MS, nullptr);
        if (http_) httpSetTimeout(http_, ANSWER_LIMIT_S, nullptr, nullptr);
    }
    ~Server() {
        if (http_) httpClose(http_);
    }
    // A copy would close the same connection a second time.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    http_t* http() const { return http_; }

private:
    http_t* http_;
};

// True for the keyword itself or the keyword followed by a hyphen, so a severity suffix does not
// matter: "media-empty" matches "media-empty-warning" but not "media-emptyish". A reason shorter
// than the keyword already fails the compare, so reason[n] is read only when it exists.
bool reason_is(const std::string& reason, const char* keyword) {
    const size_t n = std::strlen(keyword);
    return reason.compare(0, n, keyword) == 0 && (reason.size() == n || reason[n] == '-');
}

// A job is gathered in memory between begin and end, and the server first hears of it in end.
// abandon therefore only has to drop what was gathered. Each status query and each end opens its
// own connection, so none is held between calls.
class CupsPrinter final : public PrinterDestination {
public:
    CupsPrinter(std::string queue, bool raw, Paper paper)
        : queue_(std::move(queue)), raw_(raw), paper_(paper) {}

    uint8_t status(std::string& why) override {
        Server server;
        std::string queue;
        if (!find_queue(server, queue, why)) return PRINTER_OFFLINE_STATUS;
        return queue_status(server, queue, why);
    }
    bool begin(std::string&) override {
        bytes_.clear();
        if (!raw_) job_ = std::make_unique<EscpInterpreter>(paper_);
        return true;
    }
    // Raw bytes are stored as they come. Otherwise the interpreter takes them in, and bytes_ stays
    // empty until end puts the PDF there.
    Delivery send(const uint8_t* bytes, size_t count, std::string&) override {
        if (raw_)
            bytes_.insert(bytes_.end(), bytes, bytes + count);
        else
            job_->feed(bytes, count);
        return DONE;
    }
    Delivery end(std::string& text) override {
        if (!raw_) {
            std::string why;
            // The PDF is made before a server is contacted, so a failed rendering leaves no empty
            // job in the queue.
            const bool made = pdf_document(job_->pages(), bytes_, why);
            job_.reset();
            if (!made) {
                text = "cannot make the PDF: " + why;
                return LOST;
            }
        }
        Server server;
        std::string queue;
        const bool sent = find_queue(server, queue, text) && submit(server, queue, text);
        // The bytes go whether or not the job was sent; a LOST job cannot be sent again from here.
        bytes_.clear();
        return sent ? DONE : LOST;
    }
    void abandon() override {
        bytes_.clear();
        job_.reset();
    }

private:
    // The prefix of the messages, built from the configured name and not the one looked up: with
    // no name set in raw mode it is "cups-raw:default".
    std::string where() const {
        return std::string(raw_ ? "cups-raw:" : "cups:") + (queue_.empty() ? "default" : queue_);
    }

    // The queue's name, the server's default one when none is set.
    bool find_queue(Server& server, std::string& queue, std::string& why) const {
        if (!server.http()) {
            why = where() + ": no print server answers at " + cupsServer();
            return false;
        }
        if (!queue_.empty()) {
            // A configured name is not checked here; if the server has no such queue, the request
            // that follows fails.
            queue = queue_;
            return true;
        }
        const char* name = cupsGetDefault2(server.http());
        if (!name) {
            why = where() + ": the print server has no default queue";
            return false;
        }
        queue = name;
        return true;
    }

    uint8_t queue_status(Server& server, const std::string& queue, std::string& why) const {
        char uri[HTTP_MAX_URI];
        // Assembling the URI this way percent-encodes characters of the queue name that a URI
        // cannot hold. The request travels over the open connection, so "localhost" does not
        // choose the server.
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", queue.c_str());
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                             "printer-is-accepting-jobs"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                      nullptr, wanted);
        // cupsDoRequest frees the request, so only the answer is left to delete, on both ways out.
        ipp_t* answer = cupsDoRequest(server.http(), request, "/");
        // No such queue, no answer, or any status but a successful-ok one (0x00nn).
        if (!answer || static_cast<int>(ippGetStatusCode(answer)) > 0xFF) {
            why = where() + ": " + cupsLastErrorString();
            ippDelete(answer);
            return PRINTER_OFFLINE_STATUS;
        }
        ipp_attribute_t* state = ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
        ipp_attribute_t* accepting =
            ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        ipp_attribute_t* found = ippFindAttribute(answer, "printer-state-reasons", IPP_TAG_KEYWORD);
        std::vector<std::string> reasons;
        // The strings belong to the answer, so they are copied before it is deleted. A missing
        // attribute gives an empty list.
        for (int i = 0; found && i < ippGetCount(found); ++i)
            if (const char* r = ippGetString(found, i, nullptr)) reasons.push_back(r);
        const bool stopped = state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
        // A server that leaves this attribute out is taken to accept jobs.
        const bool takes_jobs = !accepting || ippGetBoolean(accepting, 0);
        const uint8_t status = bios_status_from_queue(stopped, takes_jobs, reasons);
        // The state comes first, then the reasons: a stopped queue with "media-empty-error" reads
        // "stopped, media-empty-error", and one whose only reason is "none" reads "ready". Stopped
        // hides refusing jobs.
        std::string said = stopped ? "stopped" : takes_jobs ? "" : "refusing jobs";
        for (const std::string& r : reasons)
            if (r != "none") said += (said.empty() ? "" : ", ") + r;
        why = where() + ": " + (said.empty() ? "ready" : said);
        ippDelete(answer);
        return status;
    }

    bool submit(Server& server, const std::string& queue, std::string& text) {
        http_t* http = server.http();
        cups_option_t* options = nullptr;
        int count = 0;
        // Only a PDF job names its paper; raw bytes go without options.
        if (!raw_)
            count = cupsAddOption(
                "media", paper_ == Paper::LETTER ? "na_letter_8.5x11in" : "iso_a4_210x297mm", count,
                &options);
        const int id = cupsCreateJob(http, queue.c_str(), "taxcalc worksheet", count, options);
        cupsFreeOptions(count, options);
        const char* format = raw_ ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
        // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means that the
        // server is ready for the data.
        bool sent = id > 0 && cupsStartDocument(http, queue.c_str(), id, "worksheet", format, 1) ==
                                  HTTP_STATUS_CONTINUE;
        if (sent)
            sent = cupsWriteRequestData(http, reinterpret_cast<const char*>(bytes_.data()),
                                        bytes_.size()) == HTTP_STATUS_CONTINUE;
        // The finish call stands before "&& sent" so that it is made for every job created, even
        // after a failed write; the other way round it would be skipped.
        if (id > 0) sent = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK && sent;
        text =
            sent ? queue + ", job " + std::to_string(id) : where() + ": " + cupsLastErrorString();
        return sent;
    }

    std::string queue_;
    bool raw_;
    Paper paper_;
    // Null in raw mode, and otherwise set only from begin to end or abandon.
    std::unique_ptr<EscpInterpreter> job_;
    std::vector<uint8_t> bytes_;
};

} // namespace

// Offline wins over paper out, whatever the order of the reasons: "media-empty" alone gives the
// paper-out status, but together with "offline-report" it gives the offline one.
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
                                                          Paper paper) {
    return std::make_unique<CupsPrinter>(queue, raw, paper);
}
