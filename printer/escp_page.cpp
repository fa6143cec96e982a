// The ESC/P framing and the page interpreter of the emulated printer.
#include "printer/escp_page.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace {

constexpr uint8_t ESC = 0x1B;

// A4 is 595 x 842 pt (2105 rows) and Letter 612 x 792 pt (1980 rows). The print area is 720
// dots wide, centred to the nearest dot; it ends 1/3 inch above the foot, where a single-sheet
// 24-pin printer's head can reach, and starts 61/180 inch below the top edge: with the print
// flow's paper feed (135 rows) and the blank first band's line (30 rows) a screen pixel then
// begins on an even row, so the picture lies on the sheet's 1/90-inch grid.
constexpr int16_t TOP_OFFSET_ROWS = 61, FOOT_ROWS = 60;
constexpr PaperGeometry PAPERS[] = {
    {"a4", 595.0, 842.0, 12, TOP_OFFSET_ROWS, 2105 - TOP_OFFSET_ROWS - FOOT_ROWS},
    {"letter", 612.0, 792.0, 22, TOP_OFFSET_ROWS, 1980 - TOP_OFFSET_ROWS - FOOT_ROWS},
};

// How the bytes after ESC x are laid out.
enum Shape : uint8_t {
    FIXED,       // `header` argument bytes
    PAGE_LENGTH, // ESC C n, or ESC C NUL n
    BIT_IMAGE,   // ESC * m nL nH, then n columns of 1, 3 or 6 bytes by density m
    DOT_IMAGE,   // ESC K/L/Y/Z nL nH, then n bytes
    NINE_PIN,    // ESC ^ m nL nH, then 2n bytes
    EXTENDED,    // ESC ( c nL nH, then nL + 256 nH bytes
    RASTER,      // ESC . c v h m nL nH, then m rows of (n + 7) / 8 bytes, plain or run-length
    TABS,        // ESC D / ESC B: stops up to a NUL
    CHANNEL,     // ESC b c, then stops up to a NUL
    USER_CHARS,  // ESC & NUL n m, then for each character a0 a1 a2 and 3 x a1 bytes
};

struct EscCode {
    uint8_t code;
    Shape shape;
    uint8_t header; // argument bytes before any data
    uint8_t most;   // TABS, CHANNEL: stops at most, before the NUL
};

// The ESC codes of 24-pin and 9-pin ESC/P with arguments. Every code not listed takes none.
// clang-format off
constexpr EscCode ESC_CODES[] = {
    {0x19, FIXED, 1, 0}, // EM n: sheet feeder
    {' ', FIXED, 1, 0},  {'!', FIXED, 1, 0},  {'%', FIXED, 1, 0},  {'+', FIXED, 1, 0},
    {'-', FIXED, 1, 0},  {'/', FIXED, 1, 0},  {'3', FIXED, 1, 0},  {'A', FIXED, 1, 0},
    {'I', FIXED, 1, 0},  {'J', FIXED, 1, 0},  {'N', FIXED, 1, 0},  {'Q', FIXED, 1, 0},
    {'R', FIXED, 1, 0},  {'S', FIXED, 1, 0},  {'U', FIXED, 1, 0},  {'W', FIXED, 1, 0},
    {'a', FIXED, 1, 0},  {'h', FIXED, 1, 0},  {'i', FIXED, 1, 0},  {'j', FIXED, 1, 0},
    {'k', FIXED, 1, 0},  {'l', FIXED, 1, 0},  {'m', FIXED, 1, 0},  {'p', FIXED, 1, 0},
    {'q', FIXED, 1, 0},  {'r', FIXED, 1, 0},  {'s', FIXED, 1, 0},  {'t', FIXED, 1, 0},
    {'w', FIXED, 1, 0},  {'x', FIXED, 1, 0},
    {'$', FIXED, 2, 0},  {'\\', FIXED, 2, 0}, {'?', FIXED, 2, 0},  {'c', FIXED, 2, 0},
    {'e', FIXED, 2, 0},  {'f', FIXED, 2, 0},
    {':', FIXED, 3, 0},  {'X', FIXED, 3, 0},
    {'C', PAGE_LENGTH, 1, 0},
    {'*', BIT_IMAGE, 3, 0},
    {'K', DOT_IMAGE, 2, 0}, {'L', DOT_IMAGE, 2, 0}, {'Y', DOT_IMAGE, 2, 0}, {'Z', DOT_IMAGE, 2, 0},
    {'^', NINE_PIN, 3, 0},
    {'(', EXTENDED, 3, 0},
    {'.', RASTER, 6, 0},
    {'D', TABS, 0, 32},  {'B', TABS, 0, 16},
    {'b', CHANNEL, 1, 16},
    {'&', USER_CHARS, 3, 0},
};
// clang-format on

