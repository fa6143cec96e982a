// The two options every program and tool answers, whatever else its command line takes:
// --help (how to use it, on standard output) and --version (its name and version).
#pragma once

// When an argument is --help or --version, the first of them is answered on standard output
// (usage for --help, "NAME VERSION" for --version) and the exit code, 0, is returned; -1
// when the arguments hold neither, or 1 when the answer cannot be written.
int answer_help_or_version(int argc, char** argv, const char* name, const char* usage);
