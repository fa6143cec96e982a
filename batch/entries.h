// Entries of the batch tools: the columns of an entry, its check by the form's rules, and the
// worksheet's lines as texts.
#pragma once

#include <string>

// The input columns: the heading, then form rows 1 to 11.
constexpr int ENTRY_COLUMNS = 12;
extern const char* const ENTRY_COLUMN_NAMES[ENTRY_COLUMNS];

// Why an entry was refused: the column (0 the heading, else the form row) and a reason.
struct Refusal {
    int column;
    std::string reason;
};

// Checks one entry, its fields in column order, by the form's rules and in the form's order,
// each field as the text a user would type in that row, key by key: a text too long for its
// field is refused before its value is looked at, as the field takes no more keys. The
// heading is Latin text with `\` as the underline mark and the program's own letters as
// U+E000 plus their code, checked as its field checks what is typed in Latin letters. When it
// passes, tax_input, the entry copies and heading_text hold it as the form would leave them,
// ready for the worksheet.
bool enter_entry(const std::string (&fields)[ENTRY_COLUMNS], Refusal& refusal);

// The entered heading as the CSV writes it: Latin codes as themselves, the program's own
// letters (codes 128 to 255) as U+E000 plus the code, in UTF-8.
std::string heading_csv_text();

// The worksheet's shown values, lines 1 to 24: one column for each value text it shows.
constexpr int WORKSHEET_COLUMNS = 22;
extern const char* const WORKSHEET_COLUMN_NAMES[WORKSHEET_COLUMNS];

// Computes the worksheet of the entered entry with the program's own computation and gives
// each value text exactly as the worksheet shows it; line 23 or line 24 stays empty. Call it
// once per entered entry: the computation changes some values in place.
void worksheet_texts(std::string (&texts)[WORKSHEET_COLUMNS]);
// The same texts appended to out as the fields of the output CSV, each after a comma.
void append_worksheet_fields(std::string& out);
