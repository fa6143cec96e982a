// The new-entry loop, the worksheet with its prompt, and the review of the last result.
#pragma once

void run_new_entry();
void review_last_result();
