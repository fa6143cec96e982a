// Where printed bytes go: appended to the file named by TAXCALC_PRINTER, or discarded when it
// is unset. Both hosts use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class PrinterSink {
public:
    ~PrinterSink();
    // Opens the sink named by path (empty: discard). False with a reason when it cannot.
    bool open(const std::string& path, std::string& error);
    // Delivers the bytes before returning. Device faults lose the bytes and still count as
    // written; false only for a failure the program must report.
    bool write(const uint8_t* bytes, size_t count);

private:
    std::FILE* file_ = nullptr;
};
