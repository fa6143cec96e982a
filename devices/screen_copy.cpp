// The hard copy: each band of 8 screen rows is read column by column with GetPixel and sent
// as ESC * 38 graphics, every pixel two dots high and one dot wide (90 x 180 dots per inch),
// so the picture prints with square pixels on the upper 16 of the 24 pins.
#include "devices/screen_copy.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/services.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "printer/escp_page.h"
#include "text/text160.h"

const PrinterMessage NOT_READY_MESSAGE = {
    "The printer is not ready. Enter tries again, Esc cancels the print", 66};
const PrinterMessage OUT_OF_PAPER_MESSAGE = {
    "The printer has run out of paper. Enter tries again, Esc cancels it", 67};

namespace {
constexpr uint8_t ESC = 0x1B, LINE_FEED = 0x0A;
constexpr uint8_t KEY_ENTER = 13, KEY_ESC = 27;

// The bit pairs that the four pixel rows of a half band set in their printer byte: rows 0-3
// of a band in a column's first byte, rows 4-7 in its second. The third byte, the lowest 8
// pins, is always 0.
constexpr uint8_t PIXEL_PAIRS[4] = {0xC0, 0x30, 0x0C, 0x03};

constexpr int16_t COPY_MARGIN_COLUMNS = 2; // ESC l 2
constexpr int16_t BAND_ROWS = 16;          // ESC 3 16: the 16 dots a band prints

// The column bytes of band `band` into columns (GetMaxX() + 1 of them): the 8 pixels of each
// column from the band's top row down, top pixel in bit 7, a bit set where the pixel is not
// colour 0; rows past the coordinate range read as background. The count of columns up to the
// last one holding a set pixel.
int band_columns(uint16_t band, std::vector<uint8_t>& columns) {
    const int16_t width = static_cast<int16_t>(GetMaxX() + 1);
    columns.assign(static_cast<size_t>(std::max<int16_t>(width, 0)), 0);
    static std::vector<uint8_t> row;
    row.resize(columns.size());
    const int32_t top = 8 * static_cast<int32_t>(band);
    const size_t n = columns.size();
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;
    for (int32_t r = 0; r < 8 && top + r <= INT16_MAX; ++r) {
        GetPixelRow(static_cast<int16_t>(top + r), width, row.data());
        // Eight pixels at a time: bit 7 of each byte set where the pixel is not 0, moved down
        // to the row's bit.
        size_t x = 0;
        for (; x + 8 <= n; x += 8) {
            uint64_t pixels, bits;
            std::memcpy(&pixels, row.data() + x, 8);
            std::memcpy(&bits, columns.data() + x, 8);
            bits |= ((((pixels & LOW7) + LOW7) | pixels) & HIGH) >> r;
            std::memcpy(columns.data() + x, &bits, 8);
        }
        const uint8_t bit = static_cast<uint8_t>(0x80 >> r);
        for (; x < n; ++x)
            if (row[x] != 0) columns[x] = static_cast<uint8_t>(columns[x] | bit);
    }
    int last = width;
    while (last > 0 && columns[static_cast<size_t>(last) - 1] == 0)
        --last;
    return last;
}

uint8_t doubled(uint8_t column, int first_row) {
    uint8_t out = 0;
    for (int r = 0; r < 4; ++r)
        if (column & (0x80 >> (first_row + r))) out = static_cast<uint8_t>(out | PIXEL_PAIRS[r]);
    return out;
}

void printer_dialog(const PrinterMessage& message) {
    for (int i = 0; i < 3; ++i)
        beep_alert();
    draw_cleared_double_frame(6, 449, 633, 475);
    message_box(message.cells, 4, 447, 635, 477, make_text(message.text));
}

// Reads keys until Enter, or Esc with no further key waiting behind it; true for Esc.
bool user_gives_up() {
    for (;;) {
        const uint8_t k = read_char_key();
        if (k == KEY_ENTER) return false;
        if (k == KEY_ESC && !key_waiting()) return true;
    }
}
} // namespace

uint8_t double_upper_pixels(uint8_t column) { return doubled(column, 0); }
uint8_t double_lower_pixels(uint8_t column) { return doubled(column, 4); }

// Each byte in order through the BIOS print-character service to the first printer; the
// status it returns is not looked at.
static void printer_send(const uint8_t* bytes, uint8_t count) { bios_print_bytes(bytes, count); }

// The BIOS printer service (1 initialise, 2 read status) for printer n, counted from 1; an
// initialise is preceded by a 1000 ms wait and followed by a 2000 ms one. The status byte.
static uint8_t printer_bios_call(uint8_t service, int16_t printer) {
    // The printer needs time before and after an initialise to settle.
    if (service == 1) wait_ms(1000);
    const uint8_t status = bios_printer(service, static_cast<uint16_t>(printer - 1), 0);
    if (service == 1) wait_ms(2000);
    return status;
}

