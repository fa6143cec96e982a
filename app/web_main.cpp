// The entry point of the program in a browser: the settings from the page's address, the
// edition among them, then the program on the browser host. The page calls main once the PC
// is switched on.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "app/shell.h"
#include "backends/web/web_host.h"
#include "backends/web/web_settings.h"
#include "host/host.h"
#include "tax/edition.h"

// One program serves both editions: the address chooses.
Edition edition = EDITION_A;

namespace {

// The settings the page starts this PC with: those kept from the page's settings control,
// then the address's own (web/page.js).
EM_JS(char*, page_query, (), {
    const q = Module.page.query();
    const n = lengthBytesUTF8(q) + 1;
    const p = _malloc(n);
    stringToUTF8(q, p, n);
    return p;
});

// The settings of this page's address, read once.
WebSettings settings;
std::string settings_error;
bool settings_read = false;

bool settings_from_page() {
    if (!settings_read) {
        char* query = page_query();
        web_settings_from_query(query ? query : "", settings, settings_error);
        std::free(query);
        settings_read = true;
    }
    return settings_error.empty();
}

} // namespace

// What is wrong with the address's settings, or "" when nothing is: the page tells it before
// it offers to switch the PC on.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_settings_error() {
    settings_from_page();
    return settings_error.c_str();
}

// Whether the speaker starts sounding (sound=off: muted until the page's button).
extern "C" EMSCRIPTEN_KEEPALIVE int web_sound() {
    return settings_from_page() && settings.machine.sound;
}

// Whether the address asks for the on-screen keys: 1 on, 0 off, -1 it does not say.
extern "C" EMSCRIPTEN_KEEPALIVE int web_on_screen_keys() {
    if (!settings_from_page() || !settings.on_screen_keys) return -1;
    return *settings.on_screen_keys ? 1 : 0;
}

// Whether leaving the page now would lose work: a heading or an entry being typed, or a
// worksheet on the screen.
extern "C" EMSCRIPTEN_KEEPALIVE int web_work_on_screen() { return work_on_screen ? 1 : 0; }

int main() {
    if (!settings_from_page()) return 1; // the page has said why
    edition = settings.edition;
    const std::unique_ptr<Host> machine = make_web_host(settings);
    set_host(machine.get());
    program_main();
}
