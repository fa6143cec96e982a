// The picture file: the size check at start and the drawing of its cells as pattern bars.
#include "devices/picture.h"

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"

namespace {
constexpr const char* PICTURE_FILE_NAME = "LOGO.PIC";
constexpr int CELL_PX = 8;

int16_t little_endian(const uint8_t* b) { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
} // namespace

void check_picture_file(int16_t& result) {
    FileHandle f = file_open_read(PICTURE_FILE_NAME);
    const uint32_t size = file_size(f);
    file_close(f);
    result = size == PICTURE_FILE_SIZE ? 0 : PICTURE_SIZE_WRONG;
}

void draw_picture(int16_t x, int16_t y, const char* file_name, uint8_t colour) {
    if (mono_display) colour = 1; // the Hercules card's highest colour
    FileHandle f = file_open_read(file_name);
    uint8_t bytes[8];
    file_read(f, bytes, sizeof bytes);
    const PictureHeader h{little_endian(bytes), little_endian(bytes + 2), little_endian(bytes + 4),
                          little_endian(bytes + 6)};
    // The remainder takes the dividend's sign, so corners move toward zero. Positions are
    // reckoned in int so that no header, however large, wraps them into an endless loop.
    const int left = x - x % CELL_PX;
    const int top = y - y % CELL_PX;
    const int y_end = top + h.bottom - h.top;
    int row_y = top;
    do {
        int col_x = left;
        for (int column = h.first_column; column <= h.last_column; ++column) {
            uint8_t cell[8];
            file_read(f, cell, sizeof cell);
            SetFillPattern(cell, colour);
            Bar(static_cast<int16_t>(col_x), static_cast<int16_t>(row_y),
                static_cast<int16_t>(col_x + 7), static_cast<int16_t>(row_y + 7));
            col_x += CELL_PX;
        }
        row_y += CELL_PX;
    } while (row_y <= y_end);
    file_close(f);
}
