// Standard error while the window host's libraries start: they report a missing display or
// sound card there themselves, and the host reports it in its own one line. Free of SDL.
#pragma once

#include <mutex>

// Held by whoever writes to standard error while the sound thread may have closed it.
extern std::mutex stderr_lock;

// Keeps standard error closed while it lives.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};
