// The batch tools: the CSV reader, the entries checked by the form's rules, the worksheets'
// CSV, and the tools' exit codes and messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/shell.h"
#include "batch/batch.h"
#include "batch/csv.h"
#include "batch/entries.h"
#include "batch/print_job.h"
#include "devices/services.h"
#include "gfx/graph.h"
#include "host/screen.h"
#include "tax/edition.h"
#include "tax/input.h"
#include "tax/worksheet.h"
#include "tests/support.h"
#include "text/render.h"

namespace {
const std::string HEADER = "heading,gross_wage,family_type,only_you_earn,children,"
                           "children_higher,life_policy,work_expenses,loan_interest,"
                           "other_reliefs,donation,tax_withheld\n";
// The worked example: a pair, the spouse without income, three children of whom one counts at
// the higher rate.
const std::string WORKED = "420000,2,1,3,1,0,40000,50000,0,20000,0";
// The most memory the tools may take for input that passes a bound: the limit a tool keeps
// to for a file of any length, far below the 100 MB a field of the tests holds.
constexpr long BOUNDED_INPUT_KB = 64 * 1024;
const std::string NOT_HEADING_CODE =
    "only Latin letters, digits, signs and spaces, and the program's own letters as U+E080 to "
    "U+E0FF";

struct BatchRun {
    int code;
    std::string out, err;
    long peak_kb = 0; // of a command's largest process, as the kernel counts it
};
BatchRun compute(const std::string& csv, Edition e = EDITION_A) {
    edition = e;
    BatchRun run;
    run.code = compute_csv(csv, "in.csv", run.out, run.err);
    edition = EDITION_A;
    return run;
}

// Every record of a text, or false with the fault's line and reason.
bool read_records(CsvReader& csv, std::vector<CsvRecord>& records, int& line, std::string& error) {
    records.clear();
    CsvRecord record;
    while (csv.next(record, 100))
        records.push_back(record);
    line = csv.error_line();
    error = csv.error();
    return !csv.failed();
}
bool read_csv(std::string_view text, std::vector<CsvRecord>& records, int& line,
              std::string& error) {
    CsvReader csv(text);
    return read_records(csv, records, line, error);
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A line feed at the very end adds no empty line, so a header and one entry count as 2. Quotes
// mean nothing here: a quoted field with a line feed inside would be split in two.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

TEST(BatchCsv, reads_quotes_line_ends_and_empty_lines) {
    std::vector<CsvRecord> records;
    int line = 0;
    std::string error;
    // The byte order mark is a literal of its own because a hex escape takes as many hex digits as
    // follow: joined to the next literal, \xBF would swallow the letter a.
    const std::string text = "\xEF\xBB\xBF"
                             "a,\"b,c\",\"say \"\"hi\"\"\"\r\n"
                             "\n"
                             "\"two\nlines\",,x,\n"
                             "last";
    ASSERT_TRUE(read_csv(text, records, line, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
    EXPECT_EQ(records[1].line, 3);
    // A comma at the end of a line opens one more field, so this record has four fields, the last
    // one empty.
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"two\nlines", "", "x", ""}));
    // The last record has no line end and still counts.
    EXPECT_EQ(records[2].line, 5);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"last"}));
}

TEST(BatchCsv, names_the_line_of_each_fault) {
    struct Case {
        std::string text;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"a\nb,\"open\nstill open\n", 2, "a quoted field is not closed"},
        {"a\n\"x\"y\n", 2, "text after the closing quote of a field"},
        {"a\nab\"c\n", 2, "a quote inside an unquoted field"},
        {"a\rb\n", 1, "a carriage return without a line feed"},
        {"a\n\"q\"\rb\n", 2, "a carriage return without a line feed"},
        {"ok\nbad \xC3\n", 2, "not UTF-8 text"},         // cut short
        {"ok\n\xC0\x80\n", 2, "not UTF-8 text"},         // an overlong zero
        {"\xED\xA0\x80", 1, "not UTF-8 text"},           // a surrogate
        {"a\nb\n\xF4\x90\x80\x80", 3, "not UTF-8 text"}, // past U+10FFFF
        {"\xFF", 1, "not UTF-8 text"},
    };
    for (const Case& c : cases) {
        std::vector<CsvRecord> records;
        int line = 0;
        std::string error;
        EXPECT_FALSE(read_csv(c.text, records, line, error)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::vector<CsvRecord> records;
    int line = 0;
    std::string error;
    EXPECT_TRUE(read_csv("caf\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80\n", records, line, error));
}

// Nothing from outside can make a record take memory without bound: a field or a line past
// its limit, and a NUL byte (as /dev/zero gives), end the reading with the line of the fault.
TEST(BatchCsv, refuses_long_fields_long_lines_and_nul_bytes) {
    const std::string half(CSV_FIELD_LIMIT / 2, 'x');
    const std::string limit(CSV_FIELD_LIMIT, 'x');
    struct Case {
        std::string text;
        int line;
        const char* error;
    };
    const Case cases[] = {
        // Over two lines, each well within its limit.
        {"a\n\"" + half + "\n" + half + "\"\n", 2, "a field longer than 1 MB"},
        {"a\nb," + limit + "\n", 2, "a line longer than 1 MB"},
        {"a\n\"q\n" + limit + "x\"\n", 2, "a field longer than 1 MB"},
        {std::string("a\nb\0c\n", 6), 2, "a NUL byte, which no text file holds"},
        {std::string(5000, '\0'), 1, "a NUL byte, which no text file holds"},
    };
    for (const Case& c : cases) {
        std::vector<CsvRecord> records;
        int line = 0;
        std::string error;
        EXPECT_FALSE(read_csv(c.text, records, line, error)) << c.error;
        EXPECT_EQ(line, c.line) << c.error;
        EXPECT_EQ(error, c.error) << c.line;
    }
    // Up to the limit itself is taken.
    std::vector<CsvRecord> records;
    int line = 0;
    std::string error;
    const std::string two_lines = half + "\n" + half.substr(1);
    ASSERT_TRUE(read_csv("a\n" + limit + "\n\"" + two_lines + "\"\n", records, line, error))
        << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].fields[0], limit);
    EXPECT_EQ(records[2].fields[0], two_lines);
}

// A stream gives its bytes in blocks of any size; read one byte at a time (each byte a
// packet of its own), a text gives the records and faults it gives from memory: sequences,
// line ends and the byte order mark split across reads included.
TEST(BatchCsv, reads_a_stream_in_blocks_of_any_size) {
    const std::string texts[] = {
        "\xEF\xBB\xBF"
        "a,\"b,\r\nc\",\"d\"\"\"\r\n\r\ncaf\xC3\xA9,\xF0\x9F\x98\x80\nlast",
        "\xEF\xBB",
        "a\n\"x\"\ry\n",
        "ok\nbad \xE2\x82",
        "a\n\"open\n",
    };
    for (const std::string& text : texts) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        for (const char c : text)
            ASSERT_EQ(send(fds[1], &c, 1, 0), 1);
        close(fds[1]);
        std::vector<CsvRecord> want, got;
        int want_line = 0, got_line = 0;
        std::string want_error, got_error;
        const bool want_ok = read_csv(text, want, want_line, want_error);
        CsvReader stream(fds[0]);
        const bool got_ok = read_records(stream, got, got_line, got_error);
        close(fds[0]);
        EXPECT_EQ(got_ok, want_ok) << text;
        EXPECT_EQ(got_error, want_error) << text;
        EXPECT_EQ(got_line, want_line) << text;
        ASSERT_EQ(got.size(), want.size()) << text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].line, want[i].line) << text;
            EXPECT_EQ(got[i].fields, want[i].fields) << text;
        }
    }
}