const EscCode* esc_code(uint8_t code) {
    for (const EscCode& c : ESC_CODES)
        if (c.code == code) return &c;
    return nullptr;
}

// Bytes a column takes in ESC * by density m; 0 for a density the printer does not know.
uint32_t column_bytes(uint8_t density) {
    if (density <= 7) return 1;
    if (density == 32 || density == 33 || density == 38 || density == 39 || density == 40) return 3;
    if (density >= 71 && density <= 73) return 6;
    return 0;
}

constexpr uint8_t GRAPHICS_90_DPI = 38;

uint32_t word(uint8_t low, uint8_t high) { return low + 256u * high; }

} // namespace

const PaperGeometry& paper_geometry(Paper paper) { return PAPERS[paper == Paper::LETTER ? 1 : 0]; }

bool paper_from_name(const std::string& name, Paper& out) {
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "a4")
        out = Paper::A4;
    else if (lower == "letter")
        out = Paper::LETTER;
    else
        return false;
    return true;
}

EscpEvent EscpReader::take(uint8_t byte) {
    EscpEvent ev;
    switch (state_) {
    case GROUND:
        if (byte == ESC) {
            state_ = CODE;
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
            ev.kind = EscpEvent::CONTROL;
            ev.code = byte;
        } else {
            ev.kind = EscpEvent::TEXT;
            ev.code = byte;
        }
        break;
    case CODE: {
        code_ = byte;
        const EscCode* c = esc_code(byte);
        header_len_ = c ? c->header : 0;
        header_got_ = 0;
        if (header_len_ == 0)
            header_complete(ev);
        else
            state_ = HEADER;
        break;
    }
    case HEADER:
        header_[header_got_++] = byte;
        if (header_got_ == header_len_) header_complete(ev);
        break;
    case SKIP:
        if (--left_ == 0) state_ = chars_left_ > 0 ? USER_CHAR : GROUND;
        break;
    case GRAPHICS:
        column_[column_got_++] = byte;
        if (column_got_ == 3) {
            column_got_ = 0;
            ev.kind = EscpEvent::COLUMN;
            std::copy(column_, column_ + 3, ev.args);
            if (--left_ == 0) state_ = GROUND;
        }
        break;
    case NUL_LIST:
        if (byte == 0 || --left_ == 0) state_ = GROUND;
        break;
    case RLE:
        // A counter below 128 is followed by counter + 1 plain bytes; a counter of 128 or
        // more by one byte that stands for 257 - counter bytes. left_ counts what the data
        // stands for; the command ends when all of it has come.
        if (rle_run_ == 0) {
            rle_repeat_ = byte >= 128;
            rle_run_ = rle_repeat_ ? 257u - byte : byte + 1u;
            break;
        }
        if (rle_repeat_) {
            left_ = rle_run_ >= left_ ? 0 : left_ - rle_run_;
            rle_run_ = 0;
        } else {
            --left_;
            --rle_run_;
        }
        if (left_ == 0) state_ = GROUND;
        break;
    case USER_CHAR:
        column_[column_got_++] = byte;
        if (column_got_ == 3) {
            column_got_ = 0;
            --chars_left_;
            left_ = 3u * column_[1];
            if (left_ > 0)
                state_ = SKIP;
            else if (chars_left_ == 0)
                state_ = GROUND;
        }
        break;
    }
    return ev;
}

