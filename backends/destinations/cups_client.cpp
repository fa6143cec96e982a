// taxcalc-cups: the program's CUPS client, a process of its own so that the programs never load
// libcups and so that the program can end it whatever libcups waits for. It reads one request
// on standard input, asks the print server once (twice for a job on a default queue the user
// has not named locally), and writes one answer on standard output (cups_protocol.h).
#include <cups/cups.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/destinations/cups_protocol.h"
#include "host/command_line.h"

namespace {

// The program ends this process when its own limit passes, and its end ends this process
// too; these limits are only libcups's own.
constexpr int CONNECT_LIMIT_MS = 30000;
constexpr double ANSWER_LIMIT_S = 30.0;

// The attributes a status check needs, asked for with the queue or with the default one.
const char* const STATE_ATTRIBUTES[] = {"printer-name", "printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs"};

bool read_all(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<size_t>(n) > CUPS_MESSAGE_LIMIT_BYTES) return false;
        out.append(buf, static_cast<size_t>(n));
    }
}

int answer(const std::vector<std::string>& fields) {
    const std::string message = encode_fields(fields);
    for (size_t at = 0; at < message.size();) {
        const ssize_t n = write(STDOUT_FILENO, message.data() + at, message.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        at += static_cast<size_t>(n);
    }
    return 0;
}

int failed(const std::string& queue, const std::string& why) {
    return answer({"failed", queue, why});
}

// A queue name as the user gives it may carry an instance ("office/duplex"); the queue is the
// part before the slash.
std::string queue_of(const std::string& name) { return name.substr(0, name.find('/')); }

// The name on the first "Default NAME" line of an lpoptions file; "" when there is none.
std::string lpoptions_default(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    std::string found;
    char line[4096];
    while (found.empty() && std::fgets(line, sizeof line, f)) {
        if (strncasecmp(line, "Default", 7) != 0 || (line[7] != ' ' && line[7] != '\t')) continue;
        const char* name = line + 7;
        while (*name == ' ' || *name == '\t')
            ++name;
        found = std::string(name, std::strcspn(name, " \t\r\n"));
    }
    std::fclose(f);
    return queue_of(found);
}

// The user's default queue where the user names it, in the order lpstat -d takes them: LPDEST,
// PRINTER (but not its customary "lp"), ~/.cups/lpoptions, then the system's lpoptions. ""
// leaves it to the print server.
std::string local_default_queue() {
    if (const char* d = std::getenv("LPDEST"); d && *d) return queue_of(d);
    if (const char* p = std::getenv("PRINTER"); p && *p && std::strcmp(p, "lp") != 0)
        return queue_of(p);
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = getpwuid(getuid()))
        home = pw->pw_dir;
    if (!home.empty()) {
        const std::string user = lpoptions_default(home + "/.cups/lpoptions");
        if (!user.empty()) return user;
    }
    const char* root = std::getenv("CUPS_SERVERROOT");
    return lpoptions_default(std::string(root && *root ? root : "/etc/cups") + "/lpoptions");
}

std::string printer_uri(const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    return uri;
}

// IPP status codes up to 0x00FF are the successful ones, with or without remarks
// (successful-ok-ignored-or-substituted-attributes, -conflicting-attributes and the rest).
bool succeeded(ipp_t* response) {
    return response && static_cast<int>(ippGetStatusCode(response)) <= 0x00FF;
}

// What went wrong when no answer came that can be used. Every word is the helper's own: the
// library's last error is not looked at, since after a broken answer it may be stale or none.
const char* const NO_ANSWER = "the print server closed the connection without an answer";
const char* const BROKEN_ANSWER = "the print server's answer was broken or cut short";