// A record keeps the fields asked for and counts the rest.
TEST(BatchCsv, keeps_the_first_fields_and_counts_them_all) {
    CsvReader csv("a,b,c,d\n\"1\n\",2\n");
    CsvRecord record;
    ASSERT_TRUE(csv.next(record, 2));
    EXPECT_EQ(record.field_count, 4u);
    EXPECT_EQ(record.fields, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(csv.next(record, 2));
    EXPECT_EQ(record.line, 2);
    EXPECT_EQ(record.field_count, 2u);
    EXPECT_EQ(record.fields, (std::vector<std::string>{"1\n", "2"}));
    EXPECT_FALSE(csv.next(record, 2));
    EXPECT_FALSE(csv.failed());
}

// A comma, a quote or a line feed calls for quotes. A leading space does not, which matters
// because the worksheet pads a zero amount to " 0.00" and that text goes out bare.
TEST(BatchCsv, quotes_a_written_field_only_when_it_must) {
    EXPECT_EQ(csv_field("plain text"), "plain text");
    EXPECT_EQ(csv_field(" 0.00"), " 0.00");
    EXPECT_EQ(csv_field("Smith, J"), "\"Smith, J\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_field("a\nb"), "\"a\nb\"");
}

TEST(BatchEntries, a_wrong_file_is_refused_whole) {
    struct Case {
        std::string csv;
        std::string error;
    };
    const Case cases[] = {
        {"", "in.csv: empty file; the first line must name the columns " +
                 HEADER.substr(0, HEADER.size() - 1)},
        {"\n\n", "in.csv: empty file; the first line must name the columns " +
                     HEADER.substr(0, HEADER.size() - 1)},
        {"heading,gross_wage\n", "in.csv:1: header: column family_type is missing; the columns "
                                 "are " +
                                     HEADER.substr(0, HEADER.size() - 1)},
        {"\"a\nb\"," + HEADER.substr(8), "in.csv:1: header: unknown column \"a\\x0ab\"; the "
                                         "columns are " +
                                             HEADER.substr(0, HEADER.size() - 1)},
        {HEADER.substr(0, HEADER.size() - 1) + ",gross_wage\n",
         "in.csv:1: header: column gross_wage appears twice"},
        {"Heading" + HEADER.substr(7), "in.csv:1: header: unknown column \"Heading\"; the "
                                       "columns are " +
                                           HEADER.substr(0, HEADER.size() - 1)},
        // A message quotes at most 80 characters of a name.
        {std::string(200, 'h') + "," + HEADER.substr(8),
         "in.csv:1: header: unknown column \"" + std::string(80, 'h') + "...\"; the columns are " +
             HEADER.substr(0, HEADER.size() - 1)},
        {"\"" + repeated("\xC3\xA9\n", 81) + "\"," + HEADER.substr(8),
         "in.csv:1: header: unknown column \"" + repeated("\xC3\xA9\\x0a", 40) +
             "...\"; the columns are " + HEADER.substr(0, HEADER.size() - 1)},
        {HEADER + "A," + WORKED + "\nB,1,1\n", "in.csv:3: 3 fields where the header has 12"},
        {HEADER + "A," + WORKED + ",\n", "in.csv:2: 13 fields where the header has 12"},
        {HEADER + "\"A," + WORKED + "\n", "in.csv:2: a quoted field is not closed"},
    };
    for (const Case& c : cases) {
        const BatchRun run = compute(c.csv);
        EXPECT_EQ(run.code, BATCH_BAD_INPUT) << c.csv;
        EXPECT_EQ(run.err, c.error + "\n") << c.csv;
        EXPECT_EQ(run.out, "") << c.csv;
    }
}

// Each accepted entry gives one line: its line number, its heading and the 22 texts of
// worksheet lines 1 to 24. The expected texts are worked out by hand from the rules.
TEST(BatchEntries, worksheets_of_accepted_entries_in_both_editions) {
    struct Case {
        const char* what;
        Edition edition;
        std::string entry;
        std::string line;
    };
    const Case cases[] = {
        {"worked example, edition A", EDITION_A, "Worked example," + WORKED,
         "2,Worked example,420000.00,30000.00,390000.00,60000.00,330000.00,0,2,15000,1,8500,"
         "0.00,10000.00,25000.00,0.00,88500.00,241500.00,20000.00,221500.00 THB,7150.00,0.00,"
         "7150.00,"},
        {"worked example, edition B", EDITION_B, "Worked example," + WORKED,
         "2,Worked example,420000.00,40000.00,380000.00,60000.00,320000.00,0,2,15000,1,8500,"
         "0.00,0.00,25000.00,0.00,78500.00,241500.00,20000.00,221500.00 THB,7150.00,0.00,"
         "7150.00,"},
        // Rows 6 and 8 above their caps are used as 100000 and 50000; line 2 of 0 is padded.
        {"capped rows", EDITION_A, "Capped,300000,1,,,,150000,0,60000,0,0,0",
         "2,Capped,300000.00, 0.00,300000.00,60000.00,240000.00,0,0,0,0,0,100000.00,0.00,"
         "50000.00,0.00,180000.00,60000.00,0.00,60000.00 THB,0.00,0.00,0.00,"},
        // Family type 3 skips row 3; more tax withheld than due gives line 24.
        {"refund", EDITION_A, "Refund,200000,3,,2,1,0,0,0,0,0,5000",
         "2,Refund,200000.00, 0.00,200000.00,60000.00,140000.00,0,1,15000,1,17000,0.00,0.00,"
         "0.00,0.00,62000.00,78000.00,0.00,78000.00 THB,0.00,5000.00,,5000.00"},
        // A lone point in row 4 is no "0", so row 5 is asked; it may only be 0.
        {"lone point count", EDITION_A, ",150000,3,,.,0,0,0,0,0,0,0",
         "2,,150000.00, 0.00,150000.00,60000.00,90000.00,0,0,0,0,0,0.00,0.00,0.00,0.00,"
         "30000.00,60000.00,0.00,60000.00 THB,0.00,0.00,0.00,"},
        {"quoted fields and a heading with a comma", EDITION_A,
         "\"Smith, J\",\"420000\",2,\"1\",3,1,0,40000,50000,0,20000,0",
         "2,\"Smith, J\",420000.00,30000.00,390000.00,60000.00,330000.00,0,2,15000,1,8500,"
         "0.00,10000.00,25000.00,0.00,88500.00,241500.00,20000.00,221500.00 THB,7150.00,0.00,"
         "7150.00,"},
        // Own letters and marks as U+E000 plus their codes, and 127 (Ctrl+Backspace), as the
        // heading field takes them in Latin letters.
        {"own letters in a heading", EDITION_A,
         "\xEE\x82\x80"
         "b\xEE\x83\x8D\xEE\x83\x8D\x7F,1000,1,,,,0,0,0,0,0,0",
         "2,\xEE\x82\x80"
         "b\xEE\x83\x8D\xEE\x83\x8D\x7F,1000.00, 0.00,1000.00,400.00,600.00,0,0,"
         "0,0,0,0.00,0.00,0.00,0.00,30000.00,0.00,0, 0.00 THB,0.00,0.00,0.00,"},
        {"a heading with quotes and an underline mark", EDITION_A,
         "\"Say \"\"hi\"\" to A\\l\\l\",1000,1,,,,0,0,0,0,0,0",
         "2,\"Say \"\"hi\"\" to A\\l\\l\",1000.00, 0.00,1000.00,400.00,600.00,0,0,0,0,0,0.00,"
         "0.00,0.00,0.00,30000.00,0.00,0, 0.00 THB,0.00,0.00,0.00,"},
    };
    for (const Case& c : cases) {
        const BatchRun run = compute(HEADER + c.entry + "\r\n", c.edition);
        EXPECT_EQ(run.code, BATCH_ALL_ACCEPTED) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        const std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[0], worksheet_header().substr(0, worksheet_header().size() - 1));
        EXPECT_EQ(lines[1], c.line) << c.what;
    }
}

TEST(BatchEntries, worksheet_header_names_every_line_shown) {
    EXPECT_EQ(worksheet_header(),
              "line,heading,line_1,line_2,line_4,line_5_6,line_7,line_8,line_9_count,line_9,"
              "line_9_higher_count,line_9_higher,line_10,line_11,line_12,line_13,line_14,"
              "line_15,line_16,line_17,line_18,line_21,line_23,line_24\n");
}

