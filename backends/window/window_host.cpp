// The SDL2 window host: the window, its events and keys, the waits. The page is presented
// (window_presenter) whenever the program waits, reads or polls; every wait blocks in SDL's
// event wait, so a program that polls without pause costs no core. The speaker has a thread
// of its own (window_sound), and the printer's calls another (printer_hand_off).
#include "backends/window/window_host.h"

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "backends/shared/keyboard.h"
#include "backends/shared/page_scaling.h"
#include "backends/shared/poll_pacer.h"
#include "backends/window/printer_hand_off.h"
#include "backends/window/printer_title.h"
#include "backends/window/quiet_stderr.h"
#include "backends/window/window_clock.h"
#include "backends/window/window_presenter.h"
#include "backends/window/window_sound.h"
#include "host/data_files.h"
#include "host/excerpt.h"
#include "host/key_buffer.h"
#include "host/output_file.h"
#include "host/png.h"
#include "host/run_end.h"
#include "host/screen.h"

// The keyboard tables use USB usage numbers, which are SDL's scan code numbers.
static_assert(SDL_SCANCODE_A == usb::A && SDL_SCANCODE_Z == usb::Z);
static_assert(SDL_SCANCODE_RETURN == usb::ENTER && SDL_SCANCODE_KP_ENTER == usb::KP_ENTER);
static_assert(SDL_SCANCODE_PRINTSCREEN == usb::PRINT_SCREEN && SDL_SCANCODE_UP == usb::UP);
static_assert(SDL_SCANCODE_KP_0 == usb::KP_0 && SDL_SCANCODE_RALT == usb::RIGHT_ALT);

namespace {

constexpr int64_t LONGEST_BLOCK_MS = 1000;
// A wait that starts this soon after the last one ended counts from that end, so that the
// host's own lateness in waking does not add up over a tune.
constexpr int64_t WAIT_CARRY_US = 1000;
// The last stretch of a wait is slept precisely rather than in whole event-wait ms.
constexpr int64_t FINE_SLEEP_US = 2000;
const char* program_name() { return program_invocation_short_name; }

// The window's first size: twice the page where the desktop has room, else once.
PictureFit starting_picture(int page_w, int page_h, int display) {
    SDL_Rect desk{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &desk) != 0) desk = {0, 0, 0, 0};
    const PictureFit two = picture_at_scale(page_w, page_h, 2);
    return two.width <= desk.w && two.height <= desk.h ? two : picture_at_scale(page_w, page_h, 1);
}

class WindowHost final : public Host {
public:
    WindowHost(SDL_Window* window, const Settings& settings, std::string data_dir,
               std::unique_ptr<PrinterDestination> printer)
        : window_(window), hercules_(settings.hercules), sound_(settings.sound),
          data_dir_(std::move(data_dir)), printer_(std::move(printer), printer_calls()),
          presenter_(window) {}
    ~WindowHost() override {
        printer_.finish();
        close_all();
    }

    void console_open() override {
        if (sound_) sound_out_.start();
    }
    // The destination opens when a job starts; one that cannot shows in the status.
    void printer_open() override {}
    void device_errors_ignored() override { std::signal(SIGPIPE, SIG_IGN); }
    void break_check_off() override { std::signal(SIGINT, SIG_IGN); }
    void text_screen_clear() override {}
    bool hercules_card() override { return hercules_; }
    void display_open() override;
    void display_close() override;
    bool key_ready() override;
    KeyStroke take_key() override;
    void wait_ms(uint32_t ms) override;
    LocalTime local_time() override;
    void tone_on(uint16_t freq_hz) override {
        pacer_.activity();
        sound_out_.tone(freq_hz);
    }
    void tone_off() override {
        pacer_.activity();
        sound_out_.tone(0);
    }
    bool printer_write(const uint8_t* bytes, size_t count) override;
    uint8_t printer_status() override;
    uint8_t printer_init() override { return printer_status(); }
    void printer_texts(const std::vector<PrintText>& texts) override { printer_.set_texts(texts); }
    std::FILE* file_open(const char* name, std::string& why) override {
        pacer_.activity();
        return open_data_file(name, data_dir_, why);
    }
    [[noreturn]] void end(int exit_code, const char* message) override;

    void present_now() {
        presenter_.repaint_all();
        presenter_.present();
    }

private:
    void pump();
    void wait_events(int64_t timeout_ms);
    void handle(const SDL_Event& e);
    void toggle_full_screen();
    void save_picture();
    PrinterHandOff::Calls printer_calls();
    void show_title();

    void close_all();

    SDL_Window* window_;
    bool hercules_;
    bool sound_;
    std::string data_dir_;
    // The printer. Its calls run on the printer's thread while this one goes on answering the
    // window.
    PrinterHandOff printer_;
    PrinterTitle title_;
    std::string title_shown_; // empty: the program's name

    WindowSound sound_out_; // the speaker, when sound is on

