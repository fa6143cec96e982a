// The picture-file error screen of the start-up: a framed window that reports the unusable
// LOGO.PIC and waits for Enter, after which the program ends.
#include "app/screens.h"

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/shapes.h"
#include "text/centre.h"
#include "text/render.h"

void show_picture_error() {
    beep_alert();
    draw_framed_panel(168, 88, 472, 215, 7, 15, 0, 6);

    set_draw_colour(14);
    const Text160 first = make_text("Cannot use the picture file");
    const Text160 second = make_text("LOGO.PIC has the wrong size");
    draw_text(text_centre_x(first), 110, first);
    draw_text(text_centre_x(second), 135, second);

    draw_bevel_panel(245, 171, 295, 195, 7, 15, 8);
    set_draw_colour(6);
    draw_frame(245, 171, 295, 195);
    set_colour_black();
    draw_text(250, 175, make_text("Enter"));
    set_draw_colour(10);
    draw_text(298, 175, make_text("-Ends the program"));

    // Only the character code counts; a key without one is read whole, scan code and all.
    for (;;) {
        const uint8_t c = read_key();
        if (c == 13) return;
        if (c == 0) read_key();
    }
}
