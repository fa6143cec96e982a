// Whole entries through the program, in-process on the headless host: the heading step, the
// form, the worksheet and its prompt, the review and the no-result notice.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "host/screen.h"
#include "tax/edition.h"
#include "tax/flow.h"
#include "tax/form.h"
#include "tax/input.h"
#include "tax/rules.h"
#include "tax/worksheet.h"
#include "tests/support.h"
#include "text/centre.h"
#include "text/render.h"

namespace {
// Menu item 1, a heading typed in Latin letters (the backquote switches the key mode), Enter
// to end the field and Enter to keep it.
std::string heading(const std::string& text) {
    return "key Enter\ntype `" + text + "\nkey Enter\nkey Enter\n";
}
std::string rows(const std::vector<std::string>& typed) {
    std::string s;
    for (const std::string& t : typed)
        s += (t.empty() ? "" : "type " + t + "\n") + "key Enter\n";
    return s;
}
const std::vector<std::string> WORKED = {"420000", "2",     "1", "3",     "1", "0",
                                         "40000",  "50000", "0", "20000", "0"};
const std::string REVIEW = "key Right\nkey Enter\n";

constexpr uint16_t ALERT_HZ = 440;
} // namespace

class TaxFlow : public HeadlessTest {
protected:
    void TearDown() override {
        reset_program_state();
        edition = EDITION_A;
    }
    // The whole program on this key script, after a key that stops the start-up tune (and is
    // dropped); the exit code (124 when the script ran out).
    int run(const std::string& script, Edition e = EDITION_A, const std::string& printer = "") {
        edition = e;
        HeadlessOptions o;
        o.printer.destination = printer;
        return run_whole_program("key Space\n" + script, o);
    }
    // The pixels of colour c in the cells of a text at (x, y), against the same text drawn
    // alone on a patch of another colour.
    void expect_shown(int16_t x, int16_t y, const char* text, uint8_t c) {
        const Text160 t = make_text(text);
        int cells = 0;
        for (int i = 0; i < t.length; ++i)
            cells += !is_mark_code(t.codes[i]);
        const int16_t x2 = static_cast<int16_t>(x + 8 * cells - 1), y2 = y + 15;
        const std::string got = mask(x, y, x2, y2, c);
        std::vector<uint8_t> saved(ImageSize(x, y, x2, y2));
        GetImage(x, y, x2, y2, saved.data());
        SetFillStyle(SOLID_FILL, c == 0 ? 15 : 0);
        Bar(x, y, x2, y2);
        SetColor(c);
        draw_text(x, y, t);
        const std::string want = mask(x, y, x2, y2, c);
        PutImage(x, y, saved.data(), COPY_PUT);
        EXPECT_EQ(got, want) << '"' << text << "\" at " << x << "," << y;
    }
    static std::string mask(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t c) {
        std::string s;
        for (int16_t y = y1; y <= y2; ++y) {
            for (int16_t x = x1; x <= x2; ++x)
                s += GetPixel(x, y) == c ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    int tones(uint16_t hz) {
        int n = 0;
        for (const SpeakerEvent& e : machine().speaker())
            n += e.freq_hz == hz;
        return n;
    }
    // A shot read back into the page as palette indexes, so that the page tests can look at
    // what the shot saw. Index 0 showed the background colour, which now reads as 0.
    static void load_shot(const std::string& path, uint8_t background = 0) {
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << path;
        Screen& page = screen();
        ASSERT_EQ(cairo_image_surface_get_width(png), page.width_px);
        ASSERT_EQ(cairo_image_surface_get_height(png), page.height_px);
        const unsigned char* data = cairo_image_surface_get_data(png);
        const int stride = cairo_image_surface_get_stride(png);
        for (int y = 0; y < page.height_px; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < page.width_px; ++x) {
                const uint32_t rgb = row[x] & 0xFFFFFF;
                uint8_t index = 0;
                if (rgb != palette_rgb(background))
                    while (index < 15 && palette_rgb(index) != rgb)
                        ++index;
                page.pixels[static_cast<size_t>(y) * page.width_px + x] = index;
            }
        }
        cairo_surface_destroy(png);
    }
    // The whole program on this script, then a print of its worksheet with a shot of the
    // print layout; the shot is loaded into the page.
    void print_and_load(const std::string& script) {
        const std::string dir = temp_dir();
        EXPECT_EQ(run(script + "key Ctrl+P\nshot " + dir + "/print.png\n"), 124);
        load_shot(dir + "/print.png");
        std::filesystem::remove_all(dir);
    }
};

namespace {
// The screen rows a print job draws, read back from its bytes by the printer's commands
// alone: ESC J, ESC U and ESC l set up the page, each band is either a lone line feed or
// ESC 3 16, ESC * 38 with n columns of three bytes (rows 0-3 of the band doubled into the
// first, rows 4-7 into the second, the third blank) and a line feed; the trailer and the form
// feed end it. Fails the test on any byte that does not fit.
std::vector<std::string> decode_job(const std::vector<uint8_t>& job) {
    std::vector<std::string> rows;
    size_t at = 0;
    auto expect = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            if (at >= job.size() || job[at] != b) {
                ADD_FAILURE() << "byte " << at << ": expected " << int(b);
                return false;
            }
            ++at;
        }
        return true;
    };
    if (!expect({0x1B, 0x4A, 0x87, 0x1B, 0x55, 0x01, 0x1B, 0x6C, 0x02})) return rows;
    while (at + 1 < job.size() && !(job[at] == 0x1B && job[at + 1] == 0x02)) {
        std::vector<std::string> band(8, std::string(640, '.'));
        if (job[at] != 0x0A) {
            if (!expect({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x26}) || at + 2 > job.size()) return rows;
            const size_t n = job[at] + 256u * job[at + 1];
            at += 2;
            if (n > 640 || at + 3 * n > job.size()) {
                ADD_FAILURE() << "band of " << n << " columns";
                return rows;
            }
            for (size_t c = 0; c < n; ++c, at += 3) {
                for (int r = 0; r < 8; ++r) {
                    const uint8_t pair = job[at + r / 4] >> (6 - 2 * (r % 4)) & 3;
                    EXPECT_TRUE(pair == 0 || pair == 3) << "a pixel printed one dot high";
                    if (pair) band[r][c] = '#';
                }
                EXPECT_EQ(job[at + 2], 0) << "the lowest pins fired";
            }
        }
        if (!expect({0x0A})) return rows;
        rows.insert(rows.end(), band.begin(), band.end());
    }
    expect({0x1B, 0x02, 0x1B, 0x6C, 0x00, 0x1B, 0x3C, 0x0C});
    EXPECT_EQ(at, job.size()) << "bytes after the form feed";
    return rows;
}
} // namespace

