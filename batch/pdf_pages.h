// The batch tools' PDFs: each accepted entry printed as Ctrl-P prints it, through the virtual
// printer, to a PDF in a folder or to one page of a single PDF. The entries come one at a
// time and are printed by worker processes, by default one per core, since the program's
// state is global; only a few wait for a worker at any time, so that a file of any length
// takes the same memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "printer/escp_page.h"
#include "printer/page_writer.h"

struct PdfTarget {
    std::string path; // a folder, or the one PDF file
    bool one_file = false;
    Paper paper = Paper::A4;
};

// The target --pdf names: one file when the path ends in ".pdf" (any case) and is not a
// folder, else a folder, made when missing.
PdfTarget pdf_target(const std::string& path, Paper paper);

// The file name of an entry's PDF in a folder: its line number with zeros in front to digits
// places, then, when the heading has any, a hyphen and its letters and digits with a "_" for
// each run of other characters. Safe on any file system, and unique in a folder.
std::string entry_pdf_name(int line, int digits, const std::string& heading);

// Prints accepted entries, in their order, to the target.
class PdfPrinter {
public:
    PdfPrinter();
    ~PdfPrinter(); // ends the workers still running; a document not finished is not kept
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;

    // Makes the folder or opens the document and starts the workers, at most jobs of them,
    // for total entries in a file whose last entry starts on last_line (it sets the digits of
    // the file names). Progress on standard error when progress is true. Nothing is made when
    // total is 0. False with one line in error.
    bool start(const PdfTarget& target, size_t total, int last_line, int jobs, bool progress,
               std::string& error);
    // Hands the next accepted entry to a worker, taking in finished pages meanwhile. False
    // with one line in error when a page could not be made or written.
    bool add(const BatchEntry& entry, std::string& error);
    // Takes in the remaining pages and completes the document.
    bool finish(std::string& error);
    // Takes the progress line off the terminal, for a message in its place.
    void clear_progress();

private:
    struct Worker {
        pid_t pid = -1;
        int fd = -1; // a socket: the entries to it, the results from it
    };
    bool take_result(std::string& error);
    void stop_workers();
    void show_progress(bool last);

    PdfTarget target_;
    int digits_ = 1;
    bool progress_ = false, progress_shown_ = false;
    size_t total_ = 0, sent_ = 0, done_ = 0;
    std::vector<Worker> workers_;
    PdfMetadata metadata_; // the single PDF's title, and the date of every PDF
    std::unique_ptr<PdfDocumentWriter> document_;
    PdfPageObjects page_;
    std::vector<uint8_t> message_;
    std::chrono::steady_clock::time_point started_, shown_;
};
