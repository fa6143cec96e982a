// The seam between the program and the machine it runs on. The services layer (devices/) and
// the graphics layer (gfx/) call it; three backends implement it (backends/): window/ (SDL2),
// headless/ and web/ (the browser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/print_text.h"

// One key as the PC keyboard BIOS delivers it.
struct KeyStroke {
    uint8_t char_code; // 0 for keys without a character (function keys, arrows, Alt+letter)
    uint8_t scan_code; // scan code set 1
};

struct LocalTime {
    int16_t year;
    uint8_t month, day, weekday; // weekday 0 = Sunday
    uint8_t hour, minute, second, hundredths;
};

class Host {
public:
    virtual ~Host() = default;

    // Start-up services, called once each in the program's start-up order.
    virtual void console_open() = 0;          // keyboard, speaker and timing are usable after it
    virtual void printer_open() = 0;          // the printer device is ready for raw writes
    virtual void device_errors_ignored() = 0; // device errors never prompt or stop the program
    virtual void break_check_off() = 0;       // Ctrl-Break and SIGINT no longer stop the program
    virtual void text_screen_clear() = 0;

    // Display. The page is screen() (host/screen.h).
    virtual bool hercules_card() = 0; // what the display detection reports
    virtual void display_open() = 0;  // screen() has its size now: start showing it
    virtual void display_close() = 0; // back to text mode; the page is no longer shown

    // Keyboard. Both may present the page; neither spins a core while nothing happens.
    virtual bool key_ready() = 0;     // a key is queued; consumes nothing
    virtual KeyStroke take_key() = 0; // waits for a key and removes it from the queue

    // Time.
    virtual void wait_ms(uint32_t ms) = 0; // returns after exactly ms of the host's clock
    virtual LocalTime local_time() = 0;    // the wall clock the DOS time and date read

    // Speaker.
    virtual void tone_on(uint16_t freq_hz) = 0; // sounds until tone_off; replaces a sounding tone
    virtual void tone_off() = 0;

    // Printer: the device path and the BIOS path deliver to the same printer, in call order.
    virtual bool printer_write(const uint8_t* bytes, size_t count) = 0; // false: write failed
    virtual uint8_t printer_status() = 0; // BIOS status byte: bit 3 error, 4 selected, 5 paper
    virtual uint8_t printer_init() = 0;   // BIOS initialise; returns the status
    // The texts of the next job and where they lie on its sheets, given before its first
    // byte; printers that make PDFs lay them over the dots as text, others drop them.
    virtual void printer_texts(const std::vector<PrintText>& texts) = 0;

    // Files: opens a data file for reading, from the current folder or else the program's
    // data folder; null with errno set when it is in neither or cannot be opened, and why
    // then names the file and the places it was looked for in.
    virtual std::FILE* file_open(const char* name, std::string& why) = 0;

    // Ends the run: closes the display, writes message (when not null, one or more lines) on
    // standard error, and ends the process with exit_code.
    [[noreturn]] virtual void end(int exit_code, const char* message) = 0;
};

// The host the program runs on; set once before the program starts.
Host& host();
void set_host(Host* h);
