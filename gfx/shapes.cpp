// Stand-in for the shapes until they land: the start screen's panel as a plain frame.
#include "gfx/shapes.h"

#include "gfx/graph.h"

void draw_bevel_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t, uint8_t, uint8_t) {
    Rectangle(x1, y1, x2, y2);
}
