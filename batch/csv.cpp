// The CSV reader, record by record from memory or a file descriptor, and the field quoting of
// the CSV writer.
#include "batch/csv.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {
constexpr int END = -1;   // get(): the text has ended
constexpr int FAULT = -2; // get(): the text or its reading failed
constexpr size_t BLOCK_BYTES = 1 << 18;

// Bytes that need no check of their own: printable ASCII, but the quote (1: within quotes)
// and the comma too (2: outside them).
constexpr uint8_t PLAIN_QUOTED = 1, PLAIN_UNQUOTED = 2;
constexpr auto PLAIN = [] {
    struct Table {
        uint8_t kinds[256] = {};
    } t;
    for (int b = 0x20; b < 0x7F; ++b)
        t.kinds[b] = b == '"' ? 0 : b == ',' ? PLAIN_QUOTED : PLAIN_QUOTED | PLAIN_UNQUOTED;
    return t;
}();

bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
} // namespace

CsvReader::CsvReader(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

CsvReader::CsvReader(std::string_view part, int first_line)
    : pos_(part.data()), end_(part.data() + part.size()), started_(true), line_(first_line) {}

CsvReader::CsvReader(int fd, int copy_fd) : fd_(fd), copy_fd_(copy_fd), buffer_(BLOCK_BYTES) {
    pos_ = end_ = buffer_.data();
}

int CsvReader::fail(int line, const char* reason) {
    failed_ = true;
    error_line_ = line;
    error_ = reason;
    return FAULT;
}

// The next block from the descriptor after the bytes already there from pos_ on.
bool CsvReader::refill() {
    if (failed_ || fd_ < 0 || ended_) return false;
    const size_t kept = static_cast<size_t>(end_ - pos_);
    std::memmove(buffer_.data(), pos_, kept);
    // A digest's blocks are BLOCK_BYTES each from the start, whatever the reader keeps: room
    // for a whole one after the kept bytes, with room to spare so that it is seldom grown.
    const bool whole = note_ || hold_;
    if (whole && buffer_.size() - kept < BLOCK_BYTES) buffer_.resize(kept + 2 * BLOCK_BYTES);
    pos_ = buffer_.data();
    end_ = pos_ + kept;
    const size_t room = whole ? BLOCK_BYTES : buffer_.size() - kept;
    for (;;) {
        const size_t added = static_cast<size_t>(end_ - pos_) - kept;
        const ssize_t n = ::read(fd_, const_cast<char*>(end_), room - added);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed_ = true;
            read_errno_ = errno;
            end_ = pos_ + kept; // nothing of a block that was not read whole is used
            return false;
        }
        if (n > 0 && copy_fd_ >= 0 && !write_all(copy_fd_, end_, static_cast<size_t>(n))) {
            failed_ = true;
            copy_errno_ = errno;
            return false;
        }
        end_ += n;
        if (n > 0 && whole && added + static_cast<size_t>(n) < room) continue;
        ended_ = whole && n == 0; // a file read past its end is not read again
        const size_t block = static_cast<size_t>(end_ - pos_) - kept;
        if (whole && !check_block(pos_ + kept, block)) {
            end_ = pos_ + kept; // none of a changed block is used
            return false;
        }
        return block > 0;
    }
}

bool CsvReader::check_block(const char* bytes, size_t count) {
    const size_t hash = std::hash<std::string_view>{}(std::string_view(bytes, count));
    if (note_) {
        if (count > 0) note_->blocks.push_back(hash);
        return true;
    }
    const size_t block = next_block_++;
    // The end of the file must come where it came before, after the last block noted.
    const bool same = count == 0 ? block == hold_->blocks.size()
                                 : block < hold_->blocks.size() && hold_->blocks[block] == hash;
    if (same) return true;
    failed_ = changed_ = true;
    error_line_ = line_;
    error_ = "the file changed while it was read";
    return false;
}

bool CsvReader::read_more(size_t most) {
    const auto kept = static_cast<size_t>(end_ - pos_);
    if (fd_ >= 0 && kept >= most) return false;
    if (fd_ >= 0 && kept == buffer_.size()) {
        std::memmove(buffer_.data(), pos_, kept);
        buffer_.resize(std::min(most, 2 * kept));
        pos_ = buffer_.data();
        end_ = pos_ + kept;
    }
    return refill();
}

