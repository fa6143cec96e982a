// Draws the worksheet: the frame and title of its style, then the lines as the rules give them.
#include "tax/worksheet.h"

#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tax/rules.h"
#include "tax/words.h"
#include "text/render.h"

void show_worksheet(int16_t style) {
    if (style == WORKSHEET_PRINT) {
        draw_double_frame(250, 12, 635, 449);
        draw_frame(253, 15, 632, 46);
        SetColor(13); // the print layout's title colour, not through the monochrome policy
    } else {
        draw_framed_panel(250, 11, 635, 479, 7, 15, 0, 1);
        set_draw_colour(11);
        draw_filled_frame(262, 19, 623, 47);
        set_draw_colour(1);
    }
    draw_text(295, 26, words(WORKSHEET_TITLE));
    set_draw_colour(14);
    compute_worksheet(draw_text);
}
