// The batch tools' PDFs: each accepted entry printed as Ctrl-P prints it, through the virtual
// printer, to a PDF in a folder or to one page of a single PDF. The work is spread over
// processes, one per core, since the program's state is global.
#pragma once

#include <string>
#include <vector>

#include "batch/batch.h"
#include "host/escp_page.h"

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

// Prints the entries to the target, with progress on standard error when progress is true.
// False with one line in error when a PDF cannot be written or a process fails.
bool print_pdfs(const std::vector<const BatchEntry*>& entries, const PdfTarget& target,
                bool progress, std::string& error);