uint32_t EscpReader::take_columns(uint32_t most) {
    if (state_ != GRAPHICS || column_got_ != 0) return 0;
    const uint32_t n = std::min(most, left_);
    left_ -= n;
    if (left_ == 0) state_ = GROUND;
    return n;
}

void EscpReader::header_complete(EscpEvent& ev) {
    ev.kind = EscpEvent::ESCAPE;
    ev.code = code_;
    std::copy(header_, header_ + header_len_, ev.args);
    state_ = GROUND;
    const EscCode* c = esc_code(code_);
    if (!c) return;
    const uint8_t* h = header_;
    auto skip = [this](uint32_t bytes) {
        left_ = bytes;
        if (bytes > 0) state_ = SKIP;
    };
    switch (c->shape) {
    case FIXED:
        break;
    case PAGE_LENGTH:
        if (h[0] == 0) skip(1);
        break;
    case BIT_IMAGE: {
        // A density the printer does not know leaves its data to be read as commands.
        const uint32_t columns = word(h[1], h[2]), size = column_bytes(h[0]);
        if (size == 0) break;
        if (h[0] != GRAPHICS_90_DPI) {
            skip(columns * size);
            break;
        }
        left_ = columns;
        column_got_ = 0;
        if (columns > 0) state_ = GRAPHICS;
        break;
    }
    case DOT_IMAGE:
        skip(word(h[0], h[1]));
        break;
    case NINE_PIN:
        skip(2 * word(h[1], h[2]));
        break;
    case EXTENDED:
        skip(word(h[1], h[2]));
        break;
    case RASTER:
        left_ = h[3] * ((word(h[4], h[5]) + 7) / 8);
        if (left_ == 0 || h[0] > 1) break; // other modes change how later data is read
        if (h[0] == 0) {
            state_ = SKIP;
        } else {
            rle_run_ = 0;
            state_ = RLE;
        }
        break;
    case TABS:
    case CHANNEL:
        left_ = c->most + 1u;
        state_ = NUL_LIST;
        break;
    case USER_CHARS:
        if (h[2] < h[1]) break;
        chars_left_ = h[2] - h[1] + 1u;
        column_got_ = 0;
        state_ = USER_CHAR;
        break;
    }
}

EscpInterpreter::EscpInterpreter(Paper paper) : paper_(paper) {}

void EscpInterpreter::feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count && !cut_short_; ++i) {
        // Graphics data, most of a job, a whole column at a time.
        if (const uint32_t columns = reader_.take_columns(
                static_cast<uint32_t>(std::min<size_t>((count - i) / 3, UINT32_MAX)))) {
            for (uint32_t c = 0; c < columns; ++c, i += 3)
                column(bytes + i);
            --i;
            continue;
        }
        const EscpEvent ev = reader_.take(bytes[i]);
        if (ev.kind != EscpEvent::NOTHING) act(ev);
        if (head_.sheet >= MAX_SHEETS) cut_short_ = true;
    }
}

void EscpInterpreter::act(const EscpEvent& ev) {
    switch (ev.kind) {
    case EscpEvent::NOTHING:
        break;
    case EscpEvent::CONTROL:
        switch (ev.code) {
        case 0x0A: // line feed: down by the line spacing, back to the margin
            feed_rows(head_.line_rows);
            head_.x_dots = head_.left_margin_dots;
            break;
        case 0x0D:
            head_.x_dots = head_.left_margin_dots;
            break;
        case 0x0C:
            next_sheet();
            break;
        default:
            break;
        }
        break;
    case EscpEvent::TEXT:
        // No letters are drawn; a character takes its column at 10 per inch, up to the edge.
        head_.x_dots = std::min<int32_t>(head_.x_dots + DOTS_PER_COLUMN, PRINT_WIDTH_DOTS);
        touched_ = true;
        break;
    case EscpEvent::ESCAPE:
        switch (ev.code) {
        case 'J':
            feed_rows(ev.args[0]);
            break;
        case '3':
            head_.line_rows = ev.args[0];
            break;
        case 'U':
            head_.unidirectional = (ev.args[0] & 1) != 0;
            break; // 0, 1, '0' or '1'
        case 'l': {
            const int16_t margin = static_cast<int16_t>(ev.args[0] * DOTS_PER_COLUMN);
            if (margin >= PRINT_WIDTH_DOTS) break; // beyond the last column: ignored
            // A head at the start of its line stands at the margin and moves with it.
            const bool at_line_start = head_.x_dots == head_.left_margin_dots;
            head_.left_margin_dots = margin;
            if (at_line_start || head_.x_dots < margin) head_.x_dots = margin;
            break;
        }
        default:
            break; // ESC <, ESC * headers and everything skipped
        }
        break;
    case EscpEvent::COLUMN:
        column(ev.args);
        break;
    }
}