    KeyboardState keyboard_;
    KeyBuffer keys_;
    PollPacer pacer_;
    int64_t last_wait_end_us_ = -1;

    WindowPresenter presenter_;
    bool full_screen_ = false;
};

void WindowHost::display_open() {
    const Screen& s = screen();
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    const PictureFit one = picture_at_scale(s.width_px, s.height_px, 1);
    const PictureFit start = starting_picture(s.width_px, s.height_px, display);
    SDL_SetWindowMinimumSize(window_, one.width, one.height);
    // The window was made at this size where the page's size was known then; each change
    // costs the display server a round trip.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w != start.width || h != start.height) {
        SDL_SetWindowSize(window_, start.width, start.height);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        presenter_.set_frame_us(1000000 / mode.refresh_rate);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    // The first present waits for the program's first wait or key read: it is about to draw
    // its first screen, and an empty one shown first would hold that back for a frame.
    presenter_.show();
}

void WindowHost::display_close() {
    // Back to the text screen, which is empty.
    presenter_.hide();
    if (SDL_Surface* surf = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
    }
}

void WindowHost::pump() {
    const Screen& s = screen();
    if (s.dirty || s.background_changed) title_.drew();
    show_title();
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle(e);
}

void WindowHost::wait_events(int64_t timeout_ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout_ms)) == 1) {
        handle(e);
        pump();
    }
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        end(0, nullptr);
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            end(0, nullptr);
        case SDL_WINDOWEVENT_FOCUS_LOST:
            keyboard_.focus_lost();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            presenter_.repaint_all();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        const KeyAction a = keyboard_.key_down(
            static_cast<uint16_t>(e.key.keysym.scancode), e.key.repeat != 0,
            (e.key.keysym.mod & KMOD_NUM) != 0, (e.key.keysym.mod & KMOD_CAPS) != 0);
        switch (a.kind) {
        case KeyAction::KEY:
            keys_.push(a.key); // a full buffer loses the key
            break;
        case KeyAction::TOGGLE_FULL_SCREEN:
            toggle_full_screen();
            break;
        case KeyAction::SAVE_PICTURE:
            save_picture();
            break;
        case KeyAction::NOTHING:
            break;
        }
        break;
    }
    case SDL_KEYUP:
        keyboard_.key_up(static_cast<uint16_t>(e.key.keysym.scancode));
        break;
    default:
        break;
    }
}

void WindowHost::toggle_full_screen() {
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    presenter_.repaint_all();
}

void WindowHost::save_picture() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // A new file: PROGRAM-STAMP.png, or -2, -3 ... when the name is taken.
    std::string name, why;
    std::vector<uint8_t> png;
    const bool saved = screen_png(screen(), png, why) &&
                       write_numbered_file(std::string(program_name()) + "-" + stamp, ".png",
                                           png.data(), png.size(), name, why);
    std::lock_guard<std::mutex> hold(stderr_lock);
    if (saved)
        std::fprintf(stderr, "%s: screen saved as %s\n", program_name(), escaped(name).c_str());
    else
        std::fprintf(stderr, "%s: cannot save the screen: %s\n", program_name(),
                     escaped(why).c_str());
}

