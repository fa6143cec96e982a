// PNG pictures through cairo's encoder, which is loaded at the first picture: a program that
// makes none (the window program at its start) loads neither cairo nor what cairo brings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A width x height picture as the bytes of a PNG file. fill_row(y, row) writes row y's
// width pixels as 0xRRGGBB. False, with a reason in error, when it cannot be made.
bool encode_png(int width, int height, const std::function<void(int y, uint32_t* row)>& fill_row,
                std::vector<uint8_t>& out, std::string& error);
