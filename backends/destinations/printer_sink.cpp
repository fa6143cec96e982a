// The sink that splits the printer's bytes into jobs for a destination, and the names the
// virtual printers give their PDFs. Free of the operating system's devices, so that every host
// builds it, the browser's among them.
#include "backends/destinations/printer_sink.h"

#include <algorithm>
#include <cstdio>

#include "host/excerpt.h"
#include "printer/page_writer.h"

std::string print_file_stem(const LocalTime& t) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "taxcalc-%04d%02d%02d-%02d%02d%02d", t.year % 10000,
                  t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    return stamp;
}

bool PdfJobDestination::begin(std::string&) {
    job_ = std::make_unique<EscpInterpreter>(paper_);
    return true;
}

PrinterDestination::Delivery PdfJobDestination::send(const uint8_t* bytes, size_t count,
                                                     std::string&) {
    job_->feed(bytes, count);
    return DONE;
}

PrinterDestination::Delivery PdfJobDestination::end(std::string& text) {
    const std::vector<PrintedPage> pages = job_->pages();
    job_.reset();
    // One reading of the clock both dates the PDF and names its file.
    PdfMetadata meta;
    meta.dated = static_cast<bool>(clock_);
    if (meta.dated) meta.created = clock_();
    std::vector<uint8_t> pdf;
    std::string why;
    if (!pdf_document(pages, texts_, pdf, why, meta)) {
        text = "cannot make the PDF: " + why;
        return LOST;
    }
    return deliver(pdf, meta.created, text);
}

PrinterSink::~PrinterSink() { close(); }

void PrinterSink::attach(std::unique_ptr<PrinterDestination> destination,
                         std::function<void(const std::string&)> report) {
    close();
    destination_ = std::move(destination);
    report_ = std::move(report);
    said_.clear();
}

uint8_t PrinterSink::status() {
    if (!destination_) return PRINTER_READY_STATUS;
    // The BIOS reads the status after every byte it prints; within a job the destination is
    // not asked again.
    if (job_ != Job::NONE) return status_;
    std::string why;
    status_ = destination_->status(why);
    // The program reads the status three times before it shows the dialog (a check, an
    // initialise, a check again), and again after each Enter in it: a line says why once for
    // each dialog, and once more when the reason changes.
    const bool not_ready = PRINTER_NOT_READY(status_);
    // A reason quotes outside input (a path, a command, a print server's words), escaped.
    std::vector<std::string> lines;
    if (not_ready) lines.push_back("not ready: " + escaped(why));
    if (PRINTER_OUT_OF_PAPER(status_)) lines.push_back("out of paper: " + escaped(why));
    for (const std::string& line : lines)
        if (report_ && std::find(said_.begin(), said_.end(), line) == said_.end()) report_(line);
    said_ = std::move(lines);
    return status_;
}

bool PrinterSink::write(const uint8_t* bytes, size_t count) {
    if (!destination_) return true;
    bool ok = true;
    for (size_t i = 0; i < count;) {
        if (job_ == Job::NONE) begin_job();
        size_t j = i;
        bool job_ends = false;
        while (j < count && !job_ends) {
            const EscpEvent ev = framing_.take(bytes[j++]);
            job_ends = ev.kind == EscpEvent::CONTROL && ev.code == 0x0C;
        }
        if (job_ == Job::OPEN) {
            std::string why;
            const PrinterDestination::Delivery d = destination_->send(bytes + i, j - i, why);
            if (d != PrinterDestination::DONE) {
                job_ = d == PrinterDestination::FAILED ? Job::FAILED : Job::LOST;
                lost_why_ = why;
                destination_->abandon();
            }
        }
        if (job_ == Job::FAILED) ok = false;
        if (job_ends && !end_job()) ok = false;
        i = j;
    }
    return ok;
}

void PrinterSink::begin_job() {
    std::string why;
    destination_->job_texts(texts_);
    texts_.clear();
    job_ = destination_->begin(why) ? Job::OPEN : Job::LOST;
    if (job_ == Job::LOST) lost_why_ = why;
}

bool PrinterSink::end_job() {
    const Job was = job_;
    job_ = Job::NONE;
    framing_ = EscpReader{};
    std::string text = lost_why_;
    PrinterDestination::Delivery d =
        was == Job::FAILED ? PrinterDestination::FAILED : PrinterDestination::LOST;
    if (was == Job::OPEN) d = destination_->end(text);
    lost_why_.clear();
    if (report_)
        report_((d == PrinterDestination::DONE ? "printed: " : "not printed: ") + escaped(text));
    return d != PrinterDestination::FAILED;
}

void PrinterSink::close() {
    if (destination_ && job_ != Job::NONE) end_job();
}
