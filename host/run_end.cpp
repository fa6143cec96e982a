// The temporary files and printer commands' groups a run tracks, and the signals that end
// them. Everything a signal handler touches is a fixed table of atomics, and every call it
// makes is safe there.
#include "host/run_end.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A handful at a time at most: a print's PDF, a screen shot, a batch document.
constexpr int FILE_SLOTS = 16;
constexpr size_t PATH_BYTES = 4096;
enum : int { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_ARMED = 2 };

struct FileSlot {
    std::atomic<int> state{SLOT_FREE};
    // The process that tracks the file: a child made by fork inherits the table, and must
    // neither remove its parent's files nor end its parent's commands.
    std::atomic<pid_t> owner{0};
    char path[PATH_BYTES];
};
FileSlot file_slots[FILE_SLOTS];

constexpr int GROUP_SLOTS = 8;
struct GroupSlot {
    std::atomic<pid_t> group{0};
    std::atomic<pid_t> owner{0};
};
GroupSlot group_slots[GROUP_SLOTS];

constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

int64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void pause_ms(long ms) {
    const timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Whether a process of the group is still running, as /proc tells, read with calls that are
// safe in a signal handler. A process that has ended but waits to be reaped by whoever
// inherited it (a zombie: its files are closed) does not count; where /proc cannot be read,
// every process counts.
bool group_runs(pid_t group) {
#ifndef __linux__
    (void)group;
    return true;
#else
    const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true;
    bool runs = false;
    alignas(8) char entries[4096];
    for (long n; !runs && (n = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
        for (long at = 0; at < n && !runs;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] < '1' || name[0] > '9') continue;
            char path[64] = "/proc/";
            size_t len = 6;
            for (const char* c = name; *c && len < 40; ++c)
                path[len++] = *c;
            std::memcpy(path + len, "/stat", 6);
            const int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char stat[512];
            const ssize_t got = read(fd, stat, sizeof stat - 1);
            close(fd);
            if (got <= 0) continue;
            stat[got] = 0;
            // "PID (NAME) STATE PPID PGRP ...": the name ends at the last ')'.
            const char* close_paren = nullptr;
            for (const char* c = stat; *c; ++c)
                if (*c == ')') close_paren = c;
            if (!close_paren || close_paren[1] != ' ') continue;
            const char state = close_paren[2];
            const char* c = close_paren + 3;
            for (int field = 0; field < 2 && *c; ++c)
                if (*c == ' ') ++field;
            long pgrp = 0;
            for (; *c >= '0' && *c <= '9'; ++c)
                pgrp = pgrp * 10 + (*c - '0');
            runs = pgrp == group && state != 'Z' && state != 'X';
        }
    }
    close(dir);
    return runs;
#endif
}

void remove_tracked_files() {
    const pid_t self = getpid();
    for (FileSlot& s : file_slots)
        if (s.state.load() == SLOT_ARMED && s.owner.load() == self) unlink(s.path);
}

void on_end_signal(int sig) {
    const int saved = errno;
    // The files first: they are quick, and the groups may take their grace.
    remove_tracked_files();
    end_job_groups();
    remove_tracked_files();
    errno = saved;
    // SA_RESETHAND has put back the default: the signal, blocked until the handler returns,
    // then ends the process as it would have without the handler.
    raise(sig);
}

} // namespace

void install_run_end_signals() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int sig : END_SIGNALS)
        sigaddset(&action.sa_mask, sig);
    for (const int sig : END_SIGNALS) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        sigaction(sig, &action, nullptr);
    }
    std::atexit(end_job_groups);
}

int track_temporary_file(const char* path) {
    if (std::strlen(path) >= PATH_BYTES) return -1;
    for (int i = 0; i < FILE_SLOTS; ++i) {
        FileSlot& s = file_slots[i];
        int expected = SLOT_FREE;
        if (!s.state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
        std::memcpy(s.path, path, std::strlen(path) + 1);
        s.owner.store(getpid());
        s.state.store(SLOT_ARMED);
        return i;
    }
    return -1;
}

void untrack_temporary_file(int slot) {
    if (slot < 0 || slot >= FILE_SLOTS) return;
    file_slots[slot].state.store(SLOT_FREE);
}

void track_job_group(pid_t group) {
    for (GroupSlot& s : group_slots) {
        pid_t expected = 0;
        if (!s.group.compare_exchange_strong(expected, -1)) continue;
        s.owner.store(getpid());
        s.group.store(group);
        return;
    }
}

void untrack_job_group(pid_t group) {
    for (GroupSlot& s : group_slots) {
        pid_t expected = group;
        if (s.owner.load() == getpid()) s.group.compare_exchange_strong(expected, 0);
    }
}

void end_process_group(pid_t group) {
    if (group <= 0) return;
    bool reaped = false;
    // The leader's status is taken only once the group has had its signal: until then its
    // zombie keeps the group's number from being given to anyone else.
    const auto take_leader = [&](int flags) {
        if (reaped) return;
        int status = 0;
        const pid_t r = waitpid(group, &status, flags);
        if (r == group || (r < 0 && errno == ECHILD)) reaped = true;
    };
    const auto gone = [&] {
        take_leader(WNOHANG);
        return reaped && ((kill(-group, 0) != 0 && errno == ESRCH) || !group_runs(group));
    };
    if (kill(-group, SIGTERM) != 0 && errno == ESRCH) {
        take_leader(WNOHANG);
        return;
    }
    const int64_t grace_ends = monotonic_ms() + END_GRACE_MS;
    while (!gone()) {
        if (monotonic_ms() >= grace_ends) {
            kill(-group, SIGKILL);
            take_leader(0);
            // The others are reaped by whoever inherited them; what cannot be ended at all
            // (a process stuck in the kernel) is not waited for longer.
            const int64_t limit = monotonic_ms() + END_GRACE_MS;
            while (!gone() && monotonic_ms() < limit)
                pause_ms(1);
            return;
        }
        pause_ms(1);
    }
}

void end_job_groups() {
    const pid_t self = getpid();
    for (GroupSlot& s : group_slots) {
        if (s.owner.load() != self) continue;
        const pid_t group = s.group.load();
        if (group <= 0) continue;
        end_process_group(group);
        pid_t expected = group;
        s.group.compare_exchange_strong(expected, 0);
    }
}
