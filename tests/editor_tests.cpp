// The line editor over key sequences in every mode: the text it keeps, the pen, the beeps and
// the cursor; the key tables' constraints; and a randomised run that checks the pen and the
// screen after every key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gfx/display.h"
#include "gfx/graph.h"
#include "host/pc_keys.h"
#include "tests/support.h"
#include "text/editor.h"
#include "text/key_tables.h"
#include "text/render.h"

namespace {

// Feeds key sequences to edit_line on the emulated machine and compares the stored codes, pen,
// beeps and pixels with what is expected. Names become keys in key_of, the keys wait in the
// machine's queue, and the edit observer reports the field's state while edit_line works through
// them. The screen is judged against the same text drawn by draw_text on a fresh display, so its
// picture must be taken before start_display is called again. The table tests need no display and
// check the key layouts directly. The random test turns the flow round: there the observer itself
// supplies the next key.
constexpr int16_t FIELD_X = 100, FIELD_Y = 50;
// Twenty cells of 8 pixels: 100 + 160 = 260.
constexpr int16_t WIDE_LIMIT = FIELD_X + 8 * 20;

// The key that types this code in KEY_OWN.
KeyStroke own_key(LetterCode code) {
    // Searches the printable characters upwards, so where two keys give the same code the lower
    // character is used.
    for (int c = 33; c <= 126; ++c)
        if (map_own_key(static_cast<LetterCode>(c)) == code)
            return *key_for_char(static_cast<char>(c));
    // ADD_FAILURE records the failure but does not stop the test, so a key still has to be
    // returned.
    ADD_FAILURE() << "no key types " << int(code);
    return {0, 0};
}

// A key of a test sequence: "own:N" is the key typing code N in KEY_OWN, anything else a key
// name or a single character.
KeyStroke key_of(const std::string& item) {
    // "own:217" loses its first four characters and becomes code 217, which keeps the cases
    // independent of where the layout puts a code.
    if (item.rfind("own:", 0) == 0)
        return own_key(static_cast<LetterCode>(std::stoi(item.substr(4))));
    const auto k = key_by_name(item);
    if (!k) ADD_FAILURE() << "no key " << item;
    return k.value_or(KeyStroke{0, 0});
}

// Pixels lit in one picture that are dark in the other.
int stray_pixels(const std::string& typed, const std::string& alone) {
    // The comparison goes one way: pixels missing from the typed picture are not counted, because
    // erasing a letter may take pixels its neighbour shared. Line breaks stand at the same places
    // in both pictures and add nothing.
    int stray = 0;
    for (size_t i = 0; i < typed.size() && i < alone.size(); ++i)
        stray += typed[i] != '.' && alone[i] == '.';
    return stray;
}

// Codes beyond length are left out, as they are not part of the text.
std::vector<uint8_t> codes_of(const Text160& t) { return {t.codes, t.codes + t.length}; }

// Marks are drawn onto a letter and do not move the pen, so {161, 217, 224} counts as one cell.
int advancing_letters(const Text160& t) {
    int n = 0;
    for (int i = 0; i < t.length; ++i)
        n += !is_mark_code(t.codes[i]);
    return n;
}

// The cursor's cell at a pen, as a picture: columns 1 to 7, rows 3 to 11 (block) or 10 and 11.
std::string cursor_cell(int16_t x, int16_t y) { return page_picture(x, y, x + 7, y + 13); }
// The block covers 7 x 9 = 63 pixels and the low cursor 7 x 2 = 14; the random test relies on the
// same two numbers.
std::string cursor_picture(bool block) {
    std::string p;
    for (int r = 0; r <= 13; ++r)
        p += (r >= (block ? 3 : 10) && r <= 11) ? ".FFFFFFF\n" : "........\n";
    return p;
}

} // namespace

