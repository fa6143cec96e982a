// Standard error closed for a while, and the lock of those who write to it.
#include "backends/window/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

std::mutex stderr_lock;

QuietStderr::QuietStderr() {
    stderr_lock.lock();
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
}

QuietStderr::~QuietStderr() {
    if (saved_ >= 0) {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    stderr_lock.unlock();
}
