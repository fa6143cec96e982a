// The printer's page interpreter: where each command leaves the head, what is skipped, where
// dots land and when a sheet ends.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "printer/escp_page.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// n columns of 24-dot graphics at 90 dpi, every column the same three bytes.
Bytes graphics(int n, uint8_t top, uint8_t middle, uint8_t bottom) {
    Bytes out = {0x1B, 0x2A, 0x26, static_cast<uint8_t>(n % 256), static_cast<uint8_t>(n / 256)};
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), {top, middle, bottom});
    return out;
}

PrintHead head_after(const Bytes& job, Paper paper = Paper::A4) {
    EscpInterpreter printer(paper);
    printer.feed(job.data(), job.size());
    return printer.head();
}

int ink_count(const std::vector<PrintedPage>& pages) {
    int n = 0;
    for (const PrintedPage& p : pages)
        for (uint8_t d : p.dots)
            n += d;
    return n;
}

} // namespace

TEST(EscpInterpreter, each_command_moves_the_head_as_the_printer_does) {
    struct Case {
        const char* what;
        Bytes job;
        int32_t x, y;
        int16_t margin, line_rows;
        bool unidirectional;
        size_t sheet;
    };
    const Case cases[] = {
        {"power-on", {}, 0, 0, 0, 30, false, 0},
        {"ESC J 135 feeds 135/180 inch", {0x1B, 0x4A, 0x87}, 0, 135, 0, 30, false, 0},
        {"ESC J keeps the column", cat({graphics(4, 0, 0, 0), {0x1B, 0x4A, 0x05}}), 4, 5, 0, 30,
         false, 0},
        {"LF feeds 1/6 inch at power-on", {0x0A}, 0, 30, 0, 30, false, 0},
        {"ESC 3 16 then LF feeds 16/180", {0x1B, 0x33, 0x10, 0x0A}, 0, 16, 0, 16, false, 0},
        {"ESC l 2 moves a head at line start to column 2",
         {0x1B, 0x6C, 0x02},
         18,
         0,
         18,
         30,
         false,
         0},
        {"graphics columns advance one dot each", cat({{0x1B, 0x6C, 0x02}, graphics(3, 0, 0, 0)}),
         21, 0, 18, 30, false, 0},
        {"CR returns to the margin", cat({{0x1B, 0x6C, 0x02}, graphics(3, 0, 0, 0), {0x0D}}), 18, 0,
         18, 30, false, 0},
        {"LF returns to the margin", cat({{0x1B, 0x6C, 0x02}, graphics(3, 0, 0, 0), {0x0A}}), 18,
         30, 18, 30, false, 0},
        {"ESC l pulls a head left of the new margin to it",
         cat({graphics(5, 0, 0, 0), {0x1B, 0x6C, 0x01}}), 9, 0, 9, 30, false, 0},
        {"ESC l leaves a head right of the new margin",
         cat({graphics(10, 0, 0, 0), {0x1B, 0x6C, 0x01}}), 10, 0, 9, 30, false, 0},
        {"ESC l 0 after a line leaves the head",
         {0x1B, 0x6C, 0x02, 0x0A, 0x1B, 0x6C, 0x00},
         0,
         30,
         0,
         30,
         false,
         0},
        {"ESC l 80 is past the last column and ignored", {0x1B, 0x6C, 0x50}, 0, 0, 0, 30, false, 0},
        {"ESC U 1", {0x1B, 0x55, 0x01}, 0, 0, 0, 30, true, 0},
        {"ESC U '1' then '0'", {0x1B, 0x55, 0x31, 0x1B, 0x55, 0x30}, 0, 0, 0, 30, false, 0},
        {"ESC < moves nothing", {0x1B, 0x6C, 0x02, 0x1B, 0x3C}, 18, 0, 18, 30, false, 0},
        {"characters take a column each", {0x1B, 0x6C, 0x02, 'A', 'B'}, 36, 0, 18, 30, false, 0},
        {"FF goes to the top of the next sheet",
         {0x1B, 0x6C, 0x02, 0x1B, 0x4A, 0x10, 0x0C},
         18,
         0,
         18,
         30,
         false,
         1},
        {"graphics past the right edge stop the head there", graphics(730, 0, 0, 0), 720, 0, 0, 30,
         false, 0},
    };
    for (const Case& c : cases) {
        const PrintHead h = head_after(c.job);
        EXPECT_EQ(h.x_dots, c.x) << c.what;
        EXPECT_EQ(h.y_rows, c.y) << c.what;
        EXPECT_EQ(h.left_margin_dots, c.margin) << c.what;
        EXPECT_EQ(h.line_rows, c.line_rows) << c.what;
        EXPECT_EQ(h.unidirectional, c.unidirectional) << c.what;
        EXPECT_EQ(h.sheet, c.sheet) << c.what;
    }
}