// The next byte, checked as UTF-8 and counted into its line: END, or FAULT with the reason set.
inline int CsvReader::get() {
    if (pos_ == end_ && !refill()) {
        if (failed_) return FAULT;
        return utf8_need_ > 0 ? fail(line_, "not UTF-8 text") : END;
    }
    const auto b = static_cast<uint8_t>(*pos_++);
    if (utf8_need_ > 0) {
        if ((b & 0xC0) != 0x80) return fail(line_, "not UTF-8 text");
        utf8_code_ = (utf8_code_ << 6) | (b & 0x3Fu);
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        if (--utf8_need_ == 0 && (utf8_code_ < utf8_lowest_ || utf8_code_ > 0x10FFFF ||
                                  (utf8_code_ >= 0xD800 && utf8_code_ <= 0xDFFF)))
            return fail(line_, "not UTF-8 text");
    } else if (b >= 0x80) {
        if (b >= 0xC2 && b <= 0xDF) {
            utf8_need_ = 1, utf8_lowest_ = 0x80, utf8_code_ = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            utf8_need_ = 2, utf8_lowest_ = 0x800, utf8_code_ = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            utf8_need_ = 3, utf8_lowest_ = 0x10000, utf8_code_ = b & 0x07u;
        } else {
            return fail(line_, "not UTF-8 text");
        }
    } else if (b == 0) {
        return fail(line_, "a NUL byte, which no text file holds");
    }
    if (b == '\n') {
        // Line numbers are ints in every message; a file of more lines than that is refused
        // rather than counted past what an int holds.
        if (line_ == INT_MAX) return fail(line_, "more lines than the tool counts");
        ++line_;
        line_bytes_ = 0;
    } else if (++line_bytes_ > CSV_LINE_LIMIT) {
        return fail(line_, "a line longer than 1 MB");
    }
    return b;
}

bool CsvReader::next(CsvRecord& record, size_t keep) {
    if (failed_) return false;
    if (!started_) {
        started_ = true;
        while (end_ - pos_ < 3 && refill()) {
        }
        if (failed_) return false;
        if (end_ - pos_ >= 3 && std::memcmp(pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    }
    const char* const LONE_CR = "a carriage return without a line feed";
    int c = get();
    for (;;) { // empty lines
        if (c == '\n') {
            c = get();
        } else if (c == '\r') {
            c = get();
            if (c == FAULT) return false;
            if (c != '\n') return fail(line_, LONE_CR), false;
            c = get();
        } else {
            break;
        }
    }
    if (c < 0) return false;
    record.line = line_;
    record.field_count = 0;
    size_t kept = 0;
    for (;;) { // one field a pass, c its first byte
        std::string* field = nullptr;
        if (kept < keep) {
            if (record.fields.size() <= kept) record.fields.emplace_back();
            field = &record.fields[kept];
            field->clear();
        }
        const int field_line = line_;
        size_t length = 0;
        const auto add = [&](int byte, uint8_t plain) {
            if (++length > CSV_FIELD_LIMIT)
                return fail(field_line, "a field longer than 1 MB"), false;
            if (field) field->push_back(static_cast<char>(byte));
            // The plain bytes after it in one go, short of both limits, so that the next
            // byte read one at a time meets them.
            if (utf8_need_ > 0) return true;
            const size_t room = std::min(CSV_FIELD_LIMIT - length, CSV_LINE_LIMIT - line_bytes_);
            const char* run_end = pos_;
            while (run_end != end_ && static_cast<size_t>(run_end - pos_) < room &&
                   (PLAIN.kinds[static_cast<uint8_t>(*run_end)] & plain))
                ++run_end;
            const auto run = static_cast<size_t>(run_end - pos_);
            if (field) field->append(pos_, run);
            pos_ = run_end;
            length += run;
            line_bytes_ += run;
            return true;
        };
        if (c == '"') {
            for (;;) {
                c = get();
                if (c == END) return fail(field_line, "a quoted field is not closed"), false;
                if (c == FAULT) return false;
                if (c == '"') {
                    c = get();
                    if (c != '"') break;
                }
                if (!add(c, PLAIN_QUOTED)) return false;
            }
            if (c >= 0 && c != ',' && c != '\n' && c != '\r')
                return fail(line_, "text after the closing quote of a field"), false;
        } else {
            while (c >= 0 && c != ',' && c != '\n' && c != '\r') {
                if (c == '"') return fail(line_, "a quote inside an unquoted field"), false;
                if (!add(c, PLAIN_UNQUOTED)) return false;
                c = get();
            }
        }
        if (c == FAULT) return false;
        ++record.field_count;
        if (field) ++kept;
        if (c == ',') {
            c = get();
            continue;
        }
        if (c == '\r') {
            c = get();
            if (c == FAULT) return false;
            if (c != '\n') return fail(line_, LONE_CR), false;
        }
        break; // a line feed or the end of the text
    }
    record.fields.resize(kept);
    return true;
}

void append_csv_field(std::string& out, std::string_view field) {
    bool plain = true;
    for (const char c : field)
        plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string csv_field(std::string_view field) {
    std::string quoted;
    append_csv_field(quoted, field);
    return quoted;
}
