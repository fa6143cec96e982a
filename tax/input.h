// The record of the last entry and the entry state shared by the form and the worksheet.
#pragma once

#include <cstdint>

#include "text/text160.h"

// Every money amount and count: binary floating point, rounded only when shown.
using Amount = double;

constexpr int FORM_ROWS = 11;

// The typed texts in their stored order (row 9's text is stored before row 8's) and the values
// converted from them.
struct TaxInput {
    Text160 texts[FORM_ROWS];
    Amount gross_income = 0;
    int16_t status_code = 0;        // 1, 2 or 3
    int16_t status_detail_code = 0; // 0 when row 3 was not asked, else 1 or 2
    Amount count_total = 0;
    Amount count_higher = 0;
    Amount capped_allowance = 0;
    Amount split_deduction = 0;
    Amount halvable_allowance = 0;
    Amount plain_allowance = 0;
    Amount limited_deduction = 0;
    Amount withheld_tax = 0;
};

extern TaxInput tax_input;

// Taken when rows 7, 8 and 9 are accepted; put back before every later computation, since
// the computation changes those values in place.
extern Amount split_deduction_copy;
extern Amount halvable_allowance_copy;
extern Amount plain_allowance_copy;

extern Text160 heading_text;     // as the heading field took it; empty at start
extern int16_t no_result_stored; // 1 while no entry has a result to review


// Where a form row's text is stored in TaxInput::texts, and how many codes it holds.
int stored_position(int row);
int row_capacity(int row);
Text160& row_text(int row);

// Empties the texts and zeroes the values, except limited_deduction (every path to a
// computation types row 10 again), the copies, the heading and no_result_stored.
void reset_tax_input();

// The decimal conversion of a typed amount (its first 10 codes): leading spaces, an optional
// sign, digits with an optional fraction, an optional exponent, nothing after. ok is false
// when the text is not such a number or is below 0; value is set either way.
void convert_amount(const Text160& text, bool& ok, Amount& value);
