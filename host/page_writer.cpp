// PDF and PNG output of printed sheets through cairo.
#include "host/page_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// 90 dots or 180 rows make 72 points, one inch, so a dot is 0.8 point wide and a row 0.4 high.
constexpr double PT_PER_DOT = 72.0 / 90.0;  // across
constexpr double PT_PER_ROW = 72.0 / 180.0; // down

// Cairo delivers the document in pieces, so each call appends; the vector behind closure must
// outlive the surface's finish.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool failed(cairo_status_t status, std::string& error) {
    if (status == CAIRO_STATUS_SUCCESS) return false;
    error = cairo_status_to_string(status);
    return true;
}

// A page's rectangles in black. Each is drawn as a line as thick as the rectangle is high,
// with butt ends, in dot units: cairo writes a stroke's path in user space with its two end
// points, where a filled rectangle takes four points in page space, so a page is written in
// half the time and space. The lines are grouped by thickness, one stroke each.
void draw_rects(cairo_t* cr, std::vector<DotRect> rects, const PaperGeometry& g) {
    // The grouping loop below closes a group when the height changes, so equal heights must be
    // adjacent. The vector is a by-value copy, which leaves the caller's order alone.
    std::stable_sort(rects.begin(), rects.end(),
                     [](const DotRect& a, const DotRect& b) { return a.height < b.height; });
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_scale(cr, PT_PER_DOT, PT_PER_ROW);
    // Coming after the scale, the offsets count in dots and rows, not points.
    cairo_translate(cr, g.left_offset_dots, g.top_offset_rows);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (size_t i = 0; i < rects.size();) {
        const int16_t height = rects[i].height;
        for (; i < rects.size() && rects[i].height == height; ++i) {
            const DotRect& r = rects[i];
            // The path runs through the middle of the rectangle: y 10 with height 3 gives a line
            // at 11.5, which covers 10 to 13.
            cairo_move_to(cr, r.x, r.y + height / 2.0);
            cairo_line_to(cr, r.x + r.width, r.y + height / 2.0);
        }
        // Cairo applies the scale in force at the stroke to the width, so a horizontal line comes
        // out height rows thick. The stroke also empties the path for the next group.
        cairo_set_line_width(cr, height);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// The first dot at or after x that has ink, or width; most of a sheet is blank, so the
// blank dots are passed over eight at a time.
int16_t next_ink(const uint8_t* row, int16_t x, int16_t width) {
    while (x + 8 <= width) {
        uint64_t eight = 0;
        // Copying into an integer tests eight bytes at once without needing row + x to be aligned.
        // The last few dots, fewer than eight, are left to the byte loop.
        std::memcpy(&eight, row + x, sizeof eight);
        if (eight != 0) break;
        x = static_cast<int16_t>(x + 8);
    }
    while (x < width && !row[x]) ++x;
    return x;
}

} // namespace

// Sweeps the rows downwards, keeping the rectangles that reach the previous row in open. A run of
// ink with the same start and width as one of them makes it a row taller; any other run starts a
// new one. Runs at x 5 of width 3 in rows 2 and 3, then width 4 in row 4, give {5, 2, 3, 2} and
// {5, 4, 4, 1}.
std::vector<DotRect> page_rects(const PrintedPage& page) {
    std::vector<DotRect> done, open, next;
    if (page.dots.empty()) return done; // a sheet without ink
    for (int16_t y = 0; y < page.height_rows; ++y) {
        const uint8_t* row = page.dots.data() + static_cast<size_t>(y) * page.width_dots;
        size_t i = 0; // the open rectangles are ordered by x and do not overlap
        next.clear();
        for (int16_t x = 0; x < page.width_dots;) {
            if (!row[x]) {
                x = next_ink(row, x, page.width_dots);
                continue;
            }
            const int16_t start = x;
            while (x < page.width_dots && row[x])
                ++x;
            const int16_t width = static_cast<int16_t>(x - start);
            // Runs come in rising x, so an open rectangle left of this one can no longer be
            // continued and is finished.
            while (i < open.size() && open[i].x < start)
                done.push_back(open[i++]);
            // An open rectangle with this start but another width stays at i; the next run or the
            // loop after the row finishes it.
            if (i < open.size() && open[i].x == start && open[i].width == width) {
                DotRect grown = open[i++];
                ++grown.height;
                next.push_back(grown);
            } else {
                next.push_back({start, y, width, 1});
            }
        }
        while (i < open.size())
            done.push_back(open[i++]);
        open.swap(next);
    }
    // Rectangles that touch the last row are still open here.
    done.insert(done.end(), open.begin(), open.end());
    // They were finished in order of their bottom edges; the result is ordered by top row, then
    // from left to right.
    std::sort(done.begin(), done.end(), [](const DotRect& a, const DotRect& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return done;
}

bool pdf_document(const std::vector<PrintedPage>& pages, std::vector<uint8_t>& out,
                  std::string& error) {
    out.clear();
    if (pages.empty()) {
        error = "no page to write";
        return false;
    }
    const PaperGeometry& first = paper_geometry(pages[0].paper);
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append_bytes, &out, first.width_pt, first.height_pt);
    cairo_t* cr = cairo_create(surface);
    for (const PrintedPage& page : pages) {
        const PaperGeometry& g = paper_geometry(page.paper);
        // The size has to be set before anything is drawn on the page; this lets one document mix
        // papers.
        cairo_pdf_surface_set_size(surface, g.width_pt, g.height_pt);
        draw_rects(cr, page_rects(page), g);
        cairo_show_page(cr);
    }
    // A cairo context keeps its first error, so one check after the loop covers every page. It
    // must be read before the context is destroyed.
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the document through append_bytes, so the surface's status
    // is final only after it.
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return !failed(drawn, error) && !failed(finished, error);
}

bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::string& path,
                    std::string& error) {
    std::vector<uint8_t> bytes;
    // The document is built in memory first, so a drawing error leaves a file already at path
    // untouched.
    if (!pdf_document(pages, bytes, error)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose may change errno, so the reason for a short write is kept before it.
    const int saved = errno;
    if (std::fclose(f) != 0 || !ok) {
        error = path + ": " + std::strerror(ok ? errno : saved);
        return false;
    }
    return true;
}

namespace {
cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
    auto* f = static_cast<std::FILE*>(closure);
    return std::fwrite(data, 1, length, f) == length ? CAIRO_STATUS_SUCCESS
                                                     : CAIRO_STATUS_WRITE_ERROR;
}
} // namespace

// An error found here is dropped; a caller that needs the result calls close() first, after which
// this call does nothing.
PdfFileWriter::~PdfFileWriter() {
    std::string ignored;
    close(ignored);
}

bool PdfFileWriter::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void PdfFileWriter::add_page(Paper paper, const std::vector<DotRect>& rects) {
    const PaperGeometry& g = paper_geometry(paper);
    // The surface waits for the first page because it needs a paper size. It writes to file_, so
    // open() must have succeeded before.
    if (!surface_) {
        surface_ = cairo_pdf_surface_create_for_stream(write_to_file, file_, g.width_pt,
                                                       g.height_pt);
        cr_ = cairo_create(surface_);
    }
    cairo_pdf_surface_set_size(surface_, g.width_pt, g.height_pt);
    draw_rects(cr_, rects, g);
    cairo_show_page(cr_);
}

bool PdfFileWriter::close(std::string& error) {
    if (!file_) return true;
    bool ok = true;
    if (surface_) {
        ok = !failed(cairo_status(cr_), error);
        cairo_destroy(cr_);
        cairo_surface_finish(surface_);
        // failed() stands before ok so that it runs even after a drawing error; a finishing error
        // then replaces the message.
        ok = !failed(cairo_surface_status(surface_), error) && ok;
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        cr_ = nullptr;
    } else {
        ok = false;
        error = "no page to write";
    }
    const bool written = !std::ferror(file_);
    if (std::fclose(file_) != 0 || !written) {
        ok = false;
        error = std::strerror(errno);
    }
    file_ = nullptr;
    if (!ok) error = path_ + ": " + error;
    return ok;
}

bool write_png_file(const PrintedPage& page, const std::string& path, std::string& error) {
    const PaperGeometry& g = paper_geometry(page.paper);
    const double px_per_pt = PNG_PIXELS_PER_INCH / 72.0;
    const int w = static_cast<int>(std::ceil(g.width_pt * px_per_pt));
    const int h = static_cast<int>(std::ceil(g.height_pt * px_per_pt));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo reports a failed creation through an error surface, not null, and that surface is
    // destroyed as well.
    if (failed(cairo_surface_status(surface), error)) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Pixels are written directly from here on, so cairo must first complete its own drawing, and
    // be told of the change by the mark_dirty call before the PNG is written.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        // A new image surface is all zero, which is black in RGB24, so the paper is painted white
        // first.
        std::fill(row, row + w, 0xFFFFFFu);
    }
    // A dot is two pixels across (1/90 inch) and one down (1/180 inch).
    for (int y = 0; y < page.height_rows; ++y) {
        const int py = g.top_offset_rows + y;
        // Later rows lie lower still, so the first one past the bottom edge ends the copy.
        if (py >= h) break;
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride);
        for (int x = 0; x < page.width_dots; ++x) {
            if (!page.ink(x, y)) continue;
            // With a left offset of 3, dot 10 fills pixels 26 and 27; a dot without room for both
            // is left out.
            const int px = 2 * (g.left_offset_dots + x);
            if (px + 1 < w) row[px] = row[px + 1] = 0;
        }
    }
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (failed(status, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
