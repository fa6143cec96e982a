// The list of texts on the live screen, kept as the screen is drawn, and the screen read out
// from it.
#include "text/screen_texts.h"

#include <algorithm>
#include <array>

#include "gfx/graph.h"
#include "text/letter_text.h"
#include "text/reading_order.h"

namespace {

// The colours the list gives reading_order: a shown text, a text that hides what it covers,
// and the field being typed (shown, and found again by it).
constexpr uint8_t HIDES = 0, SHOWN = 1, FIELD = 2;
// Past this many texts (or twice as many as were last kept) the list keeps only those still
// shown.
constexpr size_t COMPACT_AT = 512;
// The rows of a cell that its letters' pixels mostly lie on, from the pen.
constexpr int CELL_TOP = 1, CELL_BOTTOM = 13, CELL_MIDDLE = 7;
// The cells looked at to tell the colour under a text.
constexpr int GROUND_CELLS = 8;

struct Area {
    int16_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    bool inside(const Area& o) const {
        return x1 >= o.x1 && x2 <= o.x2 && y1 >= o.y1 && y2 <= o.y2;
    }
    bool meets(const Area& o) const { return x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

struct SavedArea {
    const void* image;
    Area area;
    std::vector<DrawnText> texts;
    std::vector<Area> panels;
};

struct State {
    bool on = false;
    std::vector<DrawnText> texts; // in drawing order, each SHOWN or HIDES
    size_t compact_at = COMPACT_AT;
    std::vector<Area> panels; // the fills not inside another, in drawing order
    std::vector<SavedArea> saved;
    bool typing = false;
    int16_t typing_x = 0, typing_y = 0;
    Text160 typed;
    bool chosen = false;
    Area chosen_area;
    std::string chosen_told; // the chosen item last told
    std::vector<Area> notices;
    uint32_t version = 0;
};
State st;

void changed() { ++st.version; }

// Whether the area holds the middle pixel of one of the cells the text covers.
bool covered_by(const DrawnText& t, const Area& a) {
    const int cells = advancing_cells(t.text);
    for (int i = 0; i < cells; ++i)
        if (a.holds(t.x + CELL_ADVANCE * i + CELL_ADVANCE / 2, t.y + CELL_MIDDLE)) return true;
    return false;
}

// The colour most of the text's first cells show before it is drawn.
uint8_t ground_under(const DrawnText& t) {
    std::array<int, 16> count{};
    const int cells = std::min(advancing_cells(t.text), GROUND_CELLS);
    for (int r = CELL_TOP; r <= CELL_BOTTOM; ++r)
        for (int x = t.x; x < t.x + CELL_ADVANCE * cells; ++x)
            ++count[GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(t.y + r)) & 15];
    return static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// A text drawn in colour 0 where the page shows 0 is an erasure: it hides what it covers. Any
// other text reads, even one drawn in the colour under it, which the blinking prompt does
// half of the time: the reader's text then says it all the while.
void add_text(DrawnText t, bool drawn_yet) {
    // Below the page (the two-colour card's is 348 rows high) a text is not seen.
    if (t.y + CELL_MIDDLE < 0 || t.y + CELL_MIDDLE > GetMaxY()) return;
    t.colour = !drawn_yet && t.colour == 0 && ground_under(t) == 0 ? HIDES : SHOWN;
    st.texts.push_back(t);
    if (st.texts.size() >= st.compact_at) {
        // Those no longer shown matter no more: what they hid has gone with them.
        std::vector<DrawnText> kept;
        for (const ReadText& r : reading_order(st.texts, {}))
            kept.push_back(r.text);
        st.texts = std::move(kept);
        st.compact_at = std::max(COMPACT_AT, 2 * st.texts.size());
    }
    changed();
}

// The parts of a text whose cells the area leaves uncovered, each a text of its own (a mark
// goes with the letter before it).
void add_uncovered_parts(const DrawnText& t, const Area& a, std::vector<DrawnText>& out) {
    DrawnText part{t.x, t.y, t.colour, {}};
    int x = t.x;
    bool covered = true;
    for (int i = 0; i < t.text.length; ++i) {
        const LetterCode c = t.text.codes[i];
        if (letter_class(c) == CLASS_KEY_SWITCH) continue;
        if (!is_mark_code(c)) {
            covered = a.holds(x + CELL_ADVANCE / 2, t.y + CELL_MIDDLE);
            if (covered && part.text.length > 0) {
                out.push_back(part);
                part.text = Text160{};
            }
            if (!covered && part.text.length == 0) part.x = static_cast<int16_t>(x);
            x += CELL_ADVANCE;
        }
        if (!covered) text_append(part.text, c);
    }
    if (part.text.length > 0) out.push_back(part);
}

void drop_covered(const Area& a) {
    bool any = false;
    std::vector<DrawnText> kept;
    kept.reserve(st.texts.size());
    for (const DrawnText& t : st.texts) {
        if (covered_by(t, a)) {
            add_uncovered_parts(t, a, kept);
            any = true;
        } else {
            kept.push_back(t);
        }
    }
    if (any) st.texts = std::move(kept);
    if (std::erase_if(st.panels, [&](const Area& p) { return p.inside(a); }) > 0) any = true;
    if (st.chosen && a.holds((st.chosen_area.x1 + st.chosen_area.x2) / 2,
                             (st.chosen_area.y1 + st.chosen_area.y2) / 2)) {
        st.chosen = false;
        any = true;
    }
    if (any) changed();
}

void add_panel(const Area& a) {
    // A fill of the whole page is the page, no panel on it.
    if (a.x1 == 0 && a.y1 == 0 && a.x2 == GetMaxX() && a.y2 == GetMaxY()) return;
    for (const Area& p : st.panels)
        if (a.inside(p)) return;
    st.panels.push_back(a);
    changed();
}

void apply_cover(const PageCover& c) {
    const Area a{c.x1, c.y1, c.x2, c.y2};
    switch (c.kind) {
    case PageCover::FILLED:
        drop_covered(a);
        add_panel(a);
        break;
    case PageCover::SAVED: {
        std::erase_if(st.saved, [&](const SavedArea& s) { return s.image == c.image; });
        SavedArea s{c.image, a, {}, {}};
        for (const DrawnText& t : st.texts)
            if (covered_by(t, a)) s.texts.push_back(t);
        for (const Area& p : st.panels)
            if (p.inside(a)) s.panels.push_back(p);
        st.saved.push_back(std::move(s));
        break;
    }
    case PageCover::PUT: {
        drop_covered(a);
        for (const SavedArea& s : st.saved) {
            if (s.image != c.image) continue;
            const int dx = a.x1 - s.area.x1, dy = a.y1 - s.area.y1;
            auto moved = [](int16_t v, int by) { return static_cast<int16_t>(v + by); };
            changed();
            for (DrawnText t : s.texts) {
                t.x = moved(t.x, dx), t.y = moved(t.y, dy);
                st.texts.push_back(t);
            }
            for (const Area& p : s.panels)
                st.panels.push_back(
                    {moved(p.x1, dx), moved(p.y1, dy), moved(p.x2, dx), moved(p.y2, dy)});
        }
        break;
    }
    }
}

// What the graphics layer did since the list was last brought up to date, in order: before
// each text is added and before the screen is read.
void catch_up() {
    for (const PageCover& c : take_page_covers())
        apply_cover(c);
}

// The panels in the order they are read: top down and left to right by their corners, but a
// panel drawn over part of an earlier one before it, as a dialog is read before the screen
// under it.
std::vector<ReadingPanel> reading_panels() {
    // A few panels: each put in its place among those before it.
    std::vector<Area> order;
    for (const Area& p : st.panels) {
        size_t at = order.size();
        while (at > 0 &&
               (p.y1 < order[at - 1].y1 || (p.y1 == order[at - 1].y1 && p.x1 < order[at - 1].x1)))
            --at;
        // Before the first panel drawn earlier that it lies over.
        for (size_t k = 0; k < at; ++k) {
            if (p.meets(order[k])) {
                at = k;
                break;
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), p);
    }
    std::vector<ReadingPanel> out;
    for (const Area& p : order)
        out.push_back({p.x1, p.y1, p.x2, p.y2, -1});
    return out;
}

// The letters of a text without the spaces around them, to be read.
std::string read_trimmed(const Text160& text) {
    std::string s = letters_read_aloud(text);
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The shown texts with the field being typed among them (a one-cell stand-in when empty, so
// that it has a place in its row).
std::vector<ReadText> read_with_field() {
    std::vector<DrawnText> drawn = st.texts;
    if (st.typing) {
        DrawnText field{st.typing_x, st.typing_y, FIELD, st.typed};
        if (read_trimmed(st.typed).empty()) field.text = make_text("_");
        drawn.push_back(field);
    }
    return reading_order(drawn, reading_panels());
}

std::string field_words() {
    const std::string s = read_trimmed(st.typed);
    return s.empty() ? "(empty)" : s;
}

// The letters of the shown texts whose cells lie in the chosen area, in reading order.
std::string chosen_words(const std::vector<ReadText>& shown) {
    std::string out;
    for (const ReadText& r : shown) {
        const DrawnText& t = r.text;
        if (t.colour == FIELD || t.y < st.chosen_area.y1 || t.y > st.chosen_area.y2) continue;
        Text160 part;
        int x = t.x;
        for (int i = 0; i < t.text.length; ++i) {
            const LetterCode c = t.text.codes[i];
            const bool takes_cell = letter_class(c) != CLASS_KEY_SWITCH && !is_mark_code(c);
            // A mark goes with the letter before it.
            const int cell_x = takes_cell ? x : x - CELL_ADVANCE;
            if (cell_x >= st.chosen_area.x1 && cell_x + CELL_ADVANCE - 1 <= st.chosen_area.x2)
                text_append(part, c);
            if (takes_cell) x += CELL_ADVANCE;
        }
        const std::string words = read_trimmed(part);
        if (words.empty()) continue;
        if (!out.empty()) out += ' ';
        out += words;
    }
    return out;
}

} // namespace

void track_screen_texts(bool on) {
    const uint32_t version = st.version;
    st = State{};
    st.on = on;
    st.version = version + 1;
    keep_page_covers(on);
}

void reset_screen_texts_state() {
    st = State{};
    keep_page_covers(false);
}

void screen_text_drawn(const DrawnText& text) {
    if (!st.on) return;
    catch_up();
    add_text(text, false);
}

void screen_text_typing(int16_t x, int16_t y, const Text160& text) {
    if (!st.on) return;
    if (st.typing && st.typing_x == x && st.typing_y == y && st.typed == text) return;
    st.typing = true;
    st.typing_x = x, st.typing_y = y;
    st.typed = text;
    changed();
}

void screen_text_typed(int16_t x, int16_t y, uint8_t colour, const Text160& text) {
    if (!st.on) return;
    catch_up();
    st.typing = false;
    changed();
    if (text.length > 0) add_text({x, y, colour, text}, true);
}

void screen_text_chosen(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!st.on) return;
    catch_up(); // the button's own fill comes before its choice
    st.chosen = true;
    st.chosen_area = {x1, y1, x2, y2};
    changed();
}

void screen_text_no_choice() {
    catch_up();
    if (!st.on || !st.chosen) return;
    st.chosen = false;
    changed();
}

void screen_text_notice(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!st.on) return;
    st.notices.push_back({x1, y1, x2, y2});
    changed();
}

uint32_t screen_texts_version() {
    catch_up();
    return st.version;
}

std::string screen_text_lines() {
    catch_up();
    const std::vector<ReadText> shown = read_with_field();
    std::string out;
    if (st.chosen) {
        const std::string chosen = chosen_words(shown);
        if (!chosen.empty()) out += "Chosen: " + chosen + "\n";
    }
    // Each row's words; the field's row also on a line of its own, first, where an empty
    // field says so.
    std::string rows, field_row;
    for (size_t i = 0; i < shown.size();) {
        size_t end = i;
        std::string line, with_field;
        bool has_field = false;
        auto add = [](std::string& to, const std::string& words) {
            if (words.empty()) return;
            if (!to.empty()) to += ' ';
            to += words;
        };
        while (end < shown.size() && shown[end].panel == shown[i].panel &&
               shown[end].row == shown[i].row) {
            const ReadText& r = shown[end++];
            if (r.text.colour == FIELD) {
                has_field = true;
                add(line, read_trimmed(st.typed));
                add(with_field, field_words());
            } else {
                const std::string words = read_trimmed(r.text.text);
                add(line, words);
                add(with_field, words);
            }
        }
        if (has_field) field_row = with_field;
        if (i > 0 && shown[i].panel != shown[i - 1].panel) rows += '\n';
        if (!line.empty()) rows += line + '\n';
        i = end;
    }
    if (st.typing) out += "Typing: " + field_row + "\n";
    return out + rows;
}

std::string take_screen_announcements() {
    catch_up();
    if (st.notices.empty() && !st.chosen && st.chosen_told.empty()) return "";
    const std::vector<ReadText> shown = read_with_field();
    std::string out;
    if (!st.notices.empty()) {
        for (const Area& a : st.notices) {
            std::string line;
            for (const ReadText& r : shown) {
                if (r.text.colour == FIELD || !covered_by(r.text, a)) continue;
                const std::string words = read_trimmed(r.text.text);
                if (words.empty()) continue;
                if (!line.empty()) line += ' ';
                line += words;
            }
            if (!line.empty()) out += line + '\n';
        }
        st.notices.clear();
    }
    const std::string chosen = st.chosen ? chosen_words(shown) : "";
    if (chosen != st.chosen_told) {
        st.chosen_told = chosen;
        if (!chosen.empty()) out += chosen + '\n';
    }
    return out;
}
