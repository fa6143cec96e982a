// The record of the last entry and the entry state shared by the form and the worksheet.
#pragma once

#include <cstdint>

#include "text/text160.h"

extern Text160 heading_text;     // at most 35 codes; empty at start
extern int16_t no_result_stored; // 1 while no entry has a result to review

void reset_tax_input();
