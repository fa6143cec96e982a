// Whole files by way of a temporary file and a link or rename.
#include "host/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "host/run_end.h"

#if defined(__linux__) && defined(O_TMPFILE)
#define UNNAMED_FILES 1
#endif

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::atomic<bool> unnamed_allowed{true};

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failure(const std::string& path, int e) { return path + ": " + std::strerror(e); }

std::string read_small_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The start time of a process (in clock ticks since the boot, /proc/PID/stat's 22nd field);
// empty when it is not running (or there is no /proc). A process that has ended but not been
// reaped (a zombie) runs no more.
std::string start_time_of(const std::string& pid) {
    const std::string stat = read_small_file(("/proc/" + pid + "/stat").c_str());
    // The command name, in parentheses, may hold anything but ends at the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return "";
    if (stat[close + 2] == 'Z' || stat[close + 2] == 'X') return "";
    size_t at = close + 2; // field 3 on
    for (int field = 3; field < 22 && at < stat.size(); ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    const size_t end = stat.find(' ', at);
    return end == std::string::npos ? "" : stat.substr(at, end - at);
}

// Who this process is, in the words of a temporary file's name: the boot (the start of its
// boot id), the pid namespace, the pid and its start time. Empty fields where /proc does not
// tell; such a writer's files are never taken for a gone writer's.
struct WriterId {
    std::string boot, ns, pid, start;
    bool known() const { return !boot.empty() && !ns.empty() && !start.empty(); }
};

const WriterId& this_writer() {
    static std::mutex lock;
    static WriterId me;
    static pid_t for_pid = 0;
    std::lock_guard<std::mutex> hold(lock);
    // A child made by fork is another writer.
    if (for_pid == getpid()) return me;
    for_pid = getpid();
    me = WriterId{};
    for (const char c : read_small_file("/proc/sys/kernel/random/boot_id")) {
        if (me.boot.size() == 12) break;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) me.boot += c;
    }
    if (me.boot.size() != 12) me.boot.clear();
    char link[64];
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n > 0) {
        const std::string text(link, static_cast<size_t>(n)); // pid:[4026531836]
        const size_t open = text.find('['), close = text.find(']');
        if (open != std::string::npos && close != std::string::npos && close > open + 1)
            me.ns = text.substr(open + 1, close - open - 1);
    }
    me.pid = std::to_string(getpid());
    me.start = start_time_of(me.pid);
    return me;
}

constexpr const char* TEMP_MARK = ".tmp-";
constexpr const char* TEMP_END = ".part";
// Room left in a file name of 255 bytes for the writer's words.
constexpr size_t NAME_KEPT = 150;

// A name no other writer picks: the writer and a count within it.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> count{0};
    const WriterId& me = this_writer();
    const std::string folder = folder_of(path);
    const std::string prefix =
        folder == "." && path.find('/') == std::string::npos ? "" : folder + "/";
    return prefix + "." + name_of(path).substr(0, NAME_KEPT) + TEMP_MARK +
           (me.boot.empty() ? "0" : me.boot) + "-" + (me.ns.empty() ? "0" : me.ns) + "-" + me.pid +
           "-" + (me.start.empty() ? "0" : me.start) + "-" + std::to_string(count.fetch_add(1)) +
           TEMP_END;
}

bool all_digits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Whether a file of the folder is a temporary file whose writer has gone.
bool gone_writers_file(const std::string& name, const WriterId& me) {
    if (name.size() < 2 || name[0] != '.' || !ends_with(name, TEMP_END)) return false;
    const std::string body = name.substr(0, name.size() - std::strlen(TEMP_END));
    const size_t mark = body.rfind(TEMP_MARK);
    if (mark != std::string::npos && mark > 0) {
        // .NAME.tmp-BOOT-NS-PID-START-N
        std::vector<std::string> fields;
        size_t at = mark + std::strlen(TEMP_MARK);
        for (size_t dash; (dash = body.find('-', at)) != std::string::npos; at = dash + 1)
            fields.push_back(body.substr(at, dash - at));
        fields.push_back(body.substr(at));
        if (fields.size() != 5) return false;
        for (size_t i = 1; i < 5; ++i)
            if (!all_digits(fields[i], 0, fields[i].size())) return false;
        // A writer that could not tell all of itself cannot be told gone either.
        if (!me.known() || fields[0] == "0" || fields[1] == "0" || fields[3] == "0") return false;
        if (fields[0] != me.boot) return true; // written before this boot
        if (fields[1] != me.ns) return false;  // its pids are not ours to look up
        const std::string start = start_time_of(fields[2]);
        return start != fields[3]; // not running, or another process now
    }
    // The name earlier versions gave: .NAME.PID-COUNT-TICKS.part. Only the pid is known, so
    // the file goes only when no process has that pid.
    const size_t dot = body.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const size_t first = body.find('-', dot), second = body.find('-', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    if (!all_digits(body, dot + 1, first) || !all_digits(body, first + 1, second)) return false;
    if (second + 1 >= body.size() || body.size() - second - 1 > 6) return false;
    for (size_t i = second + 1; i < body.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(body[i]))) return false;
    const long pid = std::strtol(body.substr(dot + 1, first - dot - 1).c_str(), nullptr, 10);
    if (!me.known() || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Each folder once a run (a child made by fork keeps what its parent has done). A folder is
// known by its name and its inode, so that one made anew under an old name, or an inode
// number used again, is a new folder.
void clean_folder_once(const std::string& folder) {
    struct Done {
        std::string name;
        dev_t dev;
        ino_t ino;
    };
    static std::mutex lock;
    static std::vector<Done> done;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const Done& d : done)
            if (d.dev == st.st_dev && d.ino == st.st_ino && d.name == folder) return;
        done.push_back({folder, st.st_dev, st.st_ino});
    }
    remove_gone_writers_files(folder);
}

} // namespace

