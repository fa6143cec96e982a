// Starting the programs the destinations run, and the clock of their deadlines.
#include "backends/destinations/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>

// Turns a ChildSetup into the file actions and attributes of one posix_spawn call, and reads the
// steady clock that callers compare their deadlines with.
extern char** environ;

int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int spawn_child(const char* path, char* const argv[], const ChildSetup& setup, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.input >= 0) posix_spawn_file_actions_adddup2(&actions, setup.input, STDIN_FILENO);
    if (setup.output >= 0) posix_spawn_file_actions_adddup2(&actions, setup.output, STDOUT_FILENO);
    // File actions run in the order they were added, so this follows both dup2 calls: an input at
    // descriptor 7 must become descriptor 0 before 7 is closed.
    if (setup.close_others) posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int s : setup.default_signals)
        sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (setup.own_group) {
        // Group 0 gives the new group the child's own pid as its number, so the caller can signal
        // the whole group by pid.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    // The error comes back as the return value, not in errno, so the destroy calls below cannot
    // overwrite it.
    const int e = posix_spawn(&pid, path, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return e;
}
