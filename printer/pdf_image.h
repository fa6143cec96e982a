// The image of a sheet's dots on its PDF page: the rows and dots it covers, and its data in
// CCITT group 4 (each row coded against the row above, so the blank and repeated rows of a
// print cost a bit or so each).
#pragma once

#include <cstdint>
#include <vector>

#include "printer/escp_page.h"

// The image's edges lie on the 1/90-inch grid at whole points (5 dots or 10 rows are 4 pt), so
// that every renderer's arithmetic meets them exactly, with a few blank dots and rows around
// the ink besides: a renderer that rounds an image's edges outwards from a place a little
// beyond the grid line would otherwise take one more pixel and stretch the image over it.
constexpr int IMAGE_DOT_STEP = 5, IMAGE_ROW_STEP = 10;
constexpr int IMAGE_MARGIN_DOTS = 2, IMAGE_MARGIN_ROWS = 2;

// Group 4 run codes are given up to this run length.
constexpr int MAX_IMAGE_WIDTH = 1728 + 63 - 2 * (IMAGE_MARGIN_DOTS + IMAGE_DOT_STEP);

// Which sheet rows the image covers and how: it starts and ends on an even row, so that it
// lies on the 1/90-inch grid, and when each pair of rows is the same (as in a screen copy,
// every screen pixel two rows high) it holds one image row a pair.
struct ImagePlan {
    int first_sheet_row = 0, sheet_rows = 0;
    int rows_per_image_row = 1;
    int first_sheet_dot = 0, width_dots = 0; // from the sheet's left edge
};

// The plan of the sheet's image; one of no rows when the sheet has no ink.
ImagePlan plan_image(const PrintedPage& p, const PaperGeometry& g);

// The image's rows in group 4, as the plan takes them from the sheet.
std::vector<uint8_t> g4_image(const PrintedPage& p, const PaperGeometry& g, const ImagePlan& plan);
