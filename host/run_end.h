// What a run must not leave behind, however it ends: its named temporary files and the process
// groups of the printer commands it started. A signal that ends the process removes the one
// and ends the other first; the process then ends by that signal as it would have.
#pragma once

#include <sys/types.h>

// SIGXFSZ ignored, so that a file-size limit fails the write (EFBIG) as a full disk does, and
// SIGINT, SIGTERM, SIGHUP and SIGPIPE, where the process does not ignore them, handled as
// above. Called at start; again does nothing. A signal ignored then stays ignored, and one the
// process ignores later is simply ignored.
void install_run_end_signals();

// A named temporary file that the end signals remove while it is tracked. The slot to untrack
// it with, or -1 when every slot is taken (the file is then removed only by a later writer).
int track_temporary_file(const char* path);
void untrack_temporary_file(int slot);

// The process group of a printer command (led by its shell, a child of this process) while
// its job is under way: the end signals and the end of the program (exit, or
// end_job_groups) end it with end_process_group.
void track_job_group(pid_t group);
void untrack_job_group(pid_t group);

// How long a group that was sent SIGTERM has before SIGKILL.
constexpr int END_GRACE_MS = 500;

// Ends a process group: SIGTERM to all of it, then SIGKILL for what is left after
// END_GRACE_MS, and returns once none of it is left (or after as long again when something
// cannot be ended). The leader, a child of this process, is reaped here when no one has yet.
// Safe in a signal handler.
void end_process_group(pid_t group);

// Ends every group this process tracks (before an _exit, say).
void end_job_groups();
