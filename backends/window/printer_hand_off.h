// The printer as the window host hands it its work: each call of the sink runs on the
// printer's thread while the window's thread goes on answering the window, the BIOS path's
// bytes go over a block at a time and a job's last ones at its form feed, and within a job
// the status is the one read before it. Free of SDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "backends/window/printer_thread.h"

class PrinterHandOff {
public:
    struct Calls {
        // On the printer's thread when a call has finished: wakes the window's wait.
        std::function<void()> wake;
        // On the window's thread while a call runs, over and over: answer handles the
        // window's events and presents the page when it must be; wait, when the call is still
        // under way after that, waits for an event, a due present or the wake.
        std::function<void()> answer, wait;
        // On the printer's thread: a line the sink reports, as it comes.
        std::function<void(const std::string&)> report;
        // On the window's thread after each call: the lines the call reported, in order.
        std::function<void(const std::vector<std::string>&)> reported;
    };
    // The bytes of a job go over in blocks of this many, or at its form feed.
    static constexpr size_t BLOCK_BYTES = 4096;

    PrinterHandOff(std::unique_ptr<PrinterDestination> destination, Calls calls);
    ~PrinterHandOff(); // finish, when no call is under way
    PrinterHandOff(const PrinterHandOff&) = delete;
    PrinterHandOff& operator=(const PrinterHandOff&) = delete;

    // Holds the bytes, handing them over at a block's end or a form feed; until then a write
    // answers as the last hand-over of the job did.
    bool write(const uint8_t* bytes, size_t count);
    // The status byte: within a job the one read before it, else the destination's now.
    uint8_t status();
    // Bytes of a job have come since the last form feed.
    bool in_job() const { return in_job_; }
    // The program read a key: the next status check may say its reason again.
    void key_read() { key_since_status_ = true; }
    // The texts of the next job.
    void set_texts(const std::vector<PrintText>& texts) { sink_.set_texts(texts); }
    // No call is under way (one may be when the program ends).
    bool idle() { return thread_.finished(); }
    // Hands the bytes still held to the sink and ends a job under way as it stands, on this
    // thread: at the end, when idle.
    void finish();

private:
    void on_printer_thread(std::function<void()> call);
    void printed(const std::string& line);

    Calls calls_;
    // The sink is touched only by the call under way.
    PrinterSink sink_;
    PrinterThread thread_;
    std::vector<uint8_t> held_;     // bytes not yet handed to the printer's thread
    EscpReader framing_;            // where the jobs in those bytes end
    bool in_job_ = false;           // bytes of a job have come since the last form feed
    bool job_failed_ = false;       // a write of the job under way failed
    bool key_since_status_ = false; // the program read a key since the last status check
    uint8_t status_before_job_ = PRINTER_READY_STATUS;
    std::mutex lines_lock_;
    std::vector<std::string> lines_; // under lines_lock_: reported, not yet passed on
};
