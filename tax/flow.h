// The new-entry loop, the worksheet with its prompt, and the review of the last result.
#pragma once

void run_new_entry();
void review_and_print();
void review_last_result();
// Composes the print layout on the screen (the entered form on the left, the worksheet on
// the right) and prints it; it stays on the screen until the next screen is drawn.
void print_worksheet();
