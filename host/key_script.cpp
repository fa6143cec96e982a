// The key-script reader: items from text, and text from a file read in bounded memory.
#include "host/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/excerpt.h"
#include "host/pc_keys.h"

namespace {

// Takes one or two digits, so "1b" gives 27. strtol stops at the first character that is no hex
// digit, and anything left over, as in "5g", is refused. The empty string is refused first, since
// strtol would read it as 0.
bool parse_hex_byte(const std::string& s, uint8_t& out) {
    if (s.empty() || s.size() > 2) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 16);
    if (*end != '\0' || v < 0 || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Cuts a trailing comment: a '#' at the start or after a blank.
std::string strip_comment(const std::string& s) {
    // A '#' inside a word stays, so "a#b" is kept whole while "a #b" becomes "a ".
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return s.substr(0, i);
    return s;
}

} // namespace

// Items are appended to what the vector already holds, and those read before a bad line stay in it
// when the result is false. Lines count from 1, blank and comment lines included, so the number in
// the error matches an editor's.
bool parse_key_script(const std::string& text, std::vector<ScriptItem>& items, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int line_no = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line_no;
        if (raw.size() > KEY_SCRIPT_LINE_LIMIT_BYTES) return fail("longer than 1 MB");
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Only this trimmed copy decides the verb; raw keeps its blanks for "type".
        const std::string head = trim(raw);
        if (head.empty() || head[0] == '#') continue;
        const size_t sp = head.find_first_of(" \t");
        const std::string verb = head.substr(0, sp);
        if (verb == "type") {
            // The rest of the line after one blank, verbatim.
            const size_t at = raw.find("type") + 4;
            // One character after the verb is skipped, so "type  a" types a blank and then "a",
            // and trailing blanks are typed too. A '#' here is text, not a comment. A bare "type"
            // adds no items.
            const std::string typed = at < raw.size() ? raw.substr(at + 1) : "";
            for (char c : typed) {
                const auto k = key_for_char(c);
                if (!k) return fail("cannot type '" + excerpt(std::string(1, c)) + "'");
                items.emplace_back(ScriptItem::KEY, *k);
            }
            continue;
        }
        // Without a blank sp is npos, and substr from there would throw.
        std::string arg = sp == std::string::npos ? "" : trim(head.substr(sp));
        // "key #" and "press #" name the '#' key, so that lone sign must not be cut as a comment.
        // With more after it, as in "key # note", it is a comment and the name is empty.
        if (!(verb == "key" || verb == "press") || arg != "#") arg = trim(strip_comment(arg));
        if (verb == "key" || verb == "press") {
            const auto k = key_by_name(arg);
            if (!k) return fail("unknown key '" + excerpt(arg) + "'");
            items.emplace_back(verb == "key" ? ScriptItem::KEY : ScriptItem::PRESS, *k);
        } else if (verb == "raw") {
            std::istringstream parts(arg);
            std::string cc, ss, extra;
            // Missing parts stay empty and parse_hex_byte refuses them; a third part lands in
            // extra and is refused as well.
            parts >> cc >> ss >> extra;
            ScriptItem item{ScriptItem::KEY};
            if (!parse_hex_byte(cc, item.key.char_code) ||
                !parse_hex_byte(ss, item.key.scan_code) || !extra.empty())
                return fail("raw takes two hex bytes");
            items.push_back(item);
        } else if (verb == "wait") {
            char* end = nullptr;
            const unsigned long ms = std::strtoul(arg.c_str(), &end, 10);
            // The empty check is needed because strtoul reads "" as 0 with nothing left over. The
            // upper bound is what the 32-bit wait_ms can hold.
            if (arg.empty() || *end != '\0' || ms > 0xFFFFFFFFul)
                return fail("wait takes milliseconds");
            ScriptItem item{ScriptItem::WAIT};
            item.wait_ms = static_cast<uint32_t>(ms);
            items.push_back(item);
        } else if (verb == "shot") {
            if (arg.empty()) return fail("shot takes a file name");
            ScriptItem item{ScriptItem::SHOT};
            // The name is the rest of the line, so it may contain blanks.
            item.file = arg;
            items.push_back(item);
        } else if (verb == "printer") {
            ScriptItem item{ScriptItem::PRINTER};
            if (!parse_hex_byte(arg, item.status)) return fail("printer takes a hex status byte");
            items.push_back(item);
        } else {
            return fail("unknown item '" + excerpt(verb) + "'");
        }
    }
    return true;
}

bool read_key_script(const std::string& path, std::vector<ScriptItem>& items, std::string& error) {
    const std::string where = excerpt(path) + ": ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = where + std::strerror(errno);
        return false;
    }
    // A folder, a device such as /dev/zero or a socket is no script, however it reads.
    struct stat st {};
    // Named pipes are let in, and they have no size to ask for beforehand, so the length limit is
    // applied while reading.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        error = where + "not a regular file or named pipe";
        return false;
    }
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        // A signal interrupted the read before it got anything; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = where + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Tested before the append, so text never grows past the limit, even when a pipe goes on
        // sending.
        if (text.size() + static_cast<size_t>(n) > KEY_SCRIPT_LIMIT_BYTES) {
            error = where + "longer than 16 MB";
            ::close(fd);
            return false;
        }
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    if (parse_key_script(text, items, error)) return true;
    error = where + error;
    return false;
}