void EscpInterpreter::feed_rows(int32_t rows) {
    if (rows <= 0) return;
    touched_ = true;
    head_.y_rows += rows;
    const int32_t sheet_rows = paper_geometry(paper_).print_rows;
    while (head_.y_rows >= sheet_rows) {
        head_.y_rows -= sheet_rows;
        ++head_.sheet;
        touched_ = head_.y_rows > 0;
    }
}

void EscpInterpreter::next_sheet() {
    ++head_.sheet;
    head_.y_rows = 0;
    head_.x_dots = head_.left_margin_dots;
    touched_ = false;
}

PrintedPage& EscpInterpreter::sheet(size_t index) {
    const PaperGeometry& g = paper_geometry(paper_);
    while (sheets_.size() <= index) {
        PrintedPage p;
        p.paper = paper_;
        sheets_.push_back(std::move(p));
    }
    PrintedPage& p = sheets_[index];
    if (p.dots.empty()) {
        p.width_dots = PRINT_WIDTH_DOTS;
        p.height_rows = g.print_rows;
        p.dots.assign(static_cast<size_t>(PRINT_WIDTH_DOTS) * g.print_rows, 0);
    }
    return p;
}

void EscpInterpreter::column(const uint8_t bytes[3]) {
    touched_ = true;
    const int32_t x = head_.x_dots;
    if (x < PRINT_WIDTH_DOTS)
        head_.x_dots = x + 1;
    else
        return; // past the right edge the printer drops the data
    if ((bytes[0] | bytes[1] | bytes[2]) == 0) return;
    const int32_t sheet_rows = paper_geometry(paper_).print_rows;
    if (head_.y_rows + 24 <= sheet_rows) { // all 24 pins on this sheet
        uint8_t* dot = sheet(head_.sheet).dots.data() +
                       static_cast<size_t>(head_.y_rows) * PRINT_WIDTH_DOTS + x;
        // Only the pins that fire: the top pin is bit 23 of the three bytes.
        for (uint32_t pins = uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2];
             pins != 0; pins &= pins - 1)
            dot[static_cast<size_t>(23 - std::countr_zero(pins)) * PRINT_WIDTH_DOTS] = 1;
        return;
    }
    for (int pin = 0; pin < 24; ++pin) {
        if (!(bytes[pin / 8] & (0x80 >> (pin % 8)))) continue;
        // Pins below the foot of the sheet print on the top of the next one.
        int32_t row = head_.y_rows + pin;
        size_t s = head_.sheet;
        while (row >= sheet_rows)
            row -= sheet_rows, ++s;
        sheet(s).dots[static_cast<size_t>(row) * PRINT_WIDTH_DOTS + x] = 1;
    }
}

std::vector<PrintedPage> EscpInterpreter::pages() {
    const size_t count =
        std::min(std::max(head_.sheet + (touched_ ? 1 : 0), sheets_.size()), MAX_SHEETS);
    sheets_.resize(count);
    const PaperGeometry& g = paper_geometry(paper_);
    for (PrintedPage& p : sheets_) {
        // Sheets the head only passed over were never made: they are blank.
        p.paper = paper_;
        p.width_dots = PRINT_WIDTH_DOTS;
        p.height_rows = g.print_rows;
    }
    std::vector<PrintedPage> out;
    out.swap(sheets_);
    return out;
}

std::vector<PrintedPage> escp_pages(const uint8_t* bytes, size_t count, Paper paper) {
    EscpInterpreter printer(paper);
    printer.feed(bytes, count);
    return printer.pages();
}
