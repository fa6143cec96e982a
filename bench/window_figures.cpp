// The figures a user notices of the program in a window, measured from outside as the X
// server sees them, each beside a bare SDL program measured in the same run: start to the
// first frame, key to screen in the menu, and the CPU the program takes while it waits on
// each of its screens, with sound on (the default), on with SDL's dummy sound device (a
// device that takes a buffer every 10 ms, for a machine without a sound card) and off. It
// starts the programs, types into them through XTEST and watches their windows through DAMAGE.
//
// Usage: window_figures PROGRAM [SECONDS [RUNS]]
//   SECONDS of each CPU reading (default 10), RUNS of everything (default 3); each figure is
//   the median over the runs, with the lowest and highest beside it. bare_window, the
//   reference program, lies beside this one. Needs an X display with both extensions:
//   xvfb-run -s "-br -screen 0 1600x1200x24" build/bench/window_figures build/taxcalc
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

Display* dpy;
int damage_event_base;
std::string bare_program;
int cpu_seconds = 10;
constexpr int KEY_PRESSES = 250;

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "window_figures: %s\n", why.c_str());
    std::exit(1);
}

// Every figure of every run, by name, in the order first met.
std::vector<std::string> figure_order;
std::map<std::string, std::vector<double>> figures;

void record(const std::string& name, double value) {
    if (!figures.count(name)) figure_order.push_back(name);
    figures[name].push_back(value);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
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
        for (int x = 0; x < side && !lit; ++x)
            lit = (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    return lit;
}

// The window whose changes count; damage reports for any other are passed over.
Window watched = 0;

// Waits for the X connection to have something to read, up to timeout_s: the bench sleeps
// in the kernel rather than polling, so that it takes no core from the programs it measures.
void wait_for_x(double timeout_s) {
    if (XPending(dpy)) return;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, std::max(0, static_cast<int>(timeout_s * 1000 + 0.999)));
}

// Waits up to timeout_s for a damage report of the watched window; the damaged rectangle's
// bottom, or -1 when none came.
int next_damage(double timeout_s) {
    const double until = now_s() + timeout_s;
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == damage_event_base + XDamageNotify) {
                const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                if (d->drawable == watched) return d->area.y + d->area.height;
            }
        }
        const double left = until - now_s();
        if (left <= 0) return -1;
        wait_for_x(left);
    }
}

void drain_damage() {
    while (next_damage(0.05) >= 0) {
    }
}

void key(KeySym sym, bool ctrl = false) {
    const KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (ctrl) XTestFakeKeyEvent(dpy, control, True, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    if (ctrl) XTestFakeKeyEvent(dpy, control, False, 0);
    XFlush(dpy);
}

void type(const char* text) {
    for (const char* c = text; *c; ++c) {
        key(*c == '-' ? XK_minus : static_cast<KeySym>(*c)); // digits are their own keysyms
        usleep(40000);
    }
}

// Calls f(tid, name, cpu_ns) for each thread of the process: its name and the CPU it has had, the
// first field of its schedstat. (The process's own schedstat is its first thread's alone.)
template <typename F> void each_thread(pid_t pid, F f) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm_file(dir + e->d_name + "/comm"),
            stat_file(dir + e->d_name + "/schedstat");
        std::string comm;
        unsigned long long ns = 0;
        std::getline(comm_file, comm);
        if (stat_file >> ns) f(std::string(e->d_name), comm, ns);
    }
    closedir(d);
}

// Whether the process has an SDL audio thread now, that is an open sound device.
bool audio_thread(pid_t pid) {
    bool found = false;
    each_thread(pid, [&](const std::string&, const std::string& comm, unsigned long long) {
        found = found || comm.rfind("SDLAudio", 0) == 0;
    });
    return found;
}

