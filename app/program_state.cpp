// One call for every module's reset of its own global state.
#include "app/program_state.h"

#include "app/clock.h"
#include "app/shell.h"
#include "devices/music.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "host/screen.h"
#include "tax/input.h"
#include "tax/rules.h"
#include "text/editor.h"
#include "text/render.h"
#include "text/screen_texts.h"

// A module that gains global state needs its reset called here, or a second run in the same
// process starts with values the first one left.
void reset_program_state() {
    reset_shell_state();
    // Clears the remembered position and text as well, where forget_shown_time only drops the
    // on-screen flag.
    reset_clock_state();
    reset_input_state();
    reset_rules_state();
    reset_music_state();
    reset_shapes_state();
    reset_services_state();
    reset_editor_state();
    reset_render_state();
    reset_screen_texts_state();
    reset_display_state();
    reset_graph_state();
    reset_screen();
}