// Whether any byte of an answer has come, once one can be read or the connection has ended:
// bytes the library holds, or bytes waiting on the connection.
bool answer_came(http_t* http) {
    if (httpGetReady(http) > 0) return true;
    if (httpWait(http, static_cast<int>(ANSWER_LIMIT_S * 1000)) == 0) return false;
    if (httpGetReady(http) > 0) return true;
    char byte;
    ssize_t n;
    while ((n = recv(httpGetFd(http), &byte, 1, MSG_PEEK | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

// The words for an answer that is a refusal or no answer at all.
std::string failure(http_t* http, ipp_t* response, bool answered, bool default_queue) {
    if (response) {
        const ipp_status_t status = ippGetStatusCode(response);
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            return default_queue ? "the print server has no default queue"
                                 : "the print server has no such queue";
        return std::string("the print server answered: ") + ippErrorString(status);
    }
    const int code = static_cast<int>(httpGetStatus(http));
    if (code >= 300) { // an HTTP refusal, whole
        const char* text = httpStatus(static_cast<http_status_t>(code));
        return "the print server answered: HTTP " + std::to_string(code) +
               (text && *text ? std::string(" ") + text : "");
    }
    if (httpError(http) == ETIMEDOUT) return "the print server did not answer in time";
    return answered ? BROKEN_ANSWER : NO_ANSWER;
}

// One request and its answer, the document after the request; null with why set when the
// answer is missing, broken or a refusal.
ipp_t* exchange(http_t* http, ipp_t* request, const std::string& resource,
                const std::string& document, bool default_queue, std::string& why) {
    // The length is the whole body: the request and the document after it.
    http_status_t sent =
        cupsSendRequest(http, request, resource.c_str(), ippLength(request) + document.size());
    for (size_t at = 0; sent == HTTP_STATUS_CONTINUE && at < document.size();) {
        const size_t n = std::min<size_t>(document.size() - at, 65536);
        sent = cupsWriteRequestData(http, document.data() + at, n);
        at += n;
    }
    ippDelete(request);
    bool answered = true;
    ipp_t* response = nullptr;
    if (sent == HTTP_STATUS_CONTINUE) {
        answered = answer_came(http);
        response = cupsGetResponse(http, resource.c_str());
    } else {
        answered = sent != HTTP_STATUS_ERROR || httpGetReady(http) > 0;
    }
    if (succeeded(response)) return response;
    why = failure(http, response, answered, default_queue);
    ippDelete(response);
    return nullptr;
}

ipp_t* state_request(const std::string& queue) {
    ipp_t* request =
        ippNewRequest(queue.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!queue.empty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printer_uri(queue).c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(STATE_ATTRIBUTES)), nullptr, STATE_ATTRIBUTES);
    return request;
}

// A text attribute's first value; "" when it is missing or holds none.
std::string text_of(ipp_t* response, const char* name, ipp_tag_t tag) {
    ipp_attribute_t* a = ippFindAttribute(response, name, tag);
    const char* text = a ? ippGetString(a, 0, nullptr) : nullptr;
    return text ? text : "";
}

// One request: the queue's state, or the default queue's with its name.
int check_status(http_t* http, const std::string& queue) {
    std::string why;
    ipp_t* response = exchange(http, state_request(queue), "/", "", queue.empty(), why);
    if (!response) return failed(queue, why);
    std::vector<std::string> fields = {"queue", queue, "0", "1"};
    if (const std::string name = text_of(response, "printer-name", IPP_TAG_NAME); !name.empty())
        fields[1] = name;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        fields[2] = std::to_string(ippGetInteger(a, 0));
    if (ipp_attribute_t* a =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        fields[3] = ippGetBoolean(a, 0) ? "1" : "0";
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            if (const char* r = ippGetString(a, i, nullptr)) fields.push_back(r);
    ippDelete(response);
    return answer(fields);
}

// The job as one Print-Job request with the document.
int print(http_t* http, std::string queue, const std::string& format, const std::string& media,
          const std::string& document) {
    std::string why;
    if (queue.empty()) {
        ipp_t* response = exchange(http, state_request(""), "/", "", true, why);
        if (!response) return failed("", why);
        queue = text_of(response, "printer-name", IPP_TAG_NAME);
        ippDelete(response);
        if (queue.empty()) return failed("", "the print server has no default queue");
    }
    const std::string uri = printer_uri(queue);
    const std::string resource = uri.substr(uri.find("/printers/"));
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 "taxcalc worksheet");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format == "raw" ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF);
    if (!media.empty())
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media.c_str());
    ipp_t* response = exchange(http, request, resource, document, false, why);
    if (!response) return failed(queue, why);
    ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    const std::string job = id ? std::to_string(ippGetInteger(id, 0)) : "?";
    ippDelete(response);
    return answer({"printed", queue, job});
}

constexpr const char HELP[] =
    "usage: taxcalc-cups < REQUEST\n"
    "The CUPS client of taxcalc and taxcalcb, which they run for each status check and each\n"
    "job of a cups: or cups-raw: printer: it reads one request on standard input, asks the\n"
    "print server, and writes one answer on standard output. It is not for a user to run.\n"
    "  --help     show this and exit\n"
    "  --version  show the client's name and version and exit\n";

// No password is ever asked for: there is no one at a terminal to type it.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }
int give_up(http_t*, void*) { return 0; }

} // namespace

int main(int argc, char** argv) {
    if (const int answered = answer_help_or_version(argc, argv, "taxcalc-cups", HELP);
        answered >= 0)
        return answered;
    // A program that ends while it waits for an answer (its window closed) takes this process
    // with it: nothing is left holding its standard error or the server's connection. The
    // thread that started this process waits for it, so only the program's end ends it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (isatty(STDIN_FILENO)) {
        std::fprintf(stderr,
                     "taxcalc-cups: the programs taxcalc and taxcalcb run this, not a user\n");
        return 2;
    }
    std::string message;
    std::vector<std::string> request;
    if (!read_all(STDIN_FILENO, message) || !decode_fields(message, request) || request.empty())
        return failed("", "the request to the CUPS client was broken");
    const std::string& op = request[0];
    const bool is_status = op == "status" && request.size() == 2;
    const bool is_print = op == "print" && request.size() == 5;
    if (!is_status && !is_print) return failed("", "the request to the CUPS client was broken");
    std::string queue = queue_of(request[1]);
    if (queue.empty()) queue = local_default_queue();

    cupsSetPasswordCB2(no_password, nullptr);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                CONNECT_LIMIT_MS, nullptr);
    if (!http) return failed(queue, std::string("no print server answers at ") + cupsServer());
    httpSetTimeout(http, ANSWER_LIMIT_S, give_up, nullptr);
    const int code = is_status ? check_status(http, queue)
                               : print(http, queue, request[2], request[3], request[4]);
    httpClose(http);
    return code;
}