TEST_F(TaxFlow, worked_example_is_drawn_in_both_editions) {
    struct Case {
        Edition e;
        const char *line2, *line4, *line11, *line14;
    };
    const Case cases[] = {{EDITION_A, "30000.00", "390000.00", "10000.00", "88500.00"},
                          {EDITION_B, "40000.00", "380000.00", "0.00", "78500.00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(run(heading("Test") + rows(WORKED) + "key Enter\n", c.e), 124);
        // The whole title, its underline included, lies on the bar.
        expect_shown(295, 26, "T\\a\\x\\ worksheet for wage income (form 91)", 1);
        expect_shown(510, 55, "420000.00", 14);
        expect_shown(510, 77, c.line2, 14);
        expect_shown(510, 99, c.line4, 14);
        expect_shown(510, 121, "60000.00", 14);
        expect_shown(534, 165, "0", 14);
        expect_shown(484, 187, "2", 14);
        expect_shown(500, 187, "ch", 14);
        expect_shown(534, 209, "8500", 14);
        expect_shown(510, 253, c.line11, 14);
        expect_shown(510, 319, c.line14, 14);
        expect_shown(510, 363, "20000.00", 14);
        expect_shown(340, 385, "221500.00 THB", 14);
        expect_shown(510, 385, "7150.00", 14);
        expect_shown(268, 429, "23. Tax left to pay", 14);
        expect_shown(510, 429, "7150.00", 14);
        expect_shown(595, 429, "THB", 14);
        // The form beside it keeps the typed texts and the chosen words.
        expect_shown(140, 84, "420000", 14);
        expect_shown(140, 114, "Pair", 14);
        expect_shown(140, 144, "No", 14);
        EXPECT_EQ(text_view(heading_text), "Test");
        EXPECT_EQ(line1_copy, 420000);
    }
}

TEST_F(TaxFlow, tax_above_the_band_bounds_continues_the_band_below_in_both_editions) {
    // Status 1 and nothing but the wage: line 7 is the wage less 60000, line 14 is 30000, so
    // line 17 is the wage less 90000. (Its currency word is left out of the comparison: a
    // seven-digit line 17 reaches the line 18 label.)
    struct Case {
        const char *wage, *line17, *tax;
    };
    const Case cases[] = {
        {"590001", "500001.00", "35000.20"},    // 1 x 0.2 + 35000
        {"1290000", "1200000.00", "195000.00"}, // 200000 x 0.3 + 135000
    };
    for (Edition e : {EDITION_A, EDITION_B}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.wage);
            EXPECT_EQ(run(heading("Bands") + rows({c.wage, "1", "0", "0", "0", "0", "0", "0"}) +
                              "key Enter\n",
                          e),
                      124);
            expect_shown(340, 385, c.line17, 14);
            expect_shown(510, 385, c.tax, 14);
            expect_shown(510, 429, c.tax, 14);
        }
    }
}

