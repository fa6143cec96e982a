// Test support.
#include "tests/support.h"

#include <cairo.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program_state.h"
#include "app/shell.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "host/pc_keys.h"
#include "text/letters.h"
#include "text/render.h"

// The fixture owns the host through host_ and set_host gets a bare pointer to it, so the returned
// reference is good only until the next start_host or the fixture's end.
HeadlessHost& HeadlessTest::start_host(HeadlessOptions options) {
    host_ = std::make_unique<HeadlessHost>(std::move(options));
    set_host(host_.get());
    return *host_;
}

// The host is installed before init_display. The viewport is then taken from GetMaxX and GetMaxY,
// so it covers the full screen on either display, and clearing it lets a test count pixels from a
// blank page even on a second start.
HeadlessHost& HeadlessTest::start_display(bool hercules) {
    HeadlessOptions o;
    o.hercules = hercules;
    start_host(o);
    init_display();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    ClearViewPort();
    return *host_;
}

// Replaces any data_dir the caller set. A script that does not parse is recorded as a failure, but
// the host is still started, so the test runs on to its own checks.
HeadlessHost& HeadlessTest::start_program_host(const std::string& script, HeadlessOptions options) {
    options.data_dir = program_data_dir();
    std::string error;
    EXPECT_TRUE(parse_key_script(script, options.script, error)) << error;
    reset_program_state(); // what an earlier run left, one that stopped too
    return start_host(std::move(options));
}

// Runs the program inside the test process. An end through HostExit gives its exit code; -1 means
// that program_main returned by itself.
int HeadlessTest::run_program_main() {
    try {
        program_main();
    } catch (const HostExit& exit) {
        return exit.code;
    }
    return -1;
}

// Needs a started host. A character without a key ends only this helper: the keys before it stay
// typed and the calling test goes on, marked as failed.
void HeadlessTest::press_keys(std::string_view typed) {
    for (char c : typed) {
        const auto k = key_for_char(c);
        ASSERT_TRUE(k) << "no key types '" << c << "'";
        host_->type_key(*k);
    }
}

void HeadlessTest::press_named(std::string_view name) {
    const auto k = key_by_name(name);
    ASSERT_TRUE(k) << "no key named " << name;
    host_->type_key(*k);
}

int count_lit(const Screen& s) {
    int n = 0;
    for (uint8_t p : s.pixels)
        n += p != 0;
    return n;
}

int count_colour(const Screen& s, uint8_t colour) {
    int n = 0;
    for (uint8_t p : s.pixels)
        n += p == colour;
    return n;
}

// Both corners are included: (0, 0)-(7, 7) looks at 64 pixels. Corners in the wrong order count
// nothing.
int count_in(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    int n = 0;
    for (int16_t y = y1; y <= y2; ++y)
        for (int16_t x = x1; x <= x2; ++x)
            n += GetPixel(x, y) == colour;
    return n;
}

// One character for each pixel and a newline after each row, so that two areas can be compared as
// text. Colour 0 is a dot and 14 is E; the digit table needs colours from 0 to 15.
std::string page_picture(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    std::string out;
    for (int16_t y = y1; y <= y2; ++y) {
        for (int16_t x = x1; x <= x2; ++x) {
            const uint8_t v = GetPixel(x, y);
            out += v == 0 ? '.' : "0123456789ABCDEF"[v];
        }
        out += '\n';
    }
    return out;
}

// Runs f in a forked child, so what f changes in memory never reaches the test; only its result
// does, cut to the 8 bits of an exit status. 125 also stands for rights that could not be dropped,
// and -1 for a failed fork or wait or a child ended by a signal.
int run_unprivileged(const std::function<int()>& f) {
    // Text still in the buffers would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0) {
            const struct passwd* nobody = getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            // The groups go first and the user last: once the user id is changed, the process may
            // no longer change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(125);
        }
        // _exit skips the exit handlers and static destructors copied from the test program. It
        // flushes no stdio buffers either, so f must flush what it wants kept.
        _exit(f());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
