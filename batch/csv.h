// Reads a CSV file as RFC 4180 lays it out: records of fields separated by commas, fields
// optionally in double quotes (a quote inside doubled), records ended by CRLF or LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CsvRecord {
    int line; // the line the record starts on, from 1
    std::vector<std::string> fields;
};

// Splits the whole text into records. The text must be UTF-8; a byte order mark at its start
// is skipped, and empty lines between records are passed over. False with the line of the
// fault and a reason when the text is not UTF-8, a quote is left open, a quoted field has
// more after its closing quote, a quote stands inside an unquoted field, or a carriage return
// is not followed by a line feed.
bool read_csv(std::string_view text, std::vector<CsvRecord>& records, int& error_line,
              std::string& error);

// A field as a CSV writer puts it: in quotes, with quotes doubled, when it holds a comma, a
// quote or a line break; as it is otherwise.
std::string csv_field(std::string_view field);
