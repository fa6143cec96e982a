// The entry point: reads the settings, starts the host TAXCALC_HOST names and runs the program
// on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/shell.h"
#include "backends/headless/headless_host.h"
#include "backends/settings.h"
#include "backends/window/window_host.h"
#include "host/command_line.h"
#include "host/data_files.h"
#include "host/excerpt.h"
#include "host/host.h"
#include "host/run_end.h"

namespace {
// TAXCALC_PROGRAM_NAME is the program's own name, taxcalc or taxcalcb, set by the build.
constexpr const char USAGE[] =
    "usage: " TAXCALC_PROGRAM_NAME " [--help | --version]\n"
    "Computes one person's annual income tax on salary as a numbered worksheet beside the\n"
    "entry form, and prints it on the printer TAXCALC_PRINTER names.\n"
    "It takes no other arguments: the environment sets the machine it runs on\n"
    "(TAXCALC_HOST, TAXCALC_DISPLAY, TAXCALC_PRINTER, TAXCALC_PRINT_DIR, TAXCALC_PAPER,\n"
    "TAXCALC_SOUND, TAXCALC_KEYS, TAXCALC_CLOCK, TAXCALC_SHOT_DIR, TAXCALC_SPEAKER_LOG).\n"
    "  --help     show this and exit\n"
    "  --version  show the program's name and version and exit\n"
    "The keys, the printers and the settings: man " TAXCALC_PROGRAM_NAME "\n";
} // namespace

int main(int argc, char** argv) {
    // The two options are answered before anything starts; other arguments are ignored.
    if (const int answered = answer_help_or_version(argc, argv, TAXCALC_PROGRAM_NAME, USAGE);
        answered >= 0)
        return answered;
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
