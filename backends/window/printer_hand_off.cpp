// Handing the printer's work to its thread and waiting for it the window's way.
#include "backends/window/printer_hand_off.h"

PrinterHandOff::PrinterHandOff(std::unique_ptr<PrinterDestination> destination, Calls calls)
    : calls_(std::move(calls)), thread_(calls_.wake) {
    sink_.attach(std::move(destination), [this](const std::string& line) { printed(line); });
}

PrinterHandOff::~PrinterHandOff() {
    if (idle()) finish();
}

void PrinterHandOff::finish() {
    std::vector<uint8_t> held;
    held.swap(held_);
    sink_.write(held.data(), held.size());
    sink_.close();
}

// Meanwhile the window's thread goes on as in a wait: events are handled (Alt+Enter, a close
// request, which ends the program at once) and the page is presented when it must be.
void PrinterHandOff::on_printer_thread(std::function<void()> call) {
    thread_.start(std::move(call));
    for (;;) {
        calls_.answer();
        if (thread_.finished()) break;
        calls_.wait();
    }
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lines_lock_);
        lines.swap(lines_);
    }
    calls_.reported(lines);
}

bool PrinterHandOff::write(const uint8_t* bytes, size_t count) {
    bool job_ends = false;
    for (size_t i = 0; i < count; ++i) {
        const EscpEvent ev = framing_.take(bytes[i]);
        job_ends = job_ends || (ev.kind == EscpEvent::CONTROL && ev.code == 0x0C);
    }
    held_.insert(held_.end(), bytes, bytes + count);
    in_job_ = true;
    if (!job_ends && held_.size() < BLOCK_BYTES) return !job_failed_;
    std::vector<uint8_t> block;
    block.swap(held_);
    bool written = true;
    on_printer_thread([&] { written = sink_.write(block.data(), block.size()); });
    job_failed_ = !written && !job_ends;
    in_job_ = !job_ends;
    return written;
}

uint8_t PrinterHandOff::status() {
    // The BIOS reads the status after every byte it prints: within a job it is the one read
    // before the job, as the sink would answer.
    if (in_job_) return status_before_job_;
    uint8_t status = PRINTER_READY_STATUS;
    const bool answered = key_since_status_;
    key_since_status_ = false;
    on_printer_thread([&] {
        if (answered) sink_.key_read();
        status = sink_.status();
    });
    status_before_job_ = status;
    return status;
}

void PrinterHandOff::printed(const std::string& line) {
    calls_.report(line);
    std::lock_guard<std::mutex> hold(lines_lock_);
    lines_.push_back(line);
}
