// Writes the page through cairo's PNG encoder, into memory and then whole into its file.
#include "host/png.h"

#include <cairo.h>

#include "host/output_file.h"

namespace {
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

bool screen_png(const Screen& s, std::vector<uint8_t>& out, std::string& error) {
    const int w = s.width_px, h = s.height_px;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const bool have_pixels = s.pixels.size() == static_cast<size_t>(w) * h;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) row[x] = shown_rgb(s, have_pixels ? s.at(x, y) : 0);
    }
    cairo_surface_mark_dirty(surface);
    out.clear();
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append, &out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool write_screen_png(const Screen& s, const std::string& path, std::string& error) {
    std::vector<uint8_t> png;
    return screen_png(s, png, error) && write_whole_file(path, png, error);
}