// The folders temp_dir made since the last test ended.
std::vector<std::string>& made_folders() {
    // A static inside the function is made on first use, so the list is ready whoever asks first.
    static std::vector<std::string> folders;
    return folders;
}

// A folder that cannot be removed is passed over without an exception, and since the list is
// cleared all the same, it is not tried again.
void remove_made_folders() {
    for (const std::string& dir : made_folders()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    made_folders().clear();
}

// Removes a test's folders when it has ended without failing; a failed test's stay for a look.
class TempDirCleanup final : public ::testing::EmptyTestEventListener {
    // Forgetting a failed test's folders is what keeps them, as the removal below then finds an
    // empty list. A folder made in a suite's set-up is on the same list and goes when the first
    // test after it ends.
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (test.result()->Failed()) {
            for (const std::string& dir : made_folders())
                std::fprintf(stderr, "kept %s\n", dir.c_str());
            made_folders().clear();
        }
        remove_made_folders();
    }
    // Catches folders made after the last test ended, for instance in a suite's tear-down.
    void OnTestProgramEnd(const ::testing::UnitTest&) override { remove_made_folders(); }
};
} // namespace

// The listener list takes ownership of the new object. Call this once, before the tests run.
void remove_temp_dirs_after_each_test() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempDirCleanup);
}

// mkdtemp writes the folder's real name over the X's, so the name must be a writable array. On
// failure the caller still gets a non-empty path: with an empty one, dir + "/keys" would point
// into the root folder.
std::string temp_dir() {
    char name[] = "/tmp/taxcalc-test-XXXXXX";
    if (!mkdtemp(name)) {
        ADD_FAILURE() << "cannot make a folder in /tmp";
        return "/nonexistent-test-folder";
    }
    made_folders().push_back(name);
    return name;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Only paths of the form temp_dir makes are deleted, so an empty path or temp_dir's failure
    // path is left alone.
    if (path.rfind("/tmp/taxcalc-test-", 0) == 0) std::filesystem::remove_all(path, ignored);
}

// Mounts a 64 KB tmpfs and fills it up. Mounting needs privileges; when it fails, path is not
// assigned and nothing is written.
FullDisk::FullDisk(const std::string& dir, const std::string& name, const std::string& bytes)
    : dir_(dir + "/full") {
    std::filesystem::create_directory(dir_);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) return;
    mounted_ = true;
    // Written before the filler, while there is still room for it.
    if (!name.empty()) std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    std::ofstream filler(dir_ + "/filler", std::ios::binary);
    const std::string block(4096, '\0');
    // 64 blocks of 4096 bytes are 256 KB, four times the size of the disk, so the space runs out
    // before the count does. The flush after each block brings the error out at once, and the next
    // write then ends the loop.
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i)
        filler.flush();
    path = dir_;
}

FullDisk::~FullDisk() {
    // A file still open on the disk would keep it busy and make the unmount fail, so tests must
    // close theirs first. The filler was closed when the constructor ended.
    if (mounted_) ::umount(dir_.c_str());
}

