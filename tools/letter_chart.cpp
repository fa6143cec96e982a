// Draws the whole letter set as a 512 x 512 PNG chart: a 16 x 16 grid of 32-pixel cells, row r
// and column c holding code 16 r + c, each letter drawn alone in colour 15 on colour 0 with its
// pen at (cell x + 12, cell y + 10).
#include <cstdio>
#include <string>

#include "backends/headless/headless_host.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "host/png.h"
#include "host/screen.h"
#include "tax/edition.h"
#include "text/render.h"

Edition edition = EDITION_A;

namespace {

constexpr int CELL_PX = 32;
constexpr int GRID = 16;
constexpr int PEN_X = 12, PEN_Y = 10;
// Where on the program's page each letter is drawn before its cell is copied to the chart.
constexpr int16_t WORK_X = 64, WORK_Y = 64;

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "letters.png";
    HeadlessHost host{HeadlessOptions{}};
    set_host(&host);
    init_display();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);

    Screen chart;
    chart.resize(CELL_PX * GRID, CELL_PX * GRID, false);
    for (int code = 0; code < GRID * GRID; ++code) {
        ClearViewPort();
        SetColor(15);
        int16_t x = WORK_X + PEN_X, y = WORK_Y + PEN_Y;
        draw_letter(static_cast<LetterCode>(code), 32, x, y);
        const int cx = code % GRID * CELL_PX, cy = code / GRID * CELL_PX;
        for (int r = 0; r < CELL_PX; ++r)
            for (int c = 0; c < CELL_PX; ++c)
                chart.pixels[static_cast<size_t>(cy + r) * chart.width_px + cx + c] =
                    GetPixel(static_cast<int16_t>(WORK_X + c), static_cast<int16_t>(WORK_Y + r));
    }
    std::string error;
    if (!write_screen_png(chart, path, error)) {
        std::fprintf(stderr, "letter_chart: cannot write %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
