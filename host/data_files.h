// Opening the program's data files: the current folder first, then the data folder.
#pragma once

#include <cstdio>
#include <string>

// Opens name for reading. A bare name not in the current folder is looked for in data_dir.
// Null with errno set when it cannot be opened: ENOENT when it is nowhere, ENOTDIR when a
// folder of its path is missing, EISDIR when it names a folder.
std::FILE* open_data_file(const char* name, const std::string& data_dir);