TEST(EscpInterpreter, other_codes_are_skipped_with_their_arguments_and_data) {
    // Every argument or data byte here would act if it were read as a command: 0C a form feed,
    // 0A a line feed, 1B an escape. After the skipped command, ESC J 5 must be the next one.
    const Bytes cases[] = {
        {0x1B, 0x02},                   // no ESC code: nothing to skip
        {0x1B, 0x40},                   // ESC @
        {0x1B, 0x21, 0x0C},             // ESC ! n
        {0x1B, 0x24, 0x0C, 0x0A},       // ESC $ nL nH
        {0x1B, 0x43, 0x0C},             // ESC C n
        {0x1B, 0x43, 0x00, 0x0C},       // ESC C NUL n
        {0x1B, 0x3A, 0x00, 0x0C, 0x00}, // ESC : NUL n m
        {0x1B, 0x58, 0x00, 0x0C, 0x0A}, // ESC X m nL nH
        {0x1B, 0x2A, 0x27, 0x02, 0x00, 0x0C, 0x0C, 0x0C, 0x0A, 0x0A, 0x0A}, // 180 dpi, 3 a column
        {0x1B, 0x2A, 0x00, 0x02, 0x00, 0x0C, 0x0A},                         // 60 dpi, 1 a column
        {0x1B, 0x2A, 0x48, 0x01, 0x00, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C}, // 6 a column
        {0x1B, 0x2A, 0x63, 0x05, 0x00},             // unknown density: header only
        {0x1B, 0x2A, 0x26, 0x00, 0x00},             // no columns
        {0x1B, 0x4B, 0x02, 0x00, 0x0C, 0x0A},       // ESC K nL nH data
        {0x1B, 0x5E, 0x00, 0x01, 0x00, 0x0C, 0x0A}, // ESC ^ m nL nH, 2 a column
        {0x1B, 0x28, 0x43, 0x02, 0x00, 0x0C, 0x0A}, // ESC ( C nL nH data
        {0x1B, 0x2E, 0x00, 0x0A, 0x0A, 0x02, 0x08, 0x00, 0x0C, 0x0C}, // raster: 2 rows of 1
        // Run-length raster, 2 rows of 2 bytes: two 0C from one repeat, two 0A as they are.
        {0x1B, 0x2E, 0x01, 0x0A, 0x0A, 0x02, 0x10, 0x00, 0xFF, 0x0C, 0x01, 0x0A, 0x0A},
        {0x1B, 0x44, 0x08, 0x0C, 0x00}, // ESC D stops NUL
        {0x1B, 0x42, 0x0C, 0x00},       // ESC B stops NUL
        {0x1B, 0x62, 0x00, 0x0C, 0x00}, // ESC b c stops NUL
        // ESC & NUL 'A' 'B': A three bytes wide with 3 data bytes, B with none.
        {0x1B, 0x26, 0x00, 0x41, 0x42, 0x00, 0x01, 0x00, 0x0C, 0x0C, 0x0C, 0x00, 0x00, 0x00},
    };
    const Bytes feed5 = {0x1B, 0x4A, 0x05};
    for (const Bytes& skipped : cases) {
        const Bytes job = cat({skipped, feed5});
        EscpInterpreter printer;
        printer.feed(job.data(), job.size());
        const PrintHead h = printer.head();
        std::string hex;
        for (uint8_t b : skipped)
            hex += " " + std::to_string(b);
        EXPECT_EQ(h.y_rows, 5) << hex;
        EXPECT_EQ(h.x_dots, 0) << hex;
        EXPECT_EQ(h.sheet, 0u) << hex;
        EXPECT_EQ(ink_count(printer.pages()), 0) << hex;
    }
}

