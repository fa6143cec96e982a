// The text layer of a sheet's PDF page: the print's texts as invisible text over their cells,
// in a shared Type 3 font whose glyphs are empty, and the page's part of the structure tree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/print_text.h"
#include "printer/escp_page.h"

// One structure element of a page: its type, its parent (an element of the page, or -1 for
// the page's own part) and its marked contents.
struct StructElement {
    const char* type;
    int parent;
    std::vector<int> mcids;
};

struct PageLayer {
    std::string content;                 // the texts, each row one marked content
    std::vector<StructElement> elements; // in the order the page's element numbers take them
    std::vector<int> parent_of;          // of each MCID, its element
    std::string title;                   // the sheet's title and headings, for a document's title
};

// The text layer: each text in its cells, invisible (render mode 3), in the shared font at one
// cell's height and squeezed across to one cell's width, placed by moves from the text before.
// The texts come in reading order; each row of a part is one marked content of the structure
// (a row of a table, a line of a heading or note).
// At most max_elements structure elements are made; the rows beyond them join the last one.
PageLayer text_layer(const std::vector<PrintText>& texts, const PaperGeometry& g,
                     size_t max_elements);
