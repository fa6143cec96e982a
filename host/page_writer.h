// Printed sheets as files: PDF with every run of dots a filled rectangle, so a dot stays a
// sharp 1/90 x 1/180 inch at any zoom, and PNG at 180 dots per inch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/escp_page.h"

// A filled rectangle of dots: x, width in dots (1/90 inch), y, height in rows (1/180 inch),
// from the print area's top left.
struct DotRect {
    int16_t x, y, width, height;
    bool operator==(const DotRect&) const = default;
};

// The page's ink as rectangles: the runs of each row, a run joined with the same run of the
// rows below it. Ordered by top row, then by x.
std::vector<DotRect> page_rects(const PrintedPage& page);

// The sheets as one PDF document, one page each, in memory; false with a reason in error.
bool pdf_document(const std::vector<PrintedPage>& pages, std::vector<uint8_t>& out,
                  std::string& error);
// The same, written to a file.
bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::string& path,
                    std::string& error);
// A PDF document written to a file page by page, so that a long one is never held whole.
class PdfFileWriter {
public:
    PdfFileWriter() = default;
    PdfFileWriter(const PdfFileWriter&) = delete;
    PdfFileWriter& operator=(const PdfFileWriter&) = delete;
    ~PdfFileWriter();
    // Creates the file; false with a reason in error.
    bool open(const std::string& path, std::string& error);
    // One sheet of this paper, its ink as page_rects gives it.
    void add_page(Paper paper, const std::vector<DotRect>& rects);
    // Ends the document and closes the file; false with a reason when anything failed,
    // a document without pages included.
    bool close(std::string& error);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    struct _cairo_surface* surface_ = nullptr;
    struct _cairo* cr_ = nullptr;
};

// One sheet as a PNG picture of the whole sheet at 180 pixels per inch both ways: a dot is
// two pixels wide and one high, black on white.
bool write_png_file(const PrintedPage& page, const std::string& path, std::string& error);

constexpr double PNG_PIXELS_PER_INCH = 180.0;
