// The edition a program is built as. The two programs are the same sources built with
// TAXCALC_EDITION set to 1 (taxcalc, edition A) or 2 (taxcalcb, edition B).
#pragma once

#include <cstdint>

enum Edition : uint8_t { EDITION_A = 1, EDITION_B = 2 };

// This program's edition. Defined once per program in tax/edition.cpp, from the build
// setting; tests define it themselves and may switch it between cases.
extern Edition edition;