class Editor : public HeadlessTest {
protected:
    // The text is final once edit_line has returned, while the pen and cursor values come from the
    // last observer call before it.
    struct Field {
        Text160 text;
        int16_t pen_x = 0;  // the pen before Enter was read
        bool block = false; // the cursor shape then
        std::string cursor; // the cursor cell's picture then
        int beeps = 0;
    };

    void SetUp() override { start_display(); }
    // Observers in these tests capture local variables by reference, so none may stay installed
    // after a test has ended.
    void TearDown() override { set_edit_observer({}); }

    // Types the keys and Enter into a field drawn in colour 15.
    Field type(int16_t mode, const std::vector<std::string>& keys, int16_t x = FIELD_X,
               int16_t limit = WIDE_LIMIT) {
        // All keys and the final Enter are queued first, because edit_line runs until Enter within
        // one call and gives the test no turn to add more.
        for (const std::string& k : keys)
            machine().type_key(key_of(k));
        press_named("Enter");
        Field f;
        f.text = make_text("left over"); // the field starts empty whatever it is given
        // Each call overwrites the values of the one before, so what remains describes the field
        // just before Enter, with the cursor still drawn.
        set_edit_observer([&f](const EditView& v) {
            f.pen_x = v.x;
            f.block = v.block_cursor;
            f.cursor = cursor_cell(v.x, v.y);
        });
        // The speaker's record also holds sounds from before this field, so only entries after
        // this position are counted.
        const size_t before = machine().speaker().size();
        set_colour_white();
        edit_line(mode, x, FIELD_Y, limit, f.text);
        set_edit_observer({});
        // The editor's beep is recognised by its frequency, 1500 Hz; other tones are not counted.
        for (size_t i = before; i < machine().speaker().size(); ++i)
            f.beeps += machine().speaker()[i].freq_hz == 1500;
        return f;
    }
};