// The caller closes the returned descriptor. On failure the result is -1 and port is left as it
// was.
int loopback_listener(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, which lets the system pick a free one; getsockname then
    // tells which. The socket already listens when the port is handed out, so a client can connect
    // before anyone calls accept.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        listen(fd, 16) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes can be read back on return; a failed write is not reported.
void put_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        names.push_back(f.path().filename().string());
    // The directory iterator promises no order, so sorting is what makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Collects standard output only; a command that should hide its error output redirects it itself.
// The exit code stays -1 when the shell cannot be started or does not exit normally.
CommandRun run_command(const std::string& command) {
    CommandRun run{-1, ""};
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        run.out.append(buf, n);
    const int status = pclose(p);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The CUPS client, Kerberos, GnuTLS with its crypto and text libraries, Avahi.
const std::vector<std::string> PRINT_ONLY_LIBRARIES = {
    "libcups.so",         "libgssapi_krb5.so",  "libkrb5.so",      "libk5crypto.so",
    "libkrb5support.so",  "libcom_err.so",      "libkeyutils.so",  "libresolv.so",
    "libgnutls.so",       "libnettle.so",       "libhogweed.so",   "libgmp.so",
    "libtasn1.so",        "libidn2.so",         "libunistring.so", "libp11-kit.so",
    "libavahi-client.so", "libavahi-common.so",
};

std::vector<std::string> print_only_libraries_in(const std::string& listing) {
    std::vector<std::string> found;
    std::istringstream words(listing);
    std::string word;
    while (words >> word) {
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole word is kept.
        const std::string name = word.substr(word.rfind('/') + 1); // a path's file name
        // Matching the start lets a version follow: libcups.so.2 matches libcups.so. In
        // "libcups.so.2 => /lib/libcups.so.2" the name comes up twice but is listed once.
        for (const std::string& lib : PRINT_ONLY_LIBRARIES)
            if (name.rfind(lib, 0) == 0 &&
                std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
    }
    return found;
}

Shot read_shot(const std::string& path) {
    Shot s;
    // For an unreadable file cairo returns a surface in an error state, not null, so it can be
    // asked for its status and destroyed like any other. The Shot then stays without pixels.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        s.width = cairo_image_surface_get_width(surface);
        s.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // A row starts at a multiple of the stride, which may be longer than the visible pixels.
        // The mask drops the top byte, which is not colour.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                s.rgb.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(surface);
    return s;
}

GreyPicture read_pgm(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    GreyPicture g;
    f >> magic >> g.width >> g.height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixels whose values happen to be whitespace codes.
    f.get();
    if (magic != "P5" || maxval != 255 || !f || g.width <= 0 || g.height <= 0) return {};
    g.grey.resize(static_cast<size_t>(g.width) * g.height);
    f.read(reinterpret_cast<char*>(g.grey.data()), static_cast<std::streamsize>(g.grey.size()));
    // A file with fewer pixels than its header promises gives an empty picture, not a partly
    // filled one.
    return f ? g : GreyPicture{};
}

Shot shot_of(const Screen& s) {
    Shot shot{s.width_px, s.height_px, {}};
    shot.rgb.reserve(s.pixels.size());
    for (const uint8_t index : s.pixels)
        shot.rgb.push_back(palette_rgb(index));
    return shot;
}

Shot shot_of(const GreyPicture& g) {
    Shot shot{g.width, g.height, {}};
    shot.rgb.reserve(g.grey.size());
    // Repeats the grey level in all three channels: 0x80 becomes 0x808080.
    for (const uint8_t level : g.grey)
        shot.rgb.push_back(level * 0x010101u);
    return shot;
}

namespace {
// A picture as a PNG file; false when cairo cannot write it.
bool write_shot(const Shot& shot, const std::string& path) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const bool made = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && data;
    if (made) {
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = shot.at(x, y);
        // The pixels were written behind cairo's back, so it must be told before it uses the
        // surface again.
        cairo_surface_mark_dirty(surface);
    }
    const bool written =
        made && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}
} // namespace

// Passes only for pictures of equal size, equal pixels and at least one pixel, so two files that
// both failed to load do not count as the same. A failure leaves the pictures in folder, or in a
// new temp_dir when none is given.
testing::AssertionResult same_picture(const Shot& actual, const Shot& expected,
                                      const std::string& name, std::string folder) {
    const auto size = [](const Shot& s) {
        return std::to_string(s.width) + " x " + std::to_string(s.height);
    };
    const bool sized = actual.width == expected.width && actual.height == expected.height;
    size_t differ = 0, first = 0;
    // The index is noted only while the count is still 0, so first keeps the earliest difference.
    if (sized)
        for (size_t i = 0; i < actual.rgb.size(); ++i)
            if (actual.rgb[i] != expected.rgb[i] && differ++ == 0) first = i;
    if (sized && differ == 0 && !actual.rgb.empty()) return testing::AssertionSuccess();

    if (folder.empty()) folder = temp_dir();
    const std::string stem = folder + "/" + name;
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!sized || actual.rgb.empty()) {
        failure << name << ": the picture is " << size(actual) << ", the expected one "
                << size(expected);
    } else {
        Shot diff = expected;
        // Differing pixels turn red over the expected picture at a quarter of its brightness. The
        // mask removes the bits that the shift pushes into the next channel: 0xFFFF55 becomes
        // 0x3FFFD5, then 0x3F3F15.
        for (size_t i = 0; i < diff.rgb.size(); ++i)
            diff.rgb[i] =
                actual.rgb[i] != expected.rgb[i] ? 0xFF0000 : (diff.rgb[i] >> 2) & 0x3F3F3F;
        write_shot(diff, stem + "-diff.png");
        char colours[48];
        std::snprintf(colours, sizeof colours, "%06X where %06X was expected", actual.rgb[first],
                      expected.rgb[first]);
        // The index runs row by row: in a picture 640 wide, 1290 is the point (10, 2).
        failure << name << ": " << differ << " pixels differ, the first at ("
                << first % static_cast<size_t>(actual.width) << ", "
                << first / static_cast<size_t>(actual.width) << "): " << colours;
    }
    if (actual.width > 0 && actual.height > 0) write_shot(actual, stem + "-actual.png");
    if (expected.width > 0 && expected.height > 0) write_shot(expected, stem + "-expected.png");
    return failure << " (pictures in " << stem << "-*.png)";
}

std::string pdfinfo_field(const std::string& pdf, const std::string& name) {
    std::istringstream in(run_command("pdfinfo '" + pdf + "' 2>/dev/null").out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) {
            // For "Pages:   2" the search starts behind the colon and the result is "2". A blank
            // value gives an empty string, as does a field that is not there.
            const size_t v = line.find_first_not_of(' ', name.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
    return "";
}

std::vector<PdfWord> pdf_words(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string xml =
        run_command("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null").out;
    std::vector<PdfWord> words;
    // The offset skips the space, the name and the two characters =", which is 7 for xMin. A
    // missing attribute gives -1.
    auto attribute = [](const std::string& tag, const char* name) {
        const size_t at = tag.find(std::string(" ") + name + "=\"");
        return at == std::string::npos ? -1.0 : std::atof(tag.c_str() + at + std::strlen(name) + 3);
    };
    for (size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at)) {
        const size_t open_end = xml.find('>', at), close = xml.find("</word>", at);
        if (open_end == std::string::npos || close == std::string::npos) break;
        const std::string tag = xml.substr(at, open_end - at);
        std::string text = xml.substr(open_end + 1, close - open_end - 1);
        // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and decoding it first
        // would let that turn into "<".
        for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                        {"&gt;", ">"},
                                        {"&quot;", "\""},
                                        {"&apos;", "'"},
                                        {"&amp;", "&"}})
            for (size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e + 1))
                text.replace(e, entity.size(), c);
        words.push_back({text, attribute(tag, "xMin"), attribute(tag, "yMin"),
                         attribute(tag, "xMax"), attribute(tag, "yMax")});
        at = close;
    }
    return words;
}

