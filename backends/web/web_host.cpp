// The browser host. The program runs on the page's one thread; every blocking call sleeps
// through asyncify until a timer or a key, so the page goes on drawing and taking events
// while the program waits, and a program that polls without pause costs no core. The page's
// side of each call is in web/page.js (Module.page).
#include "backends/web/web_host.h"

#include <emscripten.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "backends/shared/keyboard.h"
#include "backends/shared/page_scaling.h"
#include "backends/shared/poll_pacer.h"
#include "backends/web/key_codes.h"
#include "backends/web/wait_clock.h"
#include "host/data_files.h"
#include "host/key_buffer.h"
#include "host/local_clock.h"
#include "host/pc_keys.h"
#include "host/screen.h"
#include "text/screen_texts.h"

// The page's side. Times are the page's performance.now(), in ms.

// Sleeps ms (none: until a key), or until a key arrives when wake_on_key; 0 lets the page take
// its events and draw, and comes back at once.
EM_ASYNC_JS(void, page_sleep, (double ms, int wake_on_key),
            { await Module.page.sleep(ms, wake_on_key != 0); });
EM_JS(void, page_display_open, (int width_px, int height_px),
      { Module.page.displayOpen(width_px, height_px); });
EM_JS(void, page_display_close, (), { Module.page.displayClose(); });
EM_JS(void, page_present,
      (const uint8_t* rgba, int width_px, int height_px, int x, int y, int w, int h),
      { Module.page.present(HEAPU8, rgba, width_px, height_px, x, y, w, h); });
EM_JS(void, page_tone, (double at_ms, int freq_hz), { Module.page.tone(at_ms, freq_hz); });
EM_JS(void, page_key_taken, (int count), { Module.page.keyTaken(count); });
EM_JS(void, page_ended, (int exit_code, const char* message),
      { Module.page.ended(exit_code, message ? UTF8ToString(message) : ""); });
EM_JS(void, page_wall_time, (int* fields), {
    const d = new Date();
    const v = [
        d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),
        d.getSeconds(), d.getMilliseconds()
    ];
    for (let i = 0; i < v.length; ++i)
        HEAP32[(fields >> 2) + i] = v[i];
});
// A finished print: its PDF for the browser to download under that name, and the line that
// says where each job went.
EM_JS(void, page_download, (const uint8_t* bytes, int count, const char* name),
      { Module.page.download(HEAPU8.slice(bytes, bytes + count), UTF8ToString(name)); });
EM_JS(void, page_printer_line, (const char* line), { Module.page.printed(UTF8ToString(line)); });
// The screen as text, when it changed, and what is to be told at once (empty for nothing).
EM_JS(void, page_screen_text, (const char* lines, const char* told),
      { Module.page.screenText(lines ? UTF8ToString(lines) : null, UTF8ToString(told)); });
EM_JS(void, page_shot, (int year, int month, int day, int hour, int minute, int second), {
    Module.page.shot([ year, month, day, hour, minute, second ]);
});

namespace {

int64_t now_us() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

// A quick poll lets the page take its events once a display frame, so that a program which
// polls without pause between drawing still sees its keys.
constexpr int64_t FRAME_US = 1000000 / 60;

// The virtual printer of the browser: each job through the ESC/P interpreter into one PDF with
// the job's texts, as the native virtual printer makes it, which the browser downloads. A
// browser has no printer to ask, so the printer is always ready.
class DownloadPrinter final : public PdfJobDestination {
public:
    DownloadPrinter(Paper paper, std::function<LocalTime()> clock)
        : PdfJobDestination(paper, std::move(clock)) {}

    uint8_t status(std::string&) override { return PRINTER_READY_STATUS; }

protected:
    Delivery deliver(const std::vector<uint8_t>& pdf, const LocalTime& printed,
                     std::string& text) override {
        text = print_file_stem(printed) + ".pdf";
        page_download(pdf.data(), static_cast<int>(pdf.size()), text.c_str());
        return DONE;
    }
};

class WebHost;
WebHost* current_host = nullptr;
// A test's shot at the first key read, poll, printer write or wait after the program has
// taken this many keys; -1 for none. It may be asked for before the program starts.
int shot_after_keys = -1;

class WebHost final : public Host {
public:
    explicit WebHost(const WebSettings& settings)
        : settings_(settings), start_us_(now_us()), last_sleep_us_(start_us_) {
        current_host = this;
        waits_.restart(start_us_);
        track_screen_texts(true);
        sink_.attach(std::make_unique<DownloadPrinter>(settings_.machine.printer.paper,
                                                       [this] { return local_time(); }),
                     [](const std::string& line) { page_printer_line(line.c_str()); });
    }
    ~WebHost() override {
        track_screen_texts(false);
        current_host = nullptr;
    }

