// From a CSV of entries to the worksheets' CSV.
#include "batch/batch.h"

#include "batch/csv.h"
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

// A header name as a message shows it: in quotes, control characters escaped, so that the
// message stays one line.
std::string shown_name(const std::string& name) {
    std::string shown = "\"";
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) {
            const char* hex = "0123456789abcdef";
            shown += std::string("\\x") + hex[code >> 4] + hex[code & 15];
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

// Where each entry column stands in the header; false with a reason when it is wrong.
bool map_header(const std::vector<std::string>& header, int (&position)[ENTRY_COLUMNS],
                std::string& reason) {
    for (int& p : position)
        p = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        int column = -1;
        for (int c = 0; c < ENTRY_COLUMNS; ++c)
            if (header[i] == ENTRY_COLUMN_NAMES[c]) column = c;
        if (column < 0) {
            reason = "header: unknown column " + shown_name(header[i]) + "; the columns are " +
                     column_list();
            return false;
        }
        if (position[column] >= 0) {
            reason = "header: column " + header[i] + " appears twice";
            return false;
        }
        position[column] = static_cast<int>(i);
    }
    for (int c = 0; c < ENTRY_COLUMNS; ++c) {
        if (position[c] < 0) {
            reason = std::string("header: column ") + ENTRY_COLUMN_NAMES[c] +
                     " is missing; the columns are " + column_list();
            return false;
        }
    }
    return true;
}
} // namespace

bool read_entries(std::string_view csv, const std::string& name, std::vector<BatchEntry>& entries,
                  std::string& error) {
    entries.clear();
    std::vector<CsvRecord> records;
    int line = 0;
    std::string reason;
    if (!read_csv(csv, records, line, reason)) {
        error = at_line(name, line) + reason;
        return false;
    }
    if (records.empty()) {
        error = name + ": empty file; the first line must name the columns " + column_list();
        return false;
    }
    int position[ENTRY_COLUMNS];
    if (!map_header(records[0].fields, position, reason)) {
        error = at_line(name, records[0].line) + reason;
        return false;
    }
    const size_t width = records[0].fields.size();
    entries.reserve(records.size() - 1);
    for (size_t r = 1; r < records.size(); ++r) {
        CsvRecord& record = records[r];
        if (record.fields.size() != width) {
            error = at_line(name, record.line) + std::to_string(record.fields.size()) +
                    (record.fields.size() == 1 ? " field" : " fields") + " where the header has " +
                    std::to_string(width);
            entries.clear();
            return false;
        }
        BatchEntry& entry = entries.emplace_back();
        entry.line = record.line;
        for (int c = 0; c < ENTRY_COLUMNS; ++c)
            entry.fields[c] = std::move(record.fields[static_cast<size_t>(position[c])]);
    }
    return true;
}

std::string worksheet_header() {
    std::string header = "line,heading";
    for (const char* column : WORKSHEET_COLUMN_NAMES)
        header += std::string(",") + column;
    return header + "\n";
}

int compute_entries(const std::vector<BatchEntry>& entries, const std::string& name,
                    std::string& out, std::string& err, std::vector<const BatchEntry*>& accepted) {
    accepted.clear();
    out += worksheet_header();
    std::string texts[WORKSHEET_COLUMNS];
    for (const BatchEntry& entry : entries) {
        Refusal refusal;
        if (!enter_entry(entry.fields, refusal)) {
            err += at_line(name, entry.line) + ENTRY_COLUMN_NAMES[refusal.column] + ": " +
                   refusal.reason + "\n";
            continue;
        }
        accepted.push_back(&entry);
        worksheet_texts(texts);
        out += std::to_string(entry.line);
        out += ',';
        out += csv_field(heading_csv_text());
        for (const std::string& t : texts) {
            out += ',';
            out += csv_field(t);
        }
        out += '\n';
    }
    return accepted.size() == entries.size() ? BATCH_ALL_ACCEPTED : BATCH_SOME_REFUSED;
}
