// Stand-ins for the help and exit screens until the real ones land: their keys only.
#include "app/screens.h"

#include "devices/services.h"

void show_help() {
    while (read_key() != 13) {
    }
}

bool confirm_exit() {
    for (;;) {
        const uint8_t c = read_key();
        if (c == 13) return false;
        if (c == 27) return true;
    }
}
