// The figures a user notices of the program in a window, measured from outside as the X
// server sees them: start to the first frame of the start screen, key to screen in the menu,
// and the CPU the program takes while it waits in the menu and on the worksheet. It starts
// the program, types into it through XTEST and watches the screen through DAMAGE.
//
// Usage: window_figures PROGRAM [SECONDS]     (SECONDS of each CPU reading, default 30)
// Needs an X display with both extensions, for example
//   xvfb-run -s "-br -screen 0 1600x1200x24" build/bench/window_figures build/taxcalc
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

Display* dpy;
int damage_event_base;

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "window_figures: %s\n", why.c_str());
    std::exit(1);
}

// The program's top-level window: the first window named as the program, or 0.
Window find_window(Window w, const char* name) {
    char* got = nullptr;
    if (XFetchName(dpy, w, &got) && got) {
        const bool same = std::strcmp(got, name) == 0;
        XFree(got);
        if (same) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = find_window(children[i], name);
        if (children) XFree(children);
    }
    return found;
}

// Whether the window shows anything but black in a square around its centre.
bool centre_lit(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return false;
    const int side = std::min(64, std::min(a.width, a.height));
    XImage* img = XGetImage(dpy, w, (a.width - side) / 2, (a.height - side) / 2, side, side,
                            AllPlanes, ZPixmap);
    if (!img) return false;
    bool lit = false;
    for (int y = 0; y < side && !lit; ++y)
        for (int x = 0; x < side && !lit; ++x) lit = (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    return lit;
}

// Waits up to timeout_s for a damage report; the damaged rectangle's bottom, relative to the
// window it was made for, or -1 when none came.
int next_damage(double timeout_s) {
    const double until = now_s() + timeout_s;
    while (now_s() < until) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == damage_event_base + XDamageNotify) {
                const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                return d->area.y + d->area.height;
            }
        }
        usleep(200);
    }
    return -1;
}

void drain_damage() {
    while (next_damage(0.05) >= 0) {
    }
}

void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XFlush(dpy);
}

void type(const char* text) {
    for (const char* c = text; *c; ++c) {
        key(static_cast<KeySym>(*c)); // digits and '.' are their own keysyms
        usleep(40000);
    }
}

// CPU the process has had so far, in seconds: the first field of its schedstat.
double cpu_s(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    f >> ns;
    return ns / 1e9;
}

// The share of a core the process takes over the next seconds, and how many screen changes
// came meanwhile whose bottom lies within [low, high) window rows.
double cpu_share(pid_t pid, int seconds, int low, int high, int& changes) {
    const double c0 = cpu_s(pid), t0 = now_s();
    changes = 0;
    while (now_s() - t0 < seconds) {
        const int bottom = next_damage(0.5);
        changes += bottom >= low && bottom < high;
    }
    return (cpu_s(pid) - c0) / (now_s() - t0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: window_figures PROGRAM [SECONDS]\n");
        return 2;
    }
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 30;
    if (seconds < 1) fail("SECONDS must be at least 1");
    dpy = XOpenDisplay(nullptr);
    if (!dpy) fail("no X display");
    int error_base, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event_base, &error_base))
        fail("the X server has no DAMAGE");
    if (!XTestQueryExtension(dpy, &error_base, &error_base, &major, &minor))
        fail("the X server has no XTEST");
    const Window root = DefaultRootWindow(dpy);

    // Start to the first frame: the start screen's picture at the window's centre.
    const std::string path = argv[1];
    const std::string name = path.substr(path.rfind('/') + 1);
    const double t0 = now_s();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TAXCALC_SOUND", "off", 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Window w = 0;
    double first_frame = -1;
    while (first_frame < 0) {
        if (now_s() - t0 > 20) fail("no start screen within 20 s");
        usleep(1000);
        if (!w) w = find_window(root, name.c_str());
        if (w && centre_lit(w)) first_frame = now_s() - t0;
    }
    XDamageCreate(dpy, w, XDamageReportRawRectangles);
    std::printf("start to the first frame: %.0f ms\n", first_frame * 1000);

    // Into the menu: a key ends the tune after its note.
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    key(XK_space);
    sleep(3);

    // Key to screen: the highlight moves. Each key is sent just after the clock's redraw in
    // the title bar, so the next change that reaches below the bar is the key's (a present
    // pushes one rectangle around all that changed).
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    const int bar_bottom = a.height * 40 / 480; // the title bar: page rows 0 to 39
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        drain_damage();
        while (next_damage(1.5) > bar_bottom) {
        }
        usleep(50000);
        drain_damage();
        const double sent = now_s();
        key(i % 2 ? XK_Left : XK_Right);
        for (;;) {
            const int bottom = next_damage(1.0);
            if (bottom < 0) fail("a key changed nothing on the screen");
            if (bottom > bar_bottom) break;
        }
        latencies.push_back((now_s() - sent) * 1000);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("key to screen, menu highlight: median %.1f ms, worst %.1f ms (%zu keys)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());

    // The menu redraws its clock each second; the worksheet blinks its prompt at the foot
    // (page row 453) every 5 s.
    int changes = 0;
    const double menu = cpu_share(pid, seconds, 0, bar_bottom + 1, changes);
    if (changes < seconds / 2) fail("the menu's clock did not go");
    std::printf("CPU waiting in the menu: %.3f %% of a core (%d s, %d clock redraws)\n",
                100 * menu, seconds, changes);

    // The worked example, then its worksheet: an empty heading goes straight to the form.
    key(XK_Return); // new entry (the highlight is back on it)
    usleep(300000);
    key(XK_Return); // no heading
    usleep(300000);
    for (const char* row : {"420000", "2", "1", "3", "1", "0", "40000", "50000", "0", "20000", "0"}) {
        type(row);
        key(XK_Return);
        usleep(300000);
    }
    key(XK_Return); // compute
    sleep(3);
    const int prompt_bottom = a.height * 453 / 480;
    const double sheet = cpu_share(pid, seconds, prompt_bottom, a.height + 1, changes);
    if (seconds >= 10 && changes == 0) fail("no worksheet prompt blinked");
    std::printf("CPU waiting on the worksheet: %.3f %% of a core (%d s, %d prompt blinks)\n",
                100 * sheet, seconds, changes);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(dpy);
    return 0;
}
