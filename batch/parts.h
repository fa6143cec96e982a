// The two passes of the batch tools over many cores. The text after the header is cut into
// parts of whole records; worker threads check or compute the parts, and their results are
// taken in the file's order, so that what comes out is the same bytes whatever the number of
// workers. Only a few parts are under way at a time, so a file of any length takes the same
// memory.
#pragma once

#include <string>

#include "batch/batch.h"

// The cores this process may run on.
int processor_count();

// The first pass after the header, on jobs workers: check_entries without each entry's own
// check. False with one line in error, the first fault in the file's order.
bool check_entries_on(int jobs, CsvReader& csv, EntryReader& reader, EntriesSummary& summary,
                      std::string& error);

// Where the second pass on workers puts what it makes, a part at a time in the file's order:
// its worksheets' lines and its refusal lines, these with their control characters escaped as
// every message line shows outside input. False with one line in error when they cannot be
// kept, which ends the pass.
class PartsOutput {
public:
    virtual ~PartsOutput() = default;
    virtual bool write(const std::string& worksheets, const std::string& refusals,
                       std::string& error) = 0;
};

// The second pass after the header, on jobs workers: compute_entries, a part at a time, the
// headings as heading_cell writes them.
int compute_entries_on(int jobs, CsvReader& csv, EntryReader& reader, PartsOutput& output,
                       std::string& error, bool headings_as_read = false);