TEST_F(TaxFlow, abandoned_or_missing_entries_give_the_no_result_notice_on_review) {
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"review right after start", REVIEW},
        {"heading 0 goes back to the menu", "key Enter\ntype 0\nkey Enter\n" + REVIEW},
        {"row 1 typed as 0", heading("Test") + rows({"0"}) + REVIEW},
        {"row 1 0 after a completed entry", heading("A") + rows(WORKED) + "key Enter\nkey Enter\n" +
                                                heading("B") + rows({"0"}) + REVIEW},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script), 124) << c.what;
        EXPECT_EQ(no_result_stored, 1) << c.what;
        EXPECT_EQ(tones(ALERT_HZ), 1) << c.what;
        EXPECT_EQ(GetPixel(200, 170), 13) << c.what; // the notice's content colour
        expect_shown(320 - 4 * 25, 131, "No entry has a result yet", 0); // centred on the screen
        expect_shown(235, 195, "Enter", 1);
    }
}

TEST_F(TaxFlow, esc_at_the_final_prompt_clears_the_form_and_keeps_the_heading) {
    EXPECT_EQ(run(heading("Kept") + rows(WORKED) + "key Esc\n" +
                  rows({"5000", "1", "0", "0", "0", "0", "0", "0"}) + "key Enter\n"),
              124);
    EXPECT_EQ(text_view(heading_text), "Kept");
    EXPECT_EQ(text_view(row_text(1)), "5000");
    EXPECT_EQ(tax_input.status_code, 1);
    EXPECT_EQ(tax_input.status_detail_code, 0);
    for (int row = 3; row <= 5; ++row)
        EXPECT_EQ(row_text(row).length, 0) << row;
    EXPECT_EQ(tax_input.count_total, 0);
    EXPECT_EQ(line1_copy, 5000);
    expect_shown(510, 55, "5000.00", 14);
    expect_shown(140, 114, "One", 14);
}

TEST_F(TaxFlow, heading_is_kept_retyped_or_left_empty) {
    struct Case {
        const char* what;
        std::string script;
        const char* heading;
    };
    const std::string old = "key Enter\ntype `Old\nkey Enter\n";
    const Case cases[] = {
        {"kept", old + "key x\nkey Alt+D\nkey Enter\n", "Old"},
        {"retyped", old + "key Space\nkey Space\ntype `New\nkey Enter\nkey Enter\n", "New"},
        {"retype left empty", old + "key Space\nkey Space\nkey Enter\nkey Enter\n", "Old"},
        {"retype declined", old + "key Space\nkey Enter\nkey Enter\n", "Old"},
        {"empty", "key Enter\nkey Enter\n", ""},
    };
    for (const Case& c : cases) {
        // Row 1 typed as 0 proves the form was reached, and leads back to the menu.
        EXPECT_EQ(run(c.script + rows({"0"})), 124) << c.what;
        EXPECT_EQ(text_view(heading_text), c.heading) << c.what;
        EXPECT_EQ(no_result_stored, 1) << c.what;
        EXPECT_EQ(machine().queued_keys(), 0u) << c.what;
    }
}

