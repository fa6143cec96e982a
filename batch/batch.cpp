// From a CSV of entries to the worksheets' CSV, in two passes over the file.
#include "batch/batch.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "host/excerpt.h"
#include "tax/input.h"

namespace {
std::string at_line(const std::string& name, int line) {
    return name + ":" + std::to_string(line) + ": ";
}

std::string column_list() {
    std::string list;
    for (int c = 0; c < ENTRY_COLUMNS; ++c)
        list += (c ? "," : "") + std::string(ENTRY_COLUMN_NAMES[c]);
    return list;
}

// A header name as a message shows it: an excerpt in quotes, so that the message stays one
// short line.
std::string shown_name(const std::string& name) { return "\"" + excerpt(name) + "\""; }

// Where each entry column stands in the header; false with a reason when it is wrong.
bool map_header(const CsvRecord& header, int (&position)[ENTRY_COLUMNS], std::string& reason) {
    // Every slot starts at -1 because 0 is a real position, the first field; the duplicate and
    // missing checks below both rely on that mark.
    for (int& p : position)
        p = -1;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        int column = -1;
        for (int c = 0; c < ENTRY_COLUMNS; ++c)
            if (header.fields[i] == ENTRY_COLUMN_NAMES[c]) column = c;
        if (column < 0) {
            reason = "header: unknown column " + shown_name(header.fields[i]) +
                     "; the columns are " + column_list();
            return false;
        }
        // The name has matched a known column exactly by now, so the message can quote it whole,
        // without shown_name.
        if (position[column] >= 0) {
            reason = "header: column " + header.fields[i] + " appears twice";
            return false;
        }
        position[column] = static_cast<int>(i);
    }
    // With unknown and repeated names already refused, passing this loop means each column stands
    // at exactly one position and the header has exactly ENTRY_COLUMNS fields.
    for (int c = 0; c < ENTRY_COLUMNS; ++c) {
        if (position[c] < 0) {
            reason = std::string("header: column ") + ENTRY_COLUMN_NAMES[c] +
                     " is missing; the columns are " + column_list();
            return false;
        }
    }
    return true;
}

// The line feed must stay the last character: an output may cut it off before printing, as the
// command-line tool's does.
std::string refusal_line(const std::string& name, int line, const Refusal& refusal) {
    return at_line(name, line) + ENTRY_COLUMN_NAMES[refusal.column] + ": " + refusal.reason + "\n";
}

// The output line of the entry just entered.
void worksheet_line(int line, bool headings_as_read, std::string& out) {
    // Assignment drops the previous entry's line, so the caller can reuse one string for the whole
    // pass. The heading and the worksheet fields are fetched without naming an entry, so this must
    // run after enter_entry accepts one and before the next is entered.
    out = std::to_string(line);
    out += ',';
    append_csv_field(out, heading_cell(heading_csv_text(), headings_as_read));
    append_worksheet_fields(out);
    out += '\n';
}
} // namespace

EntryReader::EntryReader(CsvReader& csv, std::string name) : csv_(csv), name_(std::move(name)) {}

// Copies the name, column positions and width, so next and skip work at once; read_header must not
// be called on a part that has no header.
EntryReader::EntryReader(CsvReader& csv, const EntryReader& header)
    : csv_(csv), name_(header.name_), width_(header.width_) {
    std::copy(std::begin(header.position_), std::end(header.position_), position_);
}

std::string EntryReader::fault(std::string_view reason) const {
    if (csv_.read_errno() != 0 || csv_.copy_errno() != 0) return std::string(reason);
    return at_line(name_, csv_.error_line()) + csv_.error();
}

bool EntryReader::read_header(std::string& error) {
    // One field more than the columns is enough to find what is wrong with a longer header.
    if (!csv_.next(record_, ENTRY_COLUMNS + 1)) {
        error = csv_.failed()
                    ? fault("")
                    : name_ + ": empty file; the first line must name the columns " + column_list();
        return false;
    }
    std::string reason;
    if (!map_header(record_, position_, reason)) {
        error = at_line(name_, record_.line) + reason;
        return false;
    }
    width_ = record_.field_count;
    return true;
}

bool EntryReader::next_record(size_t keep, std::string& error) {
    // Cleared first, so that a message left by an earlier call cannot make a normal end look like
    // a fault to callers that test error for being empty.
    error.clear();
    if (!csv_.next(record_, keep)) {
        if (csv_.failed()) error = fault("");
        return false;
    }
    // field_count includes the fields that were not kept, so the shape is checked even when skip
    // passes a keep of 0.
    if (record_.field_count != width_) {
        error = at_line(name_, record_.line) + std::to_string(record_.field_count) +
                (record_.field_count == 1 ? " field" : " fields") + " where the header has " +
                std::to_string(width_);
        return false;
    }
    return true;
}

