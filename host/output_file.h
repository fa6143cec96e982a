// A file written whole or not at all. The bytes go to a new temporary file in the folder of the
// file's name, which takes that name only when everything is written and flushed, and the
// folder is then flushed too; on any failure the temporary file is removed and an earlier file
// of the name is left as it was. A name that is a symbolic link is replaced by the new file:
// the link's target is never written. A name held by anything else (a device, a pipe, a
// folder) is refused.
//
// Nothing of it outlives the run. Where the file system offers them (Linux, O_TMPFILE) the
// temporary file has no name at all until it is linked under its own, so that nothing is left
// however the process ends. Elsewhere it is a hidden name that says which process writes it
// (.NAME.tmp-BOOT-NS-PID-START-N.part: the boot, the pid namespace, the pid and its start
// time): the end signals remove it (host/run_end.h), and the first writer into a folder in a
// run removes those whose writer has gone (a kill, a power cut).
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

    // Creates the temporary file for path in the same folder: unnamed, or a new name (O_EXCL,
    // never through a link). False with "PATH: reason" in error.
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

    // Whether open may make unnamed files; the tests turn it off to try what other file
    // systems get.
    static void allow_unnamed(bool allowed);

private:
    bool finish(bool replace, std::string& error);
    bool link_unnamed(bool replace, int& e);
    bool open_named(int& e);
    void forget_temp();
    std::string path_, temp_;
    int fd_ = -1;
    int slot_ = -1;        // of temp_ among the files the end signals remove
    bool unnamed_ = false; // the file has no name yet (O_TMPFILE)
    bool failed_ = false;
};

// The folder a path names a file in: "." for a bare name, "/" for a file at the root.
std::string folder_of(const std::string& path);

// Whether the file a path names lies in /dev or a folder under it, however the path is written
// (relative, with .., through links). No file is made there: a name under /dev that is not
// there is a device that is not there.
bool under_dev(const std::string& path);

// Removes the temporary files of writers that have gone from folder (their names say which
// they were; a file of a writer that may still run is kept). OutputFile::open does it once
// a run for each folder it writes into.
void remove_gone_writers_files(const std::string& folder);

// The whole of bytes as the file path, by way of an OutputFile.
bool write_whole_file(const std::string& path, const void* data, size_t count, std::string& error);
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