TEST_F(TaxFlow, heading_of_marked_letters_is_stored_whole) {
    // 25 underlined Latin letters fill the field's 25 cells with 50 codes.
    std::string marked;
    for (int i = 0; i < 25; ++i)
        marked += std::string(1, static_cast<char>('a' + i)) + "\\";
    EXPECT_EQ(run("key Enter\ntype `" + marked + "\nkey Enter\nkey Enter\n" + rows({"0"})), 124);
    EXPECT_EQ(heading_text.length, 50);
    EXPECT_EQ(text_view(heading_text), marked);
}

TEST_F(TaxFlow, review_shows_the_same_texts_and_values_with_capped_rows_as_typed) {
    const std::vector<std::string> capped = {"420000", "2",     "1", "3",     "1", "150000",
                                             "40000",  "60000", "0", "20000", "0"};
    // The first display is left with Ctrl-P: it is printed, and the menu comes back.
    EXPECT_EQ(run(heading("Test") + rows(capped) + "key Enter\nkey Ctrl+P\n" + REVIEW), 124);
    EXPECT_FALSE(machine().printed().empty());
    expect_shown(140, 84, "420000", 14);
    expect_shown(140, 114, "Pair", 14);
    expect_shown(140, 144, "No", 14);
    expect_shown(140, 174, "3", 14);
    expect_shown(140, 234, "150000", 14);
    expect_shown(140, 294, "60000", 14);
    expect_shown(140, 354, "20000", 14);
    // Life policy capped at 100000: line 14 is 30000 + 15000 + 8500 + 100000 + 10000 + 25000.
    expect_shown(510, 55, "420000.00", 14);
    expect_shown(510, 231, "100000.00", 14);
    expect_shown(510, 275, "25000.00", 14);
    expect_shown(510, 319, "188500.00", 14);
    // Line 15 141500, 10% 14150 below 20000; line 17 127350 is untaxed.
    expect_shown(510, 341, "141500.00", 14);
    expect_shown(510, 363, "14150.00", 14);
    expect_shown(340, 385, "127350.00 THB", 14);
    expect_shown(510, 429, "0.00", 14);
    EXPECT_EQ(tax_input.gross_income, 390000); // line 4 again, from the restored entry
}

TEST_F(TaxFlow, the_prompt_takes_one_key_per_ten_second_cycle) {
    struct Case {
        const char* keys;
        uint64_t ms;
        bool prints;
    };
    const Case cases[] = {{"\r", 10000, false},
                          {"xy\r", 30000, false},
                          {"\x10", 10000, true},
                          {"x\x10", 20000, true}};
    for (const Case& c : cases) {
        start_display();
        save_under = memory_get(ImageSize(0, 0, 320, 300));
        reset_tax_input();
        tax_input.gross_income = line1_copy = 1000;
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\r')
                press_named("Enter");
            else if (*k == '\x10')
                press_named("Ctrl+P");
            else
                press_keys(std::string(1, *k));
        }
        const uint64_t start = machine().now_ms();
        review_and_print();
        EXPECT_EQ(machine().now_ms() - start, c.ms) << c.keys;
        EXPECT_EQ(machine().queued_keys(), 0u);
        EXPECT_EQ(machine().printed().empty(), !c.prints) << c.keys;
        if (!c.prints) {
            // The prompt ends hidden in the bar's colour, and white is the colour left.
            EXPECT_EQ(count_colour(screen(), 11) >= 250 * 20, true);
            for (int16_t x = 340; x < 340 + 8 * 32; x += 3)
                EXPECT_EQ(GetPixel(x, 458), 11) << x;
            EXPECT_EQ(GetColor(), 15);
        }
        reset_program_state();
    }
}