TEST(EscpInterpreter, graphics_columns_put_pin_one_at_the_head_and_pin_24_below) {
    // ESC J 10, then a column with the top and bottom pins and one with a middle pin only.
    const Bytes job = cat({{0x1B, 0x6C, 0x01, 0x1B, 0x4A, 0x0A},
                           {0x1B, 0x2A, 0x26, 0x02, 0x00, 0x80, 0x00, 0x01, 0x00, 0x40, 0x00}});
    const std::vector<PrintedPage> pages = escp_pages(job.data(), job.size());
    ASSERT_EQ(pages.size(), 1u);
    const PrintedPage& p = pages[0];
    EXPECT_TRUE(p.ink(9, 10));  // pin 1: bit 7 of the first byte
    EXPECT_TRUE(p.ink(9, 33));  // pin 24: bit 0 of the third byte
    EXPECT_TRUE(p.ink(10, 19)); // pin 10: bit 6 of the second byte
    EXPECT_EQ(ink_count(pages), 3);
}

TEST(EscpInterpreter, a_line_across_the_foot_of_the_sheet_goes_on_on_the_next) {
    // A4's print area is 1984 rows: after 7 x 255 + 195 = 1980 rows a column's pins 1 to 4
    // stay on the first sheet, the rest go to the top of the second.
    Bytes job;
    for (int i = 0; i < 7; ++i)
        job.insert(job.end(), {0x1B, 0x4A, 0xFF});
    job.insert(job.end(), {0x1B, 0x4A, 0xC3});
    job = cat({job, graphics(1, 0xFF, 0xFF, 0xFF)});
    const std::vector<PrintedPage> pages = escp_pages(job.data(), job.size());
    ASSERT_EQ(pages.size(), 2u);
    for (int row = 1980; row < 1984; ++row)
        EXPECT_TRUE(pages[0].ink(0, row)) << row;
    for (int row = 0; row < 20; ++row)
        EXPECT_TRUE(pages[1].ink(0, row)) << row;
    EXPECT_EQ(ink_count(pages), 24);

    // A feed past the foot carries on down the next sheet; Letter's area is 1859 rows.
    EXPECT_EQ(head_after(job, Paper::A4).sheet, 0u);
    const Bytes long_feed = {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A,
                             0xFF, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xFF, 0x1B,
                             0x4A, 0xFF, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xFF}; // 2040 rows
    const PrintHead a4 = head_after(long_feed, Paper::A4);
    EXPECT_EQ(a4.sheet, 1u);
    EXPECT_EQ(a4.y_rows, 2040 - 1984);
    const PrintHead letter = head_after(long_feed, Paper::LETTER);
    EXPECT_EQ(letter.sheet, 1u);
    EXPECT_EQ(letter.y_rows, 2040 - 1859);
}

TEST(EscpInterpreter, form_feeds_end_sheets_and_an_untouched_last_sheet_is_not_printed) {
    struct Case {
        Bytes job;
        size_t sheets;
    };
    const Case cases[] = {
        {{}, 0},
        {{0x0C}, 1},                   // a form feed alone ejects a blank sheet
        {{0x1B, 0x4A, 0x01, 0x0C}, 1}, // the job of one sheet
        {{0x1B, 0x4A, 0x01}, 1},       // no form feed yet: the sheet under the head
        {{0x1B, 0x4A, 0x01, 0x0C, 0x0C}, 2},
        {{0x0C, 0x1B, 0x4A, 0x01}, 2},
        {{0x1B, 0x55, 0x01, 0x0C, 0x1B, 0x6C, 0x00}, 1}, // settings move no paper
    };
    for (const Case& c : cases)
        EXPECT_EQ(escp_pages(c.job.data(), c.job.size()).size(), c.sheets) << c.job.size();
}

