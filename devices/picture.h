// The start-screen picture file: an 8-byte header and 8 x 8 pattern cells, drawn in one
// colour.
#pragma once

#include <cstdint>

// The header of the picture file, four 16-bit little-endian integers.
struct PictureHeader {
    int16_t first_column; // number of the first cell column
    int16_t top;          // top edge, pixel rows
    int16_t last_column;  // number of the last cell column, inclusive
    int16_t bottom;       // bottom edge, pixel rows
};

// The size of the picture file delivered with the program (45 x 25 cells behind the header);
// no other size is accepted.
constexpr uint32_t PICTURE_FILE_SIZE = 9008;
constexpr int16_t PICTURE_SIZE_WRONG = 9;

// result := 0 when "LOGO.PIC" opens and has PICTURE_FILE_SIZE bytes, PICTURE_SIZE_WRONG when
// it has any other size. A file that cannot be opened stops the program.
void check_picture_file(int16_t& result);
// Draws the picture with its top left corner at (x, y) moved toward zero to multiples of 8,
// in colour (1 on the Hercules card). Data that runs out stops the program.
void draw_picture(int16_t x, int16_t y, const char* file_name, uint8_t colour);
