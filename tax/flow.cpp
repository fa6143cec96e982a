// Stand-ins for the entry and review flows until the tax worksheet lands: both return to the
// menu at once.
#include "tax/flow.h"

void run_new_entry() {}
void review_last_result() {}
