// Printed sheets as PDF and PNG: the rectangles, the sheet sizes, where each dot lands, the
// image coding, pages made apart and the text layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "printer/escp_page.h"
#include "printer/page_writer.h"
#include "tests/support.h"

namespace {

PrintedPage blank_sheet(Paper paper) {
    const PaperGeometry& g = paper_geometry(paper);
    PrintedPage p;
    p.paper = paper;
    p.width_dots = PRINT_WIDTH_DOTS;
    p.height_rows = g.print_rows;
    p.dots.assign(static_cast<size_t>(p.width_dots) * p.height_rows, 0);
    return p;
}

std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void put(PrintedPage& p, int x, int y) { p.dots[static_cast<size_t>(y) * p.width_dots + x] = 1; }

// Dots in the corners of the print area, a block, and a checkerboard whose runs never join.
PrintedPage sample_sheet(Paper paper) {
    PrintedPage p = blank_sheet(paper);
    put(p, 0, 0);
    put(p, PRINT_WIDTH_DOTS - 1, p.height_rows - 1);
    for (int y = 100; y < 102; ++y)
        for (int x = 300; x < 303; ++x)
            put(p, x, y);
    for (int y = 500; y < 508; ++y)
        for (int x = 40; x < 48; ++x)
            if ((x + y) % 2 == 0) put(p, x, y);
    return p;
}

// A PNG of the page writer (black on white) as a grey picture.
GreyPicture read_png(const std::string& path) {
    const Shot shot = read_shot(path);
    GreyPicture g;
    g.width = shot.width;
    g.height = shot.height;
    for (uint32_t rgb : shot.rgb)
        g.grey.push_back(static_cast<uint8_t>(rgb & 0xFF));
    return g;
}

// At 180 pixels per inch a dot is two pixels across and one down, and the print area starts
// left_offset_dots dots and top_offset_rows rows into the sheet.
bool dot_at_pixel(const PrintedPage& p, int px, int py) {
    const PaperGeometry& g = paper_geometry(p.paper);
    const int x = px / 2 - g.left_offset_dots, y = py - g.top_offset_rows;
    return x >= 0 && x < p.width_dots && y >= 0 && y < p.height_rows && p.ink(x, y);
}

void expect_picture_of(const GreyPicture& got, const PrintedPage& p, int w, int h) {
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    int wrong = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.black(x, y) != dot_at_pixel(p, x, y) && wrong++ == 0)
                ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << ")";
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(PdfPages, a_sheet_has_its_paper_size_and_each_dot_its_place) {
    struct Case {
        Paper paper;
        const char* size;
        int w_px, h_px;   // the sheet at 180 per inch
        int first_dot_px; // where dot (0, 0) starts across
    };
    const Case cases[] = {
        {Paper::A4, "595 x 842 pts (A4)", 1488, 2105, 24},
        {Paper::LETTER, "612 x 792 pts (letter)", 1530, 1980, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(paper_geometry(c.paper).name);
        ScratchDir dir;
        const PrintedPage sheet = sample_sheet(c.paper);
        std::string error;
        // A second, blank sheet: a document keeps every sheet.
        ASSERT_TRUE(write_pdf_file({sheet, blank_sheet(c.paper)}, dir.path + "/out.pdf", error))
            << error;
        EXPECT_EQ(pdfinfo_field(dir.path + "/out.pdf", "Pages"), "2");
        EXPECT_EQ(pdfinfo_field(dir.path + "/out.pdf", "Page size"), c.size);
        ASSERT_EQ(run_command("pdftoppm -r 180 -gray -f 1 -l 1 -singlefile " + dir.path +
                              "/out.pdf " + dir.path + "/page")
                      .exit_code,
                  0);
        const GreyPicture raster = read_pgm(dir.path + "/page.pgm");
        expect_picture_of(raster, sheet, c.w_px, c.h_px);
        ASSERT_FALSE(raster.grey.empty());
        EXPECT_TRUE(raster.black(c.first_dot_px, 61));
        EXPECT_TRUE(raster.black(c.first_dot_px + 1, 61));
        EXPECT_FALSE(raster.black(c.first_dot_px + 2, 61));
        EXPECT_FALSE(raster.black(c.first_dot_px, 62));

        ASSERT_TRUE(write_png_file(sheet, dir.path + "/out.png", error)) << error;
        expect_picture_of(read_png(dir.path + "/out.png"), sheet, c.w_px, c.h_px);
    }
}

TEST(PdfPages, every_run_length_survives_the_image_coding_and_pages_append_in_turn) {
    // Against the blank row above it, each second row codes its runs in full: white runs of
    // many lengths, then a black run of every length from 1 to the full width.
    PrintedPage runs = blank_sheet(Paper::A4);
    for (int k = 0; 2 * k + 1 < runs.height_rows; ++k) {
        const int black = k % PRINT_WIDTH_DOTS + 1;
        const int white = k * 37 % (PRINT_WIDTH_DOTS - black + 1);
        for (int x = white; x < white + black; ++x)
            put(runs, x, 2 * k + 1);
    }
    // Rows that differ by a dot or two from the row above, left and right, and rows of
    // scattered dots under full rows.
    for (int y = 1500; y < 1700; ++y)
        for (int x = 0; x < 100 + (y * 7 % 5) - 2 * (y % 3); ++x)
            if (y % 50 < 40 || x % 3 == 0) put(runs, x + 300, y);
    const PrintedPage sample = sample_sheet(Paper::LETTER);

    ScratchDir dir;
    const std::string pdf = dir.path + "/runs.pdf";
    std::string error;
    PdfPageObjects first, second;
    ASSERT_TRUE(make_pdf_page_objects(sample, {}, 1, second, error)) << error;
    ASSERT_TRUE(make_pdf_page_objects(runs, {}, 0, first, error)) << error;
    {
        PdfDocumentWriter doc;
        ASSERT_TRUE(doc.open(pdf, error)) << error;
        EXPECT_FALSE(doc.add(second, error));
        EXPECT_EQ(error, "page 2 comes out of turn");
        ASSERT_TRUE(doc.add(first, error)) << error;
        EXPECT_FALSE(std::ifstream(pdf).good()) << "a document appears only when committed";
        ASSERT_TRUE(doc.add(second, error)) << error;
        ASSERT_TRUE(doc.commit(error)) << error;
    }
    EXPECT_EQ(pdfinfo_field(pdf, "Pages"), "2");
    ASSERT_EQ(run_command("pdftoppm -r 180 -gray " + pdf + " " + dir.path + "/page").exit_code, 0);
    expect_picture_of(read_pgm(dir.path + "/page-1.pgm"), runs, 1488, 2105);
    expect_picture_of(read_pgm(dir.path + "/page-2.pgm"), sample, 1530, 1980);
    EXPECT_EQ(pdfinfo_field(pdf, "Page size"), "595 x 842 pts (A4)");

    EXPECT_FALSE(make_pdf_page_objects(sample, {}, 10000000, second, error));
    EXPECT_EQ(error, "a document holds at most 10000000 pages");

    PdfDocumentWriter empty;
    ASSERT_TRUE(empty.open(dir.path + "/empty.pdf", error)) << error;
    EXPECT_FALSE(empty.commit(error));
    EXPECT_EQ(error, "no page to write");
    EXPECT_FALSE(std::ifstream(dir.path + "/empty.pdf").good());
}

namespace {
PrintText text_at(int x_dots, int y_rows, std::vector<uint8_t> codes) {
    PrintText t;
    t.x_dots = static_cast<int16_t>(x_dots);
    t.y_rows = y_rows;
    t.cell_dots = 8;
    t.cell_rows = 16;
    t.codes = std::move(codes);
    return t;
}
std::vector<uint8_t> latin(const std::string& s) { return {s.begin(), s.end()}; }
} // namespace

TEST(PdfText, each_text_is_found_in_its_cells_with_its_characters) {
    const PrintedPage sheet = sample_sheet(Paper::A4);
    const int second_sheet = sheet.height_rows; // a job's texts run on down its sheets
    const std::vector<PrintText> texts = {
        text_at(100, 300, latin("Tax 7150.00")),
        // The key-mode switch takes no cell; the underline mark is drawing, not text.
        text_at(20, 1000, latin("`Na\\me")),
        // Own letters and a mark on the second of them.
        text_at(300, 1200, {0xA1, 0xA2, 0xCD, 0xA3}),
        text_at(40, second_sheet + 80, latin("Second")),
    };
    ScratchDir dir;
    const std::string pdf = dir.path + "/texts.pdf";
    std::string error;
    ASSERT_TRUE(write_pdf_file({sheet, blank_sheet(Paper::A4)}, texts, pdf, error)) << error;

    // Each box is 8 dots (6.4 pt) wide and 16 rows (6.4 pt) high; on A4 the print area
    // starts 12 dots (9.6 pt) from the left edge and 61 rows (24.4 pt) from the top.
    struct Expected {
        std::string text;
        double x_pt, top_pt;
    };
    const Expected page_1[] = {
        {"Tax", (12 + 100) * 0.8, (61 + 300) * 0.4},
        {"7150.00", (12 + 100 + 4 * 8) * 0.8, (61 + 300) * 0.4},
        {"Name", (12 + 20) * 0.8, (61 + 1000) * 0.4},
        {"\xEE\x82\xA1\xEE\x82\xA2\xEE\x83\x8D\xEE\x82\xA3", (12 + 300) * 0.8, (61 + 1200) * 0.4},
    };
    const std::vector<PdfWord> words = pdf_words(pdf, 1);
    ASSERT_EQ(words.size(), std::size(page_1));
    for (size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(page_1[i].text);
        EXPECT_EQ(words[i].text, page_1[i].text);
        EXPECT_NEAR(words[i].x_min, page_1[i].x_pt, 0.5);
        EXPECT_NEAR(words[i].y_min, page_1[i].top_pt, 0.5);
        EXPECT_NEAR(words[i].y_max, page_1[i].top_pt + 6.4, 0.5);
    }
    EXPECT_NEAR(words[1].x_max, (12 + 100 + 11 * 8) * 0.8, 0.5); // one cell a letter
    const std::vector<PdfWord> on_2 = pdf_words(pdf, 2);
    ASSERT_EQ(on_2.size(), 1u);
    EXPECT_EQ(on_2[0].text, "Second");
    EXPECT_NEAR(on_2[0].y_min, (61 + 80) * 0.4, 0.5);

    // The text is invisible: the page shows the dots alone.
    ASSERT_EQ(
        run_command("pdftoppm -r 180 -gray -f 1 -l 1 -singlefile " + pdf + " " + dir.path + "/page")
            .exit_code,
        0);
    expect_picture_of(read_pgm(dir.path + "/page.pgm"), sheet, 1488, 2105);
}

TEST(PdfText, texts_that_touch_are_words_of_their_own_and_underlines_are_not_text) {
    // An 11-character amount that touches its unit, and an underlined heading whose text
    // starts with blank cells, on one row.
    std::vector<PrintText> texts = {text_at(100, 300, latin("40708048.00")),
                                    text_at(100 + 11 * 8, 300, latin("THB")),
                                    text_at(300, 300, latin("  T\\ax\\ sheet"))};
    ScratchDir dir;
    const std::string pdf = dir.path + "/touch.pdf";
    std::string error;
    ASSERT_TRUE(write_pdf_file({sample_sheet(Paper::A4)}, texts, pdf, error)) << error;
    const std::vector<PdfWord> words = pdf_words(pdf, 1);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].text, "40708048.00");
    EXPECT_EQ(words[1].text, "THB");
    EXPECT_EQ(words[2].text, "Tax");
    EXPECT_EQ(words[3].text, "sheet");
    EXPECT_NEAR(words[1].x_min, (12 + 100 + 88) * 0.8, 0.5);
    EXPECT_NEAR(words[2].x_min, (12 + 300 + 16) * 0.8, 0.5); // after its two blank cells
}

