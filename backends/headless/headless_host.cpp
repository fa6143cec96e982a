// The headless host: a virtual clock that moves only when the program waits or polls, a key
// script run against it, and captured screen, speaker and printer.
#include "backends/headless/headless_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/data_files.h"
#include "host/excerpt.h"
#include "host/local_clock.h"
#include "host/pc_keys.h"
#include "host/png.h"
#include "host/screen.h"

HeadlessHost::HeadlessHost(HeadlessOptions options) : opts_(std::move(options)) {
    if (opts_.printer.destination.empty()) return;
    auto destination = make_printer_destination(
        opts_.printer, [this] { return local_time(); }, printer_error_);
    if (!destination) return;
    sink_.attach(std::move(destination),
                 [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

HeadlessHost::~HeadlessHost() {
    if (speaker_log_) speaker_log_check(std::fclose(speaker_log_) == 0);
}

std::unique_ptr<HeadlessHost> HeadlessHost::from_settings(const Settings& settings,
                                                          const std::string& data_dir,
                                                          std::string& error) {
    HeadlessOptions o;
    o.throw_on_end = false;
    o.real_process = true;
    o.capture = false;
    o.data_dir = data_dir;
    o.script = settings.script;
    if (settings.clock_start) {
        o.clock_start = *settings.clock_start;
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        o.clock_start =
            LocalTime{static_cast<int16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                      static_cast<uint8_t>(tm.tm_mday),        0,
                      static_cast<uint8_t>(tm.tm_hour),        static_cast<uint8_t>(tm.tm_min),
                      static_cast<uint8_t>(tm.tm_sec),         0};
    }
    // The clock's weekday follows from its date.
    o.clock_start = civil_from_seconds(seconds_of(o.clock_start), 0);
    o.hercules = settings.hercules;
    o.shot_dir = settings.shot_dir;
    o.speaker_log_path = settings.speaker_log_path;
    o.printer = settings.printer;
    auto h = std::make_unique<HeadlessHost>(std::move(o));
    if (!h->printer_error_.empty()) {
        error = h->printer_error_;
        return nullptr;
    }
    if (!h->opts_.speaker_log_path.empty()) h->open_speaker_log();
    return h;
}

void HeadlessHost::press(KeyStroke key) { give_key(key); }

void HeadlessHost::type_key(KeyStroke key) {
    opts_.script.emplace_back(ScriptItem::KEY, key);
    done_recorded_ = false;
}

bool HeadlessHost::give_key(KeyStroke key) {
    if (queue_.push(key)) return true;
    ++keys_lost_;
    return false;
}

void HeadlessHost::advance_ms(uint64_t delay_ms) { wait_ms(static_cast<uint32_t>(delay_ms)); }

void HeadlessHost::start_next_item(uint64_t start_ms) {
    block_ = Block::NONE;
    item_start_ms_ = start_ms;
}

void HeadlessHost::run_script(uint64_t until_ms, bool in_wait) {
    // Nothing to start: called for every printed byte, so this path stays short.
    if (block_ != Block::NONE || (done_recorded_ && pos_ >= opts_.script.size())) return;
    while (block_ == Block::NONE && pos_ < opts_.script.size() && item_start_ms_ <= until_ms) {
        if (in_wait) now_ms_ = std::max(now_ms_, item_start_ms_);
        const ScriptItem& item = opts_.script[pos_++];
        switch (item.kind) {
        case ScriptItem::KEY:
            if (give_key(item.key)) {
                awaited_ = queue_.size() - 1;
                block_ = Block::KEY_READ;
            } else {
                start_next_item(now_ms_); // lost: no read of it will come to wait for
            }
            break;
        case ScriptItem::PRESS:
            give_key(item.key);
            break;
        case ScriptItem::WAIT:
            item_start_ms_ += item.wait_ms;
            break;
        case ScriptItem::SHOT:
            if (in_wait) {
                take_shot(item.file);
            } else {
                pending_shot_ = item.file;
                block_ = Block::SHOT;
            }
            break;
        case ScriptItem::PRINTER:
            status_override_ = item.status;
            break;
        }
    }
    if (script_done() && !done_recorded_) {
        done_recorded_ = true;
        done_at_ms_ = now_ms_;
    }
}

void HeadlessHost::take_pending_shot() {
    if (block_ != Block::SHOT) return;
    take_shot(pending_shot_);
    start_next_item(now_ms_);
    run_script(now_ms_, false);
}

void HeadlessHost::take_shot(const std::string& name) {
    std::string path = name;
    if (!opts_.shot_dir.empty() && !name.empty() && name[0] != '/')
        path = opts_.shot_dir + "/" + name;
    std::string why;
    if (!write_screen_png(screen(), path, why))
        std::fprintf(stderr, "%s\n", escaped("shot " + path + ": " + why).c_str());
    if (opts_.capture) shots_.push_back(path);
}

void HeadlessHost::note(std::string call) {
    if (opts_.capture) trace_.push_back(std::move(call));
}

void HeadlessHost::console_open() { note("console_open"); }
void HeadlessHost::printer_open() {
    note("printer_open");
    // The destination is opened when a job starts, not here: one that cannot be opened shows
    // in the status, where the program's printer dialog tells the user.
}
void HeadlessHost::device_errors_ignored() {
    note("device_errors_ignored");
    if (opts_.real_process) std::signal(SIGPIPE, SIG_IGN);
}
void HeadlessHost::break_check_off() {
    note("break_check_off");
    if (opts_.real_process) std::signal(SIGINT, SIG_IGN);
}
void HeadlessHost::text_screen_clear() { note("text_screen_clear"); }
bool HeadlessHost::hercules_card() { return opts_.hercules; }
void HeadlessHost::display_open() { note("display_open"); }
void HeadlessHost::display_close() { note("display_close"); }

bool HeadlessHost::key_ready() {
    const bool after_poll = polled_last_;
    polled_last_ = true;
    run_script(now_ms_, false);
    take_pending_shot();
    if (!queue_.empty()) return true;
    if (script_done() && now_ms_ - done_at_ms_ >= opts_.poll_limit_ms) end(124, "key script ended");
    // Only a check straight after another takes time: a loop that does nothing but poll still
    // sees the clock move, while the check after a wait or a read adds nothing to its time.
    if (after_poll) now_ms_ += 1;
    return false;
}

KeyStroke HeadlessHost::take_key() {
    ++key_reads_;
    polled_last_ = false;
    for (;;) {
        run_script(now_ms_, false);
        take_pending_shot();
        if (!queue_.empty()) break;
        if (script_done()) end(124, "key script ended");
        // Nothing queued: the clock moves on to when the next item is due.
        now_ms_ = std::max(now_ms_, item_start_ms_);
    }
    const KeyStroke k = queue_.pop();
    sink_.key_read();
    if (block_ == Block::KEY_READ) {
        if (awaited_ == 0)
            start_next_item(now_ms_);
        else
            --awaited_;
    }
    return k;
}

void HeadlessHost::wait_ms(uint32_t ms) {
    polled_last_ = false;
    const uint64_t end_ms = now_ms_ + ms;
    run_script(end_ms, true);
    now_ms_ = end_ms;
}

LocalTime HeadlessHost::local_time() { return clock_after(opts_.clock_start, now_ms_); }

void HeadlessHost::speaker_event(uint16_t freq_hz) {
    if (opts_.capture) speaker_.push_back({now_ms_, freq_hz});
    if (!speaker_log_ || speaker_log_failed_) return;
    const auto t = static_cast<unsigned long long>(now_ms_);
    const int n = freq_hz ? std::fprintf(speaker_log_, "%llu tone %u\n", t, freq_hz)
                          : std::fprintf(speaker_log_, "%llu stop\n", t);
    speaker_log_check(n >= 0);
}

// A log that cannot be opened (a folder, a named pipe nothing reads) is said as one that cannot
// be written: once, and the run goes on without it.
void HeadlessHost::open_speaker_log() {
    const int fd = ::open(opts_.speaker_log_path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        speaker_log_ = fdopen(fd, "w");
        if (!speaker_log_) ::close(fd);
    }
    if (!speaker_log_) speaker_log_check(false);
}

// A log that cannot be written is said once; the run goes on without it.
void HeadlessHost::speaker_log_check(bool written) {
    if (written || speaker_log_failed_) return;
    speaker_log_failed_ = true;
    std::fprintf(stderr, "TAXCALC_SPEAKER_LOG: %s: %s\n", excerpt(opts_.speaker_log_path).c_str(),
                 std::strerror(errno));
}

void HeadlessHost::tone_on(uint16_t freq_hz) { speaker_event(freq_hz); }
void HeadlessHost::tone_off() { speaker_event(0); }

bool HeadlessHost::printer_write(const uint8_t* bytes, size_t count) {
    // A print job's first byte follows the finished print layout at once, with no key read
    // or wait between: a shot item is taken here too, so a script can see what is printed.
    run_script(now_ms_, false);
    take_pending_shot();
    if (opts_.capture) printed_.insert(printed_.end(), bytes, bytes + count);
    return sink_.write(bytes, count);
}

// A printer item the script has come to takes effect at the next status the BIOS reads, so
// that a key read in a printer dialog can be followed by the printer's new state.
uint8_t HeadlessHost::printer_status() {
    run_script(now_ms_, false);
    return status_override_ ? *status_override_ : sink_.status();
}
void HeadlessHost::printer_texts(const std::vector<PrintText>& texts) {
    print_texts_ = texts;
    sink_.set_texts(texts);
}

uint8_t HeadlessHost::printer_init() {
    note("printer_init");
    return printer_status();
}

std::FILE* HeadlessHost::file_open(const char* name, std::string& why) {
    note(std::string("file_open ") + name);
    return open_data_file(name, opts_.data_dir, why);
}

void HeadlessHost::end(int exit_code, const char* message) {
    note("end " + std::to_string(exit_code));
    if (opts_.throw_on_end) throw HostExit{exit_code, message ? message : ""};
    sink_.close();
    if (speaker_log_) speaker_log_check(std::fflush(speaker_log_) == 0);
    if (message) std::fprintf(stderr, "%s\n", message);
    std::fflush(nullptr);
    std::exit(exit_code);
}
