// The screen's hard copy for a 24-pin dot-matrix printer (ESC/P bit images of 8-pixel bands)
// and the printer check with its not-ready and out-of-paper dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/print_text.h"
#include "host/printer_status.h"
#include "text/reading_order.h"

// Prints screen rows 0 to 8 * (last_row / 8) + 7, full width, through the BIOS path.
void print_screen_copy(uint16_t last_row);
// One band of 8 screen rows (band b is rows 8b to 8b + 7) as one 24-dot graphics line.
void print_band(uint16_t band);

// Where the texts shown on the screen (in reading order) lie on the sheet of
// print_screen_copy(last_row) sent after a paper feed of feed_rows (1/180 inch), on a printer
// just switched on: x by the copy's left margin, y by the rows fed before the band of the
// text's cell top (the blank bands before the first one with ink feed the power-on line
// spacing, the others their 16 rows), two rows a pixel within it. Each keeps its order, its
// panel as its part, its row, and the role roles[panel] (TEXT past the end of roles). Texts
// in colour 0 and texts off the screen are left out. Read from the screen as it is now, so
// made before the copy.
std::vector<PrintText> screen_copy_texts(const std::vector<ReadText>& shown, uint16_t last_row,
                                         int feed_rows, const std::vector<PrintRole>& roles = {});

// The first and second printer byte of a column byte (top pixel in bit 7): each pixel is
// printed two dots high.
uint8_t double_upper_pixels(uint8_t column);
uint8_t double_lower_pixels(uint8_t column);

// Checks printer n (from 1); while it is not ready or out of paper, says so in a dialog at
// the foot of the screen and waits for Enter (try again) or Esc (give up). False when the
// user gave up.
bool printer_ready(int16_t printer);

// The dialog lines and their cells.
struct PrinterMessage {
    const char* text;
    int16_t cells;
};
extern const PrinterMessage NOT_READY_MESSAGE;
extern const PrinterMessage OUT_OF_PAPER_MESSAGE;
