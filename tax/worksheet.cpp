// Draws the worksheet: the frame and title of its style, then the lines as the rules give them,
// each text at its place in the layout.
#include "tax/worksheet.h"

#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tax/rules.h"
#include "tax/words.h"
#include "text/render.h"

namespace {
// Where each line's texts stand: the row's y (55 + 22 k on layout row k), then the x of its
// label, count, count word, value and currency word; 0 for a part the line does not show.
struct LinePlace {
    int16_t y;
    int16_t x[WORKSHEET_PARTS];
};
constexpr LinePlace WORKSHEET_LAYOUT[WORKSHEET_LINES] = {
    // y, {label, count, count word, value, currency}
    {55, {268, 0, 0, 510, 595}},      // line 1
    {77, {268, 0, 0, 510, 595}},      // line 2
    {99, {268, 0, 0, 510, 595}},      // line 4
    {121, {268, 0, 0, 510, 595}},     // lines 5 and 6
    {143, {268, 0, 0, 510, 595}},     // line 7
    {165, {268, 0, 0, 534, 595}},     // line 8
    {187, {268, 484, 500, 534, 595}}, // line 9
    {209, {268, 484, 500, 534, 595}}, // the unnumbered row
    {231, {268, 0, 0, 510, 595}},     // line 10
    {253, {268, 0, 0, 510, 595}},     // line 11
    {275, {268, 0, 0, 510, 595}},     // line 12
    {297, {268, 0, 0, 510, 595}},     // line 13
    {319, {268, 0, 0, 510, 595}},     // line 14
    {341, {268, 0, 0, 510, 595}},     // line 15
    {363, {268, 0, 0, 510, 595}},     // line 16
    {385, {268, 0, 0, 340, 0}},       // line 17: its value text holds its currency word
    {385, {450, 0, 0, 510, 595}},     // line 18, on line 17's row
    {407, {268, 0, 0, 510, 595}},     // line 21
    {429, {268, 0, 0, 510, 595}},     // line 23
    {429, {268, 0, 0, 510, 595}},     // line 24, in line 23's place
};
} // namespace

void lay_out_worksheet(PlacedTextSink show) {
    compute_worksheet([show](WorksheetLine line, WorksheetPart part, const Text160& text) {
        const LinePlace& place = WORKSHEET_LAYOUT[line];
        show(place.x[part], place.y, text);
    });
}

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
    lay_out_worksheet(draw_text);
}
