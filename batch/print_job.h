// An entry's print, as Ctrl-P on its worksheet makes it: the print layout drawn on the page of
// a headless host and its ESC/P job captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/headless/headless_host.h"
#include "batch/entries.h"

// Makes a headless host the current one and starts what printing uses, as the program's
// start-up does: the console, the printer device and the VGA display.
void start_print_host(HeadlessHost& machine);

// The ESC/P job of an entry's print layout, on a host started by start_print_host. False with
// the refusal when the entry does not pass the form's checks.
bool print_entry_job(HeadlessHost& machine, const std::string (&fields)[ENTRY_COLUMNS],
                     std::vector<uint8_t>& job, Refusal& refusal);
