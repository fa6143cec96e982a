// Placing the print's texts on a sheet's PDF page and giving them their structure.
#include "printer/pdf_text_layer.h"

#include <cstdio>

#include "printer/pdf_units.h"
#include "text/letter_text.h"

namespace {

// The text layer holds each code as letter_unicode gives it: a code with no character is
// not written, one that is a space but not the space is written as the space, and every other
// code as itself, which the ToUnicode map turns into its character.

// The characters of the codes, as UTF-8.
std::string unicode_text(const std::vector<uint8_t>& codes) {
    std::string out;
    for (uint8_t c : codes) {
        const uint32_t u = letter_unicode(c);
        if (u != NO_CHARACTER) append_utf8(out, u);
    }
    return out;
}

// Spaces at the ends cut and runs of them made one.
std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The element type a part's role gives it in the structure.
const char* element_type(PrintRole role) {
    switch (role) {
    case PrintRole::TITLE:
        return "H1";
    case PrintRole::HEADING:
        return "H2";
    case PrintRole::TABLE:
        return "Table";
    default:
        return "P";
    }
}

} // namespace

PageLayer text_layer(const std::vector<PrintText>& texts, const PaperGeometry& g,
                     size_t max_elements) {
    PageLayer layer;
    std::string& s = layer.content;
    if (texts.empty()) return layer;
    s = "q " + pdf_number(PT_PER_ROW) + " 0 0 " + pdf_number(PT_PER_ROW) + " 0 0 cm BT 3 Tr\n";
    int16_t dots = 0, rows = 0;
    int64_t at_x = 0;
    double at_y = 0;
    char octal[8];
    std::string title, headings;
    int part_element = -1;
    bool open = false;
    const PrintText* last = nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
        const PrintText& t = texts[i];
        std::string codes;
        bool letters = false;
        int lead = 0; // the blank cells before the first letter, which the text starts after
        for (uint8_t c : t.codes) {
            const uint32_t u = letter_unicode(c);
            if (u == NO_CHARACTER) continue;
            if (u == ' ') c = ' ';
            if (!letters && c == ' ') {
                ++lead;
                continue;
            }
            letters = true;
            if (c == '(' || c == ')' || c == '\\') {
                codes += '\\';
                codes += static_cast<char>(c);
            } else if (c >= 32 && c < 127) {
                codes += static_cast<char>(c);
            } else {
                std::snprintf(octal, sizeof octal, "\\%03o", c);
                codes += octal;
            }
        }
        if (!letters || t.cell_rows <= 0 || t.cell_dots <= 0) continue;
        // Parts and rows are told apart by the last text written: one with nothing to show
        // starts none.
        const bool new_part = !last || last->part != t.part;
        const bool new_row = new_part || last->row != t.row;
        last = &t;
        if (new_row && open) s += "EMC\n";
        if (new_part) {
            if (layer.elements.size() < max_elements) {
                part_element = static_cast<int>(layer.elements.size());
                layer.elements.push_back({element_type(t.role), -1, {}});
            }
            const std::string words = squeezed(unicode_text(t.codes));
            if (t.role == PrintRole::TITLE && title.empty()) title = words;
            if (t.role == PrintRole::HEADING) headings += (headings.empty() ? "" : ", ") + words;
        } else if (t.role == PrintRole::TITLE && title.size() < 200 && !new_row) {
            title = squeezed(title + " " + unicode_text(t.codes));
        }
        if (new_row) {
            const int mcid = static_cast<int>(layer.parent_of.size());
            int owner = part_element;
            if (t.role == PrintRole::TABLE && layer.elements.size() < max_elements) {
                owner = static_cast<int>(layer.elements.size());
                layer.elements.push_back({"TR", part_element, {}});
            } else if (owner < 0 || layer.elements.size() >= max_elements) {
                owner = static_cast<int>(layer.elements.size()) - 1;
            }
            layer.elements[static_cast<size_t>(owner)].mcids.push_back(mcid);
            layer.parent_of.push_back(owner);
            s += std::string("/") + (t.role == PrintRole::TABLE ? "TD" : element_type(t.role)) +
                 "<</MCID " + std::to_string(mcid) + ">>BDC\n";
            open = true;
        }
        if (t.cell_dots != dots || t.cell_rows != rows) {
            dots = t.cell_dots;
            rows = t.cell_rows;
            s += "/F " + std::to_string(rows) + " Tf";
            s += dots * ROWS_PER_DOT == rows
                     ? "\n"
                     : " " + pdf_number(100.0 * dots * ROWS_PER_DOT / rows) + " Tz\n";
        }
        // A space after each text but a row's last, so that texts that touch are words of
        // their own, and a row's texts read apart in the structure too.
        if (i + 1 < texts.size() && texts[i + 1].part == t.part && texts[i + 1].row == t.row &&
            codes.back() != ' ')
            codes += ' ';
        const int64_t x =
            (g.left_offset_dots + int64_t{t.x_dots} + int64_t{lead} * t.cell_dots) * ROWS_PER_DOT;
        const double y = sheet_rows(g) -
                         (g.top_offset_rows + static_cast<double>(t.y_rows) + t.cell_rows) +
                         t.cell_rows / 5.0;
        s += std::to_string(x - at_x) + " " + pdf_number(y - at_y) + " Td (" + codes + ") Tj\n";
        at_x = x;
        at_y = y;
    }
    if (open) s += "EMC\n";
    s += "ET Q\n";
    layer.title = title.empty() ? headings : (headings.empty() ? title : title + " - " + headings);
    return layer;
}
