// The operating-system, BIOS and console services the program calls: the only way it reaches
// the keyboard, the speaker, the clock, the printer and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/print_text.h"

// Keyboard, console path: one byte a read; a key without a character code gives 0, then its
// scan code on the next read.
uint8_t read_key();
// True when a byte can be read at once (the pending scan code of a key included).
bool key_waiting();
// One key from the console; an extended key (0 and a scan code) is read whole and gives 0,
// so that its scan code is never taken for a character.
uint8_t read_char_key();

// Keyboard, BIOS path (INT 16h, AH = 00h): waits, gives the character and scan code together.
struct BiosKey {
    uint8_t char_code;
    uint8_t scan_code;
};
BiosKey bios_read_key();

// Speaker. A frequency of 18 Hz or less does nothing.
void start_tone(uint16_t freq_hz);
void stop_tone();

void wait_ms(uint16_t delay_ms);

// Start-up services.
void console_open();
void clear_text_screen();
void set_ctrl_break_check(bool on);

// DOS time (INT 21h, AH = 2Ch) and date (AH = 2Ah).
struct DosTime {
    uint8_t hour, minute, second, hundredths;
};
struct DosDate {
    int16_t year;
    uint8_t month, day, weekday; // weekday 0 = Sunday
};
DosTime dos_get_time();
DosDate dos_get_date();

// BIOS printer (INT 17h): service 0 prints the byte, 1 initialises, 2 reads the status; the
// status byte comes back.
uint8_t bios_printer(uint8_t service, uint16_t printer, uint8_t byte);

// Each byte in order through the BIOS print-character service, as bios_printer's service 0
// prints one; the statuses it would return are not looked at.
void bios_print_bytes(const uint8_t* bytes, size_t count);

// The texts of the next print job and where they lie on its sheets, given before the job's
// first byte: a printer that makes PDFs lays them over the dots as invisible text.
void printer_texts(const std::vector<PrintText>& texts);

// The printer device LPT1, opened for raw writes at start; a failed write stops the program.
void printer_device_open();
void printer_device_write(const uint8_t* bytes, size_t count);

// Files, read in 1-byte records. A failure stops the program with a run-time error.
struct FileHandle {
    void* stream;
};
FileHandle file_open_read(const char* name);
uint32_t file_size(FileHandle& file);
void file_read(FileHandle& file, void* buffer, uint32_t count);
void file_close(FileHandle& file);

// Memory blocks; a failed request stops the program.
void* memory_get(uint32_t size);
void memory_free(void* block);

// Ends the program with this exit code. Like the run-time error stop, it first closes the
// files and frees the memory blocks the program still holds.
[[noreturn]] void end_program(int exit_code);
// Releases the files and blocks still held and drops a half-read key: the services as they
// stand when the program is loaded.
void reset_services_state();
// The files and memory blocks the program holds: none before it starts, none after its end.
size_t held_count();

// Stops the program at once with the one-line report "Runtime error N" and exit code N; with
// a cause, that line comes first.
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_READ_PAST_END = 100;
constexpr int ERROR_WRITE_FAILED = 101;
constexpr int ERROR_OUT_OF_MEMORY = 203;
[[noreturn]] void runtime_error(int number, const std::string& cause = "");
