// The tax rules: the text of a shown value, the rate bands, and the computation of worksheet
// lines 1 to 24 from the entry record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tax/input.h"
#include "text/text160.h"

// x in fixed point with d decimals, padded on the left with spaces to w characters and never
// cut. Rounding is half away from zero, decided on x's decimal form of 12 significant digits;
// at most 11 significant digits are shown, the places after them as zeros.
Text160 fmt(Amount x, int w, int d);
// The same text appended to out, not cut to 160 codes.
void append_fmt(std::string& out, Amount x, int w, int d);

// The tax of x by the five rate bands; each bound belongs to the band below it.
Amount band_tax(Amount x);

// Set by every computation to gross_income as it was on entry; one in each thread, as the
// entry state.
extern constinit thread_local Amount line1_copy;
// line1_copy as when the program is loaded.
void reset_rules_state();

// The worksheet's lines that show anything, in the order they are shown. Lines 5 and 6 share
// one row; lines 3, 19, 20 and 22 show nothing; the unnumbered row below line 9 counts the
// children at the higher rate. Line 23 and line 24 take the same place, and only one of them
// is shown.
enum WorksheetLine : uint8_t {
    LINE_1,
    LINE_2,
    LINE_4,
    LINE_5_6,
    LINE_7,
    LINE_8,
    LINE_9,
    UNNUMBERED_ROW,
    LINE_10,
    LINE_11,
    LINE_12,
    LINE_13,
    LINE_14,
    LINE_15,
    LINE_16,
    LINE_17,
    LINE_18,
    LINE_21,
    LINE_23,
    LINE_24,
    WORKSHEET_LINES
};

// The texts a line shows. Line 9 and the unnumbered row show a count and its count word
// before their value; line 17's value text ends in its own currency word and it shows no
// other.
enum WorksheetPart : uint8_t {
    PART_LABEL,
    PART_COUNT,
    PART_COUNT_WORD,
    PART_VALUE,
    PART_CURRENCY,
    WORKSHEET_PARTS
};

// The numbers of one computation, before they are turned into texts.
struct WorksheetValues {
    Amount value[WORKSHEET_LINES] = {}; // each line's value (line 8 shows a text instead)
    Amount count[2] = {};               // the counts of line 9 and of the row below it
    bool second_allowance = false;      // line 8 shows "30000", not "0"
    bool nothing_deducted = false;      // line 15 was 0: line 16 shows "0"
    bool refund = false;                // line 24 is shown, not line 23
};

// The rules of the worksheet computation on tax_input, with the same changes in place as
// compute_worksheet, and no text made.
void compute_worksheet_values(WorksheetValues& v);
// The value text of a line as the worksheet shows it (line 17's with its currency word), and
// the count text of line 9 or the row below it, appended to out.
void append_value_text(std::string& out, const WorksheetValues& v, WorksheetLine line);
void append_count_text(std::string& out, const WorksheetValues& v, WorksheetLine line);

// Receives each text of the worksheet the moment it is known, with its line and part.
using WorksheetSink =
    std::function<void(WorksheetLine line, WorksheetPart part, const Text160& text)>;

// Worksheet lines 1 to 24 from tax_input, in their numbered order, each text handed to show
// as soon as it is known: per line the label first and the currency word last. Changes
// gross_income (to line 4), split_deduction (line 11) and halvable_allowance (line 12) in place.
void compute_worksheet(const WorksheetSink& show);
