// --help and --version for every program and tool.
#include "host/command_line.h"

#include <cstdio>
#include <cstring>

int answer_help_or_version(int argc, char** argv, const char* name, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (!help && std::strcmp(argv[i], "--version") != 0) continue;
        if (help)
            std::fputs(usage, stdout);
        else
            std::printf("%s %s\n", name, TAXCALC_VERSION);
        // A closed or full standard output is a failure, as for any other output.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return -1;
}
