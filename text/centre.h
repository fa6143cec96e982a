// Horizontal centring of texts on the 640-pixel screen.
#pragma once

#include <cstdint>

#include "text/text160.h"

constexpr int16_t SCREEN_WIDTH = 640;

// The number of 8-pixel cells the centring counts for a text.
int16_t counted_cells(const Text160& text);
int16_t text_centre_x(const Text160& text);
int16_t centre_x_for_count(int16_t n);
