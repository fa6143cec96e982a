// The program in a window on an X server of its own (Xvfb), driven through XTEST: what the
// window does while the printer keeps the program waiting. Real time; skipped where Xvfb is
// not installed.
#include <gtest/gtest.h>

#include "tests/support.h"

// Xlib names a type Screen too; here it takes another name.
#define Screen XlibScreen
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Screen

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts a program with these settings added to the environment; its standard error goes to
// err_path.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, const std::string& err_path) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The exit code of a child that ends within limit_ms; -1 when it is still running then.
int ended_within(pid_t pid, int64_t limit_ms) {
    const auto t = Clock::now();
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ms_since(t) > limit_ms) return -1;
        sleep_ms(5);
    }
}

// A print server that takes every connection and never answers.
class SilentServer {
public:
    SilentServer() {
        listener_ = loopback_listener(port);
        if (listener_ < 0) return;
        thread_ = std::thread([this] {
            std::vector<int> held;
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                held.push_back(c);
                if (accepted_++ == 0) first_at = Clock::now();
            }
            for (int c : held)
                ::close(c);
        });
    }
    ~SilentServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int accepted() const { return accepted_; }
    int port = 0;
    Clock::time_point first_at;

private:
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

constexpr const char* NEEDS_XVFB =
    "needs Xvfb, /usr/bin/Xvfb, to start (tools/install-deps.sh measure: package xvfb)";

// An X server without a screen, on a display number it picks itself among the free ones.
class XServer {
public:
    XServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = start({"/usr/bin/Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0",
                      "1600x1200x24", "-nolisten", "tcp"},
                     {}, "/", "/dev/null");
        ::close(ends[1]);
        std::string number;
        char c;
        pollfd p{ends[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ends[0]);
        if (number.empty()) return;
        display = ":" + number;
        dpy = XOpenDisplay(display.c_str());
    }
    ~XServer() {
        if (dpy) XCloseDisplay(dpy);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Display* dpy = nullptr;
    std::string display;

private:
    pid_t pid_ = -1;
};

// The window a process shows: a top-level window whose _NET_WM_PID is pid (there is no window
// manager to put frames around it), or 0.
Window window_of(Display* dpy, pid_t pid) {
    const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(dpy, XDefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(dpy, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &value) == Success &&
            value && items == 1 &&
            *reinterpret_cast<unsigned long*>(value) == static_cast<unsigned long>(pid))
            found = children[i];
        if (value) XFree(value);
    }
    if (children) XFree(children);
    return found;
}

// How many pixels of a rectangle of the window are not black; -1 when it cannot be read.
int lit_in(Display* dpy, Window w, int x, int y, int width, int height) {
    XImage* img = XGetImage(dpy, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return -1;
    int lit = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            lit += (XGetPixel(img, i, j) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    return lit;
}

// A key through XTEST, with Shift or Ctrl held when asked.
void key(Display* dpy, KeySym sym, bool shift = false, bool ctrl = false) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    const KeyCode mod = XKeysymToKeycode(dpy, ctrl ? XK_Control_L : XK_Shift_L);
    if (shift || ctrl) XTestFakeKeyEvent(dpy, mod, True, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    if (shift || ctrl) XTestFakeKeyEvent(dpy, mod, False, 0);
    XFlush(dpy);
    sleep_ms(60);
}

// The keys of the worked example's entry from the menu on, as PRINT_ENTRY_SCRIPT types them.
void type_entry(Display* dpy) {
    key(dpy, XK_Return); // New entry
    key(dpy, XK_grave);  // Latin letters
    key(dpy, XK_t, true);
    for (KeySym k : {XK_e, XK_s, XK_t})
        key(dpy, k);
    key(dpy, XK_Return);
    key(dpy, XK_Return); // keep the heading
    for (const char* row :
         {"420000", "2", "1", "3", "1", "0", "40000", "50000", "0", "20000", "0"}) {
        for (const char* c = row; *c; ++c)
            key(dpy, XK_0 + (*c - '0'));
        key(dpy, XK_Return);
    }
    key(dpy, XK_Return); // compute the worksheet
}

// A close request, as a window manager sends it.
void request_close(Display* dpy, Window w) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = w;
    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &close);
    XFlush(dpy);
}