    void console_open() override {}
    void printer_open() override {}
    void device_errors_ignored() override {}
    void break_check_off() override {}
    void text_screen_clear() override {}
    bool hercules_card() override { return settings_.machine.hercules; }
    void display_open() override;
    void display_close() override;
    bool key_ready() override;
    KeyStroke take_key() override;
    void wait_ms(uint32_t ms) override;
    LocalTime local_time() override;
    void tone_on(uint16_t freq_hz) override { tone(freq_hz); }
    void tone_off() override { tone(0); }
    bool printer_write(const uint8_t* bytes, size_t count) override {
        shot_point();
        pacer_.activity();
        return sink_.write(bytes, count);
    }
    uint8_t printer_status() override { return sink_.status(); }
    uint8_t printer_init() override { return printer_status(); }
    void printer_texts(const std::vector<PrintText>& texts) override { sink_.set_texts(texts); }
    std::FILE* file_open(const char* name, std::string& why) override {
        pacer_.activity();
        return open_data_file(name, "/", why);
    }
    [[noreturn]] void end(int exit_code, const char* message) override;

    // From the page.
    KeyAction key_down(uint16_t usb_key, bool repeat, bool num_lock, bool caps_lock);
    void key_up(uint16_t usb_key) { keyboard_.key_up(usb_key); }
    void focus_lost() { keyboard_.focus_lost(); }
    void type(KeyStroke k) { typed_.push_back(k); }
    void shot_now();

private:
    void tone(uint16_t freq_hz);
    void present();
    // Apart from sleep, which asyncify instruments whole: this never sleeps.
    [[gnu::noinline]] void tell_screen_text(bool now);
    void sleep(double ms, bool wake_on_key);
    void shot_point();
    LocalTime clock_now(int* ms_into_second);
    int64_t us_into_second();
    void take_typed();

    WebSettings settings_;
    int64_t start_us_;
    KeyboardState keyboard_;
    KeyBuffer keys_;
    std::deque<KeyStroke> typed_; // typed by the page (its keys, its text box, a paste)
    PollPacer pacer_;
    WaitClock waits_;
    PrinterSink sink_;
    int64_t last_sleep_us_;
    int keys_taken_ = 0;
    LocalTime last_time_{}; // the time the program read last

