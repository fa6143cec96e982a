// The hard copy's bytes band by band, and the printer check with its dialogs, on the headless
// host with scripted printer statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/screen_copy.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "tests/support.h"
#include "text/render.h"
#include "text/text160.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes header(uint16_t n) {
    return {0x1B,
            0x33,
            0x10,
            0x1B,
            0x2A,
            0x26,
            static_cast<uint8_t>(n & 0xFF),
            static_cast<uint8_t>(n >> 8)};
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes blank_columns(int n) { return Bytes(static_cast<size_t>(3 * n), 0x00); }
const Bytes LF = {0x0A};

constexpr uint16_t ALERT_HZ = 440;
} // namespace

class Printer : public HeadlessTest {
protected:
    int alerts() {
        int n = 0;
        for (const SpeakerEvent& e : machine().speaker())
            n += e.freq_hz == ALERT_HZ;
        return n;
    }
    int inits() {
        int n = 0;
        for (const std::string& t : machine().trace())
            n += t == "printer_init";
        return n;
    }
    // The whole screen against the dialog stated by hand on a blank screen: the box over
    // (4, 447)-(635, 477) lit but for the one-pixel ring of background inside its edge, and
    // the message's letters in black on row 458, centred on the screen by their cells.
    testing::AssertionResult dialog_shows(const PrinterMessage& message) {
        Screen& s = screen();
        const std::vector<uint8_t> shown_pixels = s.pixels;
        const Shot shown = shot_of(s);
        const auto fill = [&s](int x1, int y1, int x2, int y2, uint8_t colour) {
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x)
                    s.pixels[static_cast<size_t>(y) * s.width_px + x] = colour;
        };
        fill(0, 0, s.width_px - 1, s.height_px - 1, 0);
        fill(4, 447, 635, 477, 15);
        fill(5, 448, 634, 476, 0);
        fill(6, 449, 633, 475, 15);
        SetColor(0);
        draw_text(static_cast<int16_t>(320 - 4 * message.cells), 458, make_text(message.text));
        const Shot want = shot_of(s);
        s.pixels = shown_pixels;
        return same_picture(shown, want, "printer-dialog");
    }
};

TEST_F(Printer, a_band_sends_its_columns_up_to_the_last_set_pixel) {
    struct Pixel {
        int16_t x, y;
    };
    struct Case {
        const char* what;
        std::vector<Pixel> pixels;
        uint16_t band;
        Bytes bytes;
    };
    const Case cases[] = {
        {"no set pixel", {}, 0, LF},
        {"pixels of other bands only", {{5, 7}, {5, 16}}, 1, LF},
        {"only column 0", {{0, 8}}, 1, cat({header(1), {0xC0, 0x00, 0x00}, LF})},
        {"only column 639",
         {{639, 23}},
         2,
         cat({header(640), blank_columns(639), {0x00, 0x03, 0x00}, LF})},
        {"leading blank columns are sent",
         {{3, 0}},
         0,
         cat({header(4), blank_columns(3), {0xC0, 0x00, 0x00}, LF})},
        {"all 8 pixels of a column",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}},
         0,
         cat({header(1), {0xFF, 0xFF, 0x00}, LF})},
        {"the top pixel", {{0, 0}}, 0, cat({header(1), {0xC0, 0x00, 0x00}, LF})},
        {"the bottom pixel", {{0, 7}}, 0, cat({header(1), {0x00, 0x03, 0x00}, LF})},
        // Rows 1 and 2 of the upper half, rows 5 and 6 of the lower.
        {"middle rows",
         {{1, 1}, {1, 2}, {1, 5}, {1, 6}},
         0,
         cat({header(2), blank_columns(1), {0x3C, 0x3C, 0x00}, LF})},
        {"column 256 needs the high count byte",
         {{256, 3}},
         0,
         cat({header(257), blank_columns(256), {0x03, 0x00, 0x00}, LF})},
    };
    for (const Case& c : cases) {
        start_display();
        for (const Pixel& p : c.pixels)
            PutPixel(p.x, p.y, 8); // any colour but 0 is ink
        print_band(c.band);
        EXPECT_EQ(machine().printed(), c.bytes) << c.what;
    }
}

