// A library the tests preload into a program or tool (LD_PRELOAD) to stop it at a chosen moment
// of its file writing, without any timing: every write (in pieces of at most 4 KiB, as a long
// write can be cut), flush, link, rename and removal is a point, counted from the start of the
// process. Settings, from the environment:
//   KILL_POINT=N           at the Nth point, before it is made, the process stops:
//   KILL_POINT_ACTION=kill it kills itself with SIGKILL (the default), or
//                  =wait   it writes one byte to descriptor KILL_POINT_FD and waits there for
//                          a signal from the test
//   KILL_POINT_FILES=1     only writes to regular files are points
//   KILL_POINT_TALLY=FD    at exit the count of points is written to descriptor FD, as text
//   KILL_POINT_LOG=FD      each point is written to descriptor FD as a line: write, fsync-file,
//                          fsync-folder, link, rename or unlink
//   NO_TMPFILE=1           opening an unnamed file (O_TMPFILE) fails as on a file system
//                          without them (EOPNOTSUPP)
// A child made by fork counts on from its parent's count.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> points{0};

long setting(const char* name, long otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : otherwise;
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);

void point(const char* what, bool a_write = false) {
    if (!a_write && setting("KILL_POINT_FILES", 0) != 0) return;
    if (const long log = setting("KILL_POINT_LOG", -1); log >= 0) {
        static const WriteFn log_write = next<WriteFn>("write");
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%s\n", what);
        log_write(static_cast<int>(log), line, static_cast<size_t>(n));
    }
    const long at = points.fetch_add(1) + 1;
    if (at != setting("KILL_POINT", 0)) return;
    const char* action = std::getenv("KILL_POINT_ACTION");
    if (action && std::strcmp(action, "wait") == 0) {
        static const WriteFn real_write = next<WriteFn>("write");
        const int fd = static_cast<int>(setting("KILL_POINT_FD", -1));
        real_write(fd, "!", 1);
        for (;;)
            pause();
    }
    raise(SIGKILL);
}

bool counts_fd(int fd) {
    if (setting("KILL_POINT_FILES", 0) == 0) return true;
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool refused_unnamed(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || setting("NO_TMPFILE", 0) == 0) return false;
    errno = EOPNOTSUPP;
    return true;
}

__attribute__((destructor)) void tally() {
    const long fd = setting("KILL_POINT_TALLY", -1);
    if (fd < 0) return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", points.load());
    static const WriteFn real_write = next<WriteFn>("write");
    real_write(static_cast<int>(fd), text, static_cast<size_t>(n));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count) {
    static const WriteFn real_write = next<WriteFn>("write");
    if (!counts_fd(fd)) return real_write(fd, data, count);
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    do {
        point("write", true);
        const size_t piece = count - done < 4096 ? count - done : 4096;
        const ssize_t n = real_write(fd, p + done, piece);
        if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : n;
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < piece) break;
    } while (done < count);
    return static_cast<ssize_t>(done);
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    struct stat st;
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    point(folder ? "fsync-folder" : "fsync-file");
    return real(fd);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    point("link");
    return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("link");
    point("link");
    return real(from, to);
}

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    point("rename");
    return real(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    point("rename");
    return real(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
    static const auto real = next<int (*)(const char*)>("unlink");
    point("unlink");
    return real(path);
}

// The mode argument of an open that creates a file, which only then is there.
mode_t mode_of(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, int))
               : 0;
}

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return refused_unnamed(flags) ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return refused_unnamed(flags) ? -1 : real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return refused_unnamed(flags) ? -1 : real(dir, path, flags, mode);
}

} // extern "C"
