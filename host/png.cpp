// Writes the page as a PNG picture, into memory and then whole into its file.
#include "host/png.h"

#include "host/output_file.h"
#include "host/png_encoder.h"

bool screen_png(const Screen& s, std::vector<uint8_t>& out, std::string& error) {
    const bool have_pixels = s.pixels.size() == static_cast<size_t>(s.width_px) * s.height_px;
    return encode_png(
        s.width_px, s.height_px,
        [&](int y, uint32_t* row) {
            for (int x = 0; x < s.width_px; ++x)
                row[x] = shown_rgb(s, have_pixels ? s.at(x, y) : 0);
        },
        out, error);
}

bool write_screen_png(const Screen& s, const std::string& path, std::string& error) {
    std::vector<uint8_t> png;
    return screen_png(s, png, error) && write_whole_file(path, png, error);
}