// Every refusal is one line naming the entry's first line and the column, in the form's
// order, and the tool goes on with the next entry.
TEST(BatchEntries, refusals_name_line_column_and_reason) {
    struct Case {
        std::string entry;
        std::string message; // after "in.csv:LINE: "
    };
    const std::string rest = ",0,40000,50000,0,20000,0"; // rows 6 to 11
    const Case cases[] = {
        {"A,12a,2,1,3,1" + rest, "gross_wage: not a number"},
        {"A,1-2,2,1,3,1" + rest, "gross_wage: not a number"},
        {"A,1e5,2,1,3,1" + rest, "gross_wage: not a number"},
        {"A,-5,2,1,3,1" + rest, "gross_wage: negative"},
        {"A,,2,1,3,1" + rest, "gross_wage: empty, but the form asks it"},
        {"A,0,2,1,3,1" + rest, "gross_wage: 0 abandons the entry on the form; 0.0 is a wage of 0"},
        {"A,123456789.0,2,1,3,1" + rest,
         "gross_wage: longer than the 9 characters the field holds"},
        {"A,1000,4,1,3,1" + rest, "family_type: not 1, 2 or 3"},
        {"A,1000,0,1,3,1" + rest, "family_type: not 1, 2 or 3"},
        {"A,1000,2,3,3,1" + rest, "only_you_earn: not 1 or 2"},
        {"A,1000,2,,3,1" + rest, "only_you_earn: empty, but the form asks it"},
        {"A,1000,2,1,4,1" + rest, "children: above 3"},
        {"A,1000,2,1,2,3" + rest, "children_higher: above children (2)"},
        {"A,1000,2,1,1.5,1" + rest, "children: longer than the 1 character the field holds"},
        // A field takes no more keys than it has cells, so a long text is refused for its
        // length, whatever its value.
        {"A,1000,2,1,12,1" + rest, "children: longer than the 1 character the field holds"},
        {"A,1000,2,1,3,10" + rest, "children_higher: longer than the 1 character the field holds"},
        {"A,1000,12,1,3,1" + rest, "family_type: longer than the 1 character the field holds"},
        {"A,1000,2,11,3,1" + rest, "only_you_earn: longer than the 1 character the field holds"},
        {"A,1000,x2,1,3,1" + rest, "family_type: not 1, 2 or 3"},
        {"A,1000,2,1,3x,1" + rest, "children: not a number"}, // x is refused as a key first
        {"A,1000,1,1,3,1" + rest, "only_you_earn: the form asks it only when family_type is 2"},
        {"A,1000,3,1,3,1" + rest, "only_you_earn: the form asks it only when family_type is 2"},
        {"A,1000,1,,3,1" + rest, "children: the form does not ask it when family_type is 1"},
        {"A,1000,3,,0,1" + rest, "children_higher: the form does not ask it when children is 0"},
        {"A,1000,3,,.,,0,0,0,0,0,0", "children_higher: empty, but the form asks it"},
        {"A,1000,1,,,, 5,0,0,0,0,0", "life_policy: not a number"},
        {"A,1000,1,,,,0,0,0,0,-0.5,0", "donation: negative"},
        {"A,1000,1,,,,0,0,0,0,0,", "tax_withheld: empty, but the form asks it"},
        {"\"Twenty-six letters, nearly\"," + WORKED,
         "heading: longer than the 25 letters the heading field holds"},
        {"\xC3\x9Cnal," + WORKED, "heading: " + NOT_HEADING_CODE},
        {"\"Tab\there\"," + WORKED, "heading: " + NOT_HEADING_CODE},
        {"0," + WORKED, "heading: 0 goes back to the menu on the form; leave it empty for no "
                        "heading"},
        {"`x," + WORKED, "heading: a backquote switches the letters and is never typed"},
        {"\\x," + WORKED, "heading: a backslash underlines the letter before it, so it cannot "
                          "come first"},
        {"x\\\\," + WORKED, "heading: two backslashes in a row"},
        {"\xEE\x83\x8Cx," + WORKED, "heading: U+E0CC cannot come first on the form"},
        {"x\xEE\x84\x80," + WORKED, "heading: " + NOT_HEADING_CODE}, // U+E100
        {"x" + repeated("\xEE\x83\x8D", 160) + "," + WORKED,
         "heading: more than the 160 codes the heading field holds"},
        // The first fault in the form's order is the one named.
        {"0,-5,9,1,3,1" + rest, "heading: 0 goes back to the menu on the form; leave it empty "
                                "for no heading"},
        {"A,1000,2,1,4,1,x,0,0,0,0,0", "children: above 3"},
    };
    // Each refused entry sits between two accepted ones; a heading over two lines shifts the
    // line numbers.
    std::string csv = HEADER + "\"Two\nlines\"," + WORKED + "\n";
    std::vector<std::string> expected;
    int line = 3;
    for (const Case& c : cases) {
        csv += c.entry + "\n" + "ok," + WORKED + "\n";
        expected.push_back("in.csv:" + std::to_string(line + 1) + ": " + c.message);
        line += 2;
    }
    const BatchRun run = compute(csv);
    EXPECT_EQ(run.code, BATCH_SOME_REFUSED);
    const std::vector<std::string> err = lines_of(run.err);
    EXPECT_EQ(err.size(), expected.size() + 1);
    EXPECT_EQ(err[0], "in.csv:2: heading: " + NOT_HEADING_CODE);
    for (size_t i = 0; i < expected.size() && i + 1 < err.size(); ++i)
        EXPECT_EQ(err[i + 1], expected[i]);
    // Every "ok" entry came through, each with its own line number.
    const std::vector<std::string> out = lines_of(run.out);
    ASSERT_EQ(out.size(), 1 + std::size(cases));
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_EQ(out[i].substr(0, out[i].find(",420000.00")),
                  std::to_string(5 + 2 * (i - 1)) + ",ok");
}

TEST(BatchEntries, columns_may_come_in_any_order_and_the_form_order_holds) {
    // The columns are in exactly the reverse of the form's order. The second entry has 4 children
    // and the wage x: children comes first in the file, but the wage comes first on the form, so
    // only the wage is named.
    const std::string csv = "tax_withheld,donation,other_reliefs,loan_interest,work_expenses,"
                            "life_policy,children_higher,children,only_you_earn,family_type,"
                            "gross_wage,heading\n"
                            "0,20000,0,50000,40000,0,1,3,1,2,420000,Reversed\n"
                            "0,0,0,0,0,0,0,4,1,2,x,Two faults\n";
    const BatchRun run = compute(csv);
    EXPECT_EQ(run.code, BATCH_SOME_REFUSED);
    EXPECT_EQ(run.err, "in.csv:3: gross_wage: not a number\n");
    const std::vector<std::string> out = lines_of(run.out);
    ASSERT_EQ(out.size(), 2u);
    // "2,Reversed," has 11 characters, "420000.00," 10 and "30000.00," 9, which makes the 30
    // compared.
    EXPECT_EQ(out[1].substr(0, 30), "2,Reversed,420000.00,30000.00,");
}

// The capped rows keep their texts as typed, as the form does; the values are capped.
TEST(BatchEntries, an_accepted_entry_is_stored_as_the_form_stores_it) {
    // Index 0 is the heading and index n is row n of the form, so row_text(6) below belongs to the
    // 150000 here. print_entry_job takes its fields in the same order.
    const std::string fields[ENTRY_COLUMNS] = {"Capped", "300000", "2",     "2",    "3", "0",
                                               "150000", "12000",  "60000", "1500", "7", "9"};
    Refusal refusal;
    // The result lands in globals, not in a returned value, so the checks below read what this
    // call left there.
    ASSERT_TRUE(enter_entry(fields, refusal)) << refusal.reason;
    EXPECT_EQ(text_view(heading_text), "Capped");
    EXPECT_EQ(text_view(row_text(6)), "150000");
    EXPECT_EQ(tax_input.capped_allowance, 100000);
    EXPECT_EQ(text_view(row_text(8)), "60000");
    // Only the cap has been applied at this point: 60000 becomes 50000, although with family type
    // 2 a worksheet may show half of it.
    EXPECT_EQ(tax_input.halvable_allowance, 50000);
    EXPECT_EQ(halvable_allowance_copy, 50000);
    EXPECT_EQ(split_deduction_copy, 12000);
    EXPECT_EQ(plain_allowance_copy, 1500);
    EXPECT_EQ(tax_input.status_code, 2);
    EXPECT_EQ(tax_input.status_detail_code, 2);
    EXPECT_EQ(tax_input.count_total, 3);
    EXPECT_EQ(tax_input.count_higher, 0);
    EXPECT_EQ(text_view(row_text(5)), "0");
    EXPECT_EQ(tax_input.limited_deduction, 7);
    EXPECT_EQ(tax_input.withheld_tax, 9);
}

TEST(BatchEntries, a_heading_holds_the_codes_its_field_takes) {
    std::string fields[ENTRY_COLUMNS] = {"\xEE\x82\x80"
                                         "b\xEE\x83\x8D\x7F"
                                         "c\\",
                                         "1000",
                                         "1",
                                         "",
                                         "",
                                         "",
                                         "0",
                                         "0",
                                         "0",
                                         "0",
                                         "0",
                                         "0"};
    Refusal refusal;
    ASSERT_TRUE(enter_entry(fields, refusal)) << refusal.reason;
    EXPECT_EQ(heading_text.length, 6);
    EXPECT_TRUE(heading_text == Text160({6, {128, 'b', 205, 127, 'c', 92}}));
    // A letter and 159 marks: the 160 codes a text holds at most.
    fields[0] = "x" + repeated("\xEE\x83\x8D", 159);
    ASSERT_TRUE(enter_entry(fields, refusal)) << refusal.reason;
    EXPECT_EQ(heading_text.length, 160);
}

// A spreadsheet runs a cell that begins with =, +, -, @, a tab or a carriage return as a
// formula: such a heading is written after an apostrophe, or as it was read when asked.
TEST(BatchEntries, a_heading_a_spreadsheet_would_run_is_written_after_an_apostrophe) {
    const struct {
        std::string heading, cell;
    } cases[] = {
        {"=1+1", "'=1+1"},  {"+1+1", "'+1+1"}, {"-2-3", "'-2-3"}, {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},    {"\rx", "'\rx"},   {"-", "'-"},       {"Plain", "Plain"},
        {"A=1+1", "A=1+1"}, {" =1", " =1"},    {"'=1", "'=1"},    {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heading_cell(c.heading, false), c.cell) << c.heading;
        EXPECT_EQ(heading_cell(c.heading, true), c.heading);
    }
    // In the output line, and as read with the option.
    std::string out, err;
    const std::string csv = HEADER + "=1+1," + WORKED + "\n";
    ASSERT_EQ(compute_csv(csv, "in.csv", out, err), 0) << err;
    EXPECT_EQ(lines_of(out).at(1).substr(0, 7), "2,'=1+1");
    ASSERT_EQ(compute_csv(csv, "in.csv", out, err, true), 0) << err;
    EXPECT_EQ(lines_of(out).at(1).substr(0, 7), "2,=1+1,");
}

class BatchScreen : public HeadlessTest {};