TEST_F(Editor, key_sequences_in_every_mode) {
    struct Case {
        const char* what;
        int16_t mode;
        std::vector<std::string> keys;
        std::vector<uint8_t> text;
        int beeps;
        int cells; // pen advance in cells
        bool block;
    };
    // Refused keys and switches of key mode both beep. In the case with extended keys, Alt+X and
    // F1 are refused, the backquote beeps as it switches, Alt+X then stores 128, and F1 and Left
    // are refused again: five beeps, one code, and the pen at 100 + 8 = 108.
    const Case cases[] = {
        {"Enter alone", EDIT_FREE, {}, {}, 0, 0, true},
        {"Esc, Tab and Ctrl keys refused", EDIT_FREE, {"Esc", "Tab", "Ctrl+A"}, {}, 3, 0, true},
        {"KEY_OWN types the layout", EDIT_FREE, {"q", "1", "W"}, {161, '1', 188}, 0, 3, true},
        {"backquote switches to Latin", EDIT_FREE, {"`", "a", "B"}, {'a', 'B'}, 1, 2, false},
        {"two backquotes come back", EDIT_FREE, {"`", "`"}, {}, 2, 0, true},
        {"extended keys: refused in KEY_OWN, Alt letters in KEY_LATIN",
         EDIT_FREE,
         {"Alt+X", "F1", "`", "Alt+X", "F1", "Left"},
         {128},
         5,
         1,
         false},
        {"own codes refused at the start",
         EDIT_FREE,
         {"own:207", "own:204", "own:213", "own:215", "own:235", "\\"},
         {},
         6,
         0,
         true},
        {"underline refused at the start in KEY_LATIN", EDIT_FREE, {"`", "\\"}, {}, 2, 0, false},
        {"underline once in KEY_OWN", EDIT_FREE, {"q", "\\", "\\"}, {161, 92}, 1, 1, true},
        {"underline once in KEY_LATIN", EDIT_FREE, {"`", "a", "\\", "\\"}, {'a', 92}, 2, 1, false},
        {"underline after 215: refused in KEY_OWN only",
         EDIT_FREE,
         {"q", "own:215", "\\", "`", "\\"},
         {161, 215, 92},
         2,
         1,
         false},
        {"underline after 216 refused, and 216 after the underline",
         EDIT_FREE,
         {"q", "own:216", "\\", "Backspace", "\\", "own:216"},
         {161, 92},
         2,
         1,
         true},
        {"underline again after Backspace",
         EDIT_FREE,
         {"q", "\\", "Backspace", "\\"},
         {161, 92},
         0,
         1,
         true},
        {"no mark after a digit or a sign",
         EDIT_FREE,
         {"1", "own:217", "own:224", "own:205"},
         {'1'},
         3,
         1,
         true},
        {"no plain mark after a mark",
         EDIT_FREE,
         {"q", "own:217", "own:215"},
         {161, 217},
         1,
         1,
         true},
        {"lifted mark stacks on 217",
         EDIT_FREE,
         {"q", "own:217", "own:224"},
         {161, 217, 224},
         0,
         1,
         true},
        {"205 not after 215 nor after itself",
         EDIT_FREE,
         {"q", "own:215", "own:205", "Backspace", "own:205", "own:205"},
         {161, 205},
         2,
         1,
         true},
        {"224 not after 204", EDIT_FREE, {"q", "own:204", "own:224"}, {161, 204}, 1, 2, true},
        {"KEY_LATIN keeps no pair rule but the underline's",
         EDIT_FREE,
         {"`", "1", "\\"},
         {'1', 92},
         1,
         1,
         false},
        {"Backspace on an empty field",
         EDIT_FREE,
         {"Backspace", "q", "Backspace", "Backspace"},
         {},
         2,
         0,
         true},
        {"Backspace after a mark keeps the pen",
         EDIT_FREE,
         {"q", "own:217", "Backspace"},
         {161},
         0,
         1,
         true},
        {"Backspace after a mark, then its base",
         EDIT_FREE,
         {"q", "w", "own:217", "Backspace", "Backspace"},
         {161},
         0,
         1,
         true},
        {"Ctrl+Backspace stores 127", EDIT_FREE, {"Ctrl+Backspace", "q"}, {127, 161}, 0, 2, true},
        {"any mode outside 1 to 4 is the free mode", 7, {"q"}, {161}, 0, 1, true},
        {"numeric refuses letters, space, arrows and Alt keys",
         EDIT_NUMERIC,
         {"a", "Space", "Left", "Alt+X", "-", "1", ".", "-", ".", "5"},
         {'-', '1', '.', '-', '.', '5'},
         4,
         6,
         false},
        {"alnum",
         EDIT_ALNUM,
         {"a", "Z", "5", "Space", "-", "Alt+X", "\\", "`"},
         {'a', 'Z', '5'},
         5,
         3,
         false},
        {"alpha takes the space and zero only besides letters",
         EDIT_ALPHA,
         {"a", "Space", "0", "1", "Z", ".", "F1"},
         {'a', ' ', '0', 'Z'},
         3,
         4,
         false},
        {"printable keeps the backquote and Alt letters",
         EDIT_PRINTABLE,
         {"\\", "`", "~", "Alt+X", "F1", "Esc", "\\", "\\", "Ctrl+Backspace"},
         {96, 126, 128, 92, 127},
         4,
         4,
         false},
        {"printable underline again after Backspace",
         EDIT_PRINTABLE,
         {"a", "\\", "Backspace", "\\"},
         {'a', 92},
         0,
         1,
         false},
        {"every Alt letter",
         EDIT_PRINTABLE,
         {"Alt+X", "Alt+U", "Alt+W", "Alt+Q", "Alt+A", "Alt+Z", "Alt+C", "Alt+E", "Alt+R", "Alt+T",
          "Alt+I", "Alt+K", "Alt+D", "Alt+F", "Alt+O", "Alt+H", "Alt+B", "Alt+G"},
         {128, 129, 130, 131, 132, 133, 135, 136, 137, 138, 139, 140, 143, 144, 147, 150, 151},
         1,
         17,
         false},
    };
    for (const Case& c : cases) {
        // A fresh screen for each case, so that stray pixels cannot come from the one before.
        start_display();
        const Field f = type(c.mode, c.keys);
        EXPECT_EQ(codes_of(f.text), c.text) << c.what;
        EXPECT_EQ(f.beeps, c.beeps) << c.what;
        EXPECT_EQ(f.pen_x, FIELD_X + 8 * c.cells) << c.what;
        EXPECT_EQ(f.block, c.block) << c.what;
        EXPECT_EQ(f.cursor, cursor_picture(c.block)) << c.what;
        // Enter erases the cursor and what stays is the text; where letters were erased they
        // may have taken pixels they shared with their neighbours, but no others are left.
        if (std::find(c.text.begin(), c.text.end(), 96) != c.text.end()) continue;
        // Taken before the display is started again, which clears the screen for the reference
        // drawing.
        const std::string typed = page_picture(0, 0, 639, 120);
        start_display();
        set_colour_white();
        draw_text(FIELD_X, FIELD_Y, f.text);
        const std::string alone = page_picture(0, 0, 639, 120);
        // Only the plain Backspace counts as erasing; Ctrl+Backspace stores a code. Without
        // erasing the two pictures must be identical, with it only the one-way check below
        // applies.
        const bool erased = std::find(c.keys.begin(), c.keys.end(), "Backspace") != c.keys.end();
        if (!erased) {
            EXPECT_EQ(typed, alone) << c.what;
        }
        EXPECT_EQ(stray_pixels(typed, alone), 0) << c.what;
    }
}