TEST(PdfText, a_table_of_more_rows_than_a_page_has_elements_for_keeps_every_row) {
    // A heading and a table of 60 rows: the rows past the page's room for elements join the
    // last row's element, so that the structure still holds every text, in order.
    std::vector<PrintText> texts;
    std::vector<std::string> rows;
    for (int r = 0; r <= 60; ++r) {
        rows.push_back(r == 0 ? "Heading" : "Row " + std::to_string(r));
        PrintText t = text_at(40, 32 * r, latin(rows.back()));
        t.part = r == 0 ? 0 : 1;
        t.row = static_cast<uint16_t>(r == 0 ? 0 : r - 1);
        t.role = r == 0 ? PrintRole::TITLE : PrintRole::TABLE;
        texts.push_back(t);
    }
    ScratchDir dir;
    const std::string pdf = dir.path + "/rows.pdf";
    std::string error;
    ASSERT_TRUE(write_pdf_file({sample_sheet(Paper::A4)}, texts, pdf, error)) << error;
    EXPECT_EQ(run_command("qpdf --check " + pdf + " >/dev/null").exit_code, 0);
    std::string tagged;
    std::istringstream in(run_command("pdfinfo -struct-text " + pdf).out);
    for (std::string l; std::getline(in, l);)
        if (const size_t open = l.find('"'); open != std::string::npos && l.size() > open + 2)
            tagged += l.substr(open + 1, l.rfind('"') - open - 1) + "\n";
    std::string all;
    for (const std::string& r : rows)
        all += r + "\n";
    EXPECT_EQ(tagged.substr(0, 20), all.substr(0, 20));
    std::string words_tagged, words_all;
    for (char c : tagged)
        words_tagged += c == '\n' ? ' ' : c;
    for (char c : all)
        words_all += c == '\n' ? ' ' : c;
    EXPECT_EQ(words_tagged, words_all);
    EXPECT_EQ(pdfinfo_field(pdf, "Title"), "Heading");
}

