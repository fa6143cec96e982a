// The hard copy: each band of 8 screen rows is read column by column with GetPixel and sent
// as ESC * 38 graphics, every pixel two dots high and one dot wide (90 x 180 dots per inch),
// so the picture prints with square pixels on the upper 16 of the 24 pins.
#include "devices/printer.h"

#include <cstdint>

#include "devices/services.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "text/text160.h"

const PrinterMessage NOT_READY_MESSAGE = {
    "The printer is not ready. Enter tries again, Esc cancels the print", 66};
const PrinterMessage OUT_OF_PAPER_MESSAGE = {
    "The printer has run out of paper. Enter tries again, Esc cancels it", 67};

namespace {
constexpr uint8_t ESC = 0x1B, LINE_FEED = 0x0A;
constexpr uint8_t KEY_ENTER = 13, KEY_ESC = 27;

// The bit pairs that pixel rows 0-3 of a band set in a column's first printer byte, and rows
// 4-7 in its second. The third byte, the lowest 8 pins, is always 0.
constexpr uint8_t UPPER_PIXEL_PAIRS[4] = {0xC0, 0x30, 0x0C, 0x03};
constexpr uint8_t LOWER_PIXEL_PAIRS[4] = {0xC0, 0x30, 0x0C, 0x03};

// The 8 pixels of column x from row top down, top pixel in bit 7; a bit is set where the
// pixel is not colour 0. Rows past the coordinate range read as background.
uint8_t column_byte(int16_t x, int32_t top) {
    uint8_t v = 0;
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t y = top + r;
        if (y <= INT16_MAX && GetPixel(x, static_cast<int16_t>(y)) != 0)
            v = static_cast<uint8_t>(v | 0x80 >> r);
    }
    return v;
}

uint8_t doubled(uint8_t column, int first_row, const uint8_t (&pairs)[4]) {
    uint8_t out = 0;
    for (int r = 0; r < 4; ++r)
        if (column & (0x80 >> (first_row + r))) out = static_cast<uint8_t>(out | pairs[r]);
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

uint8_t double_upper_pixels(uint8_t column) { return doubled(column, 0, UPPER_PIXEL_PAIRS); }
uint8_t double_lower_pixels(uint8_t column) { return doubled(column, 4, LOWER_PIXEL_PAIRS); }

void printer_send(const uint8_t* bytes, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i)
        bios_printer(0, 0, bytes[i]);
}

uint8_t printer_bios_call(uint8_t service, int16_t printer) {
    // The printer needs time before and after an initialise to settle.
    if (service == 1) wait_ms(1000);
    const uint8_t status = bios_printer(service, static_cast<uint16_t>(printer - 1), 0);
    if (service == 1) wait_ms(2000);
    return status;
}

void print_band(uint16_t band) {
    const int32_t top = 8 * static_cast<int32_t>(band);
    // The right-most column holding a set pixel: trailing blank columns are not sent.
    int16_t last = GetMaxX();
    while (last >= 0 && column_byte(last, top) == 0)
        --last;
    if (last >= 0) {
        const uint16_t n = static_cast<uint16_t>(last + 1);
        // ESC 3 16: line spacing 16/180 inch, the 16 dots used, so bands abut; ESC * 38:
        // 24-dot graphics at 90 dots per inch across, n columns of 3 bytes.
        const uint8_t header[8] = {ESC, '3', 16, ESC, '*', 38, static_cast<uint8_t>(n % 256),
                                   static_cast<uint8_t>(n / 256)};
        printer_send(header, 8);
        for (int16_t c = 0; c <= last; ++c) {
            const uint8_t v = column_byte(c, top);
            const uint8_t upper = double_upper_pixels(v);
            const uint8_t lower[2] = {double_lower_pixels(v), 0x00};
            printer_send(&upper, 1);
            printer_send(lower, 2);
        }
    }
    printer_send(&LINE_FEED, 1);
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
