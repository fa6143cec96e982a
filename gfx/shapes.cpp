// Lines, frames, bevelled and framed panels, the message box and the two beeps. Every shape
// draws at once and leaves the colour and fill style that its callers rely on.
#include "gfx/shapes.h"

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "text/centre.h"
#include "text/render.h"
#include "text/screen_texts.h"

void* save_under = nullptr;

// The block itself is the services': their reset releases every block still held.
void reset_shapes_state() { save_under = nullptr; }

namespace {

void fill_rectangle_poly(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fill) {
    const PointType corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    SetFillStyle(SOLID_FILL, fill);
    FillPoly(4, corners);
}

int16_t add(int16_t v, int d) { return static_cast<int16_t>(v + d); }

// Insets of the framed panel's five nested rectangles and their colours, outermost first.
struct PanelStep {
    int dx, dy;
    int colour_arg; // 0 face, 1 ring, 2 line, 3 content
};
constexpr PanelStep FRAMED_PANEL_STEPS[5] = {
    {0, 0, 0}, {3, 2, 1}, {7, 5, 0}, {10, 7, 2}, {11, 8, 3},
};

// The outline form's rectangles inside the cleared double frame, as (dx, dy) insets.
constexpr int MONO_PANEL_INSETS[5][2] = {{1, 1}, {2, 2}, {8, 5}, {9, 5}, {10, 6}};

void beep(uint16_t freq_hz, uint16_t delay_ms) {
    start_tone(freq_hz);
    wait_ms(delay_ms);
    stop_tone();
}

} // namespace

void draw_hline(int16_t x1, int16_t x2, int16_t y) { Line(x1, y, x2, y); }

void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { Rectangle(x1, y1, x2, y2); }

void draw_double_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Rectangle(x1, y1, x2, y2);
    Rectangle(add(x1, 3), add(y1, 2), add(x2, -3), add(y2, -2));
}

void draw_filled_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Rectangle(x1, y1, x2, y2);
    SetFillStyle(SOLID_FILL, GetColor());
    Bar(add(x1, 3), add(y1, 2), add(x2, -3), add(y2, -2));
}

void draw_cleared_double_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    SetFillStyle(SOLID_FILL, 0);
    Bar(add(x1, -2), add(y1, -2), add(x2, 2), add(y2, 2));
    draw_double_frame(x1, y1, x2, y2);
    SetFillStyle(SOLID_FILL, 1);
}

void draw_bevel_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face,
                      uint8_t top_left, uint8_t bottom_right) {
    if (mono_display) {
        // Outlines only: a 4-pixel bevel shown by an inner rectangle and the corner mitres.
        SetColor(15);
        Rectangle(x1, y1, x2, y2);
        Rectangle(add(x1, 4), add(y1, 4), add(x2, -4), add(y2, -4));
        Line(x1, y1, add(x1, 4), add(y1, 4));
        Line(add(x2, -4), add(y1, 4), x2, y1);
        Line(add(x2, -4), add(y2, -4), x2, y2);
        Line(add(x1, 4), add(y2, -4), x1, y2);
        return;
    }
    // Every polygon gets a black outline; the two bevels cover the face's edge completely,
    // so drawing with the bevel colours swapped repaints every pixel.
    set_colour_black();
    fill_rectangle_poly(x1, y1, x2, y2, face);
    const PointType top_left_bevel[6] = {
        {x1, y1},
        {x2, y1},
        {add(x2, -2), add(y1, 2)},
        {add(x1, 2), add(y1, 2)},
        {add(x1, 2), add(y2, -2)},
        {x1, y2},
    };
    SetFillStyle(SOLID_FILL, top_left);
    FillPoly(6, top_left_bevel);
    const PointType bottom_right_bevel[6] = {
        {x1, y2},
        {add(x1, 2), add(y2, -2)},
        {add(x2, -2), add(y2, -2)},
        {add(x2, -2), add(y1, 2)},
        {x2, y1},
        {x2, y2},
    };
    SetFillStyle(SOLID_FILL, bottom_right);
    FillPoly(6, bottom_right_bevel);
}

void draw_framed_panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face, uint8_t ring,
                       uint8_t line, uint8_t content) {
    if (mono_display) {
        draw_cleared_double_frame(x1, y1, x2, y2);
        for (const auto& inset : MONO_PANEL_INSETS)
            Rectangle(add(x1, inset[0]), add(y1, inset[1]), add(x2, -inset[0]), add(y2, -inset[1]));
        return;
    }
    const uint8_t colours[4] = {face, ring, line, content};
    set_colour_black();
    for (const PanelStep& s : FRAMED_PANEL_STEPS)
        fill_rectangle_poly(add(x1, s.dx), add(y1, s.dy), add(x2, -s.dx), add(y2, -s.dy),
                            colours[s.colour_arg]);
}

void message_box(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Text160& text) {
    const uint8_t saved = GetColor();
    // The text is centred on the screen, not in the box: callers centre their boxes.
    const int16_t x = centre_x_for_count(n);
    set_draw_colour(saved);
    draw_filled_frame(x1, y1, x2, y2);
    set_colour_black();
    draw_text(x, add(y1, 11), text);
    set_draw_colour(saved);
    screen_text_notice(x1, y1, x2, y2);
}

void beep_alert() { beep(440, 100); }

void beep_reject() { beep(1500, 50); }