namespace {
// A PDF renderer: a command that rasterises page 1 of IN at DPI into OUT (a PNG or PGM).
struct Renderer {
    const char* name;
    const char* command; // %1 the PDF, %2 the dpi, %3 the output file without its extension
    const char* extension;
};

std::string filled(std::string command, const std::string& pdf, int dpi, const std::string& out) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"%1", pdf}, {"%2", std::to_string(dpi)}, {"%3", out}})
        for (size_t at = command.find(mark); at != std::string::npos; at = command.find(mark))
            command.replace(at, mark.size(), value);
    return command;
}

// A rendered page as "black" (below mid-grey) or not, whatever the file.
struct Raster {
    int width = 0, height = 0;
    std::vector<bool> black;
};
Raster read_raster(const std::string& path) {
    Raster r;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pgm") == 0) {
        const GreyPicture g = read_pgm(path);
        r.width = g.width, r.height = g.height;
        for (uint8_t v : g.grey)
            r.black.push_back(v < 128);
    } else {
        const Shot s = read_shot(path);
        r.width = s.width, r.height = s.height;
        for (uint32_t rgb : s.rgb)
            r.black.push_back(((rgb >> 8) & 0xFF) < 128);
    }
    return r;
}

// The worked example printed by the default printer into dir: the PDF's path, empty when the
// run failed, and the shot of the print layout.
std::string print_worked_example(const std::string& dir, Shot& layout,
                                 const std::string& program = TAXCALC_PROGRAM,
                                 const std::string& paper = "a4") {
    const ProgramRun run =
        run_program(program, PRINT_ENTRY_SCRIPT + "shot " + dir + "/layout.png\n" + LEAVE_SCRIPT,
                    {"TAXCALC_PRINTER=", "TAXCALC_PRINT_DIR=" + dir, "TAXCALC_PAPER=" + paper});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    layout = read_shot(dir + "/layout.png");
    EXPECT_EQ(layout.width, 640);
    for (const auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().extension() == ".pdf") return f.path().string();
    return "";
}

} // namespace

