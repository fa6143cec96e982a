// The tax rules: the text of a shown value, the rate bands, and the computation of worksheet
// lines 1 to 24 from the entry record.
#pragma once

#include <cstdint>

#include "tax/input.h"
#include "text/text160.h"

// x in fixed point with d decimals, padded on the left with spaces to w characters and never
// cut. Rounding is half away from zero, decided on x's decimal form of 12 significant digits;
// at most 11 significant digits are shown, the places after them as zeros.
Text160 fmt(Amount x, int w, int d);

// The tax of x by the five rate bands; each bound belongs to the band below it.
Amount band_tax(Amount x);

// Set by every computation to gross_income as it was on entry.
extern Amount line1_copy;

// Receives each text of the worksheet the moment it is known, at its place.
using WorksheetSink = void (*)(int16_t x, int16_t y, const Text160& text);

// Worksheet lines 1 to 24 from tax_input, in their numbered order, each text handed to show
// as soon as it is known: per row the label first and the currency word last. Changes
// gross_income (to line 4), split_deduction (line 11) and halvable_allowance (line 12) in place.
void compute_worksheet(WorksheetSink show);