// The CPU of all the process's threads over a stretch of time, read every half second: a
// thread that ends meanwhile (an audio device closed) loses at most its last half second.
class ThreadsCpu {
public:
    explicit ThreadsCpu(pid_t pid) : pid_(pid) { read(true); }
    void read(bool first = false) {
        each_thread(pid_, [&](const std::string& tid, const std::string&, unsigned long long ns) {
            auto [at, is_new] = seen_.try_emplace(tid, first ? ns : 0, ns);
            if (!is_new) at->second.second = ns;
        });
    }
    double seconds() const {
        unsigned long long ns = 0;
        for (const auto& [tid, span] : seen_)
            ns += span.second - span.first;
        return static_cast<double>(ns) / 1e9;
    }

private:
    pid_t pid_;
    std::map<std::string, std::pair<unsigned long long, unsigned long long>> seen_;
};

// The share of a core the process takes over the next seconds, and how many screen changes
// came meanwhile whose bottom lies within [low, high) window rows.
double cpu_share(pid_t pid, double seconds, int low, int high, int& changes) {
    ThreadsCpu cpu(pid);
    const double t0 = now_s();
    changes = 0;
    while (now_s() - t0 < seconds) {
        const int bottom = next_damage(0.5);
        changes += bottom >= low && bottom < high;
        cpu.read();
    }
    return cpu.seconds() / (now_s() - t0);
}

struct Started {
    pid_t pid;
    Window window;
    double first_frame_s;
};

// Whether w is a window named name.
bool named(Window w, const std::string& name) {
    char* got = nullptr;
    const bool same = XFetchName(dpy, w, &got) && got && name == got;
    if (got) XFree(got);
    return same;
}

// Starts a program with the given settings and waits for its first frame: its window mapped
// and lit at the centre. The X server tells of each new window and of each drawing in it, and
// the pixels are read only after a drawing (or, should a report be missed, every 50 ms), so
// that the bench asks the server little while the program needs it. The window found is the
// one watched, its changes reported.
Started start(const std::string& path, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, True); // what came before is not this program's
    const double t0 = now_s();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        freopen("/dev/null", "w", stderr); // the printer's complaints
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    std::vector<std::pair<Window, Damage>> made; // the top-level windows made since
    for (;;) {
        if (now_s() - t0 > 20) fail(name + " showed nothing within 20 s");
        wait_for_x(0.05);
        bool look = !XPending(dpy); // 50 ms without news
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root)
                made.emplace_back(
                    e.xcreatewindow.window,
                    XDamageCreate(dpy, e.xcreatewindow.window, XDamageReportRawRectangles));
            look = look || e.type == damage_event_base + XDamageNotify;
        }
        if (!look) continue;
        for (const auto& [w, damage] : made) {
            if (!named(w, name) || !centre_lit(w)) continue;
            const double first_frame_s = now_s() - t0;
            XSelectInput(dpy, root, NoEventMask);
            for (const auto& [other, other_damage] : made)
                if (other != w) XDamageDestroy(dpy, other_damage);
            watched = w;
            return {pid, w, first_frame_s};
        }
    }
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Key to screen: each key goes in at a random moment, 100 to 250 ms after the last one was
// answered, and its time ends with the next change whose bottom lies below the row below.
std::vector<double> key_times(Window w, int below, KeySym one, KeySym other) {
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    std::mt19937 random(20);
    std::uniform_int_distribution<int> pause_us(100000, 250000);
    std::vector<double> ms;
    drain_damage();
    for (int i = 0; i < KEY_PRESSES; ++i) {
        usleep(static_cast<useconds_t>(pause_us(random)));
        while (XPending(dpy)) { // changes of the clock meanwhile
            XEvent e;
            XNextEvent(dpy, &e);
        }
        const double sent = now_s();
        key(i % 2 ? other : one);
        for (;;) {
            const int bottom = next_damage(1.0);
            if (bottom < 0) fail("a key changed nothing on the screen");
            if (bottom > below) break;
        }
        ms.push_back((now_s() - sent) * 1000);
    }
    return ms;
}

