// Stand-in for the main menu until the real screen lands: the menu's keys on a blank screen.
#include "app/menu.h"

#include "app/shell.h"
#include "devices/services.h"
#include "gfx/graph.h"

void main_menu(char& choice) {
    ClearViewPort();
    SetBkColor(1);
    int16_t sel = menu_item;
    for (;;) {
        const BiosKey k = bios_read_key();
        if (k.scan_code == 0x3B) {
            menu_item = sel;
            choice = ';';
            return;
        }
        if (k.scan_code == 0x4B) sel = static_cast<int16_t>(sel == 1 ? 3 : sel - 1);
        else if (k.scan_code == 0x4D) sel = static_cast<int16_t>(sel == 3 ? 1 : sel + 1);
        else if (k.char_code == 27 || k.char_code == 13) {
            menu_item = sel;
            choice = k.char_code == 27 ? '3' : static_cast<char>('0' + sel);
            return;
        }
    }
}
