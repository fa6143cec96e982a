// PDF output of printed sheets, written by hand with no library: a page is an image mask
// in CCITT group 4 (each row coded against the row above, so the blank and repeated rows of a
// print cost a bit or so each), a content stream, and the invisible text in a shared Type 3
// font whose glyphs are empty and whose ToUnicode map gives each letter code its character.
#include "printer/page_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "text/letter_text.h"
#include "text/render.h"

namespace {

constexpr double PT_PER_ROW = 72.0 / 180.0;
constexpr double PT_PER_DOT = 72.0 / 90.0;
constexpr int ROWS_PER_DOT = 2;
// The image's edges lie on the 1/90-inch grid at whole points (5 dots or 10 rows are 4 pt), so
// that every renderer's arithmetic meets them exactly, with a few blank dots and rows around
// the ink besides: a renderer that rounds an image's edges outwards from a place a little
// beyond the grid line would otherwise take one more pixel and stretch the image over it.
constexpr int IMAGE_DOT_STEP = 5, IMAGE_ROW_STEP = 10;
constexpr int IMAGE_MARGIN_DOTS = 2, IMAGE_MARGIN_ROWS = 2;

int down_to(int v, int step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; }
int up_to(int v, int step) { return down_to(v + step - 1, step); }

// Objects 1 to SHARED_OBJECTS are the document's own; page i has the three after them:
// the page, its content stream and its image.
enum SharedObject : uint32_t {
    CATALOG = 1,
    PAGE_TREE,
    FONT,
    TO_UNICODE,
    CELL_GLYPH,
    MARK_GLYPH,
    SHARED_OBJECTS = MARK_GLYPH,
};
constexpr uint32_t OBJECTS_PER_PAGE = 3;
// Far beyond any document of the tools, and within what the object numbers can count.
constexpr size_t MAX_PAGES = 100000000;
uint32_t page_object(size_t index) {
    return SHARED_OBJECTS + 1 + static_cast<uint32_t>(index) * OBJECTS_PER_PAGE;
}

constexpr char HEADER[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
// Group 4 run codes are given up to this run length.
constexpr int MAX_IMAGE_WIDTH = 1728 + 63 - 2 * (IMAGE_MARGIN_DOTS + IMAGE_DOT_STEP);

void append(std::vector<uint8_t>& out, const char* s) { out.insert(out.end(), s, s + std::strlen(s)); }
void append(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// A number as PDF writes it: at most five decimals, no trailing zeros.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// --- CCITT group 4 -------------------------------------------------------------------------

// A Huffman code: its bits, most significant first, and their count.
struct Code {
    uint16_t bits;
    uint8_t length;
};

// Run-length codes of the group 3 and group 4 standards (ITU-T T.4): the terminating codes
// for runs of 0 to 63, then the make-up codes for 64, 128, ... 1728.
constexpr const char* WHITE_TERMINATING[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
constexpr const char* WHITE_MAKEUP[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
constexpr const char* BLACK_TERMINATING[64] = {
    "0000110111",   "010",          "11",           "10",           "011",
    "0011",         "0010",         "00011",        "000101",       "000100",
    "0000100",      "0000101",      "0000111",      "00000100",     "00000111",
    "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",
    "00001101000",  "00001101100",  "00000110111",  "00000101000",  "00000010111",
    "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
    "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
    "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101",
    "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
constexpr const char* BLACK_MAKEUP[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};

constexpr Code code_of(const char* bits) {
    Code c{0, 0};
    for (; *bits; ++bits, ++c.length)
        c.bits = static_cast<uint16_t>(c.bits << 1 | (*bits == '1'));
    return c;
}

struct RunCodes {
    Code terminating[2][64];
    Code makeup[2][27];
    RunCodes() {
        for (int i = 0; i < 64; ++i) {
            terminating[0][i] = code_of(WHITE_TERMINATING[i]);
            terminating[1][i] = code_of(BLACK_TERMINATING[i]);
        }
        for (int i = 0; i < 27; ++i) {
            makeup[0][i] = code_of(WHITE_MAKEUP[i]);
            makeup[1][i] = code_of(BLACK_MAKEUP[i]);
        }
    }
};
const RunCodes RUN_CODES;

// The mode codes: pass, horizontal, and vertical for a1 - b1 from -3 to 3.
constexpr Code PASS = code_of("0001"), HORIZONTAL = code_of("001");
constexpr Code VERTICAL[7] = {code_of("0000010"), code_of("000010"), code_of("010"),
                              code_of("1"),       code_of("011"),    code_of("000011"),
                              code_of("0000011")};
constexpr Code END_OF_LINE = code_of("000000000001"); // twice: the end of the block

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(Code c) {
        acc_ = acc_ << c.length | c.bits;
        count_ += c.length;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<uint8_t>(acc_ >> count_));
        }
    }
    void run(int length, int colour) {
        while (length >= 64) {
            const int makeup = std::min(length / 64, 27);
            put(RUN_CODES.makeup[colour][makeup - 1]);
            length -= makeup * 64;
        }
        put(RUN_CODES.terminating[colour][length]);
    }
    void flush() {
        if (count_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;

// The first dot at or after x whose ink is `ink`, or width; runs are passed over eight dots at
// a time.
int next_dot(const uint8_t* row, int x, int width, bool ink) {
    while (x + 8 <= width) {
        uint64_t eight;
        std::memcpy(&eight, row + x, sizeof eight);
        // For ink the bytes not zero, for blank the bytes that are (the lowest such mark is
        // exact); the first dot is the lowest byte marked, on a little-endian machine.
        const uint64_t found = ink ? eight : (eight - ONES) & ~eight & HIGHS;
        if (found != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return x + std::countr_zero(found) / 8;
            break;
        }
        x += 8;
    }
    while (x < width && (row[x] != 0) != ink) ++x;
    return x;
}

// A row's changing elements: where its colour changes, from white at the left edge, the row
// placed `margin` blank dots into an image of image_width; then image_width three times (the
// coder looks up to two past a change). A missing row is blank.
void changes_of(const uint8_t* row, int width, int margin, int image_width, std::vector<int>& out) {
    out.clear();
    if (row) {
        bool ink = false;
        for (int x = 0;;) {
            x = next_dot(row, x, width, !ink);
            if (x >= width) break;
            out.push_back(x + margin);
            ink = !ink;
        }
        if (ink) out.push_back(width + margin);
    }
    out.insert(out.end(), 3, image_width);
}

// One coding line against its reference line (T.6, the two-dimensional coding).
void encode_row(const std::vector<int>& cur, const std::vector<int>& ref, int width,
                BitWriter& bits) {
    int a0 = -1, colour = 0; // colour of a0: 0 white, 1 black
    size_t i = 0, j = 0;
    while (a0 < width) {
        while (cur[i] <= a0) ++i;
        const int a1 = cur[i];
        // b1: the first change on the reference line right of a0 to the other colour than
        // a0's; changes to black are the even ones. After a vertical step b1 can lie left of
        // where the last search ended, so the search steps back first.
        while (j > 0 && ref[j - 1] > a0) --j;
        while (ref[j] <= a0) ++j;
        if ((j & 1) != static_cast<size_t>(colour)) ++j;
        const int b1 = ref[j], b2 = ref[j + 1];
        if (b2 < a1) {
            bits.put(PASS);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            bits.put(VERTICAL[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            const int a2 = cur[i + 1];
            bits.put(HORIZONTAL);
            bits.run(a1 - std::max(a0, 0), colour);
            bits.run(a2 - a1, colour ^ 1);
            a0 = a2;
        }
    }
}

// --- The page ------------------------------------------------------------------------------

// Which sheet rows the image covers and how: it starts and ends on an even row, so that it
// lies on the 1/90-inch grid, and when each pair of rows is the same (as in a screen copy,
// every screen pixel two rows high) it holds one image row a pair.
struct ImagePlan {
    int first_sheet_row = 0, sheet_rows = 0;
    int rows_per_image_row = 1;
    int first_sheet_dot = 0, width_dots = 0; // from the sheet's left edge
};

// The sheet's height in rows.
int sheet_rows(const PaperGeometry& g) { return static_cast<int>(std::lround(g.height_pt / PT_PER_ROW)); }

const uint8_t* area_row(const PrintedPage& p, const PaperGeometry& g, int sheet_row) {
    const int y = sheet_row - g.top_offset_rows;
    if (y < 0 || y >= p.height_rows) return nullptr;
    return p.dots.data() + static_cast<size_t>(y) * p.width_dots;
}

// Most rows of a sheet are blank: they are looked at 32 dots at a time.
bool row_blank(const uint8_t* row, int width) {
    if (!row) return true;
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        uint64_t w[4];
        std::memcpy(w, row + x, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) != 0) return false;
    }
    return next_dot(row, x, width, true) >= width;
}

bool same_rows(const uint8_t* a, const uint8_t* b, int width) {
    if (!a || !b) return row_blank(a ? a : b, width);
    return std::memcmp(a, b, static_cast<size_t>(width)) == 0;
}

ImagePlan plan_image(const PrintedPage& p, const PaperGeometry& g) {
    ImagePlan plan;
    if (p.dots.empty()) return plan;
    int first = -1, last = -1;
    for (int y = 0; y < p.height_rows; ++y) {
        if (row_blank(p.dots.data() + static_cast<size_t>(y) * p.width_dots, p.width_dots)) continue;
        if (first < 0) first = y;
        last = y;
    }
    if (first < 0) return plan;
    plan.first_sheet_row = down_to(g.top_offset_rows + first - IMAGE_MARGIN_ROWS, IMAGE_ROW_STEP);
    const int end = up_to(g.top_offset_rows + last + 1 + IMAGE_MARGIN_ROWS, IMAGE_ROW_STEP);
    plan.sheet_rows = end - plan.first_sheet_row;
    plan.first_sheet_dot = down_to(g.left_offset_dots - IMAGE_MARGIN_DOTS, IMAGE_DOT_STEP);
    plan.width_dots =
        up_to(g.left_offset_dots + p.width_dots + IMAGE_MARGIN_DOTS, IMAGE_DOT_STEP) -
        plan.first_sheet_dot;
    plan.rows_per_image_row = 2;
    for (int r = plan.first_sheet_row; r < end && plan.rows_per_image_row == 2; r += 2)
        if (!same_rows(area_row(p, g, r), area_row(p, g, r + 1), p.width_dots))
            plan.rows_per_image_row = 1;
    return plan;
}

std::vector<uint8_t> g4_image(const PrintedPage& p, const PaperGeometry& g, const ImagePlan& plan) {
    std::vector<uint8_t> out;
    out.reserve(8192);
    BitWriter bits(out);
    std::vector<int> ref, cur;
    const int width = plan.width_dots, margin = g.left_offset_dots - plan.first_sheet_dot;
    changes_of(nullptr, p.width_dots, margin, width, ref);
    const int end = plan.first_sheet_row + plan.sheet_rows;
    for (int r = plan.first_sheet_row; r < end; r += plan.rows_per_image_row) {
        changes_of(area_row(p, g, r), p.width_dots, margin, width, cur);
        if (cur.size() == 3 && ref.size() == 3)
            bits.put(VERTICAL[3]); // blank under blank: a0 goes straight to the end
        else
            encode_row(cur, ref, width, bits);
        cur.swap(ref);
    }
    bits.put(END_OF_LINE);
    bits.put(END_OF_LINE);
    bits.flush();
    return out;
}

// The text layer: each text in its cells, invisible (render mode 3), in the shared font at one
// cell's height and squeezed across to one cell's width, placed by moves from the text before.
// The key-mode switch takes no cell.
std::string text_layer(const std::vector<PrintText>& texts, const PaperGeometry& g) {
    if (texts.empty()) return "";
    std::string s = "q " + num(PT_PER_ROW) + " 0 0 " + num(PT_PER_ROW) + " 0 0 cm BT 3 Tr\n";
    int16_t dots = 0, rows = 0;
    int64_t at_x = 0;
    double at_y = 0;
    char octal[8];
    for (const PrintText& t : texts) {
        std::string codes;
        for (uint8_t c : t.codes) {
            if (c == 96) continue;
            if (c == '(' || c == ')' || c == '\\') {
                codes += '\\';
                codes += static_cast<char>(c);
            } else if (c >= 32 && c < 127) {
                codes += static_cast<char>(c);
            } else {
                std::snprintf(octal, sizeof octal, "\\%03o", c);
                codes += octal;
            }
        }
        if (codes.empty() || t.cell_rows <= 0 || t.cell_dots <= 0) continue;
        if (t.cell_dots != dots || t.cell_rows != rows) {
            dots = t.cell_dots;
            rows = t.cell_rows;
            s += "/F " + std::to_string(rows) + " Tf";
            s += dots * ROWS_PER_DOT == rows ? "\n" : " " + num(100.0 * dots * ROWS_PER_DOT / rows) + " Tz\n";
        }
        const int64_t x = (g.left_offset_dots + int64_t{t.x_dots}) * ROWS_PER_DOT;
        const double y = sheet_rows(g) - (g.top_offset_rows + static_cast<double>(t.y_rows) +
                                          t.cell_rows) + t.cell_rows / 5.0;
        s += std::to_string(x - at_x) + " " + num(y - at_y) + " Td (" + codes + ") Tj\n";
        at_x = x;
        at_y = y;
    }
    return s + "ET Q\n";
}

// Starts object n in out, noting its offset.
void begin_object(PdfPageObjects& out, uint32_t n) {
    out.offsets.push_back(static_cast<uint32_t>(out.bytes.size()));
    append(out.bytes, std::to_string(n) + " 0 obj\n");
}

void stream_object(PdfPageObjects& out, uint32_t n, const std::string& dict,
                   const std::vector<uint8_t>& data) {
    begin_object(out, n);
    append(out.bytes, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
    append(out.bytes, "\nendstream\nendobj\n");
}

// The shared objects: catalog, page tree, font.
std::string shared_objects(size_t pages, uint64_t base, std::vector<uint64_t>& offsets) {
    std::string s;
    auto object = [&](uint32_t n, const std::string& body) {
        offsets[n - 1] = base + s.size();
        s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](uint32_t n, const std::string& data) {
        object(n, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream");
    };
    object(CATALOG, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pages; ++i)
        kids += (i ? " " : "") + std::to_string(page_object(i)) + " 0 R";
    object(PAGE_TREE, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");

    // Every code is a glyph of one cell, but the marks, which take none; all glyphs are empty.
    std::string names, widths;
    for (int c = 0; c < 256; ++c) {
        const bool mark = is_mark_code(static_cast<LetterCode>(c));
        names += mark ? "/m" : "/c";
        widths += mark ? "0 " : "500 ";
    }
    // A glyph's box is its cell, the baseline a fifth of the way up.
    object(FONT, "<< /Type /Font /Subtype /Type3 /FontBBox [0 -100 500 400] "
                 "/FontMatrix [0.002 0 0 0.002 0 0] /CharProcs << /c 5 0 R /m 6 0 R >> "
                 "/Encoding << /Type /Encoding /Differences [0 " + names + "] >> "
                 "/FirstChar 0 /LastChar 255 /Widths [" + widths + "] /ToUnicode 4 0 R "
                 "/FontDescriptor << /Type /FontDescriptor /FontName /Cells /Flags 4 "
                 "/FontBBox [0 -100 500 400] /ItalicAngle 0 /Ascent 400 /Descent -100 "
                 "/CapHeight 400 /StemV 0 >> "
                 "/Resources << >> >>");
    // Each code's character as letter_unicode gives it: runs of codes whose characters follow
    // one another as ranges, the others one by one.
    std::string ranges, singles;
    int range_count = 0, single_count = 0;
    char line[32];
    for (int c = 0; c < 256;) {
        const uint32_t u = letter_unicode(static_cast<LetterCode>(c));
        int last = c;
        while (last + 1 < 256 &&
               letter_unicode(static_cast<LetterCode>(last + 1)) == u + (last + 1 - c))
            ++last;
        if (last > c) {
            std::snprintf(line, sizeof line, "<%02X> <%02X> <%04X>\n", c, last, u);
            ranges += line;
            ++range_count;
        } else {
            std::snprintf(line, sizeof line, "<%02X> <%04X>\n", c, u);
            singles += line;
            ++single_count;
        }
        c = last + 1;
    }
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                       std::to_string(range_count) + " beginbfrange\n" + ranges + "endbfrange\n" +
                       std::to_string(single_count) + " beginbfchar\n" + singles;
    cmap += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    stream(TO_UNICODE, cmap);
    stream(CELL_GLYPH, "500 0 d0");
    stream(MARK_GLYPH, "0 0 d0");
    return s;
}

} // namespace

bool make_pdf_page_objects(const PrintedPage& sheet, const std::vector<PrintText>& texts,
                           size_t index, PdfPageObjects& out, std::string& error) {
    out.index = index;
    out.paper = sheet.paper;
    out.bytes.clear();
    out.offsets.clear();
    if (sheet.width_dots <= 0 || sheet.width_dots > MAX_IMAGE_WIDTH || sheet.height_rows < 0 ||
        (!sheet.dots.empty() &&
         sheet.dots.size() != static_cast<size_t>(sheet.width_dots) * sheet.height_rows)) {
        error = "a sheet of " + std::to_string(sheet.width_dots) + " x " +
                std::to_string(sheet.height_rows) + " dots cannot be written";
        return false;
    }
    if (index >= MAX_PAGES) {
        error = "a document holds at most " + std::to_string(MAX_PAGES) + " pages";
        return false;
    }
    const PaperGeometry& g = paper_geometry(sheet.paper);
    const ImagePlan plan = plan_image(sheet, g);
    const uint32_t n = page_object(index);
    const std::string image_name = std::to_string(n + 2) + " 0 R";

    begin_object(out, n);
    append(out.bytes, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(g.width_pt) + " " +
                          num(g.height_pt) + "] /Resources << /Font << /F 3 0 R >>" +
                          (plan.sheet_rows ? " /XObject << /I " + image_name + " >>" : "") +
                          " >> /Contents " + std::to_string(n + 1) + " 0 R >>\nendobj\n");

    std::string content;
    if (plan.sheet_rows) {
        // The image mask over its rows, painted black.
        const int bottom = sheet_rows(g) - (plan.first_sheet_row + plan.sheet_rows);
        content += "q 0 g " + num(plan.width_dots * PT_PER_DOT) + " 0 0 " +
                   num(plan.sheet_rows * PT_PER_ROW) + " " +
                   num(plan.first_sheet_dot * PT_PER_DOT) + " " + num(bottom * PT_PER_ROW) +
                   " cm /I Do Q\n";
    }
    content += text_layer(texts, g);
    stream_object(out, n + 1, "", std::vector<uint8_t>(content.begin(), content.end()));

    if (plan.sheet_rows) {
        const std::string w = std::to_string(plan.width_dots),
                          h = std::to_string(plan.sheet_rows / plan.rows_per_image_row);
        stream_object(out, n + 2,
                      "/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                          " /ImageMask true /BitsPerComponent 1 /Interpolate false"
                          " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + w +
                          " /Rows " + h + " >>",
                      g4_image(sheet, g, plan));
    } else {
        begin_object(out, n + 2); // a sheet without ink has no image: the number stays its own
        append(out.bytes, "null\nendobj\n");
    }
    return true;
}

bool PdfDocumentWriter::put(const void* data, size_t count, std::string& error) {
    size_ += count;
    if (memory_) {
        const auto* p = static_cast<const uint8_t*>(data);
        memory_->insert(memory_->end(), p, p + count);
        return true;
    }
    return file_.write(data, count, error);
}

bool PdfDocumentWriter::open(const std::string& path, std::string& error) {
    if (!memory_ && !file_.open(path, error)) return false;
    if (memory_) memory_->clear();
    opened_ = true;
    size_ = 0;
    pages_ = 0;
    offsets_.assign(SHARED_OBJECTS, 0);
    return put(HEADER, sizeof HEADER - 1, error);
}

bool PdfDocumentWriter::add(const PdfPageObjects& page, std::string& error) {
    if (!opened_) {
        error = "the document is not open";
        return false;
    }
    if (page.index != pages_ || page.offsets.size() != OBJECTS_PER_PAGE) {
        error = "page " + std::to_string(page.index + 1) + " comes out of turn";
        return false;
    }
    for (uint32_t offset : page.offsets)
        offsets_.push_back(size_ + offset);
    ++pages_;
    return put(page.bytes.data(), page.bytes.size(), error);
}

bool PdfDocumentWriter::commit(std::string& error) {
    if (!opened_) {
        error = "the document is not open";
        return false;
    }
    if (pages_ == 0) {
        error = "no page to write";
        file_.discard();
        opened_ = false;
        return false;
    }
    std::string tail = shared_objects(pages_, size_, offsets_);
    const uint64_t xref = size_ + tail.size();
    if (xref > 9999999999ull) {
        error = "the document is too large";
        return false;
    }
    tail += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[24];
    for (uint64_t offset : offsets_) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        tail += entry;
    }
    tail += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    opened_ = false;
    if (!put(tail.data(), tail.size(), error)) return false;
    return memory_ || file_.commit(error);
}

namespace {
// The texts of one sheet of a job, in that sheet's rows.
std::vector<PrintText> texts_on_sheet(const std::vector<PrintText>& texts, const PrintedPage& p,
                                      size_t sheet) {
    std::vector<PrintText> out;
    const int64_t top = static_cast<int64_t>(sheet) * p.height_rows;
    for (const PrintText& t : texts) {
        if (t.y_rows < top || t.y_rows >= top + p.height_rows) continue;
        out.push_back(t);
        out.back().y_rows = static_cast<int32_t>(t.y_rows - top);
    }
    return out;
}

bool write_document(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                    PdfDocumentWriter& doc, const std::string& path, std::string& error) {
    if (pages.empty()) {
        error = "no page to write";
        return false;
    }
    if (!doc.open(path, error)) return false;
    PdfPageObjects objects;
    for (size_t i = 0; i < pages.size(); ++i)
        if (!make_pdf_page_objects(pages[i], texts_on_sheet(texts, pages[i], i), i, objects,
                                   error) ||
            !doc.add(objects, error))
            return false;
    return doc.commit(error);
}
} // namespace

bool pdf_document(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                  std::vector<uint8_t>& out, std::string& error) {
    PdfDocumentWriter doc(&out);
    return write_document(pages, texts, doc, "", error);
}

bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                    const std::string& path, std::string& error) {
    PdfDocumentWriter doc;
    return write_document(pages, texts, doc, path, error);
}

bool pdf_document(const std::vector<PrintedPage>& pages, std::vector<uint8_t>& out,
                  std::string& error) {
    return pdf_document(pages, {}, out, error);
}

bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::string& path,
                    std::string& error) {
    return write_pdf_file(pages, {}, path, error);
}
