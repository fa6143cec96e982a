// Data-file lookup for every backend.
#include "host/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
std::FILE* open_plain_file(const std::string& path) {
    // Opened without waiting: a named pipe nothing writes to would hold the open for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            // Tell a missing folder of the path from a missing file.
            const size_t slash = path.rfind('/');
            struct stat st;
            if (slash != std::string::npos && slash > 0 &&
                stat(path.substr(0, slash).c_str(), &st) != 0)
                errno = ENOTDIR;
        }
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    // A regular file is read as usual; anything else keeps reading without waiting, and its
    // size is none (file_size), so it never holds the program.
    if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}
} // namespace

const char* const INSTALLED_DATA_FROM_PROGRAM = TAXCALC_INSTALLED_DATA_FROM_PROGRAM;

std::string executable_dir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return "";
    *slash = '\0';
    return path;
}

std::FILE* open_data_file(const char* name, const std::string& program_dir) {
    std::FILE* f = open_plain_file(name);
    if (f || errno != ENOENT || program_dir.empty() || std::strchr(name, '/')) return f;
    for (const std::string& dir : {program_dir, program_dir + "/" + INSTALLED_DATA_FROM_PROGRAM}) {
        f = open_plain_file(dir + "/" + name);
        if (f || (errno != ENOENT && errno != ENOTDIR)) return f;
    }
    errno = ENOENT; // a missing data folder is a missing file
    return nullptr;
}
