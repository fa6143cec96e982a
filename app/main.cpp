// The entry point: reads the settings, starts the host TAXCALC_HOST names and runs the program
// on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/shell.h"
#include "host/data_files.h"
#include "host/excerpt.h"
#include "host/headless/headless_host.h"
#include "host/host.h"
#include "host/run_end.h"
#include "host/settings.h"
#include "host/window/window_host.h"

int main() {
    // A file-size limit fails a write, and a signal that ends the program leaves nothing.
    install_run_end_signals();
    // The program's data files lie beside it.
    const std::string data_dir = executable_dir();
    Settings settings;
    std::string error;
    if (!settings_from_environment(settings, error)) {
        std::fprintf(stderr, "taxcalc: %s\n", escaped(error).c_str());
        return 1;
    }
    // The host chosen takes the whole record and says in one line why it cannot start.
    std::unique_ptr<Host> machine = settings.host == HostKind::HEADLESS
                                        ? HeadlessHost::from_settings(settings, data_dir, error)
                                        : make_window_host(settings, data_dir, error);
    if (!machine) {
        std::fprintf(stderr, "taxcalc: %s\n", escaped(error).c_str());
        return 1;
    }
    set_host(machine.get());
    program_main();
}
