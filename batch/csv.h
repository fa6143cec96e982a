// Reads a CSV file as RFC 4180 lays it out: records of fields separated by commas, fields
// optionally in double quotes (a quote inside doubled), records ended by CRLF or LF. The text
// is read one record at a time, so that a file of any length takes the same memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The longest field and the longest line the reader takes, in bytes; anything longer is a
// fault, so that no input can make a record take more memory than this.
constexpr size_t CSV_FIELD_LIMIT = 1 << 20;
constexpr size_t CSV_LINE_LIMIT = 1 << 20;

struct CsvRecord {
    int line = 0;                    // the line the record starts on, from 1
    size_t field_count = 0;          // all fields of the record
    std::vector<std::string> fields; // the first of them, as many as the reader was asked to keep
};

// What one reading of a file saw, block by block, so that a second reading can be held to
// exactly those bytes.
struct CsvDigest {
    std::vector<size_t> blocks; // a hash of each block's bytes
};

class CsvReader {
public:
    // Reads a text in memory (it must outlive the reader).
    explicit CsvReader(std::string_view text);
    // Reads a part of a text in memory that starts where a record does, on this line.
    CsvReader(std::string_view part, int first_line);
    // Reads from a file descriptor in blocks. With copy_fd, every byte read is also written
    // there, for a stream that cannot be read a second time.
    explicit CsvReader(int fd, int copy_fd = -1);
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record, keeping at most keep of its fields (the rest are checked and counted).
    // A byte order mark at the start of the text is skipped, and empty lines between records
    // are passed over. False at the end of the text, or at a fault: then failed() is true and
    // either read_errno() or copy_errno() is set, or error_line() and error() tell why: the
    // text is not UTF-8 or holds a NUL byte, a quote is left open, a quoted field has more
    // after its closing quote, a quote stands inside an unquoted field, a carriage return is
    // not followed by a line feed, or a field or a line passes its limit.
    bool next(CsvRecord& record, size_t keep);

    // For cutting the text into parts between records: the bytes read and not yet taken,
    // from where the last record ended; take(n) passes over n of them (whole records ending
    // in a line feed, on lines the caller counts), and the line after them is then given
    // with resume_at(). read_more() reads the next block after them, letting the bytes
    // unread grow to at most most (and, held to a digest, the block past that); false at the
    // end of the text, at a fault, or at that size. Only bytes a digest has checked are ever
    // among the unread.
    std::string_view unread() const { return {pos_, static_cast<size_t>(end_ - pos_)}; }
    void take(size_t n) { pos_ += n; }
    void resume_at(int line) { line_ = line; }
    bool read_more(size_t most);
    // The line the next record starts on or after.
    int line() const { return line_; }

    // For a file that is read twice: it is read a whole block at a time, the blocks at the
    // same places from its start however the reader is used (record by record or cut into
    // parts), so that any two readings of the same bytes read the same blocks; each is noted
    // in digest.
    void note_blocks(CsvDigest* digest) { note_ = digest; }
    // The second reading: each block must be the one noted, and there must be as many. A
    // block that differs fails the reading, with changed() set, before any of it is used.
    void hold_to(const CsvDigest* digest) { hold_ = digest; }
    bool changed() const { return changed_; }

    bool failed() const { return failed_; }
    int read_errno() const { return read_errno_; }
    int copy_errno() const { return copy_errno_; }
    int error_line() const { return error_line_; }
    const std::string& error() const { return error_; }

private:
    int get();
    bool refill();
    int fail(int line, const char* reason);

    bool check_block(const char* bytes, size_t count);

    int fd_ = -1, copy_fd_ = -1;
    CsvDigest* note_ = nullptr;
    const CsvDigest* hold_ = nullptr;
    size_t next_block_ = 0;
    bool changed_ = false, ended_ = false;
    std::vector<char> buffer_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool started_ = false;
    int line_ = 1;
    size_t line_bytes_ = 0;
    // The UTF-8 sequence under way: continuation bytes still to come, the code point so far
    // and the least one its length may encode.
    int utf8_need_ = 0;
    unsigned utf8_code_ = 0, utf8_lowest_ = 0;
    bool failed_ = false;
    int read_errno_ = 0, copy_errno_ = 0, error_line_ = 0;
    std::string error_;
};

// A field as a CSV writer puts it: in quotes, with quotes doubled, when it holds a comma, a
// quote or a line break; as it is otherwise.
std::string csv_field(std::string_view field);
// The same, appended to out.
void append_csv_field(std::string& out, std::string_view field);