TEST_F(Printer, screen_copy_sends_margin_bands_and_trailer) {
    const Bytes margin = {0x1B, 0x6C, 0x02};
    const Bytes trailer = {0x1B, 0x02, 0x1B, 0x6C, 0x00, 0x1B, 0x3C};
    struct Case {
        uint16_t last_row;
        int bands;
    };
    const Case cases[] = {{479, 60}, {0, 1}, {7, 1}, {8, 2}, {15, 2}};
    for (const Case& c : cases) {
        start_display();
        print_screen_copy(c.last_row);
        EXPECT_EQ(machine().printed(),
                  cat({margin, Bytes(static_cast<size_t>(c.bands), 0x0A), trailer}))
            << c.last_row;
    }
    // On the Hercules card the rows below its 348 read as background.
    start_display(true);
    PutPixel(719, 347, 1); // row 3 of band 43
    print_screen_copy(479);
    const Bytes band43 = cat({header(720), blank_columns(719), {0x03, 0x00, 0x00}, LF});
    EXPECT_EQ(machine().printed(),
              cat({margin, Bytes(43, 0x0A), band43, Bytes(16, 0x0A), trailer}));
}

TEST_F(Printer, screen_copy_texts_lie_where_their_bands_print) {
    auto drawn = [](int16_t x, int16_t y, uint8_t colour, uint16_t panel = 0) {
        return ReadText{DrawnText{x, y, colour, make_text("Ab")}, panel, 0};
    };
    // Ink first in band 2: bands 0 and 1 feed the power-on 30 rows each, every band from 2 on
    // its 16. A box starts at the top of the text's cell, two rows a pixel.
    start_display();
    PutPixel(100, 20, 15);
    const std::vector<PrintText> texts =
        screen_copy_texts({drawn(40, 16, 15), drawn(0, 30, 14, 1), drawn(8, 13, 15, 2),
                           drawn(40, 60, 0), drawn(-8, 60, 15), drawn(40, 478, 15, 7)},
                          479, 135, {PrintRole::TITLE, PrintRole::TABLE, PrintRole::NOTE});
    struct Expected {
        int16_t x_dots;
        int32_t y_rows;
        PrintRole role;
    };
    // (40, 16): row 16 is row 0 of band 2, at 135 + 30 + 30. (0, 30): row 6 of band 3, at
    // 195 + 16. (8, 13): row 5 of band 1, at 135 + 30. (40, 478): row 6 of band 59, at
    // 195 + 57 * 16; its panel has no role. The text in colour 0 prints nothing, and the one
    // left of the screen is cut.
    const Expected expected[] = {{18 + 40, 195, PrintRole::TITLE},
                                 {18 + 0, 211 + 12, PrintRole::TABLE},
                                 {18 + 8, 165 + 10, PrintRole::NOTE},
                                 {18 + 40, 1107 + 12, PrintRole::TEXT}};
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].x_dots, expected[i].x_dots) << i;
        EXPECT_EQ(texts[i].y_rows, expected[i].y_rows) << i;
        EXPECT_EQ(texts[i].role, expected[i].role) << i;
        EXPECT_EQ(texts[i].codes, (std::vector<uint8_t>{'A', 'b'})) << i;
        EXPECT_EQ(texts[i].cell_dots, 8);
        EXPECT_EQ(texts[i].cell_rows, 32); // the whole cell, 16 pixels
    }
    EXPECT_EQ(texts[3].part, 7);

    // Ink in band 0: every band feeds 16. Past the Hercules card's 348 rows there is no text.
    start_display(true);
    PutPixel(0, 0, 1);
    const std::vector<PrintText> mono =
        screen_copy_texts({drawn(0, 340, 1), drawn(0, 348, 1)}, 479, 135);
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_EQ(mono[0].y_rows, 135 + 16 * 42 + 2 * 4); // row 340 is row 4 of band 42
}

