// The printer's thread: takes one call at a time and says when it has finished.
#include "backends/window/printer_thread.h"

PrinterThread::~PrinterThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ends_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PrinterThread::start(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        call_ = std::move(call);
        busy_ = true;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

bool PrinterThread::finished() {
    std::lock_guard<std::mutex> hold(lock_);
    return !busy_;
}

void PrinterThread::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return ends_ || call_; });
        if (!call_) return; // ends_, with nothing left to do
        std::function<void()> call = std::move(call_);
        call_ = nullptr;
        hold.unlock();
        call();
        hold.lock();
        busy_ = false;
        if (finished_) {
            hold.unlock();
            finished_();
            hold.lock();
        }
    }
}