bool EntryReader::next(BatchEntry& entry, std::string& error) {
    if (!next_record(width_, error)) return false;
    entry.line = record_.line;
    // Puts the fields in column order whatever the header's order: if column 0 stands third,
    // position_[0] is 2 and fields[0] takes record field 2. The positions are distinct and below
    // width_, so no field is taken twice. The strings swapped into record_ are stale, but the CSV
    // reader clears each before filling it.
    for (int c = 0; c < ENTRY_COLUMNS; ++c)
        entry.fields[c].swap(record_.fields[static_cast<size_t>(position_[c])]);
    return true;
}

bool EntryReader::skip(int& line, std::string& error) {
    if (!next_record(0, error)) return false;
    line = record_.line;
    return true;
}

bool check_entries(EntryReader& reader, bool check_each, EntriesSummary& summary,
                   std::string& error) {
    summary = {};
    BatchEntry entry;
    Refusal refusal;
    // Refused entries count too: five entries with two refused give entries 5 and accepted 3.
    // Without check_each no field is looked at and accepted stays 0.
    while (check_each ? reader.next(entry, error) : reader.skip(entry.line, error)) {
        ++summary.entries;
        summary.last_line = entry.line;
        if (check_each && enter_entry(entry.fields, refusal)) ++summary.accepted;
    }
    return error.empty();
}

// The column order must match the one worksheet_line writes: line, heading, then the worksheet
// fields.
std::string worksheet_header() {
    std::string header = "line,heading";
    for (const char* column : WORKSHEET_COLUMN_NAMES)
        header += std::string(",") + column;
    return header + "\n";
}

// Only the first character decides: =1+2 becomes '=1+2, while a=b is unchanged. It runs before the
// CSV quoting, so the apostrophe lands inside any quotes.
std::string heading_cell(const std::string& heading, bool as_read) {
    if (as_read || heading.empty() ||
        std::string_view("=+-@\t\r").find(heading[0]) == std::string_view::npos)
        return heading;
    return "'" + heading;
}

int compute_entries(EntryReader& reader, BatchOutput& output, std::string& error,
                    bool headings_as_read, size_t most) {
    bool refused = false;
    BatchEntry entry;
    std::string line;
    // The limit is tested before reading, so the record after the last one wanted stays unread in
    // the reader. Refused entries count towards it.
    for (size_t n = 0; n < most && reader.next(entry, error); ++n) {
        Refusal refusal;
        if (!enter_entry(entry.fields, refusal)) {
            output.refusal(refusal_line(reader.name(), entry.line, refusal));
            refused = true;
            continue;
        }
        worksheet_line(entry.line, headings_as_read, line);
        // A failing output ends the pass at once, but lines handed over earlier remain with it;
        // the caller must discard them if they are unwanted.
        if (!output.worksheet(entry, line, error)) return BATCH_BAD_INPUT;
    }
    if (!error.empty()) return BATCH_BAD_INPUT;
    return refused ? BATCH_SOME_REFUSED : BATCH_ALL_ACCEPTED;
}

namespace {
// Holds references only, so both strings must outlive it. It never reports a failure, so with it
// BATCH_BAD_INPUT can only come from the reader.
class StringOutput : public BatchOutput {
public:
    StringOutput(std::string& out, std::string& err) : out_(out), err_(err) {}
    bool worksheet(const BatchEntry&, const std::string& line, std::string&) override {
        out_ += line;
        return true;
    }
    void refusal(const std::string& line) override { err_ += line; }

private:
    std::string &out_, &err_;
};
} // namespace

int compute_csv(std::string_view csv, const std::string& name, std::string& out, std::string& err,
                bool headings_as_read) {
    out.clear();
    err.clear();
    {
        CsvReader first(csv);
        EntryReader reader(first, name);
        EntriesSummary summary;
        // This pass checks structure alone, since check_each is false; refused values come to
        // light in the second pass. The reader's messages have no line feed, so one is added.
        if (!reader.read_header(err) || !check_entries(reader, false, summary, err)) {
            err += '\n';
            return BATCH_BAD_INPUT;
        }
    }
    // A CsvReader only moves forward, so the second pass needs a new one over the same text, and
    // its header must be read again to map the columns.
    CsvReader second(csv);
    EntryReader reader(second, name);
    // Kept apart from err, which collects the refusals during this pass.
    std::string error;
    if (!reader.read_header(error)) {
        err = error + "\n";
        return BATCH_BAD_INPUT;
    }
    out = worksheet_header();
    StringOutput output(out, err);
    const int code = compute_entries(reader, output, error, headings_as_read);
    // Replaces whatever was gathered, the header line and any refusals included, so a caller never
    // gets part of a result with this code.
    if (code == BATCH_BAD_INPUT) {
        out.clear();
        err = error + "\n";
    }
    return code;
}
