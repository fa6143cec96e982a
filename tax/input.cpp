// Stand-in for the entry record until the tax worksheet lands.
#include "tax/input.h"

Text160 heading_text;
int16_t no_result_stored = 1;

void reset_tax_input() {}
