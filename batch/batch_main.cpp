// taxcalc-batch and taxcalcb-batch: a CSV of entries to their worksheets, in the edition the
// tool is built as.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/pdf_pages.h"
#include "host/escp_page.h"
#include "host/settings.h"

namespace {
const char* program_name = "taxcalc-batch";

int usage(const char* problem) {
    std::fprintf(stderr, "%s: %s\nusage: %s [--pdf DIR | --pdf FILE.pdf] [--paper a4|letter] ENTRIES.csv\n"
                 "  (- reads the entries from standard input)\n",
                 program_name, problem, program_name);
    return BATCH_BAD_INPUT;
}

// The whole file, or standard input for "-"; false with errno set when it cannot be read.
bool read_all(const std::string& path, std::string& text) {
    std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    const bool ok = !std::ferror(f);
    const int saved = errno;
    if (f != stdin) std::fclose(f);
    errno = saved;
    return ok;
}

bool write_all(const std::string& text, std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program_name = slash ? slash + 1 : argv[0];
    }
    std::string path, pdf_path;
    bool have_path = false, have_pdf = false;
    Paper paper = Paper::A4;
    // Without --paper, the paper the program's printer uses.
    if (const char* setting = std::getenv("TAXCALC_PAPER"); setting && *setting) {
        std::string why;
        if (!paper_setting(setting, paper, why)) return usage(why.c_str());
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pdf" || arg == "--paper") {
            if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
            const std::string value = argv[++i];
            if (arg == "--pdf") {
                if (value.empty()) return usage("--pdf needs a folder or a file");
                pdf_path = value;
                have_pdf = true;
            } else if (!paper_from_name(value, paper)) {
                return usage("--paper: expected a4 or letter");
            }
        } else if (arg == "-" || arg.empty() || arg[0] != '-') {
            if (have_path) return usage("more than one entries file");
            path = arg;
            have_path = true;
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (!have_path) return usage("no entries file");

    std::string csv;
    if (!read_all(path, csv)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program_name, path.c_str(),
                     std::strerror(errno));
        return BATCH_BAD_INPUT;
    }
    std::vector<BatchEntry> entries;
    std::string error;
    if (!read_entries(csv, path, entries, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return BATCH_BAD_INPUT;
    }
    std::string out, err;
    std::vector<const BatchEntry*> accepted;
    const int code = compute_entries(entries, path, out, err, accepted);
    std::fputs(err.c_str(), stderr);
    if (!write_all(out, stdout)) {
        std::fprintf(stderr, "%s: cannot write the worksheets: %s\n", program_name,
                     std::strerror(errno));
        return BATCH_BAD_INPUT;
    }
    if (have_pdf) {
        const PdfTarget target = pdf_target(pdf_path, paper);
        if (!print_pdfs(accepted, target, isatty(STDERR_FILENO) == 1, error)) {
            std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
            return BATCH_BAD_INPUT;
        }
    }
    return code;
}