// While a printer call runs this thread goes on as in a wait; the lines the call reported go
// to standard error at once and to the title when it is over.
PrinterHandOff::Calls WindowHost::printer_calls() {
    PrinterHandOff::Calls calls;
    calls.wake = [] {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    };
    calls.answer = [this] {
        pump();
        presenter_.present_if_due();
    };
    calls.wait = [this] {
        const int64_t due = presenter_.due_us();
        wait_events(due >= 0 ? (due + 999) / 1000 : LONGEST_BLOCK_MS);
    };
    calls.report = [](const std::string& line) {
        std::lock_guard<std::mutex> hold(stderr_lock);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    calls.reported = [this](const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            title_.line(line, steady_us());
        show_title();
    };
    return calls;
}

bool WindowHost::printer_write(const uint8_t* bytes, size_t count) {
    pacer_.activity();
    return printer_.write(bytes, count);
}

uint8_t WindowHost::printer_status() {
    pacer_.activity();
    if (printer_.in_job()) return printer_.status();
    const uint8_t status = printer_.status();
    const bool trouble = PRINTER_NOT_READY(status) || PRINTER_OUT_OF_PAPER(status);
    if (!trouble) title_.ready();
    show_title();
    return status;
}

void WindowHost::show_title() {
    const std::string& text = title_.text(steady_us());
    if (text == title_shown_ || !window_) return;
    title_shown_ = text;
    SDL_SetWindowTitle(window_, text.empty() ? program_name() : text.c_str());
}

bool WindowHost::key_ready() {
    pump();
    if (presenter_.drew_since_last_look()) pacer_.activity();
    presenter_.present_if_due();
    if (!keys_.empty()) return true;
    const int64_t wall = wall_us();
    const int block_ms = pacer_.idle_poll(wall % 1000000, presenter_.due_us());
    if (block_ms > 0) {
        wait_events(block_ms);
        presenter_.present_if_due();
    }
    return !keys_.empty();
}

KeyStroke WindowHost::take_key() {
    pacer_.activity();
    for (;;) {
        pump();
        presenter_.present_if_due();
        if (!keys_.empty()) {
            presenter_.key_taken();
            printer_.key_read();
            title_.key_read();
            return keys_.pop();
        }
        const int64_t due = presenter_.due_us();
        wait_events(due >= 0 ? (due + 999) / 1000 : LONGEST_BLOCK_MS);
    }
}

void WindowHost::wait_ms(uint32_t ms) {
    pacer_.activity();
    const int64_t now = steady_us();
    const bool carry = last_wait_end_us_ >= 0 && now >= last_wait_end_us_ &&
                       now - last_wait_end_us_ < WAIT_CARRY_US;
    const int64_t deadline = (carry ? last_wait_end_us_ : now) + int64_t{ms} * 1000;
    for (;;) {
        pump();
        presenter_.present_if_due();
        const int64_t left = deadline - steady_us();
        if (left <= 0) break;
        if (left <= FINE_SLEEP_US) {
            std::this_thread::sleep_for(std::chrono::microseconds(left));
            break;
        }
        int64_t block_ms = (left - FINE_SLEEP_US) / 1000 + 1;
        if (const int64_t due = presenter_.due_us(); due >= 0)
            block_ms = std::min(block_ms, (due + 999) / 1000);
        if (const int64_t due = title_.due_us(steady_us()); due >= 0)
            block_ms = std::min(block_ms, (due + 999) / 1000 + 1);
        wait_events(block_ms);
    }
    last_wait_end_us_ = deadline;
}

LocalTime WindowHost::local_time() { return wall_local_time(); }

void WindowHost::close_all() {
    sound_out_.stop();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}

void WindowHost::end(int exit_code, const char* message) {
    // A printer call under way is not waited for (a close request ends the program at once);
    // otherwise a job under way ends as it stands.
    const bool printer_idle = printer_.idle();
    if (printer_idle) printer_.finish();
    // The window goes first, so that the line is seen on the terminal.
    close_all();
    if (message) std::fprintf(stderr, "%s\n", message);
    std::fflush(nullptr);
    if (!printer_idle) {
        // Nothing may run on while the printer's thread does; a command it waits for ends
        // with the program.
        end_job_groups();
        _exit(exit_code);
    }
    std::exit(exit_code);
}

constexpr const char* WITHOUT_WINDOW = "; TAXCALC_HOST=headless runs the program without one";

// Why no window opened, naming the display that was tried as the environment names it.
std::string no_window(const std::string& why) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x = x && *x, has_wayland = wayland && *wayland;
    if (!has_x && !has_wayland)
        return "cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set (" + why + ")" +
               WITHOUT_WINDOW;
    std::string named = "cannot open a window on ";
    if (has_x) named += std::string("DISPLAY=") + x;
    if (has_x && has_wayland) named += " or ";
    if (has_wayland) named += std::string("WAYLAND_DISPLAY=") + wayland;
    return named + " (" + why + ")" + WITHOUT_WINDOW;
}

} // namespace

std::unique_ptr<Host> make_window_host(const Settings& settings, const std::string& data_dir,
                                       std::string& error) {
    const bool hercules = settings.hercules;
    // The printer first, so that a record whose printer cannot be made stops the start with
    // its line instead of a printer that is ready and prints nothing.
    std::unique_ptr<PrinterDestination> printer =
        make_printer_destination(settings.printer, wall_local_time, error);
    if (!printer) return nullptr;
    // The interrupt key is the program's business (it switches it off), not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A program that sits in its menu is no reason to keep the desktop's screen saver off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    {
        QuietStderr quiet;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = no_window(SDL_GetError());
            return nullptr;
        }
    }
    // Without a display SDL falls back to drivers that show nothing; those count as none
    // unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strcmp(asked, driver) == 0)) {
        error = no_window("no display found");
        SDL_Quit();
        return nullptr;
    }
    // On X11 the window's own surface costs half of what a texture through the default
    // renderer does; other drivers may have no such surface.
    if (driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only keys and window events wake the host.
    for (Uint32 type :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_TEXTINPUT,
          SDL_TEXTEDITING, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_KEYMAPCHANGED,
          SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED})
        SDL_EventState(type, SDL_IGNORE);
    SDL_StopTextInput();
    const PictureFit start = starting_picture(hercules ? 720 : 640, hercules ? 348 : 480, 0);
    SDL_Window* window = SDL_CreateWindow(
        program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, start.width, start.height,
        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = no_window(SDL_GetError());
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<WindowHost>(window, settings, data_dir, std::move(printer));
}

void present_page_now(Host& h) { dynamic_cast<WindowHost&>(h).present_now(); }

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer's list of leaks not to report: what the system's D-Bus client library, which
// SDL's video start-up opens, keeps to the end of the process. Only a sanitizer build has it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
