// The services over the host: the console's byte-at-a-time key reads beside the BIOS reads,
// the speaker, the clock, the printer, files, memory and the run-time error stop.
#include "devices/services.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"

namespace {
// The scan code of a key whose 0 a console read has given and whose second byte it has not
// yet taken.
bool scan_pending = false;
uint8_t pending_scan = 0;

// The files and memory blocks the program holds. Its end releases them, as DOS does at a
// program's end, so a run stopped by a run-time error in the middle of a read leaves nothing
// open behind it.
std::vector<std::FILE*> open_files;
std::vector<void*> held_blocks;

void release_held() {
    for (std::FILE* f : open_files)
        std::fclose(f);
    open_files.clear();
    for (void* b : held_blocks)
        std::free(b);
    held_blocks.clear();
}

template <typename T> bool forget(std::vector<T>& held, T item) {
    const auto at = std::find(held.begin(), held.end(), item);
    if (at == held.end()) return false;
    held.erase(at);
    return true;
}
} // namespace

void reset_services_state() {
    release_held();
    scan_pending = false;
    pending_scan = 0;
}

size_t held_count() { return open_files.size() + held_blocks.size(); }

uint8_t read_key() {
    if (scan_pending) {
        scan_pending = false;
        return pending_scan;
    }
    const KeyStroke k = host().take_key();
    if (k.char_code == 0) {
        scan_pending = true;
        pending_scan = k.scan_code;
    }
    return k.char_code;
}

bool key_waiting() { return scan_pending || host().key_ready(); }

uint8_t read_char_key() {
    const uint8_t k = read_key();
    if (k == 0) read_key();
    return k;
}

BiosKey bios_read_key() {
    // A key whose first byte the console path took is finished here as a whole key, so that
    // neither path splits or loses a key and a waiting second byte never keeps the menu's
    // clock standing in a read that has nothing to wait for.
    if (scan_pending) {
        scan_pending = false;
        return {0, pending_scan};
    }
    const KeyStroke k = host().take_key();
    return {k.char_code, k.scan_code};
}

void start_tone(uint16_t freq_hz) {
    if (freq_hz <= 18) return; // below what the speaker's timer divisor can give
    host().tone_on(freq_hz);
}

void stop_tone() { host().tone_off(); }

void wait_ms(uint16_t delay_ms) { host().wait_ms(delay_ms); }

void console_open() {
    scan_pending = false; // a new console has no half-read key
    host().console_open();
}
void clear_text_screen() { host().text_screen_clear(); }

void set_ctrl_break_check(bool on) {
    if (!on) host().break_check_off();
}

DosTime dos_get_time() {
    const LocalTime t = host().local_time();
    return {t.hour, t.minute, t.second, t.hundredths};
}

DosDate dos_get_date() {
    const LocalTime t = host().local_time();
    return {t.year, t.month, t.day, t.weekday};
}

uint8_t bios_printer(uint8_t service, uint16_t /*printer: one printer is attached*/, uint8_t byte) {
    switch (service) {
    case 0:
        // The BIOS path's status is what tells of a failure; the byte is simply lost.
        host().printer_write(&byte, 1);
        return host().printer_status();
    case 1:
        return host().printer_init();
    default:
        return host().printer_status();
    }
}

void bios_print_bytes(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    host().printer_write(bytes, count);
    host().printer_status();
}

void printer_texts(const std::vector<PrintText>& texts) { host().printer_texts(texts); }

void printer_device_open() { host().printer_open(); }

void printer_device_write(const uint8_t* bytes, size_t count) {
    if (!host().printer_write(bytes, count)) runtime_error(ERROR_WRITE_FAILED);
}

FileHandle file_open_read(const char* name) {
    // A file that cannot be opened is named, with where it was looked for, before the report.
    std::string why;
    std::FILE* f = host().file_open(name, why);
    if (!f) {
        switch (errno) {
        case EACCES:
        case EPERM:
        case EISDIR:
            runtime_error(ERROR_ACCESS_DENIED, why);
        case ENOTDIR:
            runtime_error(ERROR_PATH_NOT_FOUND, why);
        default:
            runtime_error(ERROR_FILE_NOT_FOUND, why);
        }
    }
    open_files.push_back(f);
    return {f};
}

uint32_t file_size(FileHandle& file) {
    auto* f = static_cast<std::FILE*>(file.stream);
    struct stat st;
    if (fileno(f) < 0) { // a stream in memory: its end is its size
        const long here = std::ftell(f);
        if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) runtime_error(ERROR_READ_PAST_END);
        const long size = std::ftell(f);
        if (size < 0 || std::fseek(f, here, SEEK_SET) != 0) runtime_error(ERROR_READ_PAST_END);
        return static_cast<uint32_t>(std::min<long>(size, UINT32_MAX));
    }
    if (fstat(fileno(f), &st) != 0) runtime_error(ERROR_READ_PAST_END);
    // A pipe or a device has no size, as a DOS device has none; a size past what 32 bits
    // count stays the largest, never wrapping to a small one.
    if (!S_ISREG(st.st_mode)) return 0;
    return st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX
                                                       : static_cast<uint32_t>(st.st_size);
}

void file_read(FileHandle& file, void* buffer, uint32_t count) {
    auto* f = static_cast<std::FILE*>(file.stream);
    if (std::fread(buffer, 1, count, f) != count) runtime_error(ERROR_READ_PAST_END);
}

void file_close(FileHandle& file) {
    auto* f = static_cast<std::FILE*>(file.stream);
    file.stream = nullptr;
    if (f && forget(open_files, f) && std::fclose(f) != 0) runtime_error(ERROR_READ_PAST_END);
}

void* memory_get(uint32_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) runtime_error(ERROR_OUT_OF_MEMORY);
    held_blocks.push_back(block);
    return block;
}

// A block the program does not hold (null, or one its end released) is left alone.
void memory_free(void* block) {
    if (forget(held_blocks, block)) std::free(block);
}

void end_program(int exit_code) {
    release_held();
    host().end(exit_code, nullptr);
    std::abort(); // the host's end does not return
}

void runtime_error(int number, const std::string& cause) {
    const std::string line =
        (cause.empty() ? "" : cause + "\n") + "Runtime error " + std::to_string(number);
    release_held();
    host().end(number, line.c_str());
    std::abort(); // the host's end does not return
}
