// What the tests share: a headless host driven in-process, and ways to look at the page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/screen.h"

class HeadlessTest : public ::testing::Test {
protected:
    // A new headless host with these options, made the current host.
    HeadlessHost& start_host(HeadlessOptions options = {});
    // A host and the display up, as after the program's display start-up: the viewport set
    // to the whole screen and cleared.
    HeadlessHost& start_display(bool hercules = false);
    // Queues keys: each character as typed, or a key name when it stands alone.
    void press_keys(std::string_view typed);
    void press_named(std::string_view name);
    HeadlessHost& machine() { return *host_; }

private:
    std::unique_ptr<HeadlessHost> host_;
};

// Pixels of the page that differ from index 0.
int count_lit(const Screen& s);
// Pixels of one colour.
int count_colour(const Screen& s, uint8_t colour);
// The pixels of the page inside a rectangle, row by row, as characters: '.' for 0, and the
// hexadecimal digit of the colour otherwise. For tests that state a small picture.
std::string page_picture(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// A whole program run as its own process.
struct ProgramRun {
    int exit_code;
    std::string err; // what it wrote on standard error
};
ProgramRun run_program(const std::string& program, const std::string& script,
                       const std::vector<std::string>& env = {});
std::string temp_dir();

// The folder beside the built programs that holds their data files (LOGO.PIC).
std::string program_data_dir();
