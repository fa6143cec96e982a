// Planning a sheet's image and coding its rows.
#include "printer/pdf_image.h"

#include <cstring>

#include "printer/g4_coder.h"

namespace {

// Finds the band of sheet rows around the ink and codes it in group 4. plan_image comes first,
// since g4_image takes its edges, width and row step from the plan. Both fetch the band's rows
// through area_row, which gives null outside the print area, so margins need no stored dots. Edges
// rounded by down_to floor negatives too: -3 by step 5 gives -5.
int down_to(int v, int step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; }
int up_to(int v, int step) { return down_to(v + step - 1, step); }

const uint8_t* area_row(const PrintedPage& p, const PaperGeometry& g, int sheet_row) {
    const int y = sheet_row - g.top_offset_rows;
    if (y < 0 || y >= p.height_rows) return nullptr;
    return p.dots.data() + static_cast<size_t>(y) * p.width_dots;
}

// Most rows of a sheet are blank: they are looked at 32 dots at a time.
bool row_blank(const uint8_t* row, int width) {
    if (!row) return true;
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        uint64_t w[4];
        std::memcpy(w, row + x, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) != 0) return false;
    }
    // The last width % 32 dots, too few for a block, are searched singly from x.
    return next_dot(row, x, width, true) >= width;
}

bool same_rows(const uint8_t* a, const uint8_t* b, int width) {
    // A null row counts as blank, so two null rows are the same.
    if (!a || !b) return row_blank(a ? a : b, width);
    return std::memcmp(a, b, static_cast<size_t>(width)) == 0;
}

} // namespace

ImagePlan plan_image(const PrintedPage& p, const PaperGeometry& g) {
    ImagePlan plan;
    if (p.dots.empty()) return plan;
    int first = -1, last = -1;
    for (int y = 0; y < p.height_rows; ++y) {
        if (row_blank(p.dots.data() + static_cast<size_t>(y) * p.width_dots, p.width_dots))
            continue;
        if (first < 0) first = y;
        last = y;
    }
    if (first < 0) return plan;
    // Ink starting at sheet row 25 gives 23 with the margin, then 20.
    plan.first_sheet_row = down_to(g.top_offset_rows + first - IMAGE_MARGIN_ROWS, IMAGE_ROW_STEP);
    const int end = up_to(g.top_offset_rows + last + 1 + IMAGE_MARGIN_ROWS, IMAGE_ROW_STEP);
    plan.sheet_rows = end - plan.first_sheet_row;
    plan.first_sheet_dot = down_to(g.left_offset_dots - IMAGE_MARGIN_DOTS, IMAGE_DOT_STEP);
    // The width spans the whole print area, wherever the ink lies.
    plan.width_dots = up_to(g.left_offset_dots + p.width_dots + IMAGE_MARGIN_DOTS, IMAGE_DOT_STEP) -
                      plan.first_sheet_dot;
    plan.rows_per_image_row = 2;
    // Both edges are multiples of 10, so r + 1 stays below end; one unequal pair settles it for
    // the whole image.
    for (int r = plan.first_sheet_row; r < end && plan.rows_per_image_row == 2; r += 2)
        if (!same_rows(area_row(p, g, r), area_row(p, g, r + 1), p.width_dots))
            plan.rows_per_image_row = 1;
    return plan;
}

std::vector<uint8_t> g4_image(const PrintedPage& p, const PaperGeometry& g, const ImagePlan& plan) {
    std::vector<uint8_t> out;
    out.reserve(8192);
    G4Coder coder(out, plan.width_dots);
    const int margin = g.left_offset_dots - plan.first_sheet_dot;
    const int end = plan.first_sheet_row + plan.sheet_rows;
    // At step 2 only each pair's upper row is read; the plan found the lower one equal.
    for (int r = plan.first_sheet_row; r < end; r += plan.rows_per_image_row)
        coder.add_row(area_row(p, g, r), p.width_dots, margin);
    coder.finish();
    return out;
}
