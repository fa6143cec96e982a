// The PNG encoder: cairo's image surface and its PNG writer, opened with dlopen when the
// first picture is made and kept for the rest of the run.
#include "host/png_encoder.h"

#include <cairo.h> // the calls' types only; the library is opened below
#include <dlfcn.h>

namespace {

const char* const CAIRO_LIBRARY = "libcairo.so.2";

// The function pointers into cairo. decltype takes their types from cairo.h without calling the
// functions directly, so the program needs no link to the library.
struct CairoCalls {
    decltype(&cairo_image_surface_create) image_surface_create = nullptr;
    decltype(&cairo_surface_status) surface_status = nullptr;
    decltype(&cairo_status_to_string) status_to_string = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
    decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
    decltype(&cairo_surface_mark_dirty) surface_mark_dirty = nullptr;
    decltype(&cairo_surface_write_to_png_stream) surface_write_to_png_stream = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    std::string error; // empty when every call was found
};

// Looks up one function and stores it in call, whose type decides the cast. Only the first missing
// name is kept in error; later ones do not replace it.
template <typename F> void find(void* library, const char* name, F& call, std::string& error) {
    call = reinterpret_cast<F>(dlsym(library, name));
    if (!call && error.empty()) error = std::string(CAIRO_LIBRARY) + " has no " + name;
}

// Opened once, by whichever thread makes the first picture.
const CairoCalls& cairo_calls() {
    // A function static is initialised once even when threads race for it. A failed load is kept
    // too: later pictures get the same error with no new attempt.
    static const CairoCalls calls = [] {
        CairoCalls c;
        // The handle is never closed, because the pointers stored below must stay valid until the
        // program ends.
        void* library = dlopen(CAIRO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror may return null, which std::string must not be built from.
            const char* why = dlerror();
            c.error = "cannot load the PNG encoder: " + std::string(why ? why : CAIRO_LIBRARY);
            return c;
        }
        find(library, "cairo_image_surface_create", c.image_surface_create, c.error);
        find(library, "cairo_surface_status", c.surface_status, c.error);
        find(library, "cairo_status_to_string", c.status_to_string, c.error);
        find(library, "cairo_surface_flush", c.surface_flush, c.error);
        find(library, "cairo_image_surface_get_data", c.image_surface_get_data, c.error);
        find(library, "cairo_image_surface_get_stride", c.image_surface_get_stride, c.error);
        find(library, "cairo_surface_mark_dirty", c.surface_mark_dirty, c.error);
        find(library, "cairo_surface_write_to_png_stream", c.surface_write_to_png_stream, c.error);
        find(library, "cairo_surface_destroy", c.surface_destroy, c.error);
        return c;
    }();
    return calls;
}

// Cairo calls this repeatedly with successive pieces of the file; closure is the output vector
// that encode_png() hands over.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool encode_png(int width, int height, const std::function<void(int y, uint32_t* row)>& fill_row,
                std::vector<uint8_t>& out, std::string& error) {
    const CairoCalls& c = cairo_calls();
    // Must come before any call through c, since the pointers may be null when error is set.
    if (!c.error.empty()) {
        error = c.error;
        return false;
    }
    cairo_surface_t* surface = c.image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo reports a failed creation through the surface's status, not with a null pointer, and
    // the failed surface is still handed to destroy.
    if (c.surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = c.status_to_string(c.surface_status(surface));
        c.surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // so that it sees the new contents.
    c.surface_flush(surface);
    unsigned char* data = c.image_surface_get_data(surface);
    // Stride is in bytes, hence the offset is added to the byte pointer before the cast. An RGB24
    // pixel is a 32-bit word with red, green and blue in the low 24 bits, so fill_row can store
    // 0xRRGGBB as it is.
    const int stride = c.image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        fill_row(y, reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride));
    c.surface_mark_dirty(surface);
    // append() only adds, so bytes left from an earlier picture would otherwise precede this one.
    out.clear();
    const cairo_status_t status = c.surface_write_to_png_stream(surface, append, &out);
    // Released before the status is looked at, so success and failure both free it.
    c.surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = c.status_to_string(status);
        return false;
    }
    return true;
}
