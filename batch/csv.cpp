// The CSV reader and the field quoting of the CSV writer.
#include "batch/csv.h"

#include <cstdint>

namespace {
// The length of the UTF-8 sequence at text[i], or 0 when it is not a well-formed one
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t utf8_length(std::string_view text, size_t i) {
    // char may be signed; without the cast, bytes from 0x80 up could compare as negative numbers.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = byte(i);
    if (b < 0x80) return 1;
    size_t n = 0;
    // The smallest code point that needs n bytes; a smaller result means an overlong form.
    uint32_t lowest = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for n = 2, 0x0F for 3, 0x07 for 4. C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the surrogate 0xD800; both pass the byte
    // checks above and are caught only here.
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool check_utf8(std::string_view text, int& error_line) {
    int line = 1;
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8_length(text, i);
        if (n == 0) {
            error_line = line;
            return false;
        }
        if (text[i] == '\n') ++line;
        i += n;
    }
    return true;
}
} // namespace

// The encoding is checked over the whole text first, so such a fault is reported ahead of a
// quoting fault on an earlier line. On a later failure, records keeps those completed before the
// fault.
bool read_csv(std::string_view text, std::vector<CsvRecord>& records, int& error_line,
              std::string& error) {
    records.clear();
    if (!check_utf8(text, error_line)) {
        error = "not UTF-8 text";
        return false;
    }
    // Left in place, the mark would become part of the first field, and a quote right after it
    // would count as one inside an unquoted field.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    // A line end at i: LF, or CR LF; its length, 0 when there is none. A CR alone is a fault.
    auto line_end = [&](size_t at, bool& bad_cr) -> size_t {
        bad_cr = false;
        if (at >= n) return 0;
        if (text[at] == '\n') return 1;
        if (text[at] == '\r') {
            if (at + 1 < n && text[at + 1] == '\n') return 2;
            bad_cr = true;
        }
        return 0;
    };
    auto fail = [&](int at_line, const char* reason) {
        error_line = at_line;
        error = reason;
        return false;
    };

    while (i < n) {
        bool bad_cr = false;
        if (const size_t end = line_end(i, bad_cr)) { // an empty line
            i += end;
            ++line;
            continue;
        }
        // The line is noted before the fields are read, because a quoted field with line breaks
        // moves the counter on.
        CsvRecord record{line, {}};
        for (;;) { // one field a pass
            std::string field;
            if (i < n && text[i] == '"') {
                // An unclosed quote runs to the end of the text, so the error names the line where
                // it opened.
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) return fail(opened, "a quoted field is not closed");
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Commas and line breaks inside quotes are data and stay as they are, CR
                    // included; only the line count follows them.
                    if (text[i] == '\n') ++line;
                    field += text[i++];
                }
                // A lone carriage return is let through here, so that the check after both
                // branches reports it with its own reason.
                if (i < n && text[i] != ',' && !line_end(i, bad_cr) && !bad_cr)
                    return fail(line, "text after the closing quote of a field");
            } else {
                while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    if (text[i] == '"') return fail(line, "a quote inside an unquoted field");
                    field += text[i++];
                }
            }
            if (line_end(i, bad_cr) == 0 && bad_cr)
                return fail(line, "a carriage return without a line feed");
            record.fields.push_back(std::move(field));
            // A comma promises another field even at the end of the text: "a,b," gives three
            // fields, the last one empty.
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break; // a line end or the end of the text
        }
        records.push_back(std::move(record));
        bool unused = false;
        if (const size_t end = line_end(i, unused)) {
            i += end;
            ++line;
        }
    }
    return true;
}

// The reverse of read_csv's unquoting: 5" pipe becomes "5"" pipe", which reads back as the same
// field.
std::string csv_field(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