TEST_F(Editor, the_limit_takes_back_the_letter_past_it) {
    // x = 140 and limit = 148 hold one cell: the second letter is drawn, erased with a beep and
    // not kept.
    const Field f = type(EDIT_ALNUM, {"a", "b", "c"}, 140, 148);
    EXPECT_EQ(codes_of(f.text), std::vector<uint8_t>{'a'});
    // The first letter takes the pen from 140 to 148, which is the limit. Both b and c would go
    // past it, so each gives one beep.
    EXPECT_EQ(f.beeps, 2);
    EXPECT_EQ(f.pen_x, 148);
    const std::string typed = page_picture(120, 40, 180, 70);
    start_display();
    set_colour_white();
    draw_text(140, FIELD_Y, make_text("a"));
    // Compared for equality, so taking back the refused letters must not have cost the kept one a
    // pixel.
    EXPECT_EQ(typed, page_picture(120, 40, 180, 70));
}

TEST_F(Editor, a_mark_fits_in_the_last_cell_of_a_full_field) {
    // After the first letter the pen stands on the limit, so w is taken back with the one beep.
    // The marks need no cell of their own and go onto 161, which is the last letter again.
    const Field f = type(EDIT_FREE, {"q", "w", "own:217", "own:224"}, 140, 148);
    EXPECT_EQ(codes_of(f.text), (std::vector<uint8_t>{161, 217, 224}));
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.pen_x, 148);
}

TEST_F(Editor, a_full_text_takes_back_what_it_cannot_keep) {
    // A letter with two stacked marks fills three codes a cell, so 54 cells reach 160 codes.
    std::vector<std::string> keys;
    // 53 rounds of three codes make 159, so the next letter is the 160th and fills the text.
    for (int i = 0; i < 53; ++i)
        keys.insert(keys.end(), {"q", "own:217", "own:224"});
    // The letter lands at index 159; the mark and the w after it find no room and beep once each.
    // The pen is then at 54 * 8 = 432, far from the limit of 632, so the length of the text is
    // what refuses them.
    keys.insert(keys.end(), {"q", "own:217", "w"});
    const Field f = type(EDIT_FREE, keys, 0, 632);
    // An assertion that stops the test, because the next line relies on index 159 being in use.
    ASSERT_EQ(f.text.length, 160);
    EXPECT_EQ(f.text.codes[159], 161);
    EXPECT_EQ(f.beeps, 2);
    EXPECT_EQ(f.pen_x, 54 * 8);
    const std::string typed = page_picture(0, 30, 639, 80);
    start_display();
    set_colour_white();
    draw_text(0, FIELD_Y, f.text);
    EXPECT_EQ(stray_pixels(typed, page_picture(0, 30, 639, 80)), 0);
}

