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

// The entry state below is global, with one copy in each thread: the program has one thread,
// and the batch tools check and compute entries on several at once.
extern constinit thread_local TaxInput tax_input;

// Taken when rows 7, 8 and 9 are accepted; put back before every later computation, since
// the computation changes those values in place.
extern constinit thread_local Amount split_deduction_copy;
extern constinit thread_local Amount halvable_allowance_copy;
extern constinit thread_local Amount plain_allowance_copy;

extern constinit thread_local Text160 heading_text; // as the heading field took it; empty at start
extern constinit thread_local int16_t no_result_stored; // 1 while no entry has a result to review

// Where a form row's text is stored in TaxInput::texts.
int stored_position(int row);
Text160& row_text(int row);

// The form's limits: row 4 counts at most COUNT_MOST, rows 6 and 8 are lowered to their
// caps (the typed text stays as typed).
constexpr Amount COUNT_MOST = 3;
constexpr Amount CAPPED_ALLOWANCE_CAP = 100000;
constexpr Amount HALVABLE_ALLOWANCE_CAP = 50000;

// Whether the form asks a row, from the status code and the row 4 text of the same entry:
// row 3 only for status 2, rows 4 and 5 not for status 1, row 5 not when row 4 is exactly "0".
bool row_asked(int row, int16_t status_code, const Text160& count_total_text);

// The code a choice row takes from its text: the digit when the text is exactly one digit
// from 1 to n, else 0 (refused).
int16_t choice_code(const Text160& text, int n);

// Stores an accepted row: its text cut to the row's capacity and its value in tax_input,
// rows 6 and 8 capped, and the copies of rows 7, 8 and 9 taken. Rows 2 and 3 take the choice
// code as their value.
void accept_row(int row, const Text160& text, Amount value);

// Empties the texts and zeroes the values, except limited_deduction (every path to a
// computation types row 10 again), the copies, the heading and no_result_stored.
void reset_tax_input();
// All of the above as they stand when the program is loaded: the whole input, the copies and
// the heading empty, no_result_stored 1.
void reset_input_state();

// The decimal conversion of a typed amount (its first 10 codes): leading spaces, an optional
// sign, digits with an optional fraction, an optional exponent, nothing after. ok is false
// when the text is not such a number or is below 0; value is set either way.
void convert_amount(const Text160& text, bool& ok, Amount& value);
