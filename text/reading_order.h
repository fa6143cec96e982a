// The texts a screen shows, in the order a person reads them: the one rule for every reader of
// the screen (the text layer of a print, a screen reader's copy of the live screen).
//
// The caller records what draw_text draws (record_drawn_texts) and names the screen's panels in
// the order they are read; reading_order then gives each shown text once:
//
//     std::vector<DrawnText> drawn;
//     record_drawn_texts(&drawn);
//     ... draw the screen ...
//     record_drawn_texts(nullptr);
//     const ReadingPanel panels[] = {{13, 12, 253, 449}, {250, 12, 635, 449}};
//     for (const ReadText& t : reading_order(drawn, panels)) ...
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "text/render.h"

// A part of the screen read whole before the next: a rectangle, both corners inclusive, and
// the colour of its ground, in which a text drawn again is hidden (-1 when only colour 0 hides).
struct ReadingPanel {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t ground = -1;
};

// A shown text and where it is read: the index of its panel (the count of panels for a text
// in none), and its row within the panel, from 0.
struct ReadText {
    DrawnText text;
    uint16_t panel = 0;
    uint16_t row = 0;
};

// The texts of drawn (in the order they were drawn) that are still shown, in reading order.
// - Shown: a text covers its cells (8 pixels a code that advances, from its pen) on its pen's
//   row. A later text on the same row that covers any of those cells takes its place, so a
//   text drawn again (to change its colour or its letters) is read once, as it was last drawn.
//   A text in colour 0, or in its panel's ground colour, hides what it covers and is not shown
//   itself. A text with no letter or sign (spaces, codes without a form) neither shows nor
//   hides anything.
// - Panels: a text belongs to the first panel in the list that holds its first cell's top left
//   pixel, so a dialog listed before the screen it lies on is read first. Texts in no panel
//   come after all panels.
// - Rows: within a panel, top down; a text whose pen is less than half a cell (8 pixels) below
//   a row's first text joins that row. In a row, left to right by pen, and in drawing order
//   where two pens are the same.
std::vector<ReadText> reading_order(const std::vector<DrawnText>& drawn,
                                    std::span<const ReadingPanel> panels);

// The count of cells a text covers: its codes less the marks and the key-mode switch.
int advancing_cells(const Text160& text);