TEST_F(Editor, erased_lifted_marks_leave_no_pixels) {
    // The mark after 207 is drawn a cell further left and 5 pixels up, the one after 217
    // 5 pixels up: Backspace must clear it where it was drawn.
    struct Case {
        // The code that must remain as the last one after Backspace has removed the mark typed
        // after it.
        int base;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {207, {"q", "own:207", "own:224", "Backspace"}},
        {207, {"q", "own:207", "own:228", "Backspace"}},
        {217, {"q", "own:217", "own:225", "Backspace"}},
        {221, {"q", "own:221", "own:226", "Backspace"}},
    };
    for (const Case& c : cases) {
        start_display();
        const Field f = type(EDIT_FREE, c.keys);
        ASSERT_EQ(codes_of(f.text), (std::vector<uint8_t>{161, uint8_t(c.base)})) << c.keys[2];
        // Computed from the text because the bases differ: 217 is itself a mark, so {161, 217}
        // leaves the pen one cell on, at 108.
        EXPECT_EQ(f.pen_x, FIELD_X + 8 * advancing_letters(f.text));
        // Erasing may take pixels the mark shared with the letters, but none may remain that
        // the two letters alone do not have.
        const std::string typed = page_picture(60, 20, 160, 80);
        start_display();
        set_colour_white();
        draw_text(FIELD_X, FIELD_Y, f.text);
        EXPECT_EQ(stray_pixels(typed, page_picture(60, 20, 160, 80)), 0)
            << "mark " << c.keys[2] << " after " << c.base;
    }
    start_display();
    // Three codes and three Backspaces: the lifted mark, 207 and the first letter go in turn.
    // Enter then removes the cursor, so the page must be blank.
    type(EDIT_FREE, {"q", "own:207", "own:224", "Backspace", "Backspace", "Backspace"});
    EXPECT_EQ(count_lit(screen()), 0);
}

TEST_F(Editor, leaves_the_colour_it_found) {
    for (bool herc : {false, true}) {
        start_display(herc);
        // The sequence erases a mark and a letter and passes through both key modes, then leaves
        // an x so that there is text to check the colour of.
        for (const char* k : {"q", "own:217", "Backspace", "`", "a", "Backspace", "x"})
            machine().type_key(key_of(k));
        press_named("Enter");
        // On Hercules the colour policy turns 14 into 15, which is why the expected values depend
        // on the card.
        set_draw_colour(14);
        Text160 t;
        edit_line(EDIT_FREE, FIELD_X, FIELD_Y, WIDE_LIMIT, t);
        EXPECT_EQ(GetColor(), herc ? 15 : 14);
        // Equal counts mean that no lit pixel has any colour but the pen's.
        EXPECT_EQ(count_lit(screen()), count_colour(screen(), herc ? 15 : 14));
    }
}