// The window's title.
std::string title_of(Display* dpy, Window w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(dpy, w, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// What a process has mapped now, as /proc/PID/maps lists it.
std::string mapped_files(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream all;
    all << maps.rdbuf();
    return all.str();
}

// The program in a window on an X server of its own, started with these settings, and shown.
class WindowProgram : public ::testing::Test {
protected:
    // False (the test skipped or failed) when the window cannot be had.
    bool start_program(const std::vector<std::string>& settings) {
        if (!x.dpy) return false;
        int event_base, error_base, major, minor;
        if (!XTestQueryExtension(x.dpy, &event_base, &error_base, &major, &minor)) return false;
        std::vector<std::string> env = {
            "DISPLAY=" + x.display, "WAYLAND_DISPLAY=", "TAXCALC_HOST=window", "TAXCALC_SOUND=off"};
        env.insert(env.end(), settings.begin(), settings.end());
        program = start({TAXCALC_PROGRAM}, env, dir.path, dir.path + "/stderr");
        for (const auto t = Clock::now(); !w && ms_since(t) < 10000; sleep_ms(50))
            w = window_of(x.dpy, program);
        if (!w) return false;
        for (const auto t = Clock::now(); lit_in(x.dpy, w, 600, 440, 80, 80) <= 0; sleep_ms(50))
            if (ms_since(t) > 10000) return false;
        XSetInputFocus(x.dpy, w, RevertToPointerRoot, CurrentTime);
        return true;
    }
    // Past the tune to the menu, the entry, the worksheet and Ctrl-P, which the worksheet's
    // prompt takes at the end of its 10-second cycle.
    void print_entry() {
        key(x.dpy, XK_space);
        sleep_ms(2500);
        type_entry(x.dpy);
        key(x.dpy, XK_p, false, true);
    }
    // Waits up to limit_ms for the title to be title.
    bool title_becomes(const std::string& title, int64_t limit_ms) {
        for (const auto t = Clock::now(); ms_since(t) < limit_ms; sleep_ms(20))
            if (title_of(x.dpy, w) == title) return true;
        return false;
    }
    void TearDown() override {
        if (program > 0 && ended_within(program, 0) < 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
    }

    XServer x;
    ScratchDir dir;
    pid_t program = -1;
    Window w = 0;
};

} // namespace

TEST_F(WindowProgram, while_a_status_check_waits_the_window_repaints_and_closing_ends_it_at_once) {
    if (!x.dpy) GTEST_SKIP() << NEEDS_XVFB;
    SilentServer server;
    ASSERT_GT(server.port, 0);
    ASSERT_TRUE(start_program(
        {"TAXCALC_PRINTER=cups:q", "CUPS_SERVER=127.0.0.1:" + std::to_string(server.port)}));
    // Shown with its first frame, and later while its CUPS client asks the server, the
    // program has loaded no print-only library: the client is a program of its own. Nor has
    // it loaded the PNG encoder at its start, before any picture was made.
    std::string mapped = mapped_files(program);
    ASSERT_NE(mapped.find("libSDL2"), std::string::npos) << mapped;
    EXPECT_EQ(print_only_libraries_in(mapped), std::vector<std::string>{});
    EXPECT_EQ(mapped.find("libcairo"), std::string::npos);
    print_entry();
    for (const auto t = Clock::now(); server.accepted() == 0; sleep_ms(20))
        ASSERT_LT(ms_since(t), 30000) << "the status check never asked the server";
    mapped = mapped_files(program);
    ASSERT_NE(mapped.find("libSDL2"), std::string::npos) << mapped;
    EXPECT_EQ(print_only_libraries_in(mapped), std::vector<std::string>{});

    // The window is made smaller than twice the page: a window that goes on answering lays
    // the page out again at 1 x 1 in the middle, with black bars left and right (700 - 640 =
    // 2 x 30 pixels); a frozen one would show the left part of the old picture.
    XResizeWindow(x.dpy, w, 700, 520);
    XSync(x.dpy, False);
    bool repainted = false;
    while (!repainted && ms_since(server.first_at) < 8000) {
        sleep_ms(50);
        repainted = lit_in(x.dpy, w, 0, 0, 29, 520) == 0 &&
                    lit_in(x.dpy, w, 671, 0, 29, 520) == 0 &&
                    lit_in(x.dpy, w, 30, 20, 640, 480) > 1000;
    }
    EXPECT_TRUE(repainted) << "the window did not show the page anew while the check waited";
    EXPECT_LT(ms_since(server.first_at), 9000) << "the check was over before the window was seen";

    // A close request, as a window manager sends it, ends the program at once.
    request_close(x.dpy, w);
    EXPECT_EQ(ended_within(program, 1000), 0) << "the program did not end within 1 s of the close";
    EXPECT_LT(ms_since(server.first_at), 10000) << "the check had ended before the close";
}

// A window closed while a printer command holds the print ends the program at once, and the
// command and all it started with it. The command keeps a named pipe open, whose end the test
// sees once nothing of it is left.
TEST_F(WindowProgram, closing_the_window_during_a_command_job_ends_the_command_too) {
    if (!x.dpy) GTEST_SKIP() << NEEDS_XVFB;
    const std::string fifo = dir.path + "/held";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(start_program(
        {"TAXCALC_PRINTER=|cat >/dev/null; exec 7>" + fifo + "; echo >&7; sleep 300 & sleep 300"}));
    print_entry();
    pollfd ready{held, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1) << "the command never had the job";
    char c;
    ASSERT_EQ(read(held, &c, 1), 1);
    request_close(x.dpy, w);
    EXPECT_EQ(ended_within(program, 2000), 0) << "the program did not end within 2 s of the close";
    // The program ended only once the command's group had: nothing holds the pipe now.
    pollfd gone{held, POLLIN, 0};
    EXPECT_EQ(poll(&gone, 1, 0), 1);
    EXPECT_TRUE(gone.revents & POLLHUP) << "the command's group outlived the program";
    ::close(held);
}

TEST_F(WindowProgram, the_title_says_why_while_the_dialog_stands_and_then_where_the_print_went) {
    if (!x.dpy) GTEST_SKIP() << NEEDS_XVFB;
    const std::string prints = dir.path + "/prints";
    ASSERT_TRUE(start_program({"TAXCALC_PRINTER=pdf:" + prints}));
    print_entry();
    const std::string why = "not ready: " + prints + ": no such folder";
    ASSERT_TRUE(title_becomes(why, 30000)) << title_of(x.dpy, w);
    // Keys the dialog ignores leave it standing, and the title with it.
    key(x.dpy, XK_a);
    sleep_ms(300);
    EXPECT_EQ(title_of(x.dpy, w), why);
    // The folder is made and Enter tries again: the print goes there.
    ASSERT_TRUE(std::filesystem::create_directory(prints));
    key(x.dpy, XK_Return);
    std::string pdf;
    for (const auto t = Clock::now(); pdf.empty() && ms_since(t) < 10000; sleep_ms(50))
        for (const auto& f : std::filesystem::directory_iterator(prints))
            if (f.path().extension() == ".pdf") pdf = f.path().string();
    ASSERT_FALSE(pdf.empty()) << "no PDF";
    EXPECT_TRUE(title_becomes("printed: " + pdf, 5000)) << title_of(x.dpy, w);
    EXPECT_EQ(pdfinfo_field(pdf, "Pages"), "1");
}
