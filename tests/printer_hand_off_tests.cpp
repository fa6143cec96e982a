// The window host's printer hand-off, without a display: what goes to the printer's thread and
// when, the status within a job, and where the printer's lines go.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/window/printer_hand_off.h"

namespace {

// What the destination saw, and on which thread.
struct Seen {
    std::mutex lock;
    std::vector<std::string> calls; // "status", "begin", "send N", "end"
    std::vector<uint8_t> bytes;
    std::vector<std::thread::id> threads;
    uint8_t status = PRINTER_READY_STATUS;
    bool fail_sends = false;
};

class RecordingPrinter final : public PrinterDestination {
public:
    explicit RecordingPrinter(Seen& seen) : seen_(seen) {}
    uint8_t status(std::string& why) override {
        note("status");
        why = "the test's printer: switched off";
        return seen_.status;
    }
    bool begin(std::string&) override {
        note("begin");
        return true;
    }
    Delivery send(const uint8_t* bytes, size_t count, std::string& why) override {
        note("send " + std::to_string(count));
        std::lock_guard<std::mutex> hold(seen_.lock);
        seen_.bytes.insert(seen_.bytes.end(), bytes, bytes + count);
        why = "the disk is full";
        return seen_.fail_sends ? FAILED : DONE;
    }
    Delivery end(std::string& text) override {
        note("end");
        text = "the test's printer";
        return DONE;
    }
    void abandon() override { note("abandon"); }

private:
    void note(const std::string& call) {
        std::lock_guard<std::mutex> hold(seen_.lock);
        seen_.calls.push_back(call);
        seen_.threads.push_back(std::this_thread::get_id());
    }
    Seen& seen_;
};

// A hand-off whose window is the test: its wait blocks until the printer's thread wakes it.
class HandOff : public testing::Test {
protected:
    HandOff() {
        PrinterHandOff::Calls calls;
        calls.wake = [this] {
            std::lock_guard<std::mutex> hold(lock_);
            woken_ = true;
            wake_.notify_all();
        };
        calls.answer = [this] { ++answers_; };
        calls.wait = [this] {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [this] { return woken_; });
            woken_ = false;
        };
        calls.report = [this](const std::string& line) {
            std::lock_guard<std::mutex> hold(lock_);
            reported_now_.push_back(line);
            report_threads_.push_back(std::this_thread::get_id());
        };
        calls.reported = [this](const std::vector<std::string>& lines) {
            reported_after_.push_back(lines);
        };
        printer_ = std::make_unique<PrinterHandOff>(std::make_unique<RecordingPrinter>(seen_),
                                                    std::move(calls));
    }

    bool write(const std::vector<uint8_t>& bytes) {
        return printer_->write(bytes.data(), bytes.size());
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> hold(seen_.lock);
        return seen_.calls;
    }

    Seen seen_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
    int answers_ = 0;
    std::vector<std::string> reported_now_;
    std::vector<std::thread::id> report_threads_;
    std::vector<std::vector<std::string>> reported_after_; // one entry per call
    std::unique_ptr<PrinterHandOff> printer_;
};

} // namespace

TEST_F(HandOff, bytes_wait_for_a_block_or_the_form_feed_and_go_over_on_the_printers_thread) {
    // Given bytes of a job short of a block, with 0C only inside a graphics command's data
    const std::vector<uint8_t> graphics = {0x1B, '*', 39, 2, 0, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
    EXPECT_TRUE(write(graphics));
    EXPECT_TRUE(write({'A'}));
    // Then nothing has gone over, and no call was made
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(printer_->in_job());
    EXPECT_TRUE(reported_after_.empty());
    // When the form feed comes, the whole job goes over in one call
    EXPECT_TRUE(write({0x0C}));
    EXPECT_FALSE(printer_->in_job());
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin", "send 13", "end"}));
    std::vector<uint8_t> job = graphics;
    job.push_back('A');
    job.push_back(0x0C);
    EXPECT_EQ(seen_.bytes, job);
    for (const std::thread::id t : seen_.threads)
        EXPECT_NE(t, std::this_thread::get_id());
    EXPECT_GE(answers_, 1); // the window was answered meanwhile
    // The job's line: on the printer's thread as it came, and after the call on this one
    ASSERT_EQ(reported_now_, (std::vector<std::string>{"printed: the test's printer"}));
    EXPECT_NE(report_threads_[0], std::this_thread::get_id());
    EXPECT_EQ(reported_after_, (std::vector<std::vector<std::string>>{reported_now_}));
}

TEST_F(HandOff, a_full_block_goes_over_without_a_form_feed) {
    const std::vector<uint8_t> text(PrinterHandOff::BLOCK_BYTES - 1, 'x');
    EXPECT_TRUE(write(text));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(write({'y'}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin", "send 4096"}));
    EXPECT_TRUE(printer_->in_job());
    // Each call reports its lines after it, none here: the job goes on
    EXPECT_EQ(reported_after_, (std::vector<std::vector<std::string>>{{}}));
}

TEST_F(HandOff, within_a_job_the_status_is_the_one_read_before_it) {
    seen_.status = PRINTER_PAPER_OUT_STATUS;
    EXPECT_EQ(printer_->status(), PRINTER_PAPER_OUT_STATUS);
    EXPECT_EQ(calls(), (std::vector<std::string>{"status"}));
    EXPECT_EQ(reported_after_.size(), 1u);
    EXPECT_EQ(reported_after_[0],
              (std::vector<std::string>{"out of paper: the test's printer: switched off"}));
    // The job starts; the printer changes meanwhile but is not asked again within it
    seen_.status = PRINTER_READY_STATUS;
    EXPECT_TRUE(write({'A'}));
    EXPECT_EQ(printer_->status(), PRINTER_PAPER_OUT_STATUS);
    EXPECT_EQ(calls().size(), 1u);
    // After its form feed it is asked again
    EXPECT_TRUE(write({0x0C}));
    EXPECT_EQ(printer_->status(), PRINTER_READY_STATUS);
    EXPECT_EQ(calls().back(), "status");
}

TEST_F(HandOff, a_failed_hand_over_answers_every_write_of_the_job_until_its_end) {
    seen_.fail_sends = true;
    EXPECT_FALSE(write(std::vector<uint8_t>(PrinterHandOff::BLOCK_BYTES, 'x')));
    // The bytes after it are only held, and answer as the hand-over did
    EXPECT_FALSE(write({'y'}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin", "send 4096", "abandon"}));
    // The form feed ends the job (the sink says it was not printed); the next job starts clean
    EXPECT_FALSE(write({0x0C}));
    EXPECT_EQ(reported_now_, (std::vector<std::string>{"not printed: the disk is full"}));
    seen_.fail_sends = false;
    EXPECT_TRUE(write({'z'}));
}

TEST_F(HandOff, finish_hands_over_what_is_held_and_ends_the_job) {
    EXPECT_TRUE(write({'A', 'B'}));
    printer_->finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin", "send 2", "end"}));
    EXPECT_EQ(seen_.bytes, (std::vector<uint8_t>{'A', 'B'}));
    // On this thread: the program is ending and waits for nothing
    for (const std::thread::id t : seen_.threads)
        EXPECT_EQ(t, std::this_thread::get_id());
    EXPECT_EQ(reported_now_, (std::vector<std::string>{"printed: the test's printer"}));
}
