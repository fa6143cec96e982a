// Display start-up and the monochrome colour policy every drawing colour passes through.
#pragma once

#include <cstdint>

// True on a Hercules card; set once by init_display.
extern bool mono_display;
// mono_display as when the program is loaded.
void reset_display_state();

void init_display();
void set_draw_colour(uint8_t colour);
void set_colour_black();
void set_colour_white();
void clear_screen();
