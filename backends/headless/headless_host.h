// The headless host: no window and no sound device. Everything runs on a virtual clock,
// keys come from a key script or from the test that drives it, and the screen, the speaker
// and the printer are captured.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "backends/settings.h"
#include "host/host.h"
#include "host/key_buffer.h"
#include "host/key_script.h"

// Thrown by end() when the host runs inside a test, in place of ending the process.
struct HostExit {
    int code;
    std::string message;
};

struct SpeakerEvent {
    uint64_t time_ms;
    uint16_t freq_hz; // 0: the tone stops
    bool operator==(const SpeakerEvent&) const = default;
};

struct HeadlessOptions {
    std::vector<ScriptItem> script;
    LocalTime clock_start{2008, 6, 11, 3, 9, 0, 0, 0};
    bool hercules = false;
    std::string shot_dir;            // where relative shot names go
    std::string speaker_log_path;    // empty: no log file
    PrinterSettings printer;         // no destination: printed bytes are only captured
    std::string data_dir;            // the program's folder: see open_data_file
    uint64_t poll_limit_ms = 600000; // polling this long after the script ran out ends the run
    bool throw_on_end = true;        // end() throws HostExit instead of ending the process
    bool real_process = false;       // the whole program: ignore SIGINT and SIGPIPE for real
    // Keep every printed byte, speaker event, traced call and shot's name for printed(),
    // speaker(), trace() and shots_taken(). A whole program run keeps none: bytes and events go
    // to the printer and the speaker log as they come, so that a run of any length takes the
    // same memory.
    bool capture = true;
};

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(HeadlessOptions options);
    ~HeadlessHost() override;

    // The host of a whole program run, from the settings; null with a reason in error when
    // the printer setting names no printer. A speaker log that cannot be opened is said once
    // on standard error, and the run goes on without it.
    static std::unique_ptr<HeadlessHost>
    from_settings(const Settings& settings, const std::string& data_dir, std::string& error);

    // Driving from a test.
    void press(KeyStroke key);          // into the keyboard buffer now; lost when it is full
    void type_key(KeyStroke key);       // a key item at the script's end: given once the
                                        // program has read the keys given before it
    void advance_ms(uint64_t delay_ms); // the virtual clock moves on
    uint64_t now_ms() const { return now_ms_; }
    size_t queued_keys() const { return queue_.size(); }
    const std::vector<std::string>& trace() const { return trace_; }
    // With the capture option: every speaker event and printed byte so far.
    const std::vector<SpeakerEvent>& speaker() const { return speaker_; }
    const std::vector<uint8_t>& printed() const { return printed_; }
    // The texts the program gave for its last print job (a later call replaces them).
    const std::vector<PrintText>& print_texts() const { return print_texts_; }
    void clear_printed() { printed_.clear(); }
    uint64_t key_reads() const { return key_reads_; }
    uint64_t keys_lost() const { return keys_lost_; }
    const std::vector<std::string>& shots_taken() const { return shots_; }

    void console_open() override;
    void printer_open() override;
    void device_errors_ignored() override;
    void break_check_off() override;
    void text_screen_clear() override;
    bool hercules_card() override;
    void display_open() override;
    void display_close() override;
    bool key_ready() override;
    KeyStroke take_key() override;
    void wait_ms(uint32_t ms) override;
    LocalTime local_time() override;
    void tone_on(uint16_t freq_hz) override;
    void tone_off() override;
    bool printer_write(const uint8_t* bytes, size_t count) override;
    uint8_t printer_status() override;
    uint8_t printer_init() override;
    void printer_texts(const std::vector<PrintText>& texts) override;
    std::FILE* file_open(const char* name, std::string& why) override;
    [[noreturn]] void end(int exit_code, const char* message) override;

private:
    enum class Block { NONE, KEY_READ, SHOT };
    void run_script(uint64_t until_ms, bool in_wait);
    void start_next_item(uint64_t start_ms);
    void take_shot(const std::string& name);
    void take_pending_shot();
    bool script_done() const { return pos_ >= opts_.script.size() && block_ == Block::NONE; }
    void speaker_event(uint16_t freq_hz);
    void note(std::string call); // into the trace
    void open_speaker_log();
    void speaker_log_check(bool written);
    bool give_key(KeyStroke key);

    HeadlessOptions opts_;
    uint64_t now_ms_ = 0;
    KeyBuffer queue_;
    bool polled_last_ = false; // the last keyboard or clock call was a key check
    size_t pos_ = 0;           // the current script item
    uint64_t item_start_ms_ = 0;
    Block block_ = Block::NONE;
    uint64_t done_at_ms_ = 0; // when the script ran out
    bool done_recorded_ = false;
    size_t awaited_ = 0; // queue position of the key the script waits to see read
    std::string pending_shot_;
    std::vector<std::string> trace_;
    std::vector<SpeakerEvent> speaker_;
    std::vector<uint8_t> printed_;
    std::vector<PrintText> print_texts_;
    std::optional<uint8_t> status_override_; // from a printer item
    PrinterSink sink_;
    std::FILE* speaker_log_ = nullptr;
    bool speaker_log_failed_ = false; // said once on standard error
    std::string printer_error_;       // why the printer setting names no printer
    uint64_t key_reads_ = 0, keys_lost_ = 0;
    std::vector<std::string> shots_;
};
