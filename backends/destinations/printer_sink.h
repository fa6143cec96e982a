// The printer under the program, shared by every backend: the ESC/P bytes go to the destination
// TAXCALC_PRINTER names (the virtual printer's PDFs, a CUPS queue, a command, a device or a
// file), and the status byte the BIOS reports comes from that destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/printer_status.h"
#include "printer/escp_page.h"

struct PrinterSettings {
    // As TAXCALC_PRINTER: "pdf", "pdf:DIR", "cups", "cups:QUEUE", "cups-raw:QUEUE",
    // "|COMMAND" or a path. Empty: no printer is attached; the bytes go nowhere and the
    // status is ready (the hosts of in-process tests).
    std::string destination;
    std::string print_dir; // the folder of "pdf"; empty for the current folder
    Paper paper = Paper::A4;
};

// Whether a TAXCALC_PRINTER value names a printer; false with the line that says why: a
// keyword in other letters (PDF, Cups:office), or one without the folder, queue or command
// it needs (cups-raw, cups:, |). Any other value is a file or device.
bool check_printer_setting(const std::string& destination, std::string& error);

// The BIOS status byte of a printer whose driver reports the parallel port's status lines
// (LPGETSTATUS, linux/lp.h): selected to bit 4, paper out to bit 5, and the error line, which
// is active low, to bit 3 when it is low.
uint8_t bios_status_from_lp(int lp_status);

// The BIOS status byte of a CUPS queue: stopped, refusing jobs or with an offline reason is not
// ready; a media-empty or media-needed reason is out of paper; anything else is ready. Reasons
// are IPP keywords, with or without their -report, -warning or -error suffix.
uint8_t bios_status_from_queue(bool stopped, bool accepting,
                               const std::vector<std::string>& reasons);

// One of the places a job can go (destinations.cpp, cups_destination.cpp).
class PrinterDestination {
public:
    enum Delivery {
        DONE,
        LOST,   // the printer is off or gone: the bytes are lost and count as delivered
        FAILED, // any other failure (a full disk): the program reports it
    };
    virtual ~PrinterDestination() = default;
    // The BIOS status byte now. Called between jobs only. When the byte says not ready or out
    // of paper, why says where and why ("/dev/usb/lp0: paper out"); it is left alone otherwise.
    virtual uint8_t status(std::string& why) = 0;
    // A job starts; false with the reason when it cannot be taken (it is then lost).
    virtual bool begin(std::string& why) = 0;
    // The next bytes of the job; on LOST or FAILED, why says what happened.
    virtual Delivery send(const uint8_t* bytes, size_t count, std::string& why) = 0;
    // The job has ended: on DONE, text says where it went; otherwise why it did not.
    virtual Delivery end(std::string& text) = 0;
    // The job was lost part way: drop what is held of it and close what it opened.
    virtual void abandon() = 0;
    // The texts of the job about to begin, given just before begin; destinations that make
    // PDFs keep them for its pages, the others drop them.
    virtual void job_texts(const std::vector<PrintText>& /*texts*/) {}
};

// The destination a setting names; null with check_printer_setting's reason for one that
// names none.
std::unique_ptr<PrinterDestination> make_printer_destination(const PrinterSettings& settings,
                                                             std::function<LocalTime()> clock,
                                                             std::string& error);
// A CUPS queue (cups_destination.cpp); the clock dates the PDFs it makes of the jobs.
std::unique_ptr<PrinterDestination> make_cups_destination(const std::string& queue, bool raw,
                                                          Paper paper,
                                                          std::function<LocalTime()> clock = {});

// The virtual printers' part: each job through the ESC/P interpreter into one PDF document with
// the job's texts, which deliver takes where it goes.
class PdfJobDestination : public PrinterDestination {
public:
    // The clock dates each PDF (and names its file); without one a PDF is not dated.
    explicit PdfJobDestination(Paper paper, std::function<LocalTime()> clock = {})
        : paper_(paper), clock_(std::move(clock)) {}
    bool begin(std::string& why) override;
    Delivery send(const uint8_t* bytes, size_t count, std::string& why) override;
    Delivery end(std::string& text) override;
    void abandon() override { job_.reset(); }
    void job_texts(const std::vector<PrintText>& texts) override { texts_ = texts; }

protected:
    // The job's finished PDF, made at printed (by the clock, or a zero time without one):
    // text says where it went, or why it did not.
    virtual Delivery deliver(const std::vector<uint8_t>& pdf, const LocalTime& printed,
                             std::string& text) = 0;

private:
    Paper paper_;
    std::function<LocalTime()> clock_;
    std::unique_ptr<EscpInterpreter> job_;
    std::vector<PrintText> texts_;
};

// The name a virtual printer gives the PDF of a job printed at t, before any -2 and the
// extension: taxcalc-YYYYMMDD-HHMMSS.
std::string print_file_stem(const LocalTime& t);

// Splits the bytes into jobs (a job ends with its form feed, found by the ESC/P framing, so a
// 0C among graphics data ends nothing), opens the destination at a job's first byte and ends
// the job after its form feed; after each job says in one line where it went.
class PrinterSink {
public:
    // Until a destination is attached the bytes go nowhere and the printer is ready.
    PrinterSink() = default;
    ~PrinterSink();
    // The destination, and where the line after each job goes.
    void attach(std::unique_ptr<PrinterDestination> destination,
                std::function<void(const std::string&)> report);
    PrinterSink(const PrinterSink&) = delete;
    PrinterSink& operator=(const PrinterSink&) = delete;

    // Delivers the bytes; false only for a failure the program must report, which also
    // loses the rest of the job.
    bool write(const uint8_t* bytes, size_t count);
    // The status byte; during a job, the one read before it began. A check that finds the
    // printer not ready or out of paper says why in a line, once for each dialog the program
    // shows: the checks that follow say nothing more until the reason changes, a check finds
    // the printer ready, or the program reads a key (key_read).
    uint8_t status();
    // The program read a key: the printer dialog was answered, and the next check that finds
    // the printer not ready or out of paper belongs to a new one and says so again.
    void key_read() { said_.clear(); }
    // Ends a job under way as it stands (at the end of the run).
    void close();
    // The texts of the next job to begin; a job takes them once.
    void set_texts(std::vector<PrintText> texts) { texts_ = std::move(texts); }

private:
    void begin_job();
    bool end_job();

    std::unique_ptr<PrinterDestination> destination_;
    std::function<void(const std::string&)> report_;
    EscpReader framing_;
    enum class Job { NONE, OPEN, LOST, FAILED } job_ = Job::NONE;
    std::string lost_why_;
    std::vector<PrintText> texts_;
    uint8_t status_ = PRINTER_READY_STATUS;
    std::vector<std::string> said_; // the lines of the last check since the last key read
};