// The texts of the output are those the worksheet screen shows: each drawn alone at its
// place on the panel's colour gives the same pixels as the screen of the same entry.
TEST_F(BatchScreen, output_texts_equal_the_worksheet_screens) {
    struct Place {
        int column; // in the worksheet columns
        int16_t x;
        int k; // layout row: y = 55 + 22 k
    };
    const Place places[] = {
        {0, 510, 0},   {1, 510, 1},   {2, 510, 2},   {3, 510, 3},   {4, 510, 4},   {5, 534, 5},
        {6, 484, 6},   {7, 534, 6},   {8, 484, 7},   {9, 534, 7},   {10, 510, 8},  {11, 510, 9},
        {12, 510, 10}, {13, 510, 11}, {14, 510, 12}, {15, 510, 13}, {16, 510, 14}, {17, 340, 15},
        {18, 510, 15}, {19, 510, 16}, {20, 510, 17},
    };
    for (const Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        start_display();
        const std::string fields[ENTRY_COLUMNS] = {"W", "420000", "2",     "1", "3",     "1",
                                                   "0", "40000",  "50000", "0", "20000", "0"};
        Refusal refusal;
        ASSERT_TRUE(enter_entry(fields, refusal));
        show_worksheet(WORKSHEET_SCREEN);
        const std::vector<uint8_t> shown = screen().pixels;
        ASSERT_TRUE(enter_entry(fields, refusal));
        std::string texts[WORKSHEET_COLUMNS];
        worksheet_texts(texts);
        EXPECT_EQ(texts[21], ""); // line 24: the tax is due, not refunded
        for (const Place& p : places) {
            const int16_t y = static_cast<int16_t>(55 + 22 * p.k);
            const int16_t x2 = static_cast<int16_t>(p.x + 8 * texts[p.column].size() - 1);
            ASSERT_GT(texts[p.column].size(), 0u) << WORKSHEET_COLUMN_NAMES[p.column];
            Screen& s = screen();
            for (int16_t py = y; py < y + 16; ++py)
                for (int16_t px = p.x; px <= x2; ++px)
                    s.pixels[static_cast<size_t>(py) * s.width_px + px] = 1;
            SetColor(14);
            draw_text(p.x, y, make_text(texts[p.column]));
            int differ = 0;
            for (int16_t py = y; py < y + 16; ++py)
                for (int16_t px = p.x; px <= x2; ++px) {
                    const size_t i = static_cast<size_t>(py) * s.width_px + px;
                    differ += s.pixels[i] != shown[i];
                }
            EXPECT_EQ(differ, 0) << WORKSHEET_COLUMN_NAMES[p.column] << " \"" << texts[p.column]
                                 << "\"";
        }
    }
    edition = EDITION_A;
}

// The tools as their own processes: the exit codes, standard input and unreadable files.
class BatchTool : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test gets a folder of its own,
    // which TearDown removes with all it holds.
    std::string dir = temp_dir();
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs the command line in the folder; its exit code, standard output and error, and the
    // peak resident memory of its largest process (the shell's usage covers all it waited for).
    BatchRun tool(const std::string& command) {
        const std::string line =
            "cd " + dir + " && " + command + " >" + dir + "/.stdout 2>" + dir + "/.stderr";
        const std::string peak_file = dir + "/.peak";
        unlink(peak_file.c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            execl(PEAK_MEMORY_TOOL, "peak_memory", peak_file.c_str(), line.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return {-1, "", "", 0};
        const std::string peak = slurp(peak_file);
        unlink(peak_file.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir + "/.stdout"),
                slurp(dir + "/.stderr"), peak.empty() ? LONG_MAX : std::stol(peak)};
    }
};

TEST_F(BatchTool, exit_codes_tell_all_accepted_some_refused_and_a_bad_file) {
    const std::string a = TAXCALC_BATCH_TOOL, b = TAXCALC_BATCH_TOOL_B;
    write("good.csv", HEADER + "Worked," + WORKED + "\n");
    write("some.csv", HEADER + "Worked," + WORKED + "\nBad,-1,1,,,,0,0,0,0,0,0\n");
    write("bad.csv", HEADER + "Worked," + WORKED + "\nshort,1\n");
    write("latin1.csv", HEADER + "Caf\xE9," + WORKED + "\n");

    // A name is quoted with its control characters escaped.
    BatchRun run = tool(a + " \"$(printf 'none\\033[2J.csv')\"");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "taxcalc-batch: cannot read none\\x1b[2J.csv: No such file or directory\n");
    // So is the name a refusal line gives, on one worker, on many and with PDFs.
    for (const char* options : {"--jobs 1", "--jobs 3", "--pdf pdfs"}) {
        run = tool(a + " " + options + " --name \"$(printf 'some\\033[2J\\n.csv')\" some.csv");
        EXPECT_EQ(run.code, 1) << options;
        EXPECT_EQ(run.err, "some\\x1b[2J\\x0a.csv:3: gross_wage: negative\n") << options;
    }

    run = tool(a + " good.csv");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(lines_of(run.out).size(), 2u);
    EXPECT_NE(run.out.find("\n2,Worked,420000.00,30000.00,390000.00,"), std::string::npos);

    run = tool(b + " - < good.csv");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("\n2,Worked,420000.00,40000.00,380000.00,"), std::string::npos);

    run = tool(a + " some.csv");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "some.csv:3: gross_wage: negative\n");
    EXPECT_EQ(lines_of(run.out).size(), 2u);

    const struct {
        std::string args, err;
    } bad[] = {
        {"bad.csv", "bad.csv:3: 2 fields where the header has 12\n"},
        {"latin1.csv", "latin1.csv:2: not UTF-8 text\n"},
        {"- < /dev/null", "-: empty file; the first line must name the columns " +
                              HEADER.substr(0, HEADER.size() - 1) + "\n"},
        {"missing.csv", "taxcalc-batch: cannot read missing.csv: No such file or directory\n"},
        {".", "taxcalc-batch: cannot read .: Is a directory\n"},
    };
    for (const auto& c : bad) {
        run = tool(a + " " + c.args);
        EXPECT_EQ(run.code, 2) << c.args;
        EXPECT_EQ(run.err, c.err) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
    }
    for (const char* args : {"", "one.csv two.csv", "--frobnicate good.csv"}) {
        run = tool(a + " " + args);
        EXPECT_EQ(run.code, 2) << args;
        EXPECT_NE(run.err.find("usage: taxcalc-batch"), std::string::npos) << args;
    }
}

namespace {
// A whole PDF: pdfinfo reads it to its end and finds the pages.
int pdf_pages_of(const std::string& path) {
    const std::string pages = pdfinfo_field(path, "Pages");
    return pages.empty() ? -1 : std::stoi(pages);
}

// A tmpfs of this size over a new folder, while the object lives; path is empty when it
// cannot be mounted (mounting needs root).
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size) {
        std::filesystem::create_directory(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size) == 0) path = folder;
    }
    ~SmallDisk() {
        if (!path.empty()) ::umount(path.c_str());
    }
    std::string path;
};

// Entries of the worked example on lines 2 to count + 1, each with the heading E.
std::string many_entries(int count) {
    std::string csv = HEADER;
    for (int i = 0; i < count; ++i)
        csv += "E," + WORKED + "\n";
    return csv;
}
} // namespace

// Standard input is read once: the second pass reads what the first one kept, and a fault
// the first pass finds leaves no worksheet.
TEST_F(BatchTool, standard_input_is_read_once_and_a_late_fault_leaves_nothing) {
    const std::string a = TAXCALC_BATCH_TOOL;
    // Entries on lines 2 to 9, and a refused one on line 10 that gives the names two digits.
    std::string csv = HEADER;
    for (int i = 0; i < 8; ++i)
        csv += "E" + std::to_string(i) + "," + WORKED + "\n";
    write("entries.csv", csv + "Bad,-1,1,,,,0,0,0,0,0,0\n");
    const BatchRun from_file = tool(a + " entries.csv");
    ASSERT_EQ(from_file.code, 1) << from_file.err;
    ASSERT_EQ(lines_of(from_file.out).size(), 9u);

    BatchRun run = tool("cat entries.csv | " + a + " --pdf pages -");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "-:10: gross_wage: negative\n");
    EXPECT_EQ(run.out, from_file.out);
    EXPECT_TRUE(std::filesystem::exists(dir + "/pages/02-E0.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/pages/09-E7.pdf"));
    EXPECT_EQ(names_in(dir + "/pages").size(), 8u);
    run = tool("cat entries.csv | " + a + " --pdf all.pdf -");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, from_file.out);
    EXPECT_EQ(pdf_pages_of(dir + "/all.pdf"), 8);

    const struct {
        std::string command, err;
    } bad[] = {
        // A fault on the last line: no worksheet and no PDF of the entries before it.
        {"(cat entries.csv; echo short,1) | " + a + " --pdf late -",
         "-:11: 2 fields where the header has 12\n"},
        {"(cat entries.csv; echo short,1) | " + a + " --pdf late.pdf -",
         "-:11: 2 fields where the header has 12\n"},
    };
    for (const auto& c : bad) {
        run = tool(c.command);
        EXPECT_EQ(run.code, 2) << c.command;
        EXPECT_EQ(run.err, c.err) << c.command;
        EXPECT_EQ(run.out, "") << c.command;
    }
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{".stderr", ".stdout", "all.pdf", "entries.csv", "pages"}));
}

