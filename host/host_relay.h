// A host that hands every call on to another one, for the tests and fuzzers that watch some of
// the calls a program makes: they override those and call the relay's own.
#pragma once

#include <cstdlib>

#include "host/host.h"

class HostRelay : public Host {
public:
    explicit HostRelay(Host& inner) : inner_(inner) {}

    void console_open() override { inner_.console_open(); }
    void printer_open() override { inner_.printer_open(); }
    void device_errors_ignored() override { inner_.device_errors_ignored(); }
    void break_check_off() override { inner_.break_check_off(); }
    void text_screen_clear() override { inner_.text_screen_clear(); }
    bool hercules_card() override { return inner_.hercules_card(); }
    void display_open() override { inner_.display_open(); }
    void display_close() override { inner_.display_close(); }
    bool key_ready() override { return inner_.key_ready(); }
    KeyStroke take_key() override { return inner_.take_key(); }
    void wait_ms(uint32_t ms) override { inner_.wait_ms(ms); }
    LocalTime local_time() override { return inner_.local_time(); }
    void tone_on(uint16_t freq_hz) override { inner_.tone_on(freq_hz); }
    void tone_off() override { inner_.tone_off(); }
    bool printer_write(const uint8_t* bytes, size_t count) override {
        return inner_.printer_write(bytes, count);
    }
    uint8_t printer_status() override { return inner_.printer_status(); }
    uint8_t printer_init() override { return inner_.printer_init(); }
    void printer_texts(const std::vector<PrintText>& texts) override {
        inner_.printer_texts(texts);
    }
    std::FILE* file_open(const char* name, std::string& why) override {
        return inner_.file_open(name, why);
    }
    [[noreturn]] void end(int exit_code, const char* message) override {
        inner_.end(exit_code, message);
        std::abort(); // the inner host's end does not return
    }

private:
    Host& inner_;
};
