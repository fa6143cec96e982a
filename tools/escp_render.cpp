// Renders a captured ESC/P print job as the emulated printer would print it:
//   escp_render IN OUT.pdf|OUT.png [--paper a4|letter]
// A PDF holds every sheet; a PNG is written per sheet: OUT.png, then OUT-2.png, OUT-3.png ...
// Exit 0, 1 when the job cannot be read or prints no sheet (or runs past the sheets it may),
// 2 when the command line is wrong or a file cannot be written (a full disk, a file-size
// limit), which leaves no file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/excerpt.h"
#include "host/run_end.h"
#include "printer/escp_page.h"
#include "printer/page_writer.h"

namespace {

constexpr const char HELP[] =
    "usage: escp_render IN OUT.pdf|OUT.png [--paper a4|letter]\n"
    "Lays a captured print job (the bytes a file or a command received) on sheets of paper as\n"
    "the printer prints it: every sheet into OUT.pdf, or each sheet as a PNG at 180 dots per\n"
    "inch, OUT.png, then OUT-2.png and so on.\n"
    "  --paper a4|letter  the sheets' paper (default a4)\n"
    "  --help             show this and exit\n"
    "  --version          show the tool's name and version and exit\n"
    "Exit status: 0 printed, 1 the job cannot be read, prints no sheet or runs past the\n"
    "sheets it may, 2 the command line is wrong or a file cannot be written.\n";

int usage() {
    std::fprintf(stderr, "usage: escp_render IN OUT.pdf|OUT.png [--paper a4|letter]\n");
    return 2;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// OUT.png for the first sheet, OUT-N.png for sheet N after it.
std::string png_name(const std::string& out, size_t sheet) {
    if (sheet == 0) return out;
    return out.substr(0, out.size() - 4) + "-" + std::to_string(sheet + 1) + ".png";
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit fails the write, and a signal leaves no temporary file.
    install_run_end_signals();
    if (const int answered = answer_help_or_version(argc, argv, "escp_render", HELP); answered >= 0)
        return answered;
    std::vector<std::string> args(argv + 1, argv + argc);
    Paper paper = Paper::A4;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--paper") {
            if (i + 1 == args.size() || !paper_from_name(args[i + 1], paper)) return usage();
            ++i;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return usage();
    const std::string& in = files[0];
    const std::string& out = files[1];
    const bool pdf = ends_with(out, ".pdf"), png = ends_with(out, ".png");
    if (!pdf && !png) return usage();

    std::ifstream f(in, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "escp_render: cannot read %s: %s\n", escaped(in).c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::vector<uint8_t> job((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
    EscpInterpreter printer(paper);
    printer.feed(job.data(), job.size());
    const std::vector<PrintedPage> pages = printer.pages();
    if (pages.empty()) {
        std::fprintf(stderr, "escp_render: %s prints no sheet\n", escaped(in).c_str());
        return 1;
    }
    // A job longer than that is rendered as far as it goes, and said to be cut.
    const int done = printer.cut_short() ? 1 : 0;
    if (done)
        std::fprintf(stderr, "escp_render: %s runs past %zu sheets; the rest is left out\n",
                     escaped(in).c_str(), MAX_SHEETS);
    std::string error;
    if (pdf) {
        if (!write_pdf_file(pages, out, error)) {
            std::fprintf(stderr, "escp_render: %s\n", escaped(error).c_str());
            return 2;
        }
        return done;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!write_png_file(pages[i], png_name(out, i), error)) {
            std::fprintf(stderr, "escp_render: %s\n", escaped(error).c_str());
            return 2;
        }
    }
    return done;
}
