// The texts a print carries beside its dots: the letter codes the program drew and where their
// cells lie on the sheet, so that a PDF of the print can hold them as invisible, searchable
// text over the dots. The printer bytes never carry them.
#pragma once

#include <cstdint>
#include <vector>

struct PrintText {
    int16_t x_dots = 0;    // the first box's left edge, in dots from the print area's left edge
    int32_t y_rows = 0;    // the boxes' top edge, in rows from the top of the job's first print
                           // area; a text below a sheet's print area lies on the next sheet
    // A letter's box, by default 8 x 8 screen pixels (a pixel prints a dot wide, two rows high).
    int16_t cell_dots = 8;
    int16_t cell_rows = 16;
    std::vector<uint8_t> codes; // the LetterCodes as drawn: a mark follows the letter it is on
    bool operator==(const PrintText&) const = default;
};