namespace {
// The cells of a CSV text, record by record.
std::vector<std::vector<std::string>> csv_cells(const std::string& text) {
    CsvReader reader(text);
    std::vector<std::vector<std::string>> rows;
    CsvRecord record;
    while (reader.next(record, 100))
        rows.push_back(record.fields);
    EXPECT_FALSE(reader.failed()) << reader.error();
    return rows;
}

// The second cell of each row of a flat OpenDocument spreadsheet: its text, and whether the
// spreadsheet holds it as text (a string cell, no formula).
std::vector<std::pair<std::string, bool>> second_cells(const std::string& fods) {
    std::vector<std::pair<std::string, bool>> cells;
    for (size_t row = fods.find("<table:table-row"); row != std::string::npos;
         row = fods.find("<table:table-row", row + 1)) {
        const size_t row_end = fods.find("</table:table-row>", row);
        size_t cell = fods.find("<table:table-cell", row);
        cell = fods.find("<table:table-cell", cell + 1);
        if (cell == std::string::npos || cell > row_end) {
            cells.emplace_back("", false);
            continue;
        }
        const size_t open_end = fods.find('>', cell);
        const std::string open = fods.substr(cell, open_end - cell);
        if (open.back() == '/') { // an empty cell
            cells.emplace_back("", false);
            continue;
        }
        const bool text = open.find("office:value-type=\"string\"") != std::string::npos &&
                          open.find("table:formula") == std::string::npos;
        std::string inner =
            fods.substr(open_end + 1, fods.find("</table:table-cell>", open_end) - open_end - 1);
        std::string plain;
        for (size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '<') {
                i = inner.find('>', i);
            } else if (inner[i] == '&') {
                const size_t semi = inner.find(';', i);
                const std::string name = inner.substr(i + 1, semi - i - 1);
                plain += name == "apos"   ? '\''
                         : name == "quot" ? '"'
                         : name == "lt"   ? '<'
                         : name == "gt"   ? '>'
                                          : '&';
                i = semi;
            } else if (inner[i] != '\n') {
                plain += inner[i];
            }
        }
        // The indentation LibreOffice writes around the paragraph.
        const size_t a = plain.find_first_not_of(' '), b = plain.find_last_not_of(' ');
        cells.emplace_back(a == std::string::npos ? "" : plain.substr(a, b - a + 1), text);
    }
    return cells;
}
} // namespace

// The output opened in a spreadsheet: LibreOffice Calc, headless, reads the CSV into a
// spreadsheet and writes that back as CSV. Every heading is a cell of text there, none a
// formula, and comes back as the tool wrote it.
TEST_F(BatchTool, a_spreadsheet_opens_every_heading_as_text) {
    const char* const SOFFICE = "/usr/bin/soffice";
    if (access(SOFFICE, X_OK) != 0)
        GTEST_SKIP() << "needs LibreOffice Calc, " << SOFFICE
                     << " (tools/install-deps.sh test: package libreoffice-calc-nogui)";
    const std::vector<std::string> headings = {
        "=1+1", "+1+1",  "-2-3",  "@SUM(A1)",          "=cmd|' /C calc'!A0",
        "-",    "Plain", "A=1+1", "=HYPERLINK(\"x\")", ""};
    std::string csv = HEADER;
    for (const std::string& h : headings)
        csv += csv_field(h) + "," + WORKED + "\n";
    write("entries.csv", csv);
    const BatchRun run = tool(std::string(TAXCALC_BATCH_TOOL) + " entries.csv");
    ASSERT_EQ(run.code, 0) << run.err;
    write("out.csv", run.out);
    const std::vector<std::vector<std::string>> written = csv_cells(run.out);
    ASSERT_EQ(written.size(), headings.size() + 1);
    for (size_t i = 0; i < headings.size(); ++i)
        EXPECT_EQ(written[i + 1][1], heading_cell(headings[i], false));

    // With the option, as read.
    const BatchRun raw = tool(std::string(TAXCALC_BATCH_TOOL) + " --raw-headings entries.csv");
    ASSERT_EQ(raw.code, 0) << raw.err;
    const std::vector<std::vector<std::string>> as_read = csv_cells(raw.out);
    ASSERT_EQ(as_read.size(), written.size());
    for (size_t i = 0; i < headings.size(); ++i)
        EXPECT_EQ(as_read[i + 1][1], headings[i]);
    write("raw.csv", raw.out);

    // A profile of the test's own, so that no other LibreOffice and no user's settings meet it.
    const std::string office = std::string(SOFFICE) + " -env:UserInstallation=file://" + dir +
                               "/profile --headless --convert-to ";
    BatchRun convert = tool(office + "fods out.csv raw.csv");
    ASSERT_EQ(convert.code, 0) << convert.err;
    const std::vector<std::pair<std::string, bool>> cells = second_cells(slurp(dir + "/out.fods"));
    ASSERT_EQ(cells.size(), written.size()) << convert.out;
    for (size_t i = 1; i < cells.size(); ++i) {
        EXPECT_TRUE(cells[i].second || written[i][1].empty()) << written[i][1];
        EXPECT_EQ(cells[i].first, written[i][1]);
    }
    convert = tool(office + "csv --outdir back out.fods");
    ASSERT_EQ(convert.code, 0) << convert.err;
    const std::vector<std::vector<std::string>> back = csv_cells(slurp(dir + "/back/out.csv"));
    ASSERT_EQ(back.size(), written.size());
    for (size_t i = 1; i < back.size(); ++i)
        EXPECT_EQ(back[i][1], written[i][1]);
    // As read, the spreadsheet runs the first heading: the option is for readers that are no
    // spreadsheet.
    const std::vector<std::pair<std::string, bool>> ran = second_cells(slurp(dir + "/raw.fods"));
    ASSERT_GE(ran.size(), 2u);
    EXPECT_EQ(ran[1], (std::pair<std::string, bool>{"2", false}));
}

namespace {
// Runs the tool on its arguments in dir, traced: at the entry of the first system call that
// stop picks, the tool waits while change changes the file, and then runs on untraced. Its
// exit code, standard output and error; -1 when it could not be traced.
struct TracedRun {
    int code = -1;
    std::string out, err;
    bool stopped = false; // the change was made
};
TracedRun run_changing(const std::string& dir, const std::vector<std::string>& args,
                       const std::function<bool(const __ptrace_syscall_info&)>& stop,
                       const std::function<void()>& change) {
    TracedRun run;
    const std::string out = dir + "/.traced-out", err = dir + "/.traced-err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
            !freopen(err.c_str(), "w", stderr) || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(127);
        raise(SIGSTOP);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return run;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) break;
        signal = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal for the tool itself (not the trap of its exec) goes on to it.
            if (WSTOPSIG(status) != SIGTRAP) signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) break;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && stop(info)) {
            change();
            run.stopped = true;
            ptrace(PTRACE_DETACH, pid, nullptr, 0);
            break;
        }
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream o(out), e(err);
    std::stringstream os, es;
    os << o.rdbuf();
    es << e.rdbuf();
    run.out = os.str();
    run.err = es.str();
    return run;
}
} // namespace

