// The batch tools' work apart from their command line: a CSV of entries to the worksheets'
// CSV, with a line for every refused entry. A file is read twice, one entry at a time: the
// first pass checks its structure, so that a file that is not a CSV of entries gives no
// worksheet at all, and the second checks and computes each entry and writes its line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/csv.h"
#include "batch/entries.h"

// Exit codes of the batch tools.
constexpr int BATCH_ALL_ACCEPTED = 0;
constexpr int BATCH_SOME_REFUSED = 1;
constexpr int BATCH_BAD_INPUT = 2; // the file cannot be read, or is not a CSV of entries

// One entry of the file: the line its record starts on and its fields in column order.
struct BatchEntry {
    int line = 0;
    std::string fields[ENTRY_COLUMNS];
};

// The entries of a CSV, one at a time, after its header.
class EntryReader {
public:
    // name is the file's name as the messages give it.
    EntryReader(CsvReader& csv, std::string name);
    // A reader of a part of the same text, after the header that reader has read.
    EntryReader(CsvReader& csv, const EntryReader& header);
    // Reads the header; false with one line in error ("NAME:LINE: reason") when the text is
    // not well-formed CSV or the header does not name each column once.
    bool read_header(std::string& error);
    // The next entry; false at the end (error empty) or with one line in error when the text
    // is not well-formed CSV or the record's field count differs from the header's.
    bool next(BatchEntry& entry, std::string& error);
    // The same, keeping only the line the entry starts on: its fields are checked, not kept.
    bool skip(int& line, std::string& error);
    const std::string& name() const { return name_; }

private:
    std::string fault(std::string_view reason) const;
    bool next_record(size_t keep, std::string& error);
    CsvReader& csv_;
    std::string name_;
    CsvRecord record_;
    int position_[ENTRY_COLUMNS] = {};
    size_t width_ = 0;
};

// What the first pass learns of a file of entries.
struct EntriesSummary {
    size_t entries = 0;
    int last_line = 0;   // the line the last entry starts on
    size_t accepted = 0; // with the entries checked: those the form accepts
};

// The first pass: the header and the shape of every record, and with check_each every entry
// by the form's rules too. False with one line in error.
bool check_entries(EntryReader& reader, bool check_each, EntriesSummary& summary,
                   std::string& error);

// Where the second pass puts what it makes.
class BatchOutput {
public:
    virtual ~BatchOutput() = default;
    // An accepted entry and its line of the output CSV; false with one line in error when it
    // cannot be kept, which ends the pass.
    virtual bool worksheet(const BatchEntry& entry, const std::string& line,
                           std::string& error) = 0;
    // The line of a refused entry ("NAME:LINE: COLUMN: reason\n").
    virtual void refusal(const std::string& line) = 0;
};

// The header line of the output CSV.
std::string worksheet_header();
// A heading as the output CSV's cell holds it. A spreadsheet takes a cell that begins with
// =, +, -, @, a tab or a carriage return as a formula and runs it, so such a heading is
// written after an apostrophe, which spreadsheets show as text; with as_read, as it was read.
std::string heading_cell(const std::string& heading, bool as_read);
// The second pass, after the header: each entry checked and, when accepted, its worksheet
// computed and given to the output, its heading as heading_cell writes it. BATCH_ALL_ACCEPTED
// or BATCH_SOME_REFUSED, or BATCH_BAD_INPUT with one line in error when the file or the output
// failed. With most, it stops after that many entries.
int compute_entries(EntryReader& reader, BatchOutput& output, std::string& error,
                    bool headings_as_read = false, size_t most = SIZE_MAX);

// Both passes over a CSV in memory, as the tool runs them without PDFs: the output CSV in out
// and the refusals in err, or BATCH_BAD_INPUT with only the error line in err.
int compute_csv(std::string_view csv, const std::string& name, std::string& out, std::string& err,
                bool headings_as_read = false);