TEST(EditorTables, own_layout_keeps_its_constraints) {
    std::set<int> keys;
    // Codes from 128 up and those below are counted apart, so the number of keys that give each
    // code can be compared exactly.
    std::map<int, int> own, ascii;
    for (const OwnKey& k : OWN_KEY_LAYOUT) {
        EXPECT_TRUE(keys.insert(k.key).second) << "key " << int(k.key) << " twice";
        (k.code >= 128 ? own : ascii)[k.code]++;
    }
    std::set<int> expected_keys;
    // The four characters left out have no entry in the layout, and map_own_key returns them
    // unchanged, as the last loop checks. 94 printable characters less these 4 leave 90 keys.
    for (int c = 33; c <= 126; ++c)
        if (c != 92 && c != 96 && c != 124 && c != 126) expected_keys.insert(c);
    EXPECT_EQ(keys, expected_keys);

    std::map<int, int> expected_own;
    for (int c = 161; c <= 228; ++c)
        expected_own[c] = 1;
    expected_own[235] = 1;
    // Replaces the 1 set by the loop, since two keys give 195. That makes 70 keys for codes from
    // 128 up: 68 for 161 to 228, one for 235 and the second 195.
    expected_own[195] = 2;
    EXPECT_EQ(own, expected_own);

    std::map<int, int> expected_ascii;
    for (int c = '0'; c <= '9'; ++c)
        expected_ascii[c] = 1;
    for (int c : {34, 37, 40, 41, 44, 45, 47, 63})
        expected_ascii[c] = 1;
    // Two keys give 46 as well. With ten digits and eight other signs that is 20 keys, which
    // together with the 70 above accounts for all 90.
    expected_ascii[46] = 2;
    EXPECT_EQ(ascii, expected_ascii);

    // A user answers "0" with the 0 key in either key mode.
    for (int c = '0'; c <= '9'; ++c)
        EXPECT_EQ(map_own_key(static_cast<LetterCode>(c)), c);
    // Codes without an entry come back as they went in, control codes and values above the
    // printable range included.
    for (int c : {8, 13, 32, 92, 96, 124, 126, 127, 128, 200, 255})
        EXPECT_EQ(map_own_key(static_cast<LetterCode>(c)), c) << c;
}

TEST(EditorTables, alt_letters_give_the_seventeen_codes_with_forms_below_152) {
    std::set<int> scans, codes;
    for (const AltLetter& a : ALT_LETTER_CODES) {
        scans.insert(a.scan_code);
        codes.insert(a.code);
    }
    // Sets drop duplicates, so 17 scan codes and 17 codes mean that neither list is short of a
    // distinct value.
    EXPECT_EQ(scans.size(), 17u);
    EXPECT_EQ(codes, (std::set<int>{128, 129, 130, 131, 132, 133, 135, 136, 137, 138, 139, 140, 143,
                                    144, 147, 150, 151}));
}

TEST_F(Editor, the_cursor_shows_the_key_mode) {
    const Field own = type(EDIT_FREE, {});
    EXPECT_EQ(own.cursor, cursor_picture(true));
    const Field latin = type(EDIT_FREE, {"`"});
    EXPECT_EQ(latin.cursor, cursor_picture(false));
    const Field numeric = type(EDIT_NUMERIC, {});
    EXPECT_EQ(numeric.cursor, cursor_picture(false));
    // The display was not restarted between the three fields, so this also shows that each one
    // removed its cursor on Enter.
    EXPECT_EQ(count_lit(screen()), 0);
}