// A file read twice is held to what the first reading checked, on any number of workers.
// Changed before the second reading (grown, or written in place with its time set back), it
// gives exit 2 and no worksheet; changed during it, the tool stops before it uses a changed
// byte, with the worksheets of the entries that end in the blocks checked before it.
TEST_F(BatchTool, a_file_that_changes_between_the_readings_is_refused) {
    const std::string a = TAXCALC_BATCH_TOOL;
    const std::string path = dir + "/entries.csv";
    // More than two of the reader's blocks (256 KB each).
    constexpr size_t BLOCK = 1 << 18;
    std::string csv = HEADER;
    for (int i = 0; i < 14000; ++i)
        csv += "E" + std::to_string(i) + "," + WORKED + "\n";
    ASSERT_GT(csv.size(), size_t{600000});
    const std::string said = "taxcalc-batch: entries.csv changed while it was read; nothing more "
                             "is computed from it\n";
    // The second reading starts with the tool's move back to the file's start.
    const auto rewind = [](const __ptrace_syscall_info& s) {
        return s.entry.nr == SYS_lseek && s.entry.args[2] == SEEK_SET;
    };
    const auto write_at = [&](off_t at, const std::string& bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    write("entries.csv", csv);
    const BatchRun whole = tool(a + " entries.csv");
    ASSERT_EQ(whole.code, 0) << whole.err;
    // The entries whose lines end within the first two blocks.
    const size_t checked = std::count(csv.begin(), csv.begin() + 2 * BLOCK, '\n') - 1;
    size_t checked_end = 0; // of the output's header line and their lines
    for (size_t i = 0; i <= checked; ++i)
        checked_end = whole.out.find('\n', checked_end) + 1;
    const std::string checked_out = whole.out.substr(0, checked_end);
    ASSERT_GT(checked, 1000u);

    for (const char* jobs : {"1", "4"}) {
        const std::vector<std::string> args = {a, "--jobs", jobs, "entries.csv"};
        // Grown between the readings.
        write("entries.csv", csv);
        TracedRun run = run_changing(dir, args, rewind, [&] {
            std::ofstream(path, std::ios::app) << "Late," << WORKED << "\n";
        });
        ASSERT_TRUE(run.stopped);
        EXPECT_EQ(run.code, 2) << jobs;
        EXPECT_EQ(run.out.size(), 0u) << "worksheets written on " << jobs;
        EXPECT_EQ(run.err, said) << jobs;

        // Written in place, its size and its time as they were.
        write("entries.csv", csv);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        run = run_changing(dir, args, rewind, [&] {
            write_at(static_cast<off_t>(HEADER.size() + 3), "9");
            const timespec times[2] = {before.st_atim, before.st_mtim};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        });
        ASSERT_TRUE(run.stopped);
        EXPECT_EQ(run.code, 2) << jobs;
        EXPECT_EQ(run.out.size(), 0u) << "worksheets written on " << jobs;
        EXPECT_EQ(run.err, said) << jobs;

        // Written in place during the second reading, in its third block while it reads the
        // second: the worksheets so far are those of the bytes checked, and then it stops.
        write("entries.csv", csv);
        int reads_after_rewind = -1;
        run = run_changing(
            dir, args,
            [&](const __ptrace_syscall_info& s) {
                if (rewind(s)) reads_after_rewind = 0;
                return reads_after_rewind >= 0 && s.entry.nr == SYS_read &&
                       ++reads_after_rewind == 2;
            },
            [&] { write_at(600000, "9"); });
        ASSERT_TRUE(run.stopped);
        EXPECT_EQ(run.code, 2) << jobs;
        EXPECT_EQ(run.err, said) << jobs;
        EXPECT_EQ(run.out, checked_out) << jobs;
    }
}

// Input that never ends, is no text, or holds a field or a line past its limit ends the tool
// with one line naming where, and the tool holds no more of it than a line's limit meanwhile:
// a 100 MB field takes the memory a short one does.
TEST_F(BatchTool, input_past_a_bound_ends_with_its_line_in_bounded_memory) {
    const std::string a = TAXCALC_BATCH_TOOL;
    const std::string entry = "E," + WORKED + "\n";
    write("nul.csv", HEADER + entry + std::string("E,1\0", 4) + WORKED.substr(1) + "\n");
    const std::string half_mb(CSV_FIELD_LIMIT / 2 + 1, 'x');
    write("field.csv", HEADER + entry + "\"" + half_mb + "\n" + half_mb + "\"," + WORKED + "\n");
    // A million empty fields: a long line of fields that are counted, not kept.
    write("commas.csv", HEADER + entry + entry + std::string(CSV_LINE_LIMIT + 1, ',') + "\n");
    const std::string endless_x = "tr '\\0' x </dev/zero";
    const std::string endless_lf = "tr '\\0' '\\n' </dev/zero";
    const struct {
        std::string command, err;
    } cases[] = {
        {a + " - </dev/zero", "-:1: a NUL byte, which no text file holds\n"},
        {a + " --pdf zero /dev/zero", "/dev/zero:1: a NUL byte, which no text file holds\n"},
        {a + " --pdf nul nul.csv", "nul.csv:3: a NUL byte, which no text file holds\n"},
        {endless_x + " | " + a + " -", "-:1: a line longer than 1 MB\n"},
        // A header field of 100 MB, on one line and over many.
        {"(printf heading,; " + endless_x + " | head -c 100000000) | " + a + " -",
         "-:1: a line longer than 1 MB\n"},
        {"(printf '\"'; " + endless_lf + " | head -c 100000000) | " + a + " -",
         "-:1: a field longer than 1 MB\n"},
        // A field over two lines, each within the line's limit, named by its first line.
        {a + " --pdf field field.csv", "field.csv:3: a field longer than 1 MB\n"},
        {a + " commas.csv", "commas.csv:4: a line longer than 1 MB\n"},
    };
    for (const auto& c : cases) {
        const BatchRun run = tool(c.command);
        EXPECT_EQ(run.code, 2) << c.command;
        EXPECT_EQ(run.err, c.err) << c.command;
        EXPECT_EQ(run.out, "") << c.command;
        EXPECT_LT(run.peak_kb, BOUNDED_INPUT_KB) << c.command;
    }
    for (const char* made : {"zero", "nul", "field"})
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + made)) << made;
}

namespace {
// count entries of every kind in a random order, with refused ones mixed in: the sample's
// entries and the worked example, faults of every row, quoted headings with commas, quotes
// and line breaks, empty lines, CRLF line ends, and a byte order mark at the start.
std::string random_entries(int count, unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<std::string> kinds = {
        "\"Worked, example\"," + WORKED,
        "Niran K.,185000,1,,,,0,0,0,0,0,4000",
        "\"Chai \"\"W\"\"\",650000,2,2,0,,150000,80000,60000,10000,30000,20000",
        "Sukanya,360000,3,,2,1,25000,30000,0,0,5000,12000",
        ",0.0,3,,0,,0,0,0,0,0,0",
        "Bad,-1,1,,,,0,0,0,0,0,0",
        "\"two\nlines\"," + WORKED,
        "Kids,420000,3,,4,0,0,0,0,0,0,0",
        "Empty,420000,2,,3,1,0,0,0,0,0,0",
        "Long,12345678901,1,,,,0,0,0,0,0,0",
        // Headings a spreadsheet would run.
        "=1+1," + WORKED,
        "\"-2, minus\",185000,1,,,,0,0,0,0,0,4000",
        "@SUM(A1),650000,2,2,0,,150000,80000,60000,10000,30000,20000",
    };
    std::string csv = "\xEF\xBB\xBF" + HEADER;
    for (int i = 0; i < count; ++i) {
        std::string entry = kinds[random() % kinds.size()];
        // A varied amount in the first row, so that the values differ from line to line.
        if (entry.rfind("Worked", 1) == 1)
            entry.replace(entry.find("420000"), 6,
                          std::to_string(random() % 9000000) + "." +
                              std::to_string(random() % 100));
        csv += entry + (random() % 7 == 0 ? "\r\n" : "\n");
        if (random() % 50 == 0) csv += "\n";
    }
    return csv;
}
} // namespace

// The output is the same bytes whatever the number of workers, from a file and from a pipe,
// with the headings a spreadsheet would run after an apostrophe or as read: the sample, random
// entries with refusals, a record long enough to be read apart from the parts the workers
// take, and a file whose fault comes late; and it is what the reader of the whole text in one
// pass makes.
TEST_F(BatchTool, worksheets_and_refusals_are_the_same_on_any_number_of_workers) {
    const std::string a = TAXCALC_BATCH_TOOL;
    std::filesystem::copy_file(TAXCALC_SAMPLE_ENTRIES, dir + "/sample.csv");
    const std::string entries = random_entries(5000, 27);
    write("random.csv", entries);
    const std::string long_field = "\"" + repeated(std::string(999, 'x') + "\n", 900) + "\"";
    write("long.csv", random_entries(800, 5) + long_field + "," + long_field + "," + long_field +
                          ",1,,,,0,0,0,0,0\n" + random_entries(800, 6).substr(3 + HEADER.size()));
    write("late.csv", entries + "short,1\n");
    // Faults in the middle of the file: a quote that opens a field running to the end, and a
    // NUL byte.
    const size_t middle = entries.find("\nBad,", entries.size() / 2) + 1;
    write("quote.csv", entries.substr(0, middle) + "\"" + entries.substr(middle));
    write("nul.csv", entries.substr(0, middle) + std::string(1, '\0') + entries.substr(middle));
    for (const char* name :
         {"sample.csv", "random.csv", "long.csv", "late.csv", "quote.csv", "nul.csv"}) {
        for (const bool raw : {false, true}) {
            const std::string a_raw = a + (raw ? " --raw-headings " : " ");
            const BatchRun one = tool(a_raw + "--jobs 1 " + name);
            BatchRun whole;
            whole.code = compute_csv(slurp(dir + "/" + name), name, whole.out, whole.err, raw);
            EXPECT_EQ(one.code, whole.code) << name << raw;
            EXPECT_EQ(one.out, whole.out) << name << raw;
            EXPECT_EQ(one.err, whole.err) << name << raw;
            for (const std::string& args :
                 {"--jobs 2 " + std::string(name), std::string(name),
                  "--jobs 3 --name " + std::string(name) + " - < " + name}) {
                const BatchRun run = tool(a_raw + args);
                EXPECT_EQ(run.code, one.code) << args << raw;
                EXPECT_EQ(run.out, one.out) << args << raw;
                EXPECT_EQ(run.err, one.err) << args << raw;
            }
            const BatchRun piped =
                tool("cat " + std::string(name) + " | " + a_raw + "--name " + name + " -");
            EXPECT_EQ(piped.out, one.out) << name << raw;
            EXPECT_EQ(piped.err, one.err) << name << raw;
        }
    }
    // What the runs above agree on.
    const BatchRun random = tool(a + " random.csv");
    EXPECT_EQ(random.code, 1);
    EXPECT_GT(lines_of(random.out).size(), 2000u);
    EXPECT_GT(lines_of(random.err).size(), 1000u);
    const BatchRun random_raw = tool(a + " --raw-headings random.csv");
    for (const char* cell : {",'=1+1,", ",\"'-2, minus\",", ",'@SUM(A1),"}) {
        EXPECT_NE(random.out.find(cell), std::string::npos) << cell;
        EXPECT_EQ(random_raw.out.find(cell), std::string::npos) << cell;
    }
    EXPECT_NE(random_raw.out.find(",=1+1,"), std::string::npos);
    EXPECT_EQ(tool(a + " long.csv").code, 1);
    const BatchRun late = tool(a + " late.csv");
    EXPECT_EQ(late.code, 2);
    EXPECT_EQ(late.out, "");
    for (const char* name : {"quote.csv", "nul.csv"}) {
        const BatchRun run = tool(a + " " + name);
        EXPECT_EQ(run.code, 2) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << name;
    }
    EXPECT_EQ(late.err,
              "late.csv:" + std::to_string(std::count(entries.begin(), entries.end(), '\n') + 1) +
                  ": 2 fields where the header has 12\n");
    for (const char* args : {"--jobs 0 sample.csv", "--jobs 129 sample.csv", "--jobs x sample.csv",
                             "--first-line 1 sample.csv", "--name"}) {
        const BatchRun run = tool(a + " " + args);
        EXPECT_EQ(run.code, 2) << args;
        EXPECT_NE(run.err.find("usage: taxcalc-batch"), std::string::npos) << args;
    }
}