    uint32_t text_version_ = 0; // the screen text's version last told
    int64_t text_told_us_ = 0;
    std::string text_told_;
    bool shown_ = false;
    bool full_repaint_ = true;
    std::vector<uint8_t> rgba_; // the page as the canvas takes it
};

void WebHost::display_open() {
    const Screen& s = screen();
    rgba_.assign(static_cast<size_t>(s.width_px) * s.height_px * 4, 0);
    page_display_open(s.width_px, s.height_px);
    shown_ = true;
    full_repaint_ = true;
    present();
}

void WebHost::display_close() {
    shown_ = false;
    page_display_close();
}

void WebHost::present() {
    Screen& s = screen();
    if (!shown_) return;
    if (s.background_changed) full_repaint_ = true;
    if (!full_repaint_ && !s.dirty) return;
    uint32_t shown[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = shown_rgb(s, static_cast<uint8_t>(i));
        // The canvas's bytes are red, green, blue, alpha.
        shown[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    const PictureFit one{1, 1, 0, 0, s.width_px, s.height_px};
    const PixelTarget target{rgba_.data(), s.width_px * 4, s.width_px, s.height_px, 4};
    const PixelRect r = full_repaint_ ? scale_page_rect(s, shown, one, 0, 0, s.width_px - 1,
                                                        s.height_px - 1, target)
                                      : scale_page_rect(s, shown, one, s.dirty_x1, s.dirty_y1,
                                                        s.dirty_x2, s.dirty_y2, target);
    if (r.w > 0 && r.h > 0) page_present(rgba_.data(), s.width_px, s.height_px, r.x, r.y, r.w, r.h);
    s.dirty = false;
    s.background_changed = false;
    full_repaint_ = false;
}

// The screen text, rebuilt when the screen's texts changed, once a frame at most unless the
// program now waits for longer than a frame (then what it shows stays a while).
void WebHost::tell_screen_text(bool now) {
    const uint32_t version = screen_texts_version();
    if (version == text_version_) return;
    const int64_t t = now_us();
    if (!now && t - text_told_us_ < FRAME_US) return;
    text_version_ = version;
    text_told_us_ = t;
    std::string lines = shown_ ? screen_text_lines() : "";
    const std::string told = take_screen_announcements();
    if (lines == text_told_ && told.empty()) return;
    const bool same = lines == text_told_;
    text_told_ = std::move(lines);
    // An unchanged text is not handed over again: the page leaves its copy alone.
    page_screen_text(same ? nullptr : text_told_.c_str(), told.c_str());
}

void WebHost::sleep(double ms, bool wake_on_key) {
    present();
    tell_screen_text(ms < 0 || ms * 1000 >= FRAME_US);
    page_sleep(ms, wake_on_key ? 1 : 0);
    last_sleep_us_ = now_us();
}

// Where the headless host takes a shot item: at a key read, a poll, a printer write or a wait.
void WebHost::shot_point() {
    if (shot_after_keys < 0 || keys_taken_ < shot_after_keys) return;
    shot_after_keys = -1;
    shot_now();
}

void WebHost::shot_now() {
    present();
    const LocalTime& t = last_time_;
    page_shot(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The page's typed keys reach the buffer one at a time, each once the program has read the
// one before, as a key script gives them: none is lost to a full buffer, nor to a program that
// empties it.
void WebHost::take_typed() {
    if (!keys_.empty() || typed_.empty()) return;
    keys_.push(typed_.front());
    typed_.pop_front();
}

bool WebHost::key_ready() {
    shot_point();
    take_typed();
    Screen& s = screen();
    if (s.dirty || s.background_changed) pacer_.activity(); // the program drew since the last poll
    present();
    if (!keys_.empty()) return true;
    const int block_ms = pacer_.idle_poll(us_into_second(), -1);
    if (block_ms > 0) {
        sleep(block_ms, true);
        waits_.restart(now_us());
    } else if (now_us() - last_sleep_us_ >= FRAME_US) {
        sleep(0, false); // the browser's pause: the program's time stands still
    }
    take_typed();
    return !keys_.empty();
}

KeyStroke WebHost::take_key() {
    shot_point();
    pacer_.activity();
    take_typed();
    if (keys_.empty()) {
        while (keys_.empty()) {
            sleep(-1, true);
            take_typed();
        }
        waits_.restart(now_us());
    }
    const KeyStroke k = keys_.pop();
    page_key_taken(++keys_taken_);
    return k;
}

void WebHost::wait_ms(uint32_t ms) {
    pacer_.activity();
    const int64_t due = waits_.begin_wait(now_us(), ms);
    shot_point(); // within the wait's time, as the headless host takes it
    for (;;) {
        const int64_t left = due - now_us();
        if (left <= 0) break;
        sleep(std::ceil(static_cast<double>(left) / 1000.0), false);
    }
    present();
    waits_.wait_over(due);
}

// The local clock: the browser's, or the one the address started at a fixed time.
LocalTime WebHost::clock_now(int* ms_into_second) {
    if (settings_.machine.clock_start) {
        const int64_t ms = (now_us() - start_us_) / 1000;
        *ms_into_second = static_cast<int>(ms % 1000);
        return clock_after(*settings_.machine.clock_start, static_cast<uint64_t>(ms));
    }
    int f[8];
    page_wall_time(f);
    LocalTime t{};
    t.year = static_cast<int16_t>(f[0]);
    t.month = static_cast<uint8_t>(f[1]);
    t.day = static_cast<uint8_t>(f[2]);
    t.weekday = static_cast<uint8_t>(f[3]);
    t.hour = static_cast<uint8_t>(f[4]);
    t.minute = static_cast<uint8_t>(f[5]);
    t.second = static_cast<uint8_t>(f[6] > 59 ? 59 : f[6]); // a leap second
    t.hundredths = static_cast<uint8_t>(f[7] / 10);
    *ms_into_second = f[7];
    return t;
}

int64_t WebHost::us_into_second() {
    int ms = 0;
    clock_now(&ms);
    return int64_t{ms} * 1000;
}

LocalTime WebHost::local_time() {
    int ms = 0;
    last_time_ = clock_now(&ms);
    return last_time_;
}

void WebHost::tone(uint16_t freq_hz) {
    pacer_.activity();
    page_tone(static_cast<double>(waits_.now(now_us())) / 1000.0, freq_hz);
}

void WebHost::end(int exit_code, const char* message) {
    sink_.close(); // a job under way prints as it stands
    shown_ = false;
    page_ended(exit_code, message);
    // The page starts a new program when asked; this one sleeps for good.
    for (;;)
        page_sleep(-1, 0);
}

KeyAction WebHost::key_down(uint16_t usb_key, bool repeat, bool num_lock, bool caps_lock) {
    const KeyAction a = keyboard_.key_down(usb_key, repeat, num_lock, caps_lock);
    if (a.kind == KeyAction::KEY) {
        keys_.push(a.key); // a full buffer loses the key, as on a PC
    }
    return a;
}

char key_code[32];
int last_fit[7];

} // namespace

std::unique_ptr<Host> make_web_host(const WebSettings& settings) {
    return std::make_unique<WebHost>(settings);
}

// The page's calls into the program.
extern "C" {

// Where the page writes a key's code (KeyboardEvent.code) before web_key_down or web_key_up.
EMSCRIPTEN_KEEPALIVE char* web_key_code() { return key_code; }

// A key went down; returns what it means (KeyAction::Kind): the page keeps the browser from
// acting on every key but those that mean nothing to the PC.
EMSCRIPTEN_KEEPALIVE int web_key_down(int repeat, int num_lock, int caps_lock) {
    key_code[sizeof key_code - 1] = '\0';
    const uint16_t usb_key = usb_key_of_code(key_code);
    if (!current_host || usb_key == 0) return KeyAction::NOTHING;
    return current_host->key_down(usb_key, repeat != 0, num_lock != 0, caps_lock != 0).kind;
}

EMSCRIPTEN_KEEPALIVE void web_key_up() {
    key_code[sizeof key_code - 1] = '\0';
    if (current_host) current_host->key_up(usb_key_of_code(key_code));
}

// A key the page types, named as the key scripts name keys (Enter, Ctrl+P, Alt+X, a printable
// character as a US keyboard types it); the program reads it after those typed before. The
// name is written where web_key_code says. 0 for a name no key has.
EMSCRIPTEN_KEEPALIVE int web_type_key() {
    key_code[sizeof key_code - 1] = '\0';
    const std::optional<KeyStroke> k = key_by_name(key_code);
    if (!k) return 0;
    if (current_host) current_host->type(*k);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void web_focus_lost() {
    if (current_host) current_host->focus_lost();
}

// The page's view in out_w x out_h device pixels (fit_page_view): smoothed, up_x, up_y, left,
// top, width, height.
EMSCRIPTEN_KEEPALIVE const int* web_fit(int page_w, int page_h, int out_w, int out_h) {
    const PageView v = fit_page_view(page_w, page_h, out_w, out_h);
    const int fields[7] = {v.smoothed ? 1 : 0, v.up_x, v.up_y, v.left, v.top, v.width, v.height};
    std::memcpy(last_fit, fields, sizeof fields);
    return last_fit;
}

// Test hooks: a picture of the canvas, as the headless host takes a shot item, at the first
// key read, poll, printer write or wait after the program has taken this many keys; or now.
EMSCRIPTEN_KEEPALIVE void web_test_arm_shot(int after_keys) { shot_after_keys = after_keys; }
EMSCRIPTEN_KEEPALIVE void web_test_shot_now() {
    if (current_host) current_host->shot_now();
}

} // extern "C"
