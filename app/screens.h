// The help screen, the exit confirmation and the picture-file error screen.
#pragma once

void show_help();
bool confirm_exit(); // true: leave the program (Esc); false: stay (Enter)
void show_picture_error();
