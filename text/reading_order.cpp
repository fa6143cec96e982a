// Reading order: which drawn texts are still shown, then panel by panel, row by row, left to
// right.
#include "text/reading_order.h"

#include <algorithm>

namespace {

constexpr int16_t HALF_CELL = 8; // half a cell's 16 rows

bool has_letter(const Text160& text) {
    for (int i = 0; i < text.length; ++i) {
        const LetterClass c = letter_class(text.codes[i]);
        if (c == CLASS_LATIN || c == CLASS_OWN_LETTER) return true;
    }
    return false;
}

// The pixels across that a text's cells cover, from its pen: [x, end).
int32_t cells_end(const DrawnText& t) {
    return t.x + int32_t{CELL_ADVANCE} * advancing_cells(t.text);
}

bool covers(const DrawnText& later, const DrawnText& earlier) {
    return later.y == earlier.y && later.x < cells_end(earlier) && earlier.x < cells_end(later);
}

uint16_t panel_of(const DrawnText& t, std::span<const ReadingPanel> panels) {
    for (size_t i = 0; i < panels.size(); ++i) {
        const ReadingPanel& p = panels[i];
        if (t.x >= p.x1 && t.x <= p.x2 && t.y >= p.y1 && t.y <= p.y2)
            return static_cast<uint16_t>(i);
    }
    return static_cast<uint16_t>(panels.size());
}

} // namespace

int advancing_cells(const Text160& text) {
    int n = 0;
    for (int i = 0; i < text.length && i < TEXT_CAPACITY; ++i) {
        const LetterCode c = text.codes[i];
        if (letter_class(c) != CLASS_KEY_SWITCH && !is_mark_code(c)) ++n;
    }
    return n;
}

std::vector<ReadText> reading_order(const std::vector<DrawnText>& drawn,
                                    std::span<const ReadingPanel> panels) {
    // What is shown, in drawing order: each text takes the place of those it covers.
    struct Shown {
        ReadText read;
        size_t drawn_at;
    };
    std::vector<Shown> shown;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const DrawnText& t = drawn[i];
        if (!has_letter(t.text)) continue;
        std::erase_if(shown, [&](const Shown& s) { return covers(t, s.read.text); });
        const uint16_t panel = panel_of(t, panels);
        const bool hidden =
            t.colour == 0 || (panel < panels.size() && t.colour == panels[panel].ground);
        if (!hidden) shown.push_back({{t, panel, 0}, i});
    }
    // Panel by panel, top down; then rows of texts whose pens lie within half a cell of the
    // row's first, each row left to right.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        if (a.read.panel != b.read.panel) return a.read.panel < b.read.panel;
        return a.read.text.y < b.read.text.y;
    });
    size_t row_start = 0;
    uint16_t row = 0;
    for (size_t i = 0; i <= shown.size(); ++i) {
        const bool ends_row = i == shown.size() ||
                              shown[i].read.panel != shown[row_start].read.panel ||
                              shown[i].read.text.y - shown[row_start].read.text.y >= HALF_CELL;
        if (!ends_row) continue;
        const auto first = shown.begin() + static_cast<std::ptrdiff_t>(row_start),
                   last = shown.begin() + static_cast<std::ptrdiff_t>(i);
        std::sort(first, last, [](const Shown& a, const Shown& b) {
            return a.read.text.x != b.read.text.x ? a.read.text.x < b.read.text.x
                                                  : a.drawn_at < b.drawn_at;
        });
        for (auto s = first; s != last; ++s)
            s->read.row = row;
        if (i == shown.size()) break;
        row =
            shown[i].read.panel != shown[row_start].read.panel ? 0 : static_cast<uint16_t>(row + 1);
        row_start = i;
    }
    std::vector<ReadText> out;
    out.reserve(shown.size());
    for (const Shown& s : shown)
        out.push_back(s.read);
    return out;
}