void remove_gone_writers_files(const std::string& folder) {
    const WriterId& me = this_writer();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!gone_writers_file(name, me)) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

bool under_dev(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return false;
    const std::string folder = std::filesystem::weakly_canonical(absolute.parent_path(), ec);
    return !ec && (folder == "/dev" || folder.rfind("/dev/", 0) == 0);
}

void OutputFile::allow_unnamed(bool allowed) { unnamed_allowed = allowed; }

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    install_run_end_signals();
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
    const std::string folder = folder_of(path);
    clean_folder_once(folder);
    int e = 0;
#ifdef UNNAMED_FILES
    if (unnamed_allowed) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return true;
        }
        e = errno;
        // Only a file system (or kernel) without unnamed files falls back on a name.
        if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) {
            error = failure(path, e);
            return false;
        }
    }
#endif
    if (open_named(e)) return true;
    error = failure(path, e);
    return false;
}

bool OutputFile::open_named(int& e) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = temporary_name(path_);
        // Tracked before it exists, so that no moment has it on the disk and unknown to the
        // end signals.
        slot_ = track_temporary_file(temp_.c_str());
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        e = errno;
        untrack_temporary_file(slot_);
        slot_ = -1;
        if (e != EEXIST) break;
    }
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

// Links the unnamed file under path_: directly when no file has the name, else (replace) by
// way of a named temporary file renamed over it. False with the errno in e.
bool OutputFile::link_unnamed(bool replace, int& e) {
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_);
    const auto link_as = [&](const std::string& name) {
#ifdef AT_EMPTY_PATH
        // AT_EMPTY_PATH needs a privilege most users lack; /proc names the same file.
        if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
#endif
        return ::linkat(AT_FDCWD, proc_path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (link_as(path_)) return true;
    e = errno;
    if (e != EEXIST || !replace) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = temporary_name(path_);
        slot_ = track_temporary_file(temp_.c_str());
        if (link_as(temp_)) {
            // rename takes the name itself: a link under that name is replaced, never followed.
            if (::rename(temp_.c_str(), path_.c_str()) == 0) {
                forget_temp();
                return true;
            }
            e = errno;
            ::unlink(temp_.c_str());
            forget_temp();
            return false;
        }
        e = errno;
        forget_temp();
        if (e != EEXIST) return false;
    }
    return false;
}

void OutputFile::forget_temp() {
    untrack_temporary_file(slot_);
    slot_ = -1;
    temp_.clear();
}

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
    int e = 0;
    bool named = false;
    if (unnamed_) {
        named = link_unnamed(replace, e);
        ::close(fd_);
        fd_ = -1;
        unnamed_ = false;
    } else {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0 && errno != EINTR) {
            e = errno;
            error = failure(path_, e);
            discard();
            errno = e;
            return false;
        }
        if (replace) {
            // rename takes the name itself: a link under that name is replaced, never followed.
            named = ::rename(temp_.c_str(), path_.c_str()) == 0;
        } else {
#ifdef RENAME_NOREPLACE
            named = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(),
                                RENAME_NOREPLACE) == 0;
            if (!named && (errno == EINVAL || errno == ENOSYS))
#endif
            {
                // A file system without the no-replace rename: a hard link is never made over
                // an existing name either.
                named = ::link(temp_.c_str(), path_.c_str()) == 0;
                if (named) ::unlink(temp_.c_str());
            }
        }
        if (!named) e = errno;
        if (named) forget_temp();
    }
    if (!named) {
        if (e != EEXIST) error = failure(path_, e);
        discard();
        errno = e;
        return false;
    }
    // The folder holds the new name only once it is flushed too: until then a power cut can
    // lose a file reported written.
    const int dir = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const int synced = ::fsync(dir);
        e = errno;
        ::close(dir);
        if (synced != 0 && e != EINVAL && e != EROFS) {
            error = failure(path_, e);
            errno = e;
            return false;
        }
    }
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    forget_temp();
}

bool write_whole_file(const std::string& path, const void* data, size_t count, std::string& error) {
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
