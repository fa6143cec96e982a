// The help screen and the exit confirmation, both drawn over the menu screen.
#include "app/screens.h"

#include "app/words.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/shapes.h"
#include "text/centre.h"
#include "text/render.h"

namespace {

constexpr uint8_t ENTER = 13, ESC = 27, UNDERLINE_MARK = 92;

void draw_words(int16_t x, int16_t y, std::string_view words) { draw_text(x, y, make_text(words)); }

// A drawn key: a raised button with a frame in frame_colour and its label in black at (x, y).
void draw_key_cap(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t frame_colour, int16_t x,
                  int16_t y, std::string_view label) {
    draw_bevel_panel(x1, y1, x2, y2, 7, 15, 8);
    set_draw_colour(frame_colour);
    draw_frame(x1, y1, x2, y2);
    set_colour_black();
    draw_words(x, y, label);
}

// The character code of the next key. A key without one (a function, arrow or Alt key)
// gives 0, and its scan code, which the console delivers as a second byte, is taken with
// it: a scan code is not a character and must not pass for Enter or Esc.
uint8_t read_char_code() {
    const uint8_t c = read_key();
    if (c == 0) read_key();
    return c;
}

} // namespace

void show_help() {
    set_draw_colour(7);
    draw_cleared_double_frame(0, 66, 639, 479);

    Text160 heading;
    for (char c : HELP_HEADING) {
        text_append(heading, static_cast<LetterCode>(c));
        text_append(heading, UNDERLINE_MARK); // one unbroken line under the whole heading
    }
    set_draw_colour(13);
    draw_text(text_centre_x(heading), 80, heading);

    set_draw_colour(11);
    for (int k = 0; k < HELP_LINE_COUNT; ++k)
        draw_words(10, static_cast<int16_t>(110 + 28 * k), HELP_LINES[k]);

    draw_key_cap(240, 450, 290, 474, 0, 245, 455, ENTER_KEY_LABEL);
    set_draw_colour(14);
    draw_words(293, 455, HELP_ENTER_HINT);

    while (read_char_code() != ENTER) {
    }
}

bool confirm_exit() {
    beep_alert();
    draw_framed_panel(168, 112, 472, 255, 7, 15, 0, 6);
    set_draw_colour(14);
    message_box(EXIT_QUESTION.count, 180, 120, 460, 150, make_text(EXIT_QUESTION.letters));

    draw_key_cap(210, 171, 260, 195, 6, 215, 175, ENTER_KEY_LABEL);
    set_draw_colour(11);
    draw_words(263, 175, EXIT_ENTER_HINT);
    draw_key_cap(210, 201, 260, 225, 6, 215, 205, ESC_KEY_LABEL);
    set_draw_colour(11);
    draw_words(263, 205, EXIT_ESC_HINT);
    set_colour_white();

    for (;;) {
        const uint8_t c = read_char_code();
        if (c == ENTER) return false;
        if (c == ESC) return true;
    }
}
