// The plain printer sink.
#include "host/printer_sink.h"

#include <cerrno>
#include <cstring>

PrinterSink::~PrinterSink() {
    if (file_) std::fclose(file_);
}

bool PrinterSink::open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PrinterSink::write(const uint8_t* bytes, size_t count) {
    if (!file_) return true;
    errno = 0;
    const bool ok = std::fwrite(bytes, 1, count, file_) == count && std::fflush(file_) == 0;
    if (ok) return true;
    // A printer that is off or a reader that went away behaves like a printer fault: the
    // bytes are lost and printing goes on.
    if (errno == EPIPE || errno == EIO || errno == ENXIO) {
        std::clearerr(file_);
        return true;
    }
    return false;
}
