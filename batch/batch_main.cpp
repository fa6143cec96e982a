// taxcalc-batch and taxcalcb-batch: a CSV of entries to their worksheets, in the edition the
// tool is built as.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/settings.h"
#include "batch/batch.h"
#include "batch/parts.h"
#include "batch/pdf_pages.h"
#include "host/command_line.h"
#include "host/excerpt.h"
#include "host/output_file.h"
#include "host/run_end.h"
#include "printer/escp_page.h"

namespace {
const char* program_name = "taxcalc-batch";
// More workers than this would hold more parts in memory than the tool allows itself.
constexpr long long JOBS_MOST = 128;

// TAXCALC_PROGRAM_NAME is the tool's own name, taxcalc-batch or taxcalcb-batch, set by the build.
constexpr const char HELP[] =
    "usage: " TAXCALC_PROGRAM_NAME " [--pdf DIR | --pdf FILE.pdf] [--paper a4|letter] "
    "[--raw-headings] ENTRIES.csv\n"
    "Turns a CSV of entries into their worksheets, with the rules and checks of the form:\n"
    "a CSV of the worksheets on standard output, a line for each refused entry on standard\n"
    "error. - reads the entries from standard input.\n"
    "  --pdf DIR          also print each accepted entry, a PDF for each into DIR\n"
    "  --pdf FILE.pdf     also print each accepted entry, a page for each in FILE.pdf\n"
    "  --paper a4|letter  the PDFs' paper (default TAXCALC_PAPER, else a4)\n"
    "  --raw-headings     write the headings exactly as read, even those a spreadsheet\n"
    "                     would run as a formula\n"
    "  --help             show this and exit\n"
    "  --version          show the tool's name and version and exit\n"
    "Exit status: 0 every entry accepted, 1 some refused, 2 the file or the command line is\n"
    "wrong or a PDF cannot be written. The columns and the checks: man " TAXCALC_PROGRAM_NAME "\n";

int usage(const std::string& problem_text) {
    const std::string problem = escaped(problem_text);
    std::fprintf(stderr,
                 "%s: %s\nusage: %s [--pdf DIR | --pdf FILE.pdf] [--paper a4|letter] "
                 "[--raw-headings]\n"
                 "       [--jobs N] [--name NAME] [--first-line N] ENTRIES.csv\n"
                 "  (- reads the entries from standard input)\n",
                 program_name, problem.c_str(), program_name);
    return BATCH_BAD_INPUT;
}

// Every line names what it quotes (the file's name, a field, a folder) with control
// characters escaped.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program_name, escaped(message).c_str());
    return BATCH_BAD_INPUT;
}

int changed(const std::string& path) {
    return fail(path + " changed while it was read; nothing more is computed from it");
}

// Whether a file still is as it was: the same file, of the same size, and neither written
// nor its times set since (the change time moves with any of them and cannot be set back).
bool unchanged(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// A fault of the entries file: its reading, its copy, or what it holds.
int input_fault(const CsvReader& csv, const std::string& path, const std::string& error) {
    if (csv.changed()) return changed(path);
    if (csv.read_errno() != 0)
        return fail("cannot read " + path + ": " + std::strerror(csv.read_errno()));
    if (csv.copy_errno() != 0)
        return fail("cannot keep a copy of " + path +
                    " for its second reading: " + std::strerror(csv.copy_errno()));
    std::fprintf(stderr, "%s\n", escaped(error).c_str());
    return BATCH_BAD_INPUT;
}

// An unnamed file for a stream's bytes, which is read twice; -1 with errno set.
int unnamed_file(std::string& folder) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp && *tmp ? tmp : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/.taxcalc-batch-XXXXXX"; // where O_TMPFILE is not known
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    return fd;
}

// A whole number from min to max, or false.
bool number_in(const std::string& text, long long min, long long max, long long& value) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value >= min && value <= max;
}

// With --first-line, the lines after the header count from that line of the whole file.
bool count_lines_from(CsvReader& csv, long long first_line) {
    if (first_line == 0) return true;
    const long long line = csv.line() - 2 + first_line;
    if (line > INT_MAX) return false;
    csv.resume_at(static_cast<int>(line));
    return true;
}

bool write_all(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The worksheets' lines on standard output and the refusals on standard error, a part at a
// time, without PDFs.
class PartsToolOutput : public PartsOutput {
public:
    bool write(const std::string& worksheets, const std::string& refusals,
               std::string& error) override {
        if (!write_all(STDOUT_FILENO, worksheets)) {
            error = std::string("cannot write the worksheets: ") + std::strerror(errno);
            failed_ = true;
            return false;
        }
        write_all(STDERR_FILENO, refusals);
        return true;
    }
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The second pass's output with PDFs: the worksheets' lines on standard output, refusals on
// standard error, and each accepted entry to the printer with --pdf.
class ToolOutput : public BatchOutput {
public:
    explicit ToolOutput(PdfPrinter* printer) : printer_(printer) {}
    bool worksheet(const BatchEntry& entry, const std::string& line, std::string& error) override {
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) {
            error = std::string("cannot write the worksheets: ") + std::strerror(errno);
            failed_ = true;
            return false;
        }
        if (printer_ && !printer_->add(entry, error)) {
            failed_ = true;
            return false;
        }
        return true;
    }
    void refusal(const std::string& line) override {
        if (printer_) printer_->clear_progress();
        std::fprintf(stderr, "%s\n", escaped(line.substr(0, line.size() - 1)).c_str());
    }
    bool failed() const { return failed_; }

private:
    PdfPrinter* printer_;
    bool failed_ = false;
};
} // namespace

