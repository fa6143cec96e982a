// A file written whole or not at all. The bytes go to a new temporary file in the folder of the
// file's name, which takes that name only when everything is written and flushed; on any
// failure the temporary file is removed and an earlier file of the name is left as it was.
// A name that is a symbolic link is replaced by the new file: the link's target is never
// written. A name held by anything else (a device, a pipe, a folder) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // a file not committed is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for path: a new name in the same folder (O_EXCL, never
    // through a link). False with "PATH: reason" in error.
    bool open(const std::string& path, std::string& error);
    // The descriptor of the temporary file, for writers that want it; -1 when not open.
    int fd() const { return fd_; }
    // Appends bytes; false with "PATH: reason" in error (a full disk, say).
    bool write(const void* data, size_t count, std::string& error);
    // Flushes the file to the disk and gives it its name, replacing what had it.
    bool commit(std::string& error);
    // The same, but only when no file has the name yet: false with errno EEXIST (and
    // nothing written under the name) when one has, so that a caller can try another name.
    bool commit_new(std::string& error);
    // Drops the temporary file.
    void discard();
    const std::string& path() const { return path_; }

private:
    bool finish(bool replace, std::string& error);
    std::string path_, temp_;
    int fd_ = -1;
    bool failed_ = false;
};

// The whole of bytes as the file path, by way of an OutputFile.
bool write_whole_file(const std::string& path, const void* data, size_t count,
                      std::string& error);
inline bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes,
                             std::string& error) {
    return write_whole_file(path, bytes.data(), bytes.size(), error);
}

// The bytes as a new file stem + extension, or stem-2 + extension, stem-3 ... (up to -9999)
// when the name is taken, by way of an OutputFile and commit_new: a file of the name, a link
// or anything else, is never touched, and writers racing for a name each end with their own.
// True with the name used in path; false with "PATH: reason" in error and errno set.
bool write_numbered_file(const std::string& stem, const std::string& extension, const void* data,
                         size_t count, std::string& path, std::string& error);
