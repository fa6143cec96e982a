// Printed sheets as files. A PDF page holds the sheet's dots as one 1-bit image mask on the
// dot grid (CCITT group 4, which every PDF reader decodes), painted black on the white sheet
// with no smoothing, and the print's texts as invisible text over their cells. A PNG shows the
// sheet at 180 pixels per inch.
//
// A document is made of pages that are finished apart: make_pdf_page_objects turns one sheet
// into the bytes of its PDF objects, whose object numbers follow from the page's index alone,
// so that pages can be made anywhere (in other processes, say) and a PdfDocumentWriter only
// appends them in index order and adds the shared objects at the end:
//
//     PdfDocumentWriter doc;
//     doc.open("all.pdf", error);
//     for (size_t i = 0; i < sheets.size(); ++i) {
//         PdfPageObjects page;
//         make_pdf_page_objects(sheets[i], texts_of_sheet[i], i, page, error);
//         doc.add(page, error);
//     }
//     doc.commit(error); // the file appears under its name only now, whole
//
// Each call returns false with a reason in error. pdf_document and write_pdf_file do the same
// for the sheets of one job, whose texts are placed by PrintText::y_rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/output_file.h"
#include "host/print_text.h"
#include "printer/escp_page.h"

// One sheet as finished PDF objects for page `index` (from 0) of a document.
struct PdfPageObjects {
    size_t index = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets; // each object's offset within bytes, in object-number order
    Paper paper = Paper::A4;
    std::string title;   // the sheet's title and headings, as its texts give them (UTF-8)
    std::string outline; // the page's entry in the document's outline (UTF-8); empty for none
};

// What a document says of itself (its Info dictionary and XMP metadata), besides the producer,
// this program with its version, and the language, English.
struct PdfMetadata {
    std::string title; // UTF-8; empty: the first page's title
    bool dated = false;
    LocalTime created{}; // when dated: the creation date, by the clock of the print
};

// The sheet with the texts that lie on it (y_rows counted from this sheet's print area).
bool make_pdf_page_objects(const PrintedPage& sheet, const std::vector<PrintText>& texts,
                           size_t index, PdfPageObjects& out, std::string& error);

// A document written by appending pages in index order, whole or not at all (OutputFile): a
// document never committed leaves no file, and an earlier file of its name stays as it was.
class PdfDocumentWriter {
public:
    // Writes into memory instead of a file; commit then leaves the document in out.
    explicit PdfDocumentWriter(std::vector<uint8_t>* out = nullptr) : memory_(out) {}
    // The temporary file for path (nothing to do when writing into memory).
    bool open(const std::string& path, std::string& error);
    // The next page: its index must be the number of pages added before it.
    bool add(const PdfPageObjects& page, std::string& error);
    // The shared objects, the cross-reference table and the trailer; then the file takes its
    // name. A document without pages is an error.
    bool commit(std::string& error);
    size_t pages() const { return pages_; }
    // The document's title and date, for commit.
    void set_metadata(const PdfMetadata& meta) { metadata_ = meta; }

private:
    bool put(const void* data, size_t count, std::string& error);
    std::vector<uint8_t>* memory_;
    OutputFile file_;
    bool opened_ = false;
    uint64_t size_ = 0;
    std::vector<uint64_t> offsets_; // of objects 1, 2, ...; 0 for the shared ones until commit
    size_t pages_ = 0;
    PdfMetadata metadata_;
    std::string first_title_;
    std::vector<std::string> outline_; // each page's entry, up to the last page that has one
};

// The sheets of one job as one PDF document, one page each, with the job's texts: a text lies
// on sheet y_rows / print_rows. In memory, or written whole to a file.
bool pdf_document(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                  std::vector<uint8_t>& out, std::string& error, const PdfMetadata& meta = {});
bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                    const std::string& path, std::string& error, const PdfMetadata& meta = {});
// The same without texts.
bool pdf_document(const std::vector<PrintedPage>& pages, std::vector<uint8_t>& out,
                  std::string& error);
bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::string& path,
                    std::string& error);

// One sheet as a PNG picture of the whole sheet at 180 pixels per inch both ways (said in the
// file), written whole: a dot is two pixels wide and one high, black on white.
bool write_png_file(const PrintedPage& page, const std::string& path, std::string& error);

constexpr double PNG_PIXELS_PER_INCH = 180.0;