// Random keys, thousands per mode and field width; after every key the pen stands 8 past
// each advancing letter, an empty text leaves nothing on the screen but the cursor, and
// erasing everything at the end leaves the page blank.
TEST_F(Editor, random_keys_keep_pen_and_screen_in_step) {
    // 95 printable characters, 7 named keys and 26 Alt letters make 128 entries. Enter stays out
    // because it would end the field early, and the plain Backspace because its share is
    // controlled separately below.
    std::vector<KeyStroke> pool;
    for (int c = 32; c <= 126; ++c)
        pool.push_back(*key_for_char(static_cast<char>(c)));
    for (const char* name : {"Esc", "Tab", "Left", "F1", "Ctrl+Backspace", "Ctrl+A", "Del"})
        pool.push_back(*key_by_name(name));
    for (char l = 'A'; l <= 'Z'; ++l)
        pool.push_back(*key_by_name(std::string("Alt+") + l));
    const KeyStroke backspace = *key_by_name("Backspace"), enter = *key_by_name("Enter");

    constexpr int KEYS_PER_RUN = 1500;
    for (int16_t mode : {EDIT_FREE, EDIT_PRINTABLE, EDIT_ALNUM, EDIT_NUMERIC, EDIT_ALPHA}) {
        // The narrow field holds nine cells, so its limit is met often. The wide one has room for
        // 66 whole cells.
        for (int16_t limit : {int16_t(FIELD_X + 8 * 9), int16_t(632)}) {
            for (unsigned seed : {1u, 2u}) {
                start_display();
                // Each run has a seed derived from its mode, width and number, so a failure comes
                // back with the same keys.
                std::mt19937 random(seed * 100 + unsigned(mode) * 10 + (limit == 632));
                std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
                std::uniform_int_distribution<int> percent(0, 99);
                int sent = 0, checked = 0;
                bool failed = false;
                // The observer drives the run: it checks the result of the last key and then
                // queues the next one, which edit_line goes on to read.
                set_edit_observer([&](const EditView& v) {
                    ++checked;
                    // After a failure Enter is sent so that edit_line returns; the checks are
                    // skipped, which keeps one fault from being reported at every later key.
                    if (failed) {
                        machine().press(enter);
                        return;
                    }
                    const int16_t expected_x = FIELD_X + 8 * advancing_letters(v.text);
                    if (v.x != expected_x) {
                        ADD_FAILURE() << "pen " << v.x << " for " << int(v.text.length)
                                      << " letters, expected " << expected_x;
                        failed = true;
                    }
                    if (v.text.length == 0) {
                        // Counts across the full width from 20 rows above the field to 24 below,
                        // so remains of lifted marks are found too. The right number of pixels and
                        // the right picture in the cursor's cell together mean that nothing else
                        // in this band is lit.
                        int lit = 0;
                        for (int16_t y = FIELD_Y - 20; y <= FIELD_Y + 24; ++y)
                            for (int16_t x = 0; x <= 639; ++x)
                                lit += GetPixel(x, y) != 0;
                        const int cursor = v.block_cursor ? 63 : 14;
                        if (lit != cursor ||
                            cursor_cell(v.x, v.y) != cursor_picture(v.block_cursor)) {
                            ADD_FAILURE()
                                << "empty field shows " << lit << " pixels after key " << sent;
                            failed = true;
                        }
                    }
                    // A key still waiting is read next; adding another would let the keys run
                    // ahead of the checks.
                    if (machine().queued_keys() > 0) return;
                    // Keys are sent one at a time, in stretches of 60 that mostly type and
                    // stretches that mostly erase, so that the text often fills up and often
                    // empties; at the end it is erased whole and the field left with Enter.
                    if (sent < KEYS_PER_RUN) {
                        // Keys 0 to 59 are Backspace in 15 of 100 cases, keys 60 to 119 in 70, and
                        // so on in turn.
                        const int backspace_percent = (sent / 60) % 2 ? 70 : 15;
                        machine().press(percent(random) < backspace_percent ? backspace
                                                                            : pool[pick(random)]);
                        ++sent;
                    } else {
                        // Each pass removes more of the text until none is left, and only then
                        // does Enter end the field.
                        machine().press(v.text.length > 0 ? backspace : enter);
                    }
                });
                set_colour_white();
                Text160 text;
                edit_line(mode, FIELD_X, FIELD_Y, limit, text);
                // The observer refers to variables of this loop pass, so it must be removed before
                // they go out of scope.
                set_edit_observer({});
                EXPECT_FALSE(failed) << "mode " << mode << " limit " << limit << " seed " << seed;
                EXPECT_EQ(text.length, 0);
                // Guards against a run that ended early and would otherwise pass with few states
                // checked.
                EXPECT_GE(checked, KEYS_PER_RUN);
                EXPECT_EQ(count_lit(screen()), 0)
                    << "mode " << mode << " limit " << limit << " seed " << seed;
            }
        }
    }
}
