// Runs a shell command line and writes the peak resident memory of its largest process, in KB,
// to a file: `peak_memory FILE LINE`; exits as the command did (127 when it could not start).
// The tests start it rather than the shell: a process forked from the big test program counts
// that program's pages as its own until it execs, and the kernel keeps that peak, so the figure
// must come from a process forked from this small one.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 127;
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", argv[2], nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 127;
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0)
        return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