int main(int argc, char** argv) {
    // A file-size limit fails the write (exit 2 with its reason), and a signal that ends the
    // tool leaves no temporary file.
    install_run_end_signals();
    if (const int answered = answer_help_or_version(argc, argv, TAXCALC_PROGRAM_NAME, HELP);
        answered >= 0)
        return answered;
    if (argc > 0 && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program_name = slash ? slash + 1 : argv[0];
    }
    std::string path, pdf_path, name;
    bool have_path = false, have_pdf = false, have_name = false, raw_headings = false;
    long long jobs = std::min<long long>(processor_count(), JOBS_MOST), first_line = 0;
    Paper paper = Paper::A4;
    // Without --paper, the paper the program's printer uses.
    if (const char* setting = std::getenv("TAXCALC_PAPER"); setting && *setting) {
        std::string why;
        if (!paper_setting(setting, paper, why)) return usage(why);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pdf" || arg == "--paper" || arg == "--jobs" || arg == "--name" ||
            arg == "--first-line") {
            if (i + 1 >= argc) return usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--jobs") {
                if (!number_in(value, 1, JOBS_MOST, jobs))
                    return usage("--jobs: expected a number of workers from 1 to 128");
            } else if (arg == "--first-line") {
                if (!number_in(value, 2, INT_MAX, first_line))
                    return usage("--first-line: expected a line number from 2 on");
            } else if (arg == "--name") {
                if (value.empty()) return usage("--name needs a name");
                name = value;
                have_name = true;
            } else if (arg == "--pdf") {
                if (value.empty()) return usage("--pdf needs a folder or a file");
                pdf_path = value;
                have_pdf = true;
            } else if (!paper_from_name(value, paper)) {
                return usage("--paper: expected a4 or letter");
            }
        } else if (arg == "--raw-headings") {
            raw_headings = true;
        } else if (arg == "-" || arg.empty() || arg[0] != '-') {
            if (have_path) return usage("more than one entries file");
            path = arg;
            have_path = true;
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (!have_path) return usage("no entries file");
    if (!have_name) name = path;
    // As the printer: no file is made in /dev, nor a folder of them.
    if (have_pdf && (under_dev(pdf_path) || under_dev(pdf_path + "/x")))
        return fail(pdf_path + ": no files are made under /dev");

    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot read " + path + ": " + std::strerror(errno));
    // A regular file is read again from where it started; anything else (a pipe, a terminal,
    // a device) is kept in an unnamed file as the first pass reads it.
    struct stat st {};
    const off_t start =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
    int copy_fd = -1;
    if (start < 0) {
        std::string folder;
        copy_fd = unnamed_file(folder);
        if (copy_fd < 0)
            return fail("cannot keep a copy of " + path + " for its second reading in " + folder +
                        ": " + std::strerror(errno));
    }

    // A file read twice is held to the same bytes: one that changed before the second reading
    // gives no worksheet, and one that changes during it stops it before the changed part.
    std::string error;
    EntriesSummary summary;
    CsvDigest digest;
    const std::string too_many_lines = name + ": more lines than the tool counts";
    {
        CsvReader csv(fd, copy_fd);
        if (copy_fd < 0) csv.note_blocks(&digest);
        EntryReader reader(csv, name);
        if (!reader.read_header(error)) return input_fault(csv, path, error);
        if (!count_lines_from(csv, first_line)) return fail(too_many_lines);
        if (have_pdf ? !check_entries(reader, true, summary, error)
                     : !check_entries_on(static_cast<int>(jobs), csv, reader, summary, error))
            return input_fault(csv, path, error);
    }
    const int second_fd = copy_fd >= 0 ? copy_fd : fd;
    if (::lseek(second_fd, copy_fd >= 0 ? 0 : start, SEEK_SET) < 0)
        return fail("cannot read " + path + " again: " + std::strerror(errno));
    struct stat now {};
    if (copy_fd < 0 && (::fstat(fd, &now) != 0 || !unchanged(st, now))) return changed(path);
    CsvReader csv(second_fd);
    if (copy_fd < 0) csv.hold_to(&digest);
    EntryReader reader(csv, name);
    if (!reader.read_header(error)) return input_fault(csv, path, error);
    count_lines_from(csv, first_line);
    // The header line of the output belongs to the start of the file.
    const std::string header = first_line <= 2 ? worksheet_header() : "";
    if (!have_pdf) {
        if (!write_all(STDOUT_FILENO, header))
            return fail(std::string("cannot write the worksheets: ") + std::strerror(errno));
        PartsToolOutput output;
        const int code =
            compute_entries_on(static_cast<int>(jobs), csv, reader, output, error, raw_headings);
        if (code == BATCH_BAD_INPUT)
            return output.failed() ? fail(error) : input_fault(csv, path, error);
        return code;
    }

    PdfPrinter printer;
    if (have_pdf && !printer.start(pdf_target(pdf_path, paper), summary.accepted, summary.last_line,
                                   static_cast<int>(jobs), isatty(STDERR_FILENO) == 1, error))
        return fail(error);
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    if (std::fwrite(header.data(), 1, header.size(), stdout) != header.size())
        return fail(std::string("cannot write the worksheets: ") + std::strerror(errno));
    ToolOutput output(have_pdf ? &printer : nullptr);
    const int code = compute_entries(reader, output, error, raw_headings);
    if (code == BATCH_BAD_INPUT)
        return output.failed() ? fail(error) : input_fault(csv, path, error);
    if (have_pdf && !printer.finish(error)) return fail(error);
    if (std::fflush(stdout) != 0)
        return fail(std::string("cannot write the worksheets: ") + std::strerror(errno));
    return code;
}
