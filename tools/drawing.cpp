// Reading text drawings.
#include "tools/drawing.h"

#include <cstdio>

// Collects bytes into lines, lets finish_line keep, skip or refuse each one, and compares widths
// once the file is closed. Rows are added to what the caller passes in, and those accepted before
// a failure stay there.
bool read_drawing(const char* path, std::vector<std::string>& rows, std::string& error) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("cannot read ") + path;
        return false;
    }
    std::string line;
    int c;
    int line_number = 0;
    auto finish_line = [&] {
        // Skipped lines count too, so the number in the error matches the file.
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') return true;
        for (char ch : line)
            if (ch != '#' && ch != '.') {
                error = "line " + std::to_string(line_number) + ": only '#' and '.' draw";
                return false;
            }
        rows.push_back(line);
        return true;
    };
    bool ok = true;
    while (ok && (c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            ok = finish_line();
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // A last line without a newline is still pending here; after a newline the buffer is empty.
    if (ok && !line.empty()) ok = finish_line();
    std::fclose(f);
    if (!ok) return false;
    if (rows.empty()) {
        error = "the drawing is empty";
        return false;
    }
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() != rows[0].size()) {
            error = "drawing row " + std::to_string(r + 1) + " is " +
                    std::to_string(rows[r].size()) + " wide, the first " +
                    std::to_string(rows[0].size());
            return false;
        }
    return true;
}
