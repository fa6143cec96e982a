// The edition setting of one program, compiled into each program with its own TAXCALC_EDITION.
#include "tax/edition.h"

#ifndef TAXCALC_EDITION
#error "TAXCALC_EDITION must be set to 1 (edition A) or 2 (edition B)"
#endif

Edition edition = static_cast<Edition>(TAXCALC_EDITION);
