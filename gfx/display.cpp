// Chooses VGA or Hercules, enters graphics mode, and maps colours for the two-colour card.
#include "gfx/display.h"

#include "gfx/graph.h"

bool mono_display = false;

void reset_display_state() { mono_display = false; }

void init_display() {
    mono_display = false;
    int16_t driver = DETECT, mode = 0;
    DetectGraph(driver, mode);
    if (driver == HERC_DRIVER) {
        mono_display = true;
    } else {
        driver = VGA_DRIVER;
        mode = VGA_HI;
    }
    RegisterBGIdriver(mono_display ? HERC_DRIVER_DATA : EGAVGA_DRIVER_DATA);
    InitGraph(driver, mode, "");
    SetFillStyle(SOLID_FILL, GetColor());
}

void set_draw_colour(uint8_t colour) {
    // On the two-colour card every colour but 0 is lit; 0 stays 0 so that erasing works.
    if (colour != 0 && mono_display) colour = 15;
    SetColor(colour);
}

void set_colour_black() { set_draw_colour(0); }
void set_colour_white() { set_draw_colour(15); }
void clear_screen() { ClearViewPort(); }
