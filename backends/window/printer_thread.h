// The printer's calls on a thread of their own, one at a time, so that the window's thread can
// go on showing the page and answering the window while a printer is slow. Free of SDL.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PrinterThread {
public:
    // finished is called on the printer's thread after each call, to wake the window's thread.
    explicit PrinterThread(std::function<void()> finished) : finished_(std::move(finished)) {}
    // Waits for a call under way, then ends the thread.
    ~PrinterThread();
    PrinterThread(const PrinterThread&) = delete;
    PrinterThread& operator=(const PrinterThread&) = delete;

    // Starts call on the printer's thread (made at the first call); the call before must have
    // finished.
    void start(std::function<void()> call);
    // Whether the call started last has finished; it has when none was started.
    bool finished();

private:
    void run();

    std::function<void()> finished_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::function<void()> call_; // under lock_: the call to make, until the thread takes it
    bool busy_ = false;          // under lock_: a call is given or under way
    bool ends_ = false;          // under lock_
};
