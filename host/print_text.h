// The texts a print carries beside its dots: the letter codes the program drew and where their
// cells lie on the sheet, so that a PDF of the print can hold them as invisible, searchable
// text over the dots. They come in reading order, each with the part of the sheet it is read
// in, which a PDF's structure follows. The printer bytes never carry them.
#pragma once

#include <cstdint>
#include <vector>

// What a part of the sheet is, for the structure of a PDF: its title, a heading, a table of
// rows, a note of running lines; TEXT for texts of no named part.
enum class PrintRole : uint8_t { TEXT, TITLE, HEADING, TABLE, NOTE };

struct PrintText {
    int16_t x_dots = 0; // the first box's left edge, in dots from the print area's left edge
    int32_t y_rows = 0; // the boxes' top edge, in rows from the top of the job's first print
                        // area; a text below a sheet's print area lies on the next sheet
    // A letter's box, by default a whole 8 x 16 pixel cell (a pixel prints a dot wide, two rows
    // high), so that a selection holds descenders and underlines.
    int16_t cell_dots = 8;
    int16_t cell_rows = 32;
    std::vector<uint8_t> codes; // the LetterCodes as drawn: a mark follows the letter it is on
    // Where the text is read: its part of the sheet (texts of one part follow each other),
    // that part's role and the text's row within it, from 0.
    uint16_t part = 0;
    uint16_t row = 0;
    PrintRole role = PrintRole::TEXT;
    bool operator==(const PrintText&) const = default;
};
