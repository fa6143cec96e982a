// PDF documents of printed sheets, written by hand with no library: each page an image mask
// (pdf_image), a content stream and its text layer (pdf_text_layer), in a shared Type 3 font
// whose glyphs are empty and whose ToUnicode map gives each letter code its character; the
// document's shared objects, its structure tree, outline and metadata.
#include "printer/page_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "printer/deflate.h"
#include "printer/pdf_image.h"
#include "printer/pdf_text_layer.h"
#include "printer/pdf_units.h"
#include "text/letter_text.h"
#include "text/render.h"

namespace {

// Objects 1 to SHARED_OBJECTS are the document's own, written last; page i has the
// OBJECTS_PER_PAGE after them: the page, its content stream, its image, the structure
// elements its marked content belongs to (the value of the page in the parent tree), its part
// of the structure, the figure of its dots and then one element a part or row of its texts,
// as many as it needs (the numbers it does not use are free). The outline's entries, one a
// page that has one, follow the last page.
enum SharedObject : uint32_t {
    CATALOG = 1,
    PAGE_TREE,
    FONT,
    TO_UNICODE,
    CELL_GLYPH,
    MARK_GLYPH,
    INFO,
    METADATA,
    STRUCT_TREE_ROOT,
    PARENT_TREE,
    DOCUMENT_ELEMENT,
    OUTLINES,
    SHARED_OBJECTS = OUTLINES,
};
enum PageObject : uint32_t {
    PAGE,
    CONTENT,
    IMAGE,
    PARENTS,
    SHEET_ELEMENT,
    FIGURE_ELEMENT,
    PART_ELEMENTS
};
// Room for the print layout's parts and rows (its heading, the form's heading, its table and
// 11 rows, the declaration, the worksheet's title, its table and up to 18 rows) and one more;
// the rows beyond it join the last element.
constexpr uint32_t OBJECTS_PER_PAGE = PART_ELEMENTS + 36;
constexpr uint32_t FREE_OBJECT = UINT32_MAX; // a page's offset: the number is not used
constexpr uint64_t FREE_OFFSET = UINT64_MAX; // the same in the document
// Far beyond any document of the tools, and within what the object numbers can count.
constexpr size_t MAX_PAGES = 10000000;
uint32_t page_object(size_t index) {
    return SHARED_OBJECTS + 1 + static_cast<uint32_t>(index) * OBJECTS_PER_PAGE;
}
std::string ref(uint32_t n) { return std::to_string(n) + " 0 R"; }

constexpr char HEADER[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
void append(std::vector<uint8_t>& out, const char* s) {
    out.insert(out.end(), s, s + std::strlen(s));
}
void append(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

// The ToUnicode map's ranges: each run of codes written as themselves whose characters follow
// one another.
std::string to_unicode_ranges() {
    std::string ranges;
    int count = 0;
    char line[32];
    auto written = [](int c) {
        const uint32_t u = letter_unicode(static_cast<LetterCode>(c));
        return u != NO_CHARACTER && (u != ' ' || c == ' ');
    };
    for (int c = 0; c < 256; ++c) {
        if (!written(c)) continue;
        const uint32_t u = letter_unicode(static_cast<LetterCode>(c));
        int last = c;
        while (last + 1 < 256 && written(last + 1) &&
               letter_unicode(static_cast<LetterCode>(last + 1)) == u + (last + 1 - c))
            ++last;
        std::snprintf(line, sizeof line, "<%02X> <%02X> <%04X>\n", c, last, u);
        ranges += line;
        ++count;
        c = last;
    }
    return std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
}

// A text string of PDF: literal when it is printable ASCII, else UTF-16BE with its mark.
std::string pdf_string(const std::string& utf8) {
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c >= 32 && c < 127;
    std::string s;
    if (ascii) {
        s = "(";
        for (char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') s += '\\';
            s += c;
        }
        return s + ")";
    }
    s = "<FEFF";
    char hex[8];
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned u = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            u = u << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(n);
        if (u >= 0x10000) { // a pair of surrogates
            u -= 0x10000;
            std::snprintf(hex, sizeof hex, "%04X", 0xD800 + (u >> 10));
            s += hex;
            u = 0xDC00 + (u & 0x3FF);
        }
        std::snprintf(hex, sizeof hex, "%04X", u & 0xFFFF);
        s += hex;
    }
    return s + ">";
}

std::string xml_escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Starts object n in out, noting its offset.
void begin_object(PdfPageObjects& out, uint32_t n) {
    out.offsets.push_back(static_cast<uint32_t>(out.bytes.size()));
    append(out.bytes, std::to_string(n) + " 0 obj\n");
}

void stream_object(PdfPageObjects& out, uint32_t n, const std::string& dict,
                   const std::vector<uint8_t>& data) {
    begin_object(out, n);
    append(out.bytes, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
    append(out.bytes, "\nendstream\nendobj\n");
}

void plain_object(PdfPageObjects& out, uint32_t n, const std::string& body) {
    begin_object(out, n);
    append(out.bytes, body + "\nendobj\n");
}

constexpr char PRODUCER[] = "taxcalc " TAXCALC_VERSION;
constexpr char LANGUAGE[] = "en";
constexpr char FIGURE_ALT[] = "The printed sheet, dot for dot; its words are the text of the page";

// The document's metadata as XMP, saying what the Info dictionary says.
std::string xmp_packet(const std::string& title, const std::string& created) {
    std::string s =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
        xml_escaped(title) +
        "</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:language><rdf:Bag><rdf:li>" +
        LANGUAGE + "</rdf:li></rdf:Bag></dc:language>\n<pdf:Producer>" + PRODUCER +
        "</pdf:Producer>\n";
    if (!created.empty()) s += "<xmp:CreateDate>" + created + "</xmp:CreateDate>\n";
    return s + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"r\"?>";
}

// The shared objects: catalog, page tree, font, metadata, the structure's root and the
// outline, numbered 1 up; then the outline's entries after the last page.
std::string shared_objects(size_t pages, uint64_t base, std::vector<uint64_t>& offsets,
                           const PdfMetadata& meta, const std::vector<std::string>& outline) {
    std::string s;
    auto object = [&](uint32_t n, const std::string& body) {
        if (offsets.size() < n) offsets.resize(n, 0);
        offsets[n - 1] = base + s.size();
        s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](uint32_t n, const std::string& dict, const std::string& data) {
        object(n, "<< " + dict + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream");
    };
    size_t entries = 0;
    for (const std::string& o : outline)
        entries += !o.empty();
    object(CATALOG,
           "<< /Type /Catalog /Pages 2 0 R /Lang (" + std::string(LANGUAGE) +
               ") /MarkInfo << /Marked true >> /StructTreeRoot " + ref(STRUCT_TREE_ROOT) +
               " /Metadata " + ref(METADATA) + " /ViewerPreferences << /DisplayDocTitle true >>" +
               (entries ? " /Outlines " + ref(OUTLINES) + " /PageMode /UseOutlines" : "") + " >>");
    std::string kids, sheets, parents;
    for (size_t i = 0; i < pages; ++i) {
        const std::string gap = i ? " " : "";
        kids += gap + ref(page_object(i) + PAGE);
        sheets += gap + ref(page_object(i) + SHEET_ELEMENT);
        parents += gap + std::to_string(i) + " " + ref(page_object(i) + PARENTS);
    }
    object(PAGE_TREE,
           "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");

    // Every code the text layer writes (32 up) is a glyph of one cell, but the marks, which
    // take none; all glyphs are empty.
    std::string widths, names;
    for (int c = 32; c < 256; ++c) {
        widths += is_mark_code(static_cast<LetterCode>(c)) ? "0 " : "500 ";
        names += is_mark_code(static_cast<LetterCode>(c)) ? "/m" : "/c";
    }
    // A glyph's box is its cell, the baseline a fifth of the way up.
    object(FONT, "<< /Type /Font /Subtype /Type3 /FontBBox [0 -100 500 400] "
                 "/FontMatrix [0.002 0 0 0.002 0 0] /CharProcs << /c 5 0 R /m 6 0 R >> "
                 "/Encoding << /Type /Encoding /Differences [32 " +
                     names +
                     "] >> "
                     "/FirstChar 32 /LastChar 255 /Widths [" +
                     widths +
                     "] /ToUnicode 4 0 R "
                     "/FontDescriptor << /Type /FontDescriptor /FontName /Cells /Flags 4 "
                     "/FontBBox [0 -100 500 400] /ItalicAngle 0 /Ascent 400 /Descent -100 "
                     "/CapHeight 400 /StemV 0 >> "
                     "/Resources << >> >>");
    // The characters of the codes the text layer writes, as letter_unicode gives them.
    const auto flate = [&](uint32_t n, const std::string& data) {
        const std::vector<uint8_t> packed = zlib_compress(data);
        stream(n, "/Filter /FlateDecode ", std::string(packed.begin(), packed.end()));
    };
    flate(TO_UNICODE, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                      "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                          to_unicode_ranges() +
                          "endcmap CMapName currentdict /CMap defineresource pop end end");
    stream(CELL_GLYPH, "", "500 0 d0");
    stream(MARK_GLYPH, "", "0 0 d0");

    char created[32] = "", xmp_created[32] = "";
    if (meta.dated) {
        const LocalTime& t = meta.created;
        std::snprintf(created, sizeof created, "D:%04d%02d%02d%02d%02d%02d", t.year % 10000,
                      t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
        std::snprintf(xmp_created, sizeof xmp_created, "%04d-%02d-%02dT%02d:%02d:%02d",
                      t.year % 10000, t.month % 100, t.day % 100, t.hour % 100, t.minute % 100,
                      t.second % 100);
    }
    object(INFO, "<< /Title " + pdf_string(meta.title) + " /Producer " + pdf_string(PRODUCER) +
                     (meta.dated ? " /CreationDate (" + std::string(created) + ")" : "") + " >>");
    stream(METADATA, "/Type /Metadata /Subtype /XML ", xmp_packet(meta.title, xmp_created));
    object(STRUCT_TREE_ROOT, "<< /Type /StructTreeRoot /K " + ref(DOCUMENT_ELEMENT) +
                                 " /ParentTree " + ref(PARENT_TREE) + " /ParentTreeNextKey " +
                                 std::to_string(pages) + " >>");
    object(PARENT_TREE, "<< /Nums [" + parents + "] >>");
    object(DOCUMENT_ELEMENT, "<< /Type /StructElem /S /Document /P " + ref(STRUCT_TREE_ROOT) +
                                 " /K [" + sheets + "] >>");

    // The outline: an entry for each page that has a title for one, in page order.
    const uint32_t first_entry = page_object(pages);
    std::vector<size_t> with;
    for (size_t i = 0; i < outline.size() && i < pages; ++i)
        if (!outline[i].empty()) with.push_back(i);
    object(OUTLINES, with.empty() ? "<< /Type /Outlines /Count 0 >>"
                                  : "<< /Type /Outlines /First " + ref(first_entry) + " /Last " +
                                        ref(first_entry + static_cast<uint32_t>(with.size()) - 1) +
                                        " /Count " + std::to_string(with.size()) + " >>");
    for (size_t k = 0; k < with.size(); ++k) {
        const uint32_t n = first_entry + static_cast<uint32_t>(k);
        object(n, "<< /Title " + pdf_string(outline[with[k]]) + " /Parent " + ref(OUTLINES) +
                      (k ? " /Prev " + ref(n - 1) : "") +
                      (k + 1 < with.size() ? " /Next " + ref(n + 1) : "") + " /Dest [" +
                      ref(page_object(with[k]) + PAGE) + " /Fit] >>");
    }
    return s;
}

} // namespace

bool make_pdf_page_objects(const PrintedPage& sheet, const std::vector<PrintText>& texts,
                           size_t index, PdfPageObjects& out, std::string& error) {
    out.index = index;
    out.paper = sheet.paper;
    out.bytes.clear();
    out.offsets.clear();
    out.title.clear();
    if (sheet.width_dots <= 0 || sheet.width_dots > MAX_IMAGE_WIDTH || sheet.height_rows < 0 ||
        (!sheet.dots.empty() &&
         sheet.dots.size() != static_cast<size_t>(sheet.width_dots) * sheet.height_rows)) {
        error = "a sheet of " + std::to_string(sheet.width_dots) + " x " +
                std::to_string(sheet.height_rows) + " dots cannot be written";
        return false;
    }
    if (index >= MAX_PAGES) {
        error = "a document holds at most " + std::to_string(MAX_PAGES) + " pages";
        return false;
    }
    const PaperGeometry& g = paper_geometry(sheet.paper);
    const ImagePlan plan = plan_image(sheet, g);
    const uint32_t n = page_object(index);
    PageLayer layer = text_layer(texts, g, OBJECTS_PER_PAGE - PART_ELEMENTS);
    out.title = layer.title;

    plain_object(out, n + PAGE,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdf_number(g.width_pt) + " " +
                     pdf_number(g.height_pt) + "] /Resources << /Font << /F 3 0 R >>" +
                     (plan.sheet_rows ? " /XObject << /I " + ref(n + IMAGE) + " >>" : "") +
                     " >> /Contents " + ref(n + CONTENT) + " /StructParents " +
                     std::to_string(index) + " /Tabs /S >>");

    std::string content;
    if (plan.sheet_rows) {
        // The image mask over its rows, painted black: the page's figure, read after its
        // texts.
        const int bottom = sheet_rows(g) - (plan.first_sheet_row + plan.sheet_rows);
        content += "/Figure <</MCID " + std::to_string(layer.parent_of.size()) + ">> BDC q 0 g " +
                   pdf_number(plan.width_dots * PT_PER_DOT) + " 0 0 " +
                   pdf_number(plan.sheet_rows * PT_PER_ROW) + " " +
                   pdf_number(plan.first_sheet_dot * PT_PER_DOT) + " " +
                   pdf_number(bottom * PT_PER_ROW) + " cm /I Do Q EMC\n";
    }
    content += layer.content;
    stream_object(out, n + CONTENT, "/Filter /FlateDecode", zlib_compress(content));

    if (plan.sheet_rows) {
        // No /Interpolate: a renderer that shows the page smaller than its dots may smooth
        // them, and on the dot grid and its multiples every renderer draws them exactly.
        const std::string w = std::to_string(plan.width_dots),
                          h = std::to_string(plan.sheet_rows / plan.rows_per_image_row);
        stream_object(out, n + IMAGE,
                      "/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                          " /ImageMask true /BitsPerComponent 1"
                          " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
                          w + " /Rows " + h + " >>",
                      g4_image(sheet, g, plan));
    } else {
        out.offsets.push_back(FREE_OBJECT); // a sheet without ink has no image
    }

    // The structure: each MCID's element, the page's part of the document, its figure and
    // the elements of its texts.
    const auto element = [&](int e) { return ref(n + PART_ELEMENTS + static_cast<uint32_t>(e)); };
    std::string parents;
    for (int e : layer.parent_of)
        parents += element(e) + " ";
    if (plan.sheet_rows) parents += ref(n + FIGURE_ELEMENT);
    plain_object(out, n + PARENTS, "[" + parents + "]");
    std::string kids;
    for (size_t e = 0; e < layer.elements.size(); ++e)
        if (layer.elements[e].parent < 0) kids += element(static_cast<int>(e)) + " ";
    if (plan.sheet_rows) kids += ref(n + FIGURE_ELEMENT);
    plain_object(out, n + SHEET_ELEMENT,
                 "<</S/Sect/P " + ref(DOCUMENT_ELEMENT) + "/K[" + kids + "]>>");
    if (plan.sheet_rows)
        plain_object(out, n + FIGURE_ELEMENT,
                     "<</S/Figure/P " + ref(n + SHEET_ELEMENT) + "/Pg " + ref(n + PAGE) + "/Alt" +
                         pdf_string(FIGURE_ALT) + "/K " + std::to_string(layer.parent_of.size()) +
                         ">>");
    else
        out.offsets.push_back(FREE_OBJECT);
    for (size_t e = 0; e < layer.elements.size(); ++e) {
        const StructElement& el = layer.elements[e];
        std::string k;
        for (size_t i = 0; i < el.mcids.size(); ++i)
            k += (i ? " " : "") + std::to_string(el.mcids[i]);
        // A table's kids are its rows; every other element's its marked contents, on this page.
        const bool table = el.type == std::string("Table");
        if (table) {
            k.clear();
            for (size_t r = 0; r < layer.elements.size(); ++r)
                if (layer.elements[r].parent == static_cast<int>(e))
                    k += (k.empty() ? "" : " ") + element(static_cast<int>(r));
        }
        plain_object(out, n + PART_ELEMENTS + static_cast<uint32_t>(e),
                     std::string("<</S/") + el.type + "/P " +
                         (el.parent < 0 ? ref(n + SHEET_ELEMENT) : element(el.parent)) +
                         (table ? "" : "/Pg " + ref(n + PAGE)) + "/K[" + k + "]>>");
    }
    while (out.offsets.size() < OBJECTS_PER_PAGE)
        out.offsets.push_back(FREE_OBJECT);
    return true;
}

bool PdfDocumentWriter::put(const void* data, size_t count, std::string& error) {
    size_ += count;
    if (memory_) {
        const auto* p = static_cast<const uint8_t*>(data);
        memory_->insert(memory_->end(), p, p + count);
        return true;
    }
    return file_.write(data, count, error);
}

bool PdfDocumentWriter::open(const std::string& path, std::string& error) {
    if (!memory_ && !file_.open(path, error)) return false;
    if (memory_) memory_->clear();
    opened_ = true;
    size_ = 0;
    pages_ = 0;
    offsets_.assign(SHARED_OBJECTS, 0);
    outline_.clear();
    first_title_.clear();
    return put(HEADER, sizeof HEADER - 1, error);
}

bool PdfDocumentWriter::add(const PdfPageObjects& page, std::string& error) {
    if (!opened_) {
        error = "the document is not open";
        return false;
    }
    if (page.index != pages_ || page.offsets.size() != OBJECTS_PER_PAGE) {
        error = "page " + std::to_string(page.index + 1) + " comes out of turn";
        return false;
    }
    for (uint32_t offset : page.offsets)
        offsets_.push_back(offset == FREE_OBJECT ? FREE_OFFSET : size_ + offset);
    if (pages_ == 0) first_title_ = page.title;
    if (!page.outline.empty()) {
        outline_.resize(pages_);
        outline_.push_back(page.outline);
    }
    ++pages_;
    return put(page.bytes.data(), page.bytes.size(), error);
}

bool PdfDocumentWriter::commit(std::string& error) {
    if (!opened_) {
        error = "the document is not open";
        return false;
    }
    if (pages_ == 0) {
        error = "no page to write";
        file_.discard();
        opened_ = false;
        return false;
    }
    PdfMetadata meta = metadata_;
    if (meta.title.empty()) meta.title = first_title_.empty() ? "Printed sheets" : first_title_;
    std::string tail = shared_objects(pages_, size_, offsets_, meta, outline_);
    const uint64_t xref = size_ + tail.size();
    if (xref > 9999999999ull) {
        error = "the document is too large";
        return false;
    }
    tail += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (uint64_t offset : offsets_) {
        if (offset == FREE_OFFSET) {
            tail += "0000000000 00001 f \n";
            continue;
        }
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        tail += entry;
    }
    tail += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info " +
            ref(INFO) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    opened_ = false;
    if (!put(tail.data(), tail.size(), error)) return false;
    return memory_ || file_.commit(error);
}

namespace {
// The texts of one sheet of a job, in that sheet's rows.
std::vector<PrintText> texts_on_sheet(const std::vector<PrintText>& texts, const PrintedPage& p,
                                      size_t sheet) {
    std::vector<PrintText> out;
    const int64_t top = static_cast<int64_t>(sheet) * p.height_rows;
    for (const PrintText& t : texts) {
        if (t.y_rows < top || t.y_rows >= top + p.height_rows) continue;
        out.push_back(t);
        out.back().y_rows = static_cast<int32_t>(t.y_rows - top);
    }
    return out;
}

bool write_document(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                    PdfDocumentWriter& doc, const std::string& path, std::string& error) {
    if (pages.empty()) {
        error = "no page to write";
        return false;
    }
    if (!doc.open(path, error)) return false;
    PdfPageObjects objects;
    for (size_t i = 0; i < pages.size(); ++i)
        if (!make_pdf_page_objects(pages[i], texts_on_sheet(texts, pages[i], i), i, objects,
                                   error) ||
            !doc.add(objects, error))
            return false;
    return doc.commit(error);
}
} // namespace

bool pdf_document(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                  std::vector<uint8_t>& out, std::string& error, const PdfMetadata& meta) {
    PdfDocumentWriter doc(&out);
    doc.set_metadata(meta);
    return write_document(pages, texts, doc, "", error);
}

bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::vector<PrintText>& texts,
                    const std::string& path, std::string& error, const PdfMetadata& meta) {
    PdfDocumentWriter doc;
    doc.set_metadata(meta);
    return write_document(pages, texts, doc, path, error);
}

bool pdf_document(const std::vector<PrintedPage>& pages, std::vector<uint8_t>& out,
                  std::string& error) {
    return pdf_document(pages, {}, out, error);
}

bool write_pdf_file(const std::vector<PrintedPage>& pages, const std::string& path,
                    std::string& error) {
    return write_pdf_file(pages, {}, path, error);
}