TEST_F(TaxFlow, a_print_decodes_back_to_the_print_layout_screen) {
    print_and_load(heading("Example") + rows(WORKED) + "key Enter\n");
    const std::vector<uint8_t>& job = machine().printed();
    const std::vector<uint8_t> head = {0x1B, 0x4A, 0x87, 0x1B, 0x55, 0x01, 0x1B, 0x6C, 0x02};
    const std::vector<uint8_t> tail = {0x1B, 0x02, 0x1B, 0x6C, 0x00, 0x1B, 0x3C, 0x0C};
    ASSERT_GT(job.size(), head.size() + tail.size());
    EXPECT_EQ(std::vector<uint8_t>(job.begin(), job.begin() + 9), head);
    EXPECT_EQ(std::vector<uint8_t>(job.end() - 8, job.end()), tail);
    const std::vector<std::string> printed = decode_job(job);
    ASSERT_EQ(printed.size(), 480u); // 60 bands
    for (int16_t y = 0; y < 480; ++y) {
        std::string lit(640, '.');
        for (int16_t x = 0; x < 640; ++x)
            if (GetPixel(x, y) != 0) lit[x] = '#';
        ASSERT_EQ(printed[y], lit) << "row " << y;
    }
    // The layout: the left frame, the form with its typed texts, the worksheet in print style.
    EXPECT_EQ(GetPixel(13, 100), 15);
    expect_shown(140, 234, "0", 14);
    expect_shown(295, 26, "T\\a\\x\\ worksheet for wage income (form 91)", 13);
    expect_shown(510, 429, "7150.00", 14);
    // The texts went to the printer before the job, the last line's amount among them: its
    // box from its cell's top, row 429, row 5 of band 53, which prints 165 + 16 x 52 rows down
    // (band 0 blank, fed 30), and 18 dots of margin to the right. It is read in the
    // worksheet's table, the sixth part of the sheet, on its 18th row.
    PrintText tax;
    tax.x_dots = 18 + 510;
    tax.y_rows = 997 + 10;
    tax.codes = {'7', '1', '5', '0', '.', '0', '0'};
    tax.part = 5;
    tax.row = 17;
    tax.role = PrintRole::TABLE;
    const std::vector<PrintText>& texts = machine().print_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), tax), texts.end());
}

TEST_F(TaxFlow, a_print_after_a_review_shows_capped_rows_as_typed_and_uses_their_caps) {
    const std::vector<std::string> capped = {"420000", "2",     "1", "3",     "1", "150000",
                                             "40000",  "60000", "0", "20000", "0"};
    print_and_load(heading("Test") + rows(capped) + "key Enter\nkey Enter\n" + REVIEW);
    expect_shown(140, 234, "150000", 14);
    expect_shown(140, 294, "60000", 14);
    expect_shown(510, 231, "100000.00", 14);
    expect_shown(510, 275, "25000.00", 14);
    expect_shown(510, 319, "188500.00", 14);
}