TEST(PrintedPage, every_renderer_draws_the_print_layout_dot_for_dot_at_90_180_and_360_dpi) {
    // Seven renderers: poppler smoothed and sharp, cairo, ghostscript, mupdf, pdf.js and pdfium.
    ScratchDir dir;
    Shot layout;
    const std::string pdf = print_worked_example(dir.path, layout);
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(layout.width, 640);
    const uint32_t background = layout.at(0, 0);

    // On A4 the print area starts 12 dots from the left edge and the copy's margin adds 18;
    // down, 61 rows to the print area, the feed of 135 and the blank first band's 30 put
    // screen row 8 at row 226 and so row y at 210 + 2y: in 1/90 inch, screen pixel (x, y)
    // is the square at (30 + x, 105 + y).
    constexpr int LEFT = 30, TOP = 105;
    const Renderer renderers[] = {
        {"pdftoppm smoothed", "pdftoppm -r %2 -gray -aa yes -aaVector yes -singlefile %1 %3",
         ".pgm"},
        {"pdftoppm sharp", "pdftoppm -r %2 -gray -aa no -aaVector no -singlefile %1 %3", ".pgm"},
        {"pdftocairo", "pdftocairo -r %2 -png -singlefile %1 %3", ".png"},
        {"ghostscript",
         "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r%2 -sOutputFile=%3.png %1", ".png"},
        {"mupdf", "mutool draw -q -r %2 -c gray -o %3.png %1 1", ".png"},
    };
    // pdf.js in chromium and pdfium under node each render all their resolutions in one run.
    const std::string scripts = TAXCALC_WEB_SCRIPTS;
    for (const char* js : {"pdfjs", "pdfium"}) {
        const CommandRun run = run_command("node " + scripts + "/render_pdf.js " + js + " " + pdf +
                                           " 1 " + dir.path + "/" + js + " 72 90 180 360 2>&1");
        ASSERT_EQ(run.exit_code, 0) << js << ": " << run.out;
    }
    const std::vector<Renderer> all = [&] {
        std::vector<Renderer> list(std::begin(renderers), std::end(renderers));
        list.push_back({"pdf.js", "mv %D/pdfjs-%2.pgm %3.pgm", ".pgm"});
        list.push_back({"pdfium", "mv %D/pdfium-%2.pgm %3.pgm", ".pgm"});
        return list;
    }();
    for (const Renderer& r : all)
        for (int dpi : {90, 180, 360}) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(dpi) + " dpi");
            const std::string out = dir.path + "/page-" + std::to_string(dpi);
            std::string command = filled(r.command, pdf, dpi, out);
            for (size_t at = command.find("%D"); at != std::string::npos; at = command.find("%D"))
                command.replace(at, 2, dir.path);
            ASSERT_EQ(run_command(command + " 2>/dev/null").exit_code, 0);
            const Raster page = read_raster(out + r.extension);
            std::filesystem::remove(out + r.extension);
            const int scale = dpi / 90;
            // The whole sheet, to the size every renderer agrees on (A4 is 743.75 x 1052.5
            // pixels of 1/90 inch).
            ASSERT_GE(page.width, 743 * scale);
            ASSERT_GE(page.height, 1052 * scale);
            int wrong = 0;
            for (int py = 0; py < 1052 * scale; ++py)
                for (int px = 0; px < 743 * scale; ++px) {
                    const int x = px / scale - LEFT, y = py / scale - TOP;
                    const bool ink = x >= 0 && x < layout.width && y >= 0 && y < layout.height &&
                                     layout.at(x, y) != background;
                    if (page.black[static_cast<size_t>(py) * page.width + px] != ink &&
                        wrong++ == 0)
                        ADD_FAILURE() << "first wrong pixel (" << px << ", " << py
                                      << "), screen pixel (" << x << ", " << y << ")";
                }
            EXPECT_EQ(wrong, 0);
        }

    // Shown smaller than its dots, at 72 dpi, the page is smoothed: each pixel is about as
    // grey as the share of its 1.25 x 1.25 dots that is ink, with no row or column of dots
    // dropped or doubled, and many pixels are grey.
    for (const char* js : {"pdfjs", "pdfium"}) {
        SCOPED_TRACE(std::string(js) + " at 72 dpi");
        const GreyPicture page = read_pgm(dir.path + "/" + js + "-72.pgm");
        ASSERT_GE(page.width, 594);
        ASSERT_GE(page.height, 841);
        const auto ink = [&](int x, int y) {
            x -= LEFT, y -= TOP;
            return x >= 0 && x < layout.width && y >= 0 && y < layout.height &&
                   layout.at(x, y) != background;
        };
        int grey = 0, far = 0;
        for (int py = 0; py < 841; ++py)
            for (int px = 0; px < 594; ++px) {
                double covered = 0;
                const double x0 = px * 1.25, y0 = py * 1.25;
                for (int dy = static_cast<int>(y0); dy < y0 + 1.25; ++dy)
                    for (int dx = static_cast<int>(x0); dx < x0 + 1.25; ++dx)
                        if (ink(dx, dy))
                            covered += (std::min(x0 + 1.25, dx + 1.0) - std::max(x0, 1.0 * dx)) *
                                       (std::min(y0 + 1.25, dy + 1.0) - std::max(y0, 1.0 * dy));
                const int v = page.grey[static_cast<size_t>(py) * page.width + px];
                const double expected = 255 * (1 - covered / (1.25 * 1.25));
                grey += v > 40 && v < 215;
                if (std::abs(v - expected) > 64 && far++ == 0)
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << v << ", not about "
                                  << expected;
            }
        EXPECT_EQ(far, 0);
        EXPECT_GT(grey, 5000);
    }
}

