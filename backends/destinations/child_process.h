// What the destinations that run another program share: how the program is started, and the
// clock their deadlines are read on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

// Milliseconds on a clock that only moves forward (the deadlines of printers and clients).
int64_t steady_ms();

// How a child program starts. Its signal mask is always empty: the mask a printer thread may
// have set is not the child's.
struct ChildSetup {
    int input = -1;                   // its standard input, when not -1
    int output = -1;                  // its standard output, when not -1
    bool close_others = false;        // the descriptors above standard error closed
    bool own_group = false;           // in a process group of its own, which it leads
    std::vector<int> default_signals; // the signals set back to their default actions
};

// Starts path with argv (and the program's environment) as setup says; 0, or the error.
int spawn_child(const char* path, char* const argv[], const ChildSetup& setup, pid_t& pid);
