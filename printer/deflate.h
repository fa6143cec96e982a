// Deflate compression in a zlib wrapper (RFC 1950, 1951), for the PDF writer's streams
// (/FlateDecode): matches found through a hash of three bytes, coded with the fixed Huffman
// codes, which texts of a few kilobytes need no more than.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

std::vector<uint8_t> zlib_compress(std::string_view data);
