// Horizontal centring: the x at which a text of counted cells starts so that it sits in the
// middle of the 640-pixel screen.
#include "text/centre.h"

#include "text/render.h"

namespace {

// The codes that count as one cell; every other code counts nothing.
struct CountedRange {
    LetterCode first, last;
};
constexpr CountedRange COUNTED_RANGES[] = {{32, 91}, {93, 95}, {97, 126}, {160, 214}};

bool counted(LetterCode code) {
    for (const CountedRange& r : COUNTED_RANGES)
        if (code >= r.first && code <= r.last) return true;
    return false;
}

} // namespace

int16_t counted_cells(const Text160& text) {
    const Text160 letters = text_cut(text, TEXT_CAPACITY);
    int16_t n = 0;
    for (int i = 0; i < letters.length; ++i)
        n = static_cast<int16_t>(n + counted(letters.codes[i]));
    return n;
}

int16_t text_centre_x(const Text160& text) { return centre_x_for_count(counted_cells(text)); }

// 640 - 8 n is a multiple of 8, so the halving is exact for every n.
int16_t centre_x_for_count(int16_t n) {
    return static_cast<int16_t>((SCREEN_WIDTH - CELL_ADVANCE * n) / 2);
}