TEST(EscpInterpreter, a_stream_stops_at_the_sheet_limit_and_blank_sheets_hold_no_dots) {
    // 150 sheets, each a form feed after one column of one dot.
    Bytes job;
    for (int i = 0; i < 150; ++i)
        job = cat({job, graphics(1, 0x80, 0, 0), {0x0C}});
    EscpInterpreter printer;
    printer.feed(job.data(), job.size());
    EXPECT_TRUE(printer.cut_short());
    const std::vector<PrintedPage> pages = printer.pages();
    ASSERT_EQ(pages.size(), MAX_SHEETS);
    EXPECT_TRUE(pages.back().ink(0, 0));
    EXPECT_EQ(ink_count(pages), static_cast<int>(MAX_SHEETS));

    // Sheets fed past without ink cost nothing, and a feed past the limit ends the stream.
    Bytes feeds;
    for (int i = 0; i < 2000; ++i)
        feeds.insert(feeds.end(), {0x1B, 0x4A, 0xFF});
    EscpInterpreter blank;
    blank.feed(feeds.data(), feeds.size());
    EXPECT_TRUE(blank.cut_short());
    const std::vector<PrintedPage> sheets = blank.pages();
    ASSERT_EQ(sheets.size(), MAX_SHEETS);
    for (const PrintedPage& p : sheets)
        EXPECT_TRUE(p.dots.empty());
    EXPECT_FALSE(sheets[0].ink(0, 0));
}

TEST(EscpInterpreter, a_form_feed_inside_graphics_data_prints_as_dots) {
    const Bytes job = {0x1B, 0x2A, 0x26, 0x01, 0x00, 0x0C, 0x0C, 0x0C};
    EscpInterpreter printer;
    // Fed one byte a write, as the BIOS path delivers them.
    for (uint8_t b : job)
        printer.feed(&b, 1);
    EXPECT_EQ(printer.head().sheet, 0u);
    EXPECT_EQ(printer.head().x_dots, 1);
    EXPECT_EQ(ink_count(printer.pages()), 6); // two pins in each of the three bytes
}

TEST(EscpReader, a_form_feed_is_a_command_only_between_commands) {
    EscpReader reader;
    const Bytes job = {0x1B, 0x33, 0x0C, 0x0C};
    EXPECT_EQ(reader.take(job[0]).kind, EscpEvent::NOTHING);
    EXPECT_EQ(reader.take(job[1]).kind, EscpEvent::NOTHING);
    const EscpEvent esc3 = reader.take(job[2]);
    EXPECT_EQ(esc3.kind, EscpEvent::ESCAPE);
    EXPECT_EQ(esc3.code, '3');
    EXPECT_EQ(esc3.args[0], 0x0C);
    const EscpEvent ff = reader.take(job[3]);
    EXPECT_EQ(ff.kind, EscpEvent::CONTROL);
    EXPECT_EQ(ff.code, 0x0C);
}

TEST(Paper, names_and_sheet_sizes) {
    Paper p = Paper::LETTER;
    EXPECT_TRUE(paper_from_name("A4", p));
    EXPECT_EQ(p, Paper::A4);
    EXPECT_TRUE(paper_from_name("letter", p));
    EXPECT_EQ(p, Paper::LETTER);
    EXPECT_FALSE(paper_from_name("legal", p));
    EXPECT_FALSE(paper_from_name("", p));
    // The print area fits inside the sheet: 8 inches across, 61/180 inch kept at the top and
    // 1/3 inch at the foot.
    for (Paper paper : {Paper::A4, Paper::LETTER}) {
        const PaperGeometry& g = paper_geometry(paper);
        EXPECT_LE((2 * g.left_offset_dots + PRINT_WIDTH_DOTS) * 0.8, g.width_pt + 0.8) << g.name;
        EXPECT_EQ(g.top_offset_rows, 61) << g.name;
        EXPECT_EQ((61 + g.print_rows + 60) * 0.4, g.height_pt) << g.name;
    }
}