void print_band(uint16_t band) {
    // The doubled bytes of every column byte, made once.
    static const std::vector<uint8_t> doubled_bytes = [] {
        std::vector<uint8_t> t(512);
        for (int v = 0; v < 256; ++v) {
            t[2 * v] = double_upper_pixels(static_cast<uint8_t>(v));
            t[2 * v + 1] = double_lower_pixels(static_cast<uint8_t>(v));
        }
        return t;
    }();
    static std::vector<uint8_t> columns, bytes;
    // The columns up to the right-most one holding a set pixel: trailing blank columns are
    // not sent.
    const int n = band_columns(band, columns);
    bytes.clear();
    if (n > 0) {
        // ESC 3 16: line spacing 16/180 inch, the 16 dots used, so bands abut; ESC * 38:
        // 24-dot graphics at 90 dots per inch across, n columns of 3 bytes.
        bytes = {ESC,
                 '3',
                 BAND_ROWS,
                 ESC,
                 '*',
                 38,
                 static_cast<uint8_t>(n % 256),
                 static_cast<uint8_t>(n / 256)};
        bytes.resize(8 + 3 * static_cast<size_t>(n));
        uint8_t* out = bytes.data() + 8;
        for (int c = 0; c < n; ++c, out += 3) {
            const uint8_t v = columns[static_cast<size_t>(c)];
            out[0] = doubled_bytes[2 * v];
            out[1] = doubled_bytes[2 * v + 1];
            out[2] = 0x00;
        }
    }
    bytes.push_back(LINE_FEED);
    // The band goes through the BIOS path as one string, each byte in order.
    bios_print_bytes(bytes.data(), bytes.size());
}

void print_screen_copy(uint16_t last_row) {
    const uint8_t margin[3] = {ESC, 'l', 2}; // left margin of 2 character columns
    printer_send(margin, 3);
    for (uint32_t b = 0; b <= last_row / 8u; ++b)
        print_band(static_cast<uint16_t>(b));
    // ESC 0x02, the left margin back to 0, and ESC <: unidirectional for one line.
    const uint8_t trailer[7] = {ESC, 0x02, ESC, 'l', 0, ESC, '<'};
    printer_send(trailer, 7);
}

std::vector<PrintText> screen_copy_texts(const std::vector<ReadText>& shown, uint16_t last_row,
                                         int feed_rows, const std::vector<PrintRole>& roles) {
    // The rows fed before each band: a band with ink feeds its 16 rows; the blank bands before
    // the first one with ink send only their line feed, while the line spacing is still the
    // power-on one.
    const uint32_t bands = last_row / 8u + 1;
    std::vector<int32_t> band_top(bands);
    std::vector<uint8_t> columns;
    int32_t rows = feed_rows, spacing = DEFAULT_LINE_ROWS;
    for (uint32_t b = 0; b < bands; ++b) {
        band_top[b] = rows;
        if (band_columns(static_cast<uint16_t>(b), columns) > 0) spacing = BAND_ROWS;
        rows += spacing;
    }
    const int32_t shown_rows = GetMaxY() + 1;
    std::vector<PrintText> texts;
    for (const ReadText& read : shown) {
        const DrawnText& d = read.text;
        // Text in colour 0 prints no ink, and text off the copied screen is not printed.
        if (d.colour == 0 || d.text.length == 0 || d.y < 0 || d.y >= shown_rows || d.x < 0 ||
            static_cast<uint32_t>(d.y) / 8 >= bands)
            continue;
        // A letter's box: the whole cell, 8 x 16 pixels.
        const int32_t top = d.y;
        PrintText t;
        t.x_dots = static_cast<int16_t>(COPY_MARGIN_COLUMNS * DOTS_PER_COLUMN + d.x);
        t.y_rows = band_top[static_cast<uint32_t>(top) / 8] + 2 * (top % 8);
        t.cell_dots = 8;  // a screen pixel prints a dot wide
        t.cell_rows = 32; // and two rows high
        t.codes.assign(d.text.codes, d.text.codes + d.text.length);
        t.part = read.panel;
        t.row = read.row;
        t.role = read.panel < roles.size() ? roles[read.panel] : PrintRole::TEXT;
        texts.push_back(std::move(t));
    }
    return texts;
}

bool printer_ready(int16_t printer) {
    bool cancelled = false;
    bool trouble = false;
    do {
        uint8_t status = printer_bios_call(2, printer);
        if (PRINTER_NOT_READY(status)) {
            printer_bios_call(1, printer);
            status = printer_bios_call(2, printer);
        }
        const bool not_ready = PRINTER_NOT_READY(status);
        const bool no_paper = PRINTER_OUT_OF_PAPER(status);
        // When both hold, both messages are shown in turn in the same place; the second stays.
        if (not_ready) printer_dialog(NOT_READY_MESSAGE);
        if (no_paper) printer_dialog(OUT_OF_PAPER_MESSAGE);
        trouble = not_ready || no_paper;
        if (trouble) cancelled = user_gives_up();
    } while (trouble && !cancelled);
    return !cancelled;
}
