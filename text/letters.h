// The letter forms as data: for each code that has a form, the runs of pixels that draw it,
// at offsets from the pen the form is drawn from.
#pragma once

#include <cstdint>
#include <span>

#include "text/text160.h"

enum RunKind : uint8_t {
    RUN_ACROSS, // draw_hrun (x, x + length - 1, y)
    RUN_DOWN,   // draw_vrun (x, y, y + length - 1)
    RUN_DOT,    // plot_pixel (x, y)
};

struct LetterRun {
    RunKind kind;
    int8_t x;
    int8_t y;
    uint8_t length;
};

// Whether the code has a form (the space has one, with no runs).
bool letter_has_form(LetterCode code);

// The runs of the code's form; empty for the space and for codes without a form. A mark's runs
// are relative to the preceding cell, where the mark is drawn.
std::span<const LetterRun> letter_runs(LetterCode code);
