// The program's spine: start-up, the main loop, shutdown, and the run state the flows share.
#pragma once

#include <cstdint>

extern char menu_choice;  // '1', '2', '3' or ';' after each menu call
extern int16_t menu_item; // 1 to 3: the item highlighted when the menu opens

// menu_choice and menu_item as they stand when the program is loaded.
void reset_shell_state();

// The whole program, from the first start-up step to the end; does not return.
[[noreturn]] void program_main();