namespace {
// The code points of UTF-8 text.
std::vector<uint32_t> code_points(const std::string& s) {
    // Expects well-formed UTF-8. The first byte gives the length and its low bits, each further
    // byte six more: EE 82 80 gives 0xE, 0x382, then 0xE080. Text cut off inside a letter ends
    // with the bits it has.
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < s.size(); ++k)
            c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(n);
    }
    return out;
}
} // namespace

// Checks two things: that each word in the page's text lies where the layout picture has its
// letters, and that the expected words are on the page. Further words on the page are no failure.
void expect_print_words(const std::string& pdf, int page, const Shot& layout, Paper paper,
                        const std::vector<std::string>& expected) {
    const std::vector<PdfWord> words = pdf_words(pdf, page);
    ASSERT_FALSE(words.empty()) << pdf << " has no text on page " << page;
    ASSERT_GT(layout.width, 0);
    // The top left pixel serves as the background colour, so the layout must have no ink there.
    const uint32_t background = layout.at(0, 0);
    const int left = paper == Paper::LETTER ? 22 : 12;
    std::vector<std::string> found;
    for (const PdfWord& w : words) {
        found.push_back(w.text);
        // Turns the PDF position back into layout pixels. On LETTER paper an x_min of 32 gives 40
        // - 22 - 18 = 0, and a y_min of 90.4 gives (226 - 210) / 2 = 8.
        const int x = static_cast<int>(std::lround(w.x_min / 0.8)) - left - 18;
        const int y = (static_cast<int>(std::lround(w.y_min / 0.4)) - 210) / 2;
        // The first pixel of the word's letters, drawn at (x, y), that is not ink; none: -1.
        auto first_blank = [&]() -> std::pair<int, int> {
            int cell = 0;
            for (uint32_t c : code_points(w.text)) {
                // Latin letters are themselves, the program's own U+E000 + code; marks (the
                // combining low line, own marks) take no cell and are not looked at.
                const uint32_t code = c >= 0xE080 && c <= 0xE0FF ? c - 0xE000 : c;
                if (code > 0xFF || is_mark_code(static_cast<LetterCode>(code))) continue;
                // A run is one dot, or a line going across or down from its start; each of its
                // pixels must be inked in the layout, and one outside the picture counts as blank.
                for (const LetterRun& run : letter_runs(static_cast<LetterCode>(code)))
                    for (int k = 0; k < (run.kind == RUN_DOT ? 1 : run.length); ++k) {
                        const int px = x + 8 * cell + run.x + (run.kind == RUN_ACROSS ? k : 0);
                        const int py = y + run.y + (run.kind == RUN_DOWN ? k : 0);
                        if (px < 0 || py < 0 || px >= layout.width || py >= layout.height ||
                            layout.at(px, py) == background)
                            return {px, py};
                    }
                ++cell;
            }
            return {-1, -1};
        };
        const auto [bx, by] = first_blank();
        if (bx >= 0 || by >= 0)
            ADD_FAILURE() << "\"" << w.text << "\" at (" << x << ", " << y
                          << ") is not drawn there: no ink at (" << bx << ", " << by << ")";
    }
    // Each word found strikes out one entry, so a word expected twice must be on the page twice.
    std::vector<std::string> missing = expected;
    for (const std::string& f : found) {
        const auto at = std::find(missing.begin(), missing.end(), f);
        if (at != missing.end()) missing.erase(at);
    }
    for (const std::string& m : missing)
        ADD_FAILURE() << "\"" << m << "\" is not found on page " << page << " of " << pdf;
}