TEST_F(Printer, ready_check_answers_each_status_with_its_dialog) {
    struct Case {
        const char* what;
        std::string script;
        bool ready;
        int inits, alerts;
        uint64_t elapsed_ms;
        const PrinterMessage* shown; // the dialog left on the screen
    };
    const Case cases[] = {
        {"ready", "printer 90\n", true, 0, 0, 0, nullptr},
        {"ready while busy and acknowledging", "printer 50\n", true, 0, 0, 0, nullptr},
        {"out of paper: no initialise, Enter reads again", "printer 30\nkey Enter\nprinter 90\n",
         true, 0, 3, 300, &OUT_OF_PAPER_MESSAGE},
        {"I/O error: initialised, then not ready", "printer 18\nkey Enter\nprinter 90\n", true, 1,
         3, 3300, &NOT_READY_MESSAGE},
        {"not selected", "printer 08\nkey Enter\nprinter 90\n", true, 1, 3, 3300,
         &NOT_READY_MESSAGE},
        {"switched off", "printer 00\nkey Enter\nprinter 90\n", true, 1, 3, 3300,
         &NOT_READY_MESSAGE},
        {"both: the two messages in turn, the second stays", "printer 28\nkey Enter\nprinter 90\n",
         true, 1, 6, 3600, &OUT_OF_PAPER_MESSAGE},
        {"an initialise that helps", "printer 00\nwait 500\nprinter 90\n", true, 1, 0, 3000,
         nullptr},
        {"Esc gives up", "printer 00\nkey Esc\n", false, 1, 3, 3300, &NOT_READY_MESSAGE},
        {"Esc with a key behind it does not",
         "printer 30\npress Esc\npress x\nkey Enter\nprinter 90\n", true, 0, 3, 300,
         &OUT_OF_PAPER_MESSAGE},
        {"other keys are ignored", "printer 30\npress x\npress F1\nkey Esc\n", false, 0, 3, 300,
         &OUT_OF_PAPER_MESSAGE},
        {"Enter while still not ready shows the dialog again",
         "printer 00\nkey Enter\nkey Enter\nprinter 90\n", true, 2, 6, 6600, &NOT_READY_MESSAGE},
    };
    for (const Case& c : cases) {
        HeadlessOptions o;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.script, o.script, error)) << error;
        start_host(o);
        init_display();
        set_colour_white();
        EXPECT_EQ(printer_ready(1), c.ready) << c.what;
        EXPECT_EQ(inits(), c.inits) << c.what;
        EXPECT_EQ(alerts(), c.alerts) << c.what;
        EXPECT_EQ(machine().now_ms(), c.elapsed_ms) << c.what;
        EXPECT_EQ(machine().queued_keys(), 0u) << c.what;
        EXPECT_TRUE(machine().printed().empty()) << c.what;
        if (c.shown) {
            EXPECT_TRUE(dialog_shows(*c.shown)) << c.what;
        } else {
            EXPECT_EQ(count_lit(screen()), 0) << c.what;
        }
    }
}

TEST(PrinterStatus, conditions_read_their_bits) {
    struct Case {
        uint8_t status;
        bool not_ready, out_of_paper;
    };
    const Case cases[] = {{0x90, false, false}, {0x10, false, false}, {0x30, false, true},
                          {0x00, true, false},  {0x08, true, false},  {0x18, true, false},
                          {0x28, true, true},   {0xD7, false, false}, {0xFF, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(PRINTER_NOT_READY(c.status), c.not_ready) << int(c.status);
        EXPECT_EQ(PRINTER_OUT_OF_PAPER(c.status), c.out_of_paper) << int(c.status);
    }
}

TEST(PrinterMessages, fill_their_cells_and_name_both_keys) {
    for (const PrinterMessage* m : {&NOT_READY_MESSAGE, &OUT_OF_PAPER_MESSAGE}) {
        const std::string text = m->text;
        EXPECT_EQ(static_cast<int>(text.size()), m->cells) << text; // Latin: a code a cell
        EXPECT_NE(text.find("Enter"), std::string::npos) << text;
        EXPECT_NE(text.find("Esc"), std::string::npos) << text;
    }
    EXPECT_EQ(NOT_READY_MESSAGE.cells, 66);
    EXPECT_EQ(OUT_OF_PAPER_MESSAGE.cells, 67);
}