TEST(PrintedPage, its_text_gives_every_word_of_the_layout_where_it_is_drawn) {
    ScratchDir dir;
    Shot layout;
    const std::string pdf = print_worked_example(dir.path, layout);
    ASSERT_FALSE(pdf.empty());
    // The print layout of the worked example, word by word: the heading, the form's labels and
    // values, the worksheet's lines with every amount, and the closing lines. Underlined words
    // are plain words.
    auto underlined = [](const std::string& w) { return w; };
    // Laid out by hand, as a table.
    // clang-format off
    std::vector<std::string> expected = {
        "Name", ":", "Test", underlined("Form"), underlined("as"), underlined("entered"),
        "Gross", "wage", "420000", "THB", "Family", "type", "Pair", "Only", "you", "earn", "No",
        "Child", "count", "3", "ch", "Kids", "at", "17000", "1", "ch", "Life", "policy", "0",
        "THB", "Work", "expenses", "40000", "THB", "Loan", "interest", "50000", "THB", "Other",
        "reliefs", "0", "THB", "Donation", "20000", "THB", "Tax", "withheld", "0", "THB",
        "Checked", "and", underlined("signed"), "as", "true", "Signature", ".......",
        underlined("Tax"), "worksheet", "for", "wage", "income", "(form", "91)",
        "1.", "Gross", "wage", "420000.00", "THB",
        "2.", "Work", "expenses", "beyond", "10000", "30000.00", "THB",
        "4.", "Line", "1", "minus", "line", "2", "390000.00", "THB",
        "5.-6.", "40%", "of", "line", "4,", "to", "60000", "60000.00", "THB",
        "7.", "Line", "4", "minus", "line", "5", "330000.00", "THB",
        "8.", "Spouse", "allowance", "30000", "0", "THB",
        "9.", "Children", "at", "15000", "2", "ch", "15000", "THB",
        "Children", "at", "17000", "1", "ch", "8500", "THB",
        "10.", "Life", "policy,", "max", "100000", "0.00", "THB",
        "11.", "Work", "expenses", "to", "10000", "10000.00", "THB",
        "12.", "Loan", "interest", "25000.00", "THB",
        "13.", "Other", "reliefs", "0.00", "THB",
        "14.", "Allowances", "in", "all", "88500.00", "THB",
        "15.", "Line", "7", "minus", "line", "14", "241500.00", "THB",
        "16.", "Gifts,", "max", "10%", "of", "line", "15", "20000.00", "THB",
        "17.", "Base", "221500.00", "THB", "18.Tax", "7150.00", "THB",
        "21.", "Tax", "withheld", "0.00", "THB",
        "23.", "Tax", "left", "to", "pay", "7150.00", "THB",
    };
    // clang-format on
    expect_print_words(pdf, 1, layout, Paper::A4, expected);
    EXPECT_EQ(pdf_words(pdf, 1).size(), expected.size()) << "words not in the layout";
    // A viewer's search finds the tax.
    EXPECT_NE(run_command("pdftotext " + pdf + " -").out.find("7150.00"), std::string::npos);
}

