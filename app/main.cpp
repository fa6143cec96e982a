// The entry point: picks the host named by TAXCALC_HOST and runs the program on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>

#include "app/shell.h"
#include "host/headless/headless_host.h"
#include "host/host.h"
#include "host/window/window_host.h"

namespace {
// The folder of the executable: the program's data files lie beside it.
std::string executable_dir() {
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // added below.
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // An error or an empty result gives an empty folder name instead of a path.
    if (n <= 0) return "";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return "";
    *slash = '\0';
    return path;
}
} // namespace

int main() {
    const char* which = std::getenv("TAXCALC_HOST");
    const std::string data_dir = executable_dir();
    std::unique_ptr<Host> machine;
    std::string error;
    if (which && std::strcmp(which, "headless") == 0) {
        machine = HeadlessHost::from_environment(data_dir, error);
    } else if (!which || !*which || std::strcmp(which, "window") == 0) {
        // Two failures are told apart here: a window that cannot open gets the hint about
        // headless, while a wrong setting falls through to the plain message further down.
        bool wrong_setting = false;
        machine = make_window_host(data_dir, error, &wrong_setting);
        if (!machine && !wrong_setting) {
            std::fprintf(stderr,
                         "taxcalc: cannot open a window (%s); TAXCALC_HOST=headless runs the "
                         "program without one\n",
                         error.c_str());
            return 1;
        }
    } else {
        // A null TAXCALC_HOST was already taken by the window branch, so which can be appended
        // here.
        error = std::string("TAXCALC_HOST: expected window or headless, got ") + which;
    }
    if (!machine) {
        std::fprintf(stderr, "taxcalc: %s\n", error.c_str());
        return 1;
    }
    // The host is passed as a bare pointer; machine keeps ownership and stays in scope for the
    // whole run, since program_main does not return.
    set_host(machine.get());
    program_main();
}