// The recipe for many machines: GNU parallel cuts the file into parts of whole lines, each
// with the header, and each part's tool numbers its lines from where the part starts and
// names the whole file; the parts' outputs, joined in order, are the one-machine output.
TEST_F(BatchTool, gnu_parallel_parts_join_to_the_one_machine_output) {
    if (std::system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no GNU parallel";
    const std::string a = TAXCALC_BATCH_TOOL;
    // Entries on one line each, as the recipe needs.
    std::string entries = random_entries(3000, 9);
    for (size_t at; (at = entries.find("\"two\nlines\"")) != std::string::npos;)
        entries.replace(at, 11, "two lines");
    write("entries.csv", entries);
    const BatchRun one = tool(a + " entries.csv");
    ASSERT_EQ(one.code, 1);
    const BatchRun joined =
        tool("parallel --pipe -N 700 --header : --keep-order --sshlogin 3/: " + a +
             " --name entries.csv --first-line '{= $_ = 2 + ($job->seq() - 1) * 700 =}' - "
             "< entries.csv");
    EXPECT_EQ(joined.out, one.out);
    EXPECT_EQ(joined.err, one.err);
    EXPECT_EQ(joined.code, 5); // each of the five parts refused some
}

// Every PDF the tool writes, into a folder or as one file, appears whole under its name or
// not at all, and an earlier file of the name stays as it was until then: a planted link is
// replaced and its target never written, a full disk and a kill leave no broken PDF (nor, on a
// full disk, a temporary file), and two runs writing at once leave every file whole.
TEST_F(BatchTool, pdfs_appear_whole_or_not_at_all) {
    const std::string a = TAXCALC_BATCH_TOOL;
    write("two.csv", HEADER + "Worked," + WORKED + "\nSecond,185000,1,,,,0,0,0,0,0,4000\n");
    const struct {
        bool folder;
        std::string target; // as --pdf names it, within a folder of its own
        std::string file;   // the file a test looks at
    } modes[] = {{true, "pages", "pages/2-Worked.pdf"}, {false, "all.pdf", "all.pdf"}};

    for (const auto& m : modes) {
        SCOPED_TRACE(m.target);
        // A link planted under the name: replaced by the PDF, its target untouched.
        const std::string in = dir + "/link-" + m.target;
        std::filesystem::create_directories(in + "/pages");
        write("precious", "not a PDF");
        std::filesystem::create_symlink(dir + "/precious", in + "/" + m.file);
        BatchRun run = tool("cd " + in + " && " + a + " --pdf " + m.target + " ../two.csv");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(slurp(dir + "/precious"), "not a PDF");
        EXPECT_FALSE(std::filesystem::is_symlink(in + "/" + m.file));
        EXPECT_GT(pdf_pages_of(in + "/" + m.file), 0);
    }

    // A full disk: the error names the file, the earlier file is as it was, and no temporary
    // file is left.
    SmallDisk disk(dir + "/small", "size=400k");
    if (!disk.path.empty()) {
        // The earlier files: the same names the long run makes first (its line numbers have
        // three digits, so the short file's last entry is on line 101).
        write("short.csv",
              HEADER + "E," + WORKED + "\n" + std::string(98, '\n') + "E," + WORKED + "\n");
        write("long.csv", many_entries(300));
        for (const auto& m : modes) {
            SCOPED_TRACE(m.target);
            const std::string target = disk.path + "/" + m.target;
            ASSERT_EQ(tool(a + " --pdf " + target + " short.csv").code, 0);
            const std::string earlier =
                slurp(disk.path + "/" + (m.folder ? "pages/101-E.pdf" : "all.pdf"));
            ASSERT_FALSE(earlier.empty());
            const BatchRun run = tool(a + " --pdf " + target + " long.csv");
            EXPECT_EQ(run.code, 2);
            const std::string named =
                "taxcalc-batch: " + (m.folder ? "cannot write " + target + "/" : target);
            EXPECT_EQ(run.err.substr(0, named.size()), named) << run.err;
            EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
            if (m.folder) {
                for (const std::string& name : names_in(target)) {
                    EXPECT_NE(name[0], '.') << name; // no temporary file
                    EXPECT_EQ(pdf_pages_of(target + "/" + name), 1) << name;
                }
                EXPECT_TRUE(slurp(target + "/101-E.pdf") == earlier); // not reached, or the same
                std::filesystem::remove_all(target);
            } else {
                EXPECT_TRUE(slurp(target) == earlier);
                EXPECT_EQ(names_in(disk.path), std::vector<std::string>{"all.pdf"});
                std::filesystem::remove(target);
            }
        }
    }

    // Two runs writing the same names at once.
    write("long.csv", many_entries(100));
    for (const auto& m : modes) {
        SCOPED_TRACE(m.target);
        const std::string in = dir + "/two-" + m.target;
        std::filesystem::create_directories(in);
        const std::string one = a + " --pdf " + m.target + " ../long.csv >/dev/null";
        const BatchRun run = tool("cd " + in + " && (" + one + " & " + one + " & wait)");
        EXPECT_EQ(run.err, "");
        if (m.folder) {
            const std::vector<std::string> names = names_in(in + "/pages");
            EXPECT_EQ(names.size(), 100u);
            for (const std::string& name : names)
                EXPECT_EQ(pdf_pages_of(in + "/pages/" + name), 1) << name;
        } else {
            EXPECT_EQ(names_in(in), std::vector<std::string>{"all.pdf"});
            EXPECT_EQ(pdf_pages_of(in + "/all.pdf"), 100);
        }
    }
    if (disk.path.empty())
        GTEST_SKIP() << "needs a tmpfs mounted for the full disk (mount, as root)";
}

class BatchPrint : public HeadlessTest {
protected:
    void TearDown() override {
        reset_program_state();
        edition = EDITION_A;
    }
    // The job Ctrl-P prints for an entry typed on the form of the whole program.
    std::vector<uint8_t> ctrl_p_job(const std::string& heading,
                                    const std::vector<std::string>& rows) {
        std::string script = "key Space\nkey Enter\ntype `" + heading + "\nkey Enter\nkey Enter\n";
        for (const std::string& r : rows)
            script += (r.empty() ? "" : "type " + r + "\n") + "key Enter\n";
        script += "key Enter\nkey Ctrl+P\n";
        HeadlessOptions o;
        o.data_dir = program_data_dir();
        std::string error;
        EXPECT_TRUE(parse_key_script(script, o.script, error)) << error;
        reset_program_state(); // each start-up from the program as loaded
        start_host(o);
        try {
            program_main();
        } catch (const HostExit&) {
        }
        return machine().printed();
    }
};

// The batch tools print an entry with the same bytes as Ctrl-P on its worksheet, so every
// page is the same dot for dot.
TEST_F(BatchPrint, an_entry_prints_the_job_of_ctrl_p) {
    const std::vector<std::string> worked = {"420000", "2",     "1", "3",     "1", "0",
                                             "40000",  "50000", "0", "20000", "0"};
    const std::vector<std::string> capped = {"300000", "1",     "",  "",  "", "150000",
                                             "0",      "60000", "0", "0", "0"};
    for (const Edition e : {EDITION_A, EDITION_B}) {
        edition = e;
        // Ctrl-P's jobs first; then the batch prints the same entries one after another, as
        // it does a file of them.
        const std::vector<uint8_t> want[2] = {ctrl_p_job("Ex\\ample", worked),
                                              ctrl_p_job("Ex\\ample", capped)};
        HeadlessHost batch_host(HeadlessOptions{});
        start_print_host(batch_host);
        for (int i = 0; i < 2; ++i) {
            const std::vector<std::string>& rows = i == 0 ? worked : capped;
            std::string fields[ENTRY_COLUMNS] = {"Ex\\ample"};
            for (int row = 1; row <= 11; ++row)
                fields[row] = rows[static_cast<size_t>(row - 1)];
            std::vector<uint8_t> job;
            Refusal refusal;
            ASSERT_TRUE(print_entry_job(batch_host, fields, job, refusal)) << refusal.reason;
            ASSERT_GT(want[i].size(), 1000u);
            EXPECT_EQ(job, want[i]) << "edition " << int(e) << ", row 1 " << rows[0];
        }
        set_host(&machine());
    }
}

// The PDFs of the batch tools against Ctrl-P's print of the same entry in the program itself,
// to its virtual printer's PDF; the pages are rasterised and compared pixel for pixel.
TEST_F(BatchTool, pdf_pages_equal_ctrl_p_print_of_the_same_entry) {
    const struct {
        std::string program, tool;
    } editions[] = {{TAXCALC_PROGRAM, TAXCALC_BATCH_TOOL},
                    {TAXCALC_PROGRAM_B, TAXCALC_BATCH_TOOL_B}};
    std::string script = "key Space\nkey Enter\ntype `Worked\nkey Enter\nkey Enter\n";
    for (const char* row : {"420000", "2", "1", "3", "1", "0", "40000", "50000", "0", "20000", "0"})
        script += std::string("type ") + row + "\nkey Enter\n";
    write("keys", script + "key Enter\nkey Ctrl+P\n");
    write("entries.csv", HEADER + "Worked," + WORKED + "\nSecond,185000,1,,,,0,0,0,0,0,4000\n");
    for (const auto& e : editions) {
        std::filesystem::remove_all(dir + "/pages");
        std::filesystem::remove_all(dir + "/printed");
        std::filesystem::create_directory(dir + "/printed");
        BatchRun run = tool("TAXCALC_HOST=headless TAXCALC_KEYS=keys TAXCALC_PRINTER=pdf:" + dir +
                            "/printed " + e.program);
        ASSERT_EQ(run.code, 124) << run.err;
        std::vector<std::filesystem::path> printed;
        for (const auto& item : std::filesystem::directory_iterator(dir + "/printed"))
            printed.push_back(item.path());
        ASSERT_EQ(printed.size(), 1u) << run.err;
        std::filesystem::rename(printed[0], dir + "/ctrl-p.pdf");
        run = tool(e.tool + " --pdf pages entries.csv");
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, ""); // no progress line when standard error is no terminal
        ASSERT_EQ(tool(e.tool + " --pdf all.pdf entries.csv").code, 0);
        EXPECT_TRUE(std::filesystem::exists(dir + "/pages/3-Second.pdf"));
        EXPECT_NE(run_command("pdfinfo " + dir + "/all.pdf").out.find("Pages:           2"),
                  std::string::npos);

        const std::string raster = "pdftoppm -r 90 -gray -singlefile -f 1 -l 1 ";
        ASSERT_EQ(tool(raster + "ctrl-p.pdf want").code, 0);
        ASSERT_EQ(tool(raster + "pages/2-Worked.pdf got").code, 0);
        ASSERT_EQ(tool(raster + "all.pdf first").code, 0);
        const std::string want = slurp(dir + "/want.pgm");
        ASSERT_GT(want.size(), 100000u);
        EXPECT_NE(want.find('\0', 20), std::string::npos); // there is ink on the page
        const auto page = [&](const char* name) { return shot_of(read_pgm(dir + "/" + name)); };
        const std::string tool_name = std::filesystem::path(e.tool).filename();
        EXPECT_TRUE(
            same_picture(page("got.pgm"), page("want.pgm"), tool_name + "-folder-page", dir))
            << e.tool << ": the folder's page differs";
        EXPECT_TRUE(
            same_picture(page("first.pgm"), page("want.pgm"), tool_name + "-file-page", dir))
            << e.tool << ": the file's page differs";
        // The file's pages share their common ink; the second page is still the folder's.
        ASSERT_EQ(tool("pdftoppm -r 90 -gray -singlefile -f 2 -l 2 all.pdf second").code, 0);
        ASSERT_EQ(tool(raster + "pages/3-Second.pdf alone").code, 0);
        EXPECT_TRUE(
            same_picture(page("second.pgm"), page("alone.pgm"), tool_name + "-second-page", dir))
            << e.tool;
        // The same invisible text as the program's print, word for word and in place; its
        // heading and its tax among them.
        const std::vector<PdfWord> said = pdf_words(dir + "/ctrl-p.pdf");
        const auto has = [&](const char* word) {
            return std::any_of(said.begin(), said.end(),
                               [&](const PdfWord& w) { return w.text == word; });
        };
        EXPECT_TRUE(has("Worked") && has("420000.00") && has("7150.00")) << e.tool;
        for (const std::string& page : {dir + "/pages/2-Worked.pdf", dir + "/all.pdf"}) {
            const std::vector<PdfWord> words = pdf_words(page);
            ASSERT_EQ(words.size(), said.size()) << page;
            for (size_t i = 0; i < words.size(); ++i) {
                EXPECT_EQ(words[i].text, said[i].text) << page;
                EXPECT_NEAR(words[i].x_min, said[i].x_min, 0.5) << page << " " << words[i].text;
                EXPECT_NEAR(words[i].y_min, said[i].y_min, 0.5) << page << " " << words[i].text;
            }
        }
    }
}

