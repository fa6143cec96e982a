// The batch tools' work apart from their command line: a CSV of entries to the worksheets'
// CSV, with a line for every refused entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/entries.h"

// Exit codes of the batch tools.
constexpr int BATCH_ALL_ACCEPTED = 0;
constexpr int BATCH_SOME_REFUSED = 1;
constexpr int BATCH_BAD_INPUT = 2; // the file cannot be read, or is not a CSV of entries

// One entry of the file: the line its record starts on and its fields in column order.
struct BatchEntry {
    int line;
    std::string fields[ENTRY_COLUMNS];
};

// Reads the header and the records of a CSV of entries. False with one line in error
// ("NAME:LINE: reason") when the text is not well-formed CSV, its header does not name each
// column once, or a record's field count differs from the header's.
bool read_entries(std::string_view csv, const std::string& name, std::vector<BatchEntry>& entries,
                  std::string& error);

// The header line of the output CSV.
std::string worksheet_header();
// Checks each entry and computes the worksheet of each one accepted: its output line goes to
// out, and a refusal goes to err as "NAME:LINE: COLUMN: reason". accepted lists the entries
// that passed. Returns BATCH_ALL_ACCEPTED or BATCH_SOME_REFUSED.
int compute_entries(const std::vector<BatchEntry>& entries, const std::string& name,
                    std::string& out, std::string& err, std::vector<const BatchEntry*>& accepted);
