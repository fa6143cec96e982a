// Opening the program's data files: the current folder first, then the data folders.
#pragma once

#include <cstdio>
#include <string>

// Where an installed program's data files lie, relative to the folder of its executable
// (for example "../share/taxcalc").
extern const char* const INSTALLED_DATA_FROM_PROGRAM;

// The folder of the running executable; "" when it cannot be found.
std::string executable_dir();

// Opens name for reading. A bare name not in the current folder is looked for in program_dir,
// the folder of the executable (where the build puts the data files), and then in the
// installed data folder beside it. Null with errno set when it cannot be opened: ENOENT when
// it is nowhere, ENOTDIR when a folder of its path is missing, EISDIR when it names a folder;
// why then says so in one line that names the file and the places it was looked for in
// ("LOGO.PIC: not found in the current folder (/home/ann), /usr/bin or /usr/share/taxcalc").
std::FILE* open_data_file(const char* name, const std::string& program_dir, std::string& why);