TEST_F(BatchTool, pdf_paper_names_and_unwritable_targets) {
    const std::string a = TAXCALC_BATCH_TOOL;
    // A heading with a comma, an empty one, and one of signs a file name cannot hold.
    write("entries.csv", HEADER + "\"Smith, J.\"," + WORKED +
                             "\n\n,185000,1,,,,0,0,0,0,0,4000\n"
                             "\"A\\ /..: *x\",1000,1,,,,0,0,0,0,0,0\n");
    BatchRun run = tool(a + " --paper letter --pdf out entries.csv");
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir + "/out"))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2-Smith_J.pdf", "4.pdf", "5-A_x.pdf"}));
    EXPECT_NE(run_command("pdfinfo " + dir + "/out/4.pdf").out.find("612 x 792"),
              std::string::npos);
    run = tool("TAXCALC_PAPER=letter " + a + " --pdf One.PDF entries.csv");
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string info = run_command("pdfinfo " + dir + "/One.PDF").out;
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;

    write("plain-file", "x");
    const struct {
        std::string args, err;
    } bad[] = {
        {"--pdf plain-file entries.csv",
         "taxcalc-batch: cannot make the folder plain-file: File exists\n"},
        {"--pdf plain-file/sub entries.csv",
         "taxcalc-batch: cannot make the folder plain-file/sub: Not a directory\n"},
        {"--pdf no-such/x.pdf entries.csv",
         "taxcalc-batch: no-such/x.pdf: No such file or directory\n"},
        {"--paper a3 entries.csv", "taxcalc-batch: --paper: expected a4 or letter\n"},
        {"--pdf", "taxcalc-batch: --pdf needs a value\n"},
    };
    for (const auto& c : bad) {
        run = tool(a + " " + c.args);
        EXPECT_EQ(run.code, 2) << c.args;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/no-such"));
}

// As the printer makes no file under /dev, the tools make no PDF there however the path is
// written, and no folder.
TEST_F(BatchTool, output_under_dev_is_refused) {
    write("entries.csv", HEADER + "One," + WORKED + "\n");
    std::filesystem::create_directory_symlink("/dev", dir + "/devices");
    for (const std::string target : {"/dev/full.pdf", "/dev/shm/x.pdf", "/dev/pages", "/dev",
                                     "/tmp/../dev/null.pdf", "devices/x.pdf", "devices/pages"}) {
        SCOPED_TRACE(target);
        const BatchRun run =
            tool(std::string(TAXCALC_BATCH_TOOL) + " --pdf " + target + " entries.csv");
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "taxcalc-batch: " + target + ": no files are made under /dev\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/full.pdf") ||
                 std::filesystem::exists("/dev/shm/x.pdf") ||
                 std::filesystem::exists("/dev/pages") || std::filesystem::exists("/dev/x.pdf"));
}

// The progress line is shown only on a terminal; script(1) gives the tool one.
TEST_F(BatchTool, progress_line_on_a_terminal) {
    write("entries.csv", HEADER + "One," + WORKED + "\nTwo," + WORKED + "\nThree," + WORKED + "\n");
    // For script, -e passes on the tool's exit code and -q drops its own messages. The inner
    // redirection throws away the tool's standard output, so what the terminal shows, and run.out
    // holds, is its standard error.
    const BatchRun run = tool(std::string("script -qec '") + TAXCALC_BATCH_TOOL +
                              " --pdf pages entries.csv >/dev/null' /dev/null </dev/null");
    EXPECT_EQ(run.code, 0);
    const std::string last = "\rPDF pages: 3/3, ";
    // The line is redrawn from a carriage return, so the output holds several versions of it;
    // searching from the end finds the last one.
    const size_t at = run.out.rfind(last);
    ASSERT_NE(at, std::string::npos) << run.out;
    // The terminal turns the line feed into a carriage return and line feed, so this match also
    // shows that the finished progress line is closed with a line end.
    EXPECT_NE(run.out.find(" a second\r\n", at), std::string::npos) << run.out;
}