void record_keys(const std::string& what, const std::vector<double>& ms) {
    record(what + ": key to screen p50, ms", percentile(ms, 0.5));
    record(what + ": key to screen p99, ms", percentile(ms, 0.99));
    record(what + ": key to screen max, ms", *std::max_element(ms.begin(), ms.end()));
}

void record_cpu(const std::string& what, double share) {
    record(what + ", % of a core", 100 * share);
}

// One session of the program with the given sound settings, through all its screens.
void session(const std::string& program, const std::string& mode,
             const std::vector<std::string>& env, const std::string& no_printer) {
    std::vector<std::string> all = env;
    all.push_back("TAXCALC_PRINTER=" + no_printer); // a folder that is not there: not ready
    const Started s = start(program, {}, all);
    const pid_t pid = s.pid;
    XSetInputFocus(dpy, s.window, RevertToPointerRoot, CurrentTime);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, s.window, &a);
    const int bar_bottom = a.height * 40 / 480; // the title bar: page rows 0 to 39
    const int prompt_bottom = a.height * 453 / 480;
    int changes = 0;
    const std::string in = "sound " + mode + ": ";

    // The start screen while the tune plays; it opens the sound device if there is one.
    sleep(1);
    record(in + "sound device open during the tune (1 yes, 0 no)", audio_thread(pid));
    record_cpu(in + "idle CPU, start screen (the tune playing)",
               cpu_share(pid, cpu_seconds, 0, 0, changes));
    key(XK_space); // ends the tune after its note
    sleep(3);

    // The menu, its clock redrawn each second, and keys that move its highlight.
    const double menu = cpu_share(pid, cpu_seconds, 0, bar_bottom + 1, changes);
    if (changes < cpu_seconds / 2) fail("the menu's clock did not go");
    record_cpu(in + "idle CPU, menu", menu);
    record(in + "sound device open in the menu (1 yes, 0 no)", audio_thread(pid));
    record_keys(in + "menu Right and Left", key_times(s.window, bar_bottom, XK_Right, XK_Left));
    sleep(1);

    // The help screen and the exit dialog, each left with Enter.
    struct Visit {
        KeySym key;
        const char* name;
    };
    for (const Visit& sc : {Visit{XK_F1, "help"}, Visit{XK_Escape, "exit dialog"}}) {
        key(sc.key);
        sleep(1);
        record_cpu(in + "idle CPU, " + sc.name, cpu_share(pid, cpu_seconds, 0, 0, changes));
        key(XK_Return);
        sleep(1);
    }

    // The form: a new entry (the highlight is back on it), no heading.
    key(XK_Return);
    usleep(300000);
    key(XK_Return);
    sleep(1);
    record_cpu(in + "idle CPU, form", cpu_share(pid, cpu_seconds, 0, 0, changes));

    // A negative amount: a beep and the notice, which stays 20 s.
    type("-5");
    key(XK_Return);
    const double refused = now_s();
    sleep(1);
    record_cpu(in + "idle CPU, refused-value notice (after its beep)",
               cpu_share(pid, std::min(cpu_seconds, 15), 0, 0, changes));
    record(in + "sound device open after the beep (1 yes, 0 no)", audio_thread(pid));
    while (now_s() - refused < 21)
        usleep(100000);

    // The worked example, then its worksheet, its prompt blinking at the foot every 5 s.
    for (const char* row :
         {"420000", "2", "1", "3", "1", "0", "40000", "50000", "0", "20000", "0"}) {
        type(row);
        key(XK_Return);
        usleep(300000);
    }
    key(XK_Return); // compute
    sleep(3);
    const double sheet = cpu_share(pid, cpu_seconds, prompt_bottom, a.height + 1, changes);
    if (cpu_seconds >= 10 && changes == 0) fail("no worksheet prompt blinked");
    record_cpu(in + "idle CPU, worksheet", sheet);

    // Ctrl-P: the printer is not ready; three beeps and the printer dialog.
    key(XK_p, true);
    sleep(2);
    record_cpu(in + "idle CPU, printer dialog (after its beeps)",
               cpu_share(pid, cpu_seconds, 0, 0, changes));
    key(XK_Escape);
    sleep(1);
    stop(pid);
}