TEST_F(TaxFlow, print_header_shows_the_caption_and_the_whole_heading) {
    std::string marked; // 25 underlined letters: 50 codes in the field's 25 cells
    for (int i = 0; i < 25; ++i)
        marked += std::string(1, static_cast<char>('a' + i)) + "\\";
    struct Case {
        const char* what;
        std::string script;
        std::string heading;
    };
    const Case cases[] = {
        {"empty", "key Enter\nkey Enter\n" + rows(WORKED) + "key Enter\n", ""},
        // A heading of "0" leaves the stored entry alone and is emptied when printed.
        {"0, printed from the review",
         heading("First") + rows(WORKED) + "key Enter\nkey Enter\nkey Enter\ntype 0\nkey Enter\n" +
             REVIEW,
         ""},
        {"marked letters",
         "key Enter\ntype `" + marked + "\nkey Enter\nkey Enter\n" + rows(WORKED) + "key Enter\n",
         marked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        print_and_load(c.script);
        EXPECT_EQ(text_view(heading_text), c.heading);
        expect_shown(25, 26, "Name : ", 15);
        // The heading from the cell after the caption on; the worksheet's frame lines cross
        // its end at x 250 and 253.
        const int16_t x = 25 + 8 * 7;
        const std::string seen = mask(x, 26, x + 8 * 25 - 1, 41, 15);
        SetFillStyle(SOLID_FILL, 0);
        Bar(x, 26, x + 8 * 25 - 1, 41);
        set_colour_white();
        draw_text(x, 26, make_text(c.heading));
        SetColor(15);
        Line(250, 26, 250, 41);
        Line(253, 26, 253, 41);
        EXPECT_EQ(seen, mask(x, 26, x + 8 * 25 - 1, 41, 15));
    }
}

TEST_F(TaxFlow, printing_given_up_in_the_dialog_prints_nothing_and_returns_to_the_menu) {
    const std::string dir = temp_dir();
    // The shot is taken when the dialog reads its key, over the worksheet view; the pause
    // after Esc leaves no key behind it.
    EXPECT_EQ(run(heading("Test") + rows(WORKED) + "key Enter\nprinter 00\nkey Ctrl+P\nshot " +
                  dir + "/dialog.png\nkey Esc\nwait 100\nkey Esc\nkey Esc\n"),
              0);
    EXPECT_TRUE(machine().printed().empty());
    load_shot(dir + "/dialog.png", 1); // the menu's blue background
    std::filesystem::remove_all(dir);
    expect_shown(510, 429, "7150.00", 14);
    expect_shown(centre_x_for_count(66), 458, "The printer is not ready", 0);
}

TEST_F(TaxFlow, a_printer_that_goes_away_in_the_middle_of_a_job_does_not_stop_the_program) {
    // The printer is a pipe whose reader leaves after the first 100 bytes of the job.
    const std::string dir = temp_dir(), pipe = dir + "/printer";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(std::system(("head -c 100 " + pipe + " >/dev/null &").c_str()), 0);
    const ProgramRun r = run_program(TAXCALC_PROGRAM,
                                     "key Space\n" + heading("Gone") + rows(WORKED) +
                                         "key Enter\nkey Ctrl+P\nkey Esc\nkey Esc\n",
                                     {"TAXCALC_PRINTER=" + pipe});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "not printed: " + pipe + ": Broken pipe\n");
}

TEST_F(TaxFlow, a_refused_printer_write_stops_with_runtime_error_101) {
    EXPECT_EQ(
        run(heading("Full") + rows(WORKED) + "key Enter\nkey Ctrl+P\n", EDITION_A, "/dev/full"),
        101);
    EXPECT_EQ(machine().trace().back(), "end 101");
}

TEST_F(TaxFlow, both_worksheet_styles_draw_the_same_lines_at_the_same_places) {
    std::string lines[2];
    for (int16_t style : {WORKSHEET_SCREEN, WORKSHEET_PRINT}) {
        start_display();
        reset_tax_input();
        tax_input.gross_income = 420000;
        tax_input.status_code = 2;
        tax_input.status_detail_code = 1;
        tax_input.count_total = 3;
        tax_input.count_higher = 1;
        tax_input.split_deduction = 40000;
        tax_input.halvable_allowance = 50000;
        tax_input.limited_deduction = 20000;
        show_worksheet(style);
        lines[style] = mask(262, 50, 634, 445, 14);
        // The title: colour 1 on the screen's bar, colour 13 in the print style.
        expect_shown(295, 26, "T\\a\\x\\ worksheet", style == WORKSHEET_PRINT ? 13 : 1);
        EXPECT_EQ(GetPixel(300, 100), style == WORKSHEET_PRINT ? 0 : 1); // no panel when printed
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NE(lines[0].find('#'), std::string::npos);
}

TEST_F(TaxFlow, inverted_labels_clear_their_boxes_and_write_white) {
    start_display();
    SetFillStyle(SOLID_FILL, 7);
    Bar(0, 60, 300, 420);
    draw_form_labels_inverted();
    for (int16_t row = 1; row <= 11; ++row) {
        const int16_t y1 = static_cast<int16_t>(75 + 30 * (row - 1));
        EXPECT_EQ(GetPixel(17, y1), 7) << row;                           // the edge stays
        EXPECT_EQ(GetPixel(18, static_cast<int16_t>(y1 + 1)), 0) << row; // the inside is cleared
        int white = 0;
        for (int16_t y = y1; y <= y1 + 28; ++y)
            for (int16_t x = 18; x < 130; ++x)
                white += GetPixel(x, y) == 15;
        EXPECT_GT(white, 20) << row;
    }
    expect_shown(220, 84, "THB", 15);
    expect_shown(220, 174, "ch", 15);
    EXPECT_EQ(GetColor(), 15);
}
