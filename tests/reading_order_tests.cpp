// The reading order of a screen's texts: which are still shown, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/reading_order.h"
#include "text/text160.h"

namespace {
DrawnText drawn(int16_t x, int16_t y, const char* letters, uint8_t colour = 15) {
    return DrawnText{x, y, colour, make_text(letters)};
}

// Each read text as "panel.row:letters".
std::vector<std::string> read(const std::vector<DrawnText>& texts,
                              const std::vector<ReadingPanel>& panels) {
    std::vector<std::string> out;
    for (const ReadText& t : reading_order(texts, panels))
        out.push_back(std::to_string(t.panel) + "." + std::to_string(t.row) + ":" +
                      std::string(text_view(t.text.text)));
    return out;
}
} // namespace

TEST(ReadingOrder, reads_panel_by_panel_row_by_row_left_to_right) {
    // A sheet's two panels, their texts drawn out of order: values before labels, units first,
    // the right panel before the left, one label three pixels lower than its value.
    const std::vector<ReadingPanel> panels = {{13, 12, 253, 449}, {250, 12, 635, 449}};
    const std::vector<DrawnText> texts = {
        drawn(295, 26, "Sheet"),
        drawn(595, 55, "THB"),
        drawn(510, 55, "100.00"),
        drawn(268, 55, "1. Wage"),
        drawn(220, 84, "THB"),
        drawn(140, 84, "420000"),
        drawn(25, 87, "Wage"),
        drawn(25, 26, "Name : Test"),
        drawn(268, 77, "2. Costs"),
        drawn(140, 114, "Pair"),
        drawn(28, 114, "Type"),
        drawn(28, 412, "Signed"),
        // Off every panel: read last.
        drawn(0, 460, "Foot"),
    };
    EXPECT_EQ(
        read(texts, panels),
        (std::vector<std::string>{"0.0:Name : Test", "0.1:Wage", "0.1:420000", "0.1:THB",
                                  "0.2:Type", "0.2:Pair", "0.3:Signed", "1.0:Sheet", "1.1:1. Wage",
                                  "1.1:100.00", "1.1:THB", "1.2:2. Costs", "2.0:Foot"}));
}

TEST(ReadingOrder, reads_each_shown_text_once_as_it_was_last_drawn) {
    const std::vector<ReadingPanel> screen = {{0, 0, 639, 479, 11}};
    struct Case {
        const char* what;
        std::vector<DrawnText> texts;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"drawn twice in one place", {drawn(220, 84, "THB"), drawn(220, 84, "THB")}, {"0.0:THB"}},
        {"drawn black, then white over it",
         {drawn(25, 84, "Wage", 0), drawn(25, 84, "Wage", 15)},
         {"0.0:Wage"}},
        {"erased in colour 0", {drawn(140, 84, "4200"), drawn(140, 84, "4200", 0)}, {}},
        {"hidden in the panel's ground",
         {drawn(340, 453, "Ctrl-P", 1), drawn(340, 453, "Ctrl-P", 11)},
         {}},
        {"changed in place",
         {drawn(140, 84, "42"), drawn(140, 84, "0", 0), drawn(140, 84, "420")},
         {"0.0:420"}},
        {"a shorter text erases only the cells it covers",
         {drawn(140, 84, "ab"), drawn(156, 84, "cd"), drawn(140, 84, "xx", 0)},
         {"0.0:cd"}},
        {"marks and the key switch take no cell",
         {drawn(100, 84, "a\\b`\\"), drawn(116, 84, "c")},
         {"0.0:a\\b`\\", "0.0:c"}},
        {"texts that touch stay apart",
         {drawn(100, 84, "40.00"), drawn(140, 84, "THB")},
         {"0.0:40.00", "0.0:THB"}},
        {"spaces alone show and hide nothing",
         {drawn(100, 84, "ab"), drawn(100, 84, "  ", 0)},
         {"0.0:ab"}},
        {"a row below another by half a cell is its own",
         {drawn(100, 92, "low"), drawn(100, 84, "up"), drawn(200, 91, "mid")},
         {"0.0:up", "0.0:mid", "0.1:low"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.texts, screen), c.read);
    }
}

TEST(ReadingOrder, a_dialog_listed_first_is_read_before_the_screen_under_it) {
    // The first panel holding a text's pen takes it, so a dialog over the screen is read
    // before the screen's own texts, and the order of the list is the order of reading.
    const std::vector<DrawnText> texts = {drawn(14, 30, "Menu"), drawn(14, 450, "Help"),
                                          drawn(180, 120, "No result"), drawn(235, 195, "Enter")};
    EXPECT_EQ(read(texts, {{168, 112, 472, 255}, {0, 0, 639, 479}}),
              (std::vector<std::string>{"0.0:No result", "0.1:Enter", "1.0:Menu", "1.1:Help"}));
    EXPECT_EQ(read(texts, {}),
              (std::vector<std::string>{"0.0:Menu", "0.1:No result", "0.2:Enter", "0.3:Help"}));
}
