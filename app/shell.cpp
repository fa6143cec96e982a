// Start-up in its fixed order, the main loop that dispatches the menu's choice, and the end.
#include "app/shell.h"

#include "app/menu.h"
#include "app/screens.h"
#include "devices/critical.h"
#include "devices/music.h"
#include "devices/picture.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "tax/flow.h"
#include "tax/form.h"
#include "tax/input.h"
#include "text/text160.h"

char menu_choice = 0;
int16_t menu_item = 1;
bool work_on_screen = false;

void reset_shell_state() {
    menu_choice = 0;
    menu_item = 1;
    work_on_screen = false;
}

// Fills the rectangle in colour 0, then leaves a solid fill and drawing colour in the colour
// that was current.
static void erase_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const uint8_t c = GetColor();
    SetFillStyle(SOLID_FILL, 0);
    Bar(x1, y1, x2, y2);
    SetFillStyle(SOLID_FILL, c);
    set_draw_colour(c);
}

namespace {

void start_up() {
    console_open();
    printer_device_open();
    install_critical_error_hook();
    set_ctrl_break_check(false);
    heading_text = Text160{};
    no_result_stored = 1;
    clear_text_screen();
    init_display();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    ClearViewPort();
    // Both corners count, so the buffer holds an area of 321 by 301 pixels; a pop-up that saves a
    // larger one would write past its end. It is allocated after init_display because the size of
    // an image depends on the graphics mode.
    save_under = memory_get(ImageSize(0, 0, 320, 300));

    int16_t picture = 0;
    check_picture_file(picture);
    if (picture == PICTURE_SIZE_WRONG) {
        show_picture_error();
        CloseGraph();
        end_program(0);
    }

    SetVisualPage(0);
    SetActivePage(0);
    ClearViewPort();
    draw_bevel_panel(122, 140, 524, 380, 13, 11, 3);
    draw_picture(145, 165, "LOGO.PIC", 14);
    play_startup_tune();

    menu_item = 1;
    reset_tax_input();
}

[[noreturn]] void shut_down() {
    memory_free(save_under);
    save_under = nullptr;
    CloseGraph();
    end_program(0);
}

} // namespace

void program_main() {
    start_up();
    do {
        main_menu(menu_choice);
        erase_box(538, 420, 630, 445); // the menu's F1 hint
        work_on_screen = menu_choice == '1' || menu_choice == '2';
        switch (menu_choice) {
        case ';':
            show_help();
            break;
        case '1':
            confirm_heading_text();
            if (!text_is(heading_text, "0")) run_new_entry();
            break;
        case '2':
            review_last_result();
            break;
        case '3':
            if (!confirm_exit()) menu_choice = '1'; // stay: the loop simply shows the menu
            break;
        default:
            break;
        }
        work_on_screen = false;
    } while (menu_choice != '3');
    shut_down();
}