// Runs the program as a process of its own, in a new folder with a fixed clock. The path and the
// settings go through the shell: program must have no spaces, and the env entries no single
// quotes.
ProgramRun run_program(const std::string& program, const std::string& script,
                       const std::vector<std::string>& env) {
    const std::string dir = temp_dir();
    const std::string script_path = dir + "/keys", err_path = dir + "/stderr";
    std::ofstream(script_path) << script;
    std::string command = "cd " + dir +
                          " && env TAXCALC_HOST=headless TAXCALC_KEYS=" + script_path +
                          " TAXCALC_CLOCK=2008-06-11T09:00:00 TAXCALC_PRINTER=/dev/null";
    // These come after the defaults, and env lets the last setting of a name win, so a test can
    // replace the printer or the clock.
    for (const std::string& e : env)
        command += " '" + e + "'";
    command += " " + program + " 2>" + err_path;
    const int status = std::system(command.c_str());
    std::stringstream err;
    err << std::ifstream(err_path).rdbuf();
    std::error_code ignored;
    // The run's folder goes at once, with whatever the program wrote under a relative name. A test
    // that wants to look at output must name a folder of its own.
    std::filesystem::remove_all(dir, ignored);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.str()};
}

std::string program_data_dir() {
    const std::string program = TAXCALC_PROGRAM;
    return program.substr(0, program.rfind('/'));
}