// The bare SDL programs of the same run.
void references() {
    int changes = 0;
    for (const char* mode : {"clock", "clock-audio"}) {
        // SDL's dummy sound device where the machine has none of its own.
        const Started s = start(bare_program, {mode}, {"SDL_AUDIODRIVER=dummy"});
        sleep(1);
        record_cpu(std::string("reference: bare SDL window with a clock") +
                       (mode[5] ? ", an open audio device (10 ms buffers, dummy)" : "") +
                       ": idle CPU",
                   cpu_share(s.pid, cpu_seconds, 0, 100000, changes));
        stop(s.pid);
    }
    const Started k = start(bare_program, {"keys"}, {});
    sleep(1);
    record_keys("reference: bare SDL window redrawing per key",
                key_times(k.window, -1, XK_a, XK_b));
    stop(k.pid);
}

// Start to the first frame, the program's and the empty window's by turns.
void starts(const std::string& program, const std::string& no_printer) {
    std::vector<double> own, bare;
    for (int i = 0; i < 5; ++i) {
        const Started p = start(program, {}, {"TAXCALC_PRINTER=" + no_printer});
        own.push_back(p.first_frame_s * 1000);
        stop(p.pid);
        const Started b = start(bare_program, {"empty"}, {});
        bare.push_back(b.first_frame_s * 1000);
        stop(b.pid);
    }
    record("start to the first frame (median of 5), ms", median(own));
    record("reference: empty SDL window, start to the first frame (median of 5), ms", median(bare));
    record("start to the first frame, times the empty SDL window's", median(own) / median(bare));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: window_figures PROGRAM [SECONDS [RUNS]]\n");
        return 2;
    }
    cpu_seconds = argc >= 3 ? std::atoi(argv[2]) : 10;
    const int runs = argc == 4 ? std::atoi(argv[3]) : 3;
    if (cpu_seconds < 1 || runs < 1) fail("SECONDS and RUNS must be at least 1");
    const std::string self = argv[0];
    bare_program = self.substr(0, self.rfind('/') + 1) + "bare_window";
    if (access(bare_program.c_str(), X_OK) != 0) fail("no " + bare_program);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) fail("no X display");
    // A window may go between its report and the bench's question about it (a program's
    // passing windows, one that ended): such an error is no reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int error_base, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event_base, &error_base))
        fail("the X server has no DAMAGE");
    if (!XTestQueryExtension(dpy, &error_base, &error_base, &major, &minor))
        fail("the X server has no XTEST");
    char folder[] = "/tmp/window_figures.XXXXXX";
    if (!mkdtemp(folder)) fail("cannot make a folder for the printer");
    const std::string no_printer = std::string(folder) + "/missing/job.prn";

    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "run %d of %d\n", run, runs);
        starts(argv[1], no_printer);
        references();
        session(argv[1], "on", {}, no_printer);
        session(argv[1], "on, SDL's dummy device", {"SDL_AUDIODRIVER=dummy"}, no_printer);
        session(argv[1], "off", {"TAXCALC_SOUND=off"}, no_printer);
    }
    rmdir(folder);
    XCloseDisplay(dpy);

    std::printf("%d runs, CPU read over %d s (the notice over at most 15 s), %d keys a run\n", runs,
                cpu_seconds, KEY_PRESSES);
    for (const std::string& name : figure_order) {
        const std::vector<double>& v = figures[name];
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        std::printf("%-100s %9.3f  (%.3f to %.3f)\n", name.c_str(), median(v), *low, *high);
    }
    return 0;
}
