// Data-file lookup for every backend.
#include "host/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/excerpt.h"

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

namespace {
// The current folder, by its path where it has one.
std::string current_folder() {
    char path[4096];
    return getcwd(path, sizeof path) ? "the current folder (" + std::string(path) + ")"
                                     : "the current folder";
}

// "A", "A and B", "A, B and C", with `last` in place of "and".
std::string listed(const std::vector<std::string>& places, const char* last) {
    std::string text;
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0) text += i + 1 == places.size() ? std::string(" ") + last + " " : ", ";
        text += places[i];
    }
    return text;
}
} // namespace

std::FILE* open_data_file(const char* name, const std::string& program_dir, std::string& why) {
    std::FILE* f = open_plain_file(name);
    // A path of folders is opened as it stands.
    if (f || std::strchr(name, '/')) {
        const int error = errno;
        if (!f)
            why = escaped(name) + ": " +
                  (error == ENOTDIR ? "a folder of its path is missing" : std::strerror(error));
        errno = error;
        return f;
    }
    int error = errno;
    std::vector<std::string> places = {current_folder()};
    if (error == ENOENT && !program_dir.empty()) {
        // The installed data folder by its plain path: the executable's folder has no links.
        const std::string installed =
            std::filesystem::path(program_dir + "/" + INSTALLED_DATA_FROM_PROGRAM)
                .lexically_normal()
                .string();
        for (const std::string& dir : {program_dir, installed}) {
            places.push_back(dir);
            f = open_plain_file(dir + "/" + name);
            if (f) return f;
            error = errno;
            if (error != ENOENT && error != ENOTDIR) break;
        }
    }
    if (error == ENOENT || error == ENOTDIR) {
        errno = ENOENT; // a missing data folder is a missing file
        why = escaped(name) + ": not found in " + escaped(listed(places, "or"));
    } else {
        const std::string where = places.size() == 1 ? name : places.back() + "/" + name;
        why = escaped(where) + ": " + std::strerror(error) + "; looked in " +
              escaped(listed(places, "and"));
        errno = error;
    }
    return nullptr;
}