TEST(EscpRender, writes_its_files_whole_never_through_a_link_and_never_half) {
    ScratchDir dir;
    const std::string tool = ESCP_RENDER_TOOL, job = dir.path + "/job.prn";
    // A column of graphics and a form feed: one sheet.
    const uint8_t bytes[] = {0x1B, 0x2A, 0x26, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x0C};
    std::ofstream(job, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    for (const char* kind : {".pdf", ".png"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("out") + kind;
        const std::string plain = dir.path + "/plain" + kind;
        ASSERT_EQ(run_command(tool + " " + job + " " + plain).exit_code, 0);
        const std::string made = file_bytes(plain);
        {
            SCOPED_TRACE("a link planted under the name");
            const std::string links = dir.path + "/links" + kind, target = links + "/theirs";
            std::filesystem::create_directory(links);
            std::ofstream(target) << "theirs";
            ASSERT_EQ(symlink(target.c_str(), (links + "/" + name).c_str()), 0);
            EXPECT_EQ(run_command(tool + " " + job + " " + links + "/" + name).exit_code, 0);
            EXPECT_EQ(file_bytes(target), "theirs");
            EXPECT_FALSE(std::filesystem::is_symlink(links + "/" + name));
            EXPECT_EQ(file_bytes(links + "/" + name), made);
        }
        {
            SCOPED_TRACE("a full disk");
            const std::string disk = dir.path + "/disk" + kind;
            std::filesystem::create_directory(disk);
            FullDisk full(disk, name, "the earlier one");
            if (!full.path.empty()) {
                EXPECT_EQ(
                    run_command(tool + " " + job + " " + full.path + "/" + name + " 2>/dev/null")
                        .exit_code,
                    2);
                EXPECT_EQ(file_bytes(full.path + "/" + name), "the earlier one");
                EXPECT_EQ(names_in(full.path), (std::vector<std::string>{"filler", name}));
            }
        }
        {
            SCOPED_TRACE("a file-size limit");
            // The limit of one block fails the write as a full disk does.
            const std::string limited = dir.path + "/limited" + kind;
            std::filesystem::create_directory(limited);
            std::ofstream(limited + "/" + name) << "the earlier one";
            const CommandRun r = run_command("sh -c 'ulimit -c 0; ulimit -f 1; exec " + tool + " " +
                                             job + " " + limited + "/" + name + "' 2>&1");
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "escp_render: " + limited + "/" + name + ": File too large\n");
            EXPECT_EQ(file_bytes(limited + "/" + name), "the earlier one");
            EXPECT_EQ(names_in(limited), std::vector<std::string>{name});
        }
        {
            SCOPED_TRACE("eight writers of one name at once");
            const std::string shared = dir.path + "/shared" + kind;
            std::filesystem::create_directory(shared);
            ASSERT_EQ(run_command("for i in 1 2 3 4 5 6 7 8; do " + tool + " " + job + " " +
                                  shared + "/" + name + " & done; wait")
                          .exit_code,
                      0);
            EXPECT_EQ(names_in(shared), std::vector<std::string>{name});
            EXPECT_EQ(file_bytes(shared + "/" + name), made);
            if (std::string(kind) == ".pdf") {
                EXPECT_EQ(pdfinfo_field(shared + "/" + name, "Pages"), "1");
            }
        }
    }
}

TEST(PdfPages, writing_reports_what_fails) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(pdf_document({}, bytes, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(write_pdf_file({blank_sheet(Paper::A4)}, "/nonexistent/out.pdf", error));
    EXPECT_NE(error.find("/nonexistent/out.pdf"), std::string::npos) << error;
    error.clear();
    // A file is written whole by way of a new file beside it, so a device is never replaced.
    EXPECT_FALSE(write_pdf_file({blank_sheet(Paper::A4)}, "/dev/full", error));
    EXPECT_EQ(error, "/dev/full: not a regular file");
    // A sheet whose dots do not fill its size, and one wider than a page can code.
    PrintedPage short_dots = blank_sheet(Paper::A4);
    short_dots.dots.pop_back();
    PrintedPage wide;
    wide.width_dots = 2000;
    wide.height_rows = 1;
    for (const PrintedPage& bad : {short_dots, wide}) {
        EXPECT_FALSE(pdf_document({bad}, bytes, error));
        EXPECT_EQ(error, "a sheet of " + std::to_string(bad.width_dots) + " x " +
                             std::to_string(bad.height_rows) + " dots cannot be written");
    }
}

TEST(EscpRender, renders_a_captured_job_as_pdf_or_one_png_a_sheet) {
    ScratchDir dir;
    const std::string tool = ESCP_RENDER_TOOL, job = dir.path + "/job.prn";
    // Two sheets: a column of graphics and a form feed, then a feed and a form feed.
    const uint8_t bytes[] = {0x1B, 0x2A, 0x26, 0x01, 0x00, 0xFF, 0xFF,
                             0xFF, 0x0C, 0x1B, 0x4A, 0x10, 0x0C};
    std::ofstream(job, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);

    ASSERT_EQ(run_command(tool + " " + job + " " + dir.path + "/out.pdf --paper letter").exit_code,
              0);
    EXPECT_EQ(pdfinfo_field(dir.path + "/out.pdf", "Pages"), "2");
    EXPECT_EQ(pdfinfo_field(dir.path + "/out.pdf", "Page size"), "612 x 792 pts (letter)");

    ASSERT_EQ(run_command(tool + " " + job + " " + dir.path + "/out.png").exit_code, 0);
    const GreyPicture first = read_png(dir.path + "/out.png"),
                      second = read_png(dir.path + "/out-2.png");
    EXPECT_EQ(first.width, 1488); // A4 when no paper is named
    EXPECT_TRUE(first.black(24, 61 + 23));
    EXPECT_EQ(second.height, 2105);
    EXPECT_FALSE(std::ifstream(dir.path + "/out-3.png").good());
    // The PNG says its 180 pixels per inch: 7087 a metre both ways (unit 1, the metre), in
    // the chunk right after the header.
    const std::string png = file_bytes(dir.path + "/out.png");
    ASSERT_GT(png.size(), 33u + 21u);
    EXPECT_EQ(png.substr(33, 8), std::string("\0\0\0\x09pHYs", 8));
    EXPECT_EQ(png.substr(41, 9), std::string("\0\0\x1B\xAF\0\0\x1B\xAF\x01", 9));

    std::ofstream(dir.path + "/empty.prn");
    struct Case {
        std::string args;
        int exit_code;
    };
    const Case errors[] = {
        {job, 2},                               // no output named
        {job + " " + dir.path + "/out.txt", 2}, // neither PDF nor PNG
        {job + " " + dir.path + "/o.pdf --paper legal", 2},
        {dir.path + "/missing.prn " + dir.path + "/o.pdf", 1},
        {dir.path + "/empty.prn " + dir.path + "/o.pdf", 1}, // prints no sheet
    };
    for (const Case& c : errors)
        EXPECT_EQ(run_command(tool + " " + c.args + " 2>/dev/null").exit_code, c.exit_code)
            << c.args;
    EXPECT_FALSE(std::ifstream(dir.path + "/o.pdf").good());
}

namespace {
// The worked example's sheet as a person reads it, row by row: the heading, the form row by
// row (label, value, unit), the declaration, then the worksheet line by line (label, count,
// value, unit). Edition B's rows 7, 2, 4, 7, 11 and 14 differ.
const std::vector<std::string> SHEET_ROWS_A = {
    "Name : Test",
    "Form as entered",
    "Gross wage 420000 THB",
    "Family type Pair",
    "Only you earn No",
    "Child count 3 ch",
    "Kids at 17000 1 ch",
    "Life policy 0 THB",
    "Work expenses 40000 THB",
    "Loan interest 50000 THB",
    "Other reliefs 0 THB",
    "Donation 20000 THB",
    "Tax withheld 0 THB",
    "Checked and signed as true",
    "Signature .......",
    "Tax worksheet for wage income (form 91)",
    "1. Gross wage 420000.00 THB",
    "2. Work expenses beyond 10000 30000.00 THB",
    "4. Line 1 minus line 2 390000.00 THB",
    "5.-6. 40% of line 4, to 60000 60000.00 THB",
    "7. Line 4 minus line 5 330000.00 THB",
    "8. Spouse allowance 30000 0 THB",
    "9. Children at 15000 2 ch 15000 THB",
    "Children at 17000 1 ch 8500 THB",
    "10. Life policy, max 100000 0.00 THB",
    "11. Work expenses to 10000 10000.00 THB",
    "12. Loan interest 25000.00 THB",
    "13. Other reliefs 0.00 THB",
    "14. Allowances in all 88500.00 THB",
    "15. Line 7 minus line 14 241500.00 THB",
    "16. Gifts, max 10% of line 15 20000.00 THB",
    "17. Base 221500.00 THB 18.Tax 7150.00 THB",
    "21. Tax withheld 0.00 THB",
    "23. Tax left to pay 7150.00 THB",
};
std::vector<std::string> sheet_rows_b() {
    std::vector<std::string> rows = SHEET_ROWS_A;
    rows[8] = "All expenses 40000 THB";
    rows[17] = "2. Work expenses, all 40000.00 THB";
    rows[18] = "4. Line 1 minus line 2 380000.00 THB";
    rows[20] = "7. Line 4 minus line 5 320000.00 THB";
    rows[25] = "11. Work expenses to 10000 0.00 THB";
    rows[28] = "14. Allowances in all 78500.00 THB";
    return rows;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}
std::vector<std::string> words_of(const std::vector<std::string>& rows) {
    std::string all;
    for (const std::string& r : rows)
        all += r + "\n";
    return words_of(all);
}

// pdftotext -layout sets the worksheet beside the form: each line cut where the worksheet's
// first line begins gives the form's column, read down, then the worksheet's.
std::string columns_read_down(const std::string& layout) {
    std::vector<std::string> lines;
    std::istringstream in(layout);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    size_t cut = std::string::npos;
    for (const std::string& l : lines)
        if (size_t at = l.find("1. Gross"); at != std::string::npos && cut == std::string::npos)
            cut = at;
    if (cut == std::string::npos) return layout;
    std::string left, right;
    for (const std::string& l : lines) {
        left += l.substr(0, std::min(cut, l.size())) + "\n";
        if (l.size() > cut) right += l.substr(cut) + "\n";
    }
    return left + right;
}

// The quoted texts of pdfinfo -struct-text, in order.
std::vector<std::string> struct_texts(const std::string& pdf) {
    std::vector<std::string> out;
    std::istringstream in(run_command("pdfinfo -struct-text " + pdf).out);
    for (std::string l; std::getline(in, l);) {
        const size_t open = l.find('"'), close = l.rfind('"');
        // The figure of the dots has no text of its own.
        if (open != std::string::npos && close > open + 1)
            out.push_back(l.substr(open + 1, close - open - 1));
    }
    return out;
}
} // namespace

TEST(PrintedPage, reads_in_the_order_of_the_sheet_each_text_once_in_every_extractor) {
    ScratchDir dir;
    struct Case {
        std::string what, pdf;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases;
    Shot layout;
    for (const auto& [program, paper] : {std::pair<std::string, std::string>{TAXCALC_PROGRAM, "a4"},
                                         {TAXCALC_PROGRAM_B, "letter"}}) {
        const std::string sub = dir.path + "/" + paper;
        std::filesystem::create_directory(sub);
        cases.push_back({program + " on " + paper,
                         print_worked_example(sub, layout, program, paper),
                         paper == "a4" ? SHEET_ROWS_A : sheet_rows_b()});
    }
    // A batch of two entries into one PDF: its second page.
    const std::string csv = dir.path + "/in.csv";
    std::ofstream(csv) << "heading,gross_wage,family_type,only_you_earn,children,children_higher,"
                          "life_policy,work_expenses,loan_interest,other_reliefs,donation,"
                          "tax_withheld\n"
                          "First,300000,1,,,,0,0,0,0,0,0\n"
                          "Anna,420000,2,1,3,1,0,40000,50000,0,20000,0\n";
    const std::string batch = dir.path + "/batch.pdf";
    ASSERT_EQ(
        run_command(std::string(TAXCALC_BATCH_TOOL) + " --pdf " + batch + " " + csv + " >/dev/null")
            .exit_code,
        0);
    std::vector<std::string> batch_rows = SHEET_ROWS_A;
    batch_rows[0] = "Name : Anna";
    cases.push_back({"a batch's second page", batch, batch_rows});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.pdf.empty());
        const std::string page = c.pdf == batch ? " -f 2 -l 2 " : " ";
        const std::vector<std::string> expected = words_of(c.rows);
        struct Extractor {
            const char* name;
            std::string text;
        };
        const Extractor extractors[] = {
            {"pdftotext -raw", run_command("pdftotext -raw" + page + c.pdf + " -").out},
            {"pdftotext", run_command("pdftotext" + page + c.pdf + " -").out},
            {"pdftotext -layout",
             columns_read_down(run_command("pdftotext -layout" + page + c.pdf + " -").out)},
            {"mutool", run_command("mutool draw -q -F txt -o - " + c.pdf +
                                   (c.pdf == batch ? " 2" : " 1") + " 2>/dev/null")
                           .out},
            {"pdf.js",
             run_command("node " + std::string(TAXCALC_WEB_SCRIPTS) + "/render_pdf.js pdfjs-text " +
                         c.pdf + (c.pdf == batch ? " 2" : " 1"))
                 .out},
        };
        for (const Extractor& e : extractors) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(words_of(e.text), expected);
        }
        // Underlined words are found by a search for their letters.
        const std::string plain = extractors[1].text;
        for (const char* phrase : {"Form as entered", "signed", "Tax worksheet"})
            EXPECT_NE(plain.find(phrase), std::string::npos) << phrase;

        // The structure reads the same rows in the same order: the sheet's part in the batch
        // document is its second.
        std::vector<std::string> tagged = struct_texts(c.pdf);
        if (c.pdf == batch && tagged.size() > c.rows.size())
            tagged.erase(tagged.begin(), tagged.end() - static_cast<std::ptrdiff_t>(c.rows.size()));
        EXPECT_EQ(tagged, c.rows);
        EXPECT_EQ(pdfinfo_field(c.pdf, "Tagged"), "yes");
        EXPECT_EQ(pdfinfo_field(c.pdf, "Producer"), "taxcalc 1.0.0");
        const CommandRun check = run_command("qpdf --check " + c.pdf);
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }
    // Who, what and when: the print's title says what it holds; its date is the one of its
    // file name, by the program's clock (09:00:12 after the entry's keys).
    EXPECT_EQ(pdfinfo_field(cases[0].pdf, "Title"),
              "Name : Test - Form as entered, Tax worksheet for wage income (form 91)");
    EXPECT_NE(cases[0].pdf.find("taxcalc-20080611-090012.pdf"), std::string::npos);
    EXPECT_EQ(pdfinfo_field(cases[0].pdf, "CreationDate"), "Wed Jun 11 09:00:12 2008 UTC");
    const std::string xmp = run_command("pdfinfo -meta " + cases[0].pdf).out;
    for (const char* field : {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Name : Test - ",
                              "<pdf:Producer>taxcalc 1.0.0</pdf:Producer>",
                              "<xmp:CreateDate>2008-06-11T09:00:12</xmp:CreateDate>",
                              "<dc:language><rdf:Bag><rdf:li>en</rdf:li>"})
        EXPECT_NE(xmp.find(field), std::string::npos) << field;

    // The batch's document: titled for what it holds, dated by the computer's clock, and an
    // outline entry for each page, by line and heading.
    EXPECT_EQ(pdfinfo_field(batch, "Title"),
              "Tax worksheets with their forms as entered, one page an entry");
    EXPECT_NE(pdfinfo_field(batch, "CreationDate"), "");
    EXPECT_EQ(pdfinfo_field(batch, "Pages"), "2");
    const std::string outline = run_command("mutool show " + batch + " outline").out;
    EXPECT_EQ(outline, "|\t\"Line 2: First\"\t#page=1&view=Fit\n"
                       "|\t\"Line 3: Anna\"\t#page=2&view=Fit\n");
}
