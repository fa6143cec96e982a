// The measures of a sheet's PDF page, which its image, its text layer and the page share: a
// point is 1/72 inch, a row 1/180 inch, a dot 1/90 inch across.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "printer/escp_page.h"

constexpr double PT_PER_ROW = 72.0 / 180.0;
constexpr double PT_PER_DOT = 72.0 / 90.0;
constexpr int ROWS_PER_DOT = 2;

// The sheet's height in rows.
inline int sheet_rows(const PaperGeometry& g) {
    return static_cast<int>(std::lround(g.height_pt / PT_PER_ROW));
}

// A number as PDF writes it: at most five decimals, no trailing zeros.
inline std::string pdf_number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}
