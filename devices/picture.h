// The start-screen picture file.
#pragma once

#include <cstdint>

constexpr int16_t PICTURE_SIZE_WRONG = 9;

void check_picture_file(int16_t& result);
void draw_picture(int16_t x, int16_t y, const char* file_name, uint8_t colour);
