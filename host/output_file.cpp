// Whole files by way of a temporary file and a rename.
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name no other writer picks: the process, a count within it and the clock.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> count{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%ld-%u-%llx.part", static_cast<long>(getpid()),
                  count.fetch_add(1), static_cast<unsigned long long>(ticks) & 0xFFFFFFu);
    const std::string folder = folder_of(path);
    return (folder == "." && path.find('/') == std::string::npos ? "" : folder + "/") + "." +
           name_of(path) + tail;
}

std::string failure(const std::string& path, int e) { return path + ": " + std::strerror(e); }

} // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    failed_ = false;
    if (path.empty() || path.back() == '/') {
        error = (path.empty() ? std::string("''") : path) + ": not a file name";
        return false;
    }
    // A device, pipe or folder under the name is never replaced by a file (as root, a
    // rename would take /dev/null itself).
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = temporary_name(path);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        if (errno != EEXIST) break;
    }
    error = failure(path, errno);
    temp_.clear();
    return false;
}

bool OutputFile::write(const void* data, size_t count, std::string& error) {
    if (fd_ < 0) {
        error = path_ + ": not open";
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::write(fd_, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            if (n == 0) errno = ENOSPC;
            error = failure(path_, errno);
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::commit(std::string& error) { return finish(true, error); }
bool OutputFile::commit_new(std::string& error) { return finish(false, error); }

bool OutputFile::finish(bool replace, std::string& error) {
    if (fd_ < 0 || failed_) {
        if (error.empty()) error = path_ + ": not written";
        discard();
        errno = EIO;
        return false;
    }
    // A disk that is full or failing says so at the flush or the close at the latest.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        error = failure(path_, e);
        discard();
        errno = e;
        return false;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) {
        const int e = errno;
        error = failure(path_, e);
        discard();
        errno = e;
        return false;
    }
    int r;
    if (replace) {
        // rename takes the name itself: a link under that name is replaced, never followed.
        r = ::rename(temp_.c_str(), path_.c_str());
    } else {
#ifdef RENAME_NOREPLACE
        r = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS))
#endif
        {
            // A file system without the no-replace rename: a hard link is never made over an
            // existing name either.
            r = ::link(temp_.c_str(), path_.c_str());
            if (r == 0) ::unlink(temp_.c_str());
        }
    }
    if (r != 0) {
        const int e = errno;
        if (e != EEXIST) error = failure(path_, e);
        discard();
        errno = e;
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool write_whole_file(const std::string& path, const void* data, size_t count,
                      std::string& error) {
    OutputFile file;
    return file.open(path, error) && file.write(data, count, error) && file.commit(error);
}

bool write_numbered_file(const std::string& stem, const std::string& extension, const void* data,
                         size_t count, std::string& path, std::string& error) {
    for (int n = 1; n <= 9999; ++n) {
        path = stem + (n > 1 ? "-" + std::to_string(n) : "") + extension;
        // A name already taken is passed over without writing anything.
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) continue;
        OutputFile file;
        if (file.open(path, error) && file.write(data, count, error) && file.commit_new(error))
            return true;
        const int e = errno;
        if (e != EEXIST) {
            errno = e;
            return false;
        }
        error.clear(); // another writer took the name meanwhile: the next one
    }
    error = stem + extension + ": every name up to -9999 is taken";
    errno = EEXIST;
    return false;
}
