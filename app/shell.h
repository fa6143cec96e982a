// The program's spine: start-up, the main loop, shutdown, and the run state the flows share.
#pragma once

#include <cstdint>

extern char menu_choice;  // '1', '2', '3' or ';' after each menu call
extern int16_t menu_item; // 1 to 3: the item highlighted when the menu opens
// True from the menu's choice of a new entry or the last result until the menu shows again:
// while a heading or an entry is typed or a worksheet shows, which leaving would lose.
extern bool work_on_screen;

// menu_choice, menu_item and work_on_screen as they stand when the program is loaded.
void reset_shell_state();

// The whole program, from the first start-up step to the end; does not return.
[[noreturn]] void program_main();
