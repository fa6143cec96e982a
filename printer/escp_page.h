// The paper side of the emulated 24-pin printer: ESC/P bytes in, sheets of dots out. Used by
// every backend's virtual printer and by tools that render a captured job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Paper : uint8_t { A4, LETTER };

// A sheet and where the print area lies on it. Dots are 1/90 inch across, rows 1/180 inch down.
struct PaperGeometry {
    const char* name; // "a4", "letter"
    double width_pt, height_pt;
    int16_t left_offset_dots; // sheet's left edge to the print area's first column
    int16_t top_offset_rows;  // sheet's top edge to the print area's first row
    int16_t print_rows;       // rows of the print area; the head goes on to the next sheet below
};

// 80 columns of 1/10 inch: the width an 80-column printer reaches, centred on either sheet.
constexpr int16_t PRINT_WIDTH_DOTS = 720;
constexpr int16_t DOTS_PER_COLUMN = 9;    // one character column at 10 per inch
constexpr int16_t DEFAULT_LINE_ROWS = 30; // 1/6 inch, the line spacing after power-on

const PaperGeometry& paper_geometry(Paper paper);
// "a4" or "letter" (any case); false for anything else.
bool paper_from_name(const std::string& name, Paper& out);

// One printed sheet: the print area's dots, row by row, 1 for ink; none at all for a sheet
// without ink.
struct PrintedPage {
    Paper paper = Paper::A4;
    int16_t width_dots = 0, height_rows = 0;
    std::vector<uint8_t> dots;
    bool ink(int x, int y) const {
        return !dots.empty() && dots[static_cast<size_t>(y) * width_dots + x] != 0;
    }
};

// A stream that runs on past this many sheets has the rest dropped: a bound on what a runaway
// or hostile stream can cost, far beyond any print of the program (one sheet).
constexpr size_t MAX_SHEETS = 100;

// One step of the byte stream as the printer frames it.
struct EscpEvent {
    enum Kind : uint8_t {
        NOTHING, // inside a command, or data that is skipped
        CONTROL, // a control byte (LF, CR, FF, ...): code
        TEXT,    // a character to print: code
        ESCAPE,  // ESC code with its fixed argument bytes in args (data, if any, follows)
        COLUMN,  // one column of 24-dot graphics at 90 dots per inch: args[0..2], top pin first
    };
    Kind kind = NOTHING;
    uint8_t code = 0;
    uint8_t args[6] = {};
};

// Splits a byte stream into commands, knowing how many argument and data bytes each ESC code
// takes, so that data bytes are never taken for commands (a form feed inside graphics data is
// no form feed). Feed it one byte at a time; a command may be split across writes.
class EscpReader {
public:
    EscpEvent take(uint8_t byte);
    // Inside 24-dot graphics data at the start of a column: the count of whole columns, up to
    // `most`, that still belong to it, taken as read (the caller takes their bytes as COLUMN
    // events); 0 anywhere else.
    uint32_t take_columns(uint32_t most);

private:
    enum State : uint8_t { GROUND, CODE, HEADER, SKIP, GRAPHICS, NUL_LIST, RLE, USER_CHAR };
    void header_complete(EscpEvent& ev);
    State state_ = GROUND;
    uint8_t code_ = 0;
    uint8_t header_[6] = {};
    uint8_t header_len_ = 0, header_got_ = 0;
    uint32_t left_ = 0; // data bytes (SKIP, GRAPHICS, NUL_LIST) still to come
    uint8_t column_[3] = {};
    uint8_t column_got_ = 0;
    uint32_t rle_run_ = 0; // RLE: plain bytes still to come, or the repeat's count; 0: a counter
    bool rle_repeat_ = false;
    uint32_t chars_left_ = 0; // USER_CHAR: characters still to define
};

// Where the head stands. x in dots from the print area's left edge, y in rows from the top of
// the current sheet's print area.
struct PrintHead {
    int32_t x_dots = 0; // past the right edge while graphics run on; such dots are lost
    int32_t y_rows = 0;
    int16_t left_margin_dots = 0;
    int16_t line_rows = DEFAULT_LINE_ROWS;
    bool unidirectional = false;
    size_t sheet = 0; // sheets ended before the current one
};

// Lays the dots of ESC/P graphics on sheets of one paper size. Understands LF, CR, FF, ESC J,
// ESC 3, ESC l, ESC U, ESC < and 24-dot graphics at 90 dots per inch (ESC * 38); other
// commands are skipped with their arguments and data, characters only move the head.
class EscpInterpreter {
public:
    explicit EscpInterpreter(Paper paper = Paper::A4);
    void feed(const uint8_t* bytes, size_t count);
    const PrintHead& head() const { return head_; }
    // The sheets ended so far, and the current one when anything was printed or moved on it;
    // MAX_SHEETS at the most. They are moved out: the interpreter has none afterwards.
    std::vector<PrintedPage> pages();
    // True when the stream went on past MAX_SHEETS and its end was dropped.
    bool cut_short() const { return cut_short_; }

private:
    void act(const EscpEvent& ev);
    void feed_rows(int32_t rows);
    void next_sheet();
    PrintedPage& sheet(size_t index);
    void column(const uint8_t bytes[3]);

    Paper paper_;
    EscpReader reader_;
    PrintHead head_;
    std::vector<PrintedPage> sheets_; // sheets_[head_.sheet] is the current one, when made
    bool touched_ = false;            // the head moved or printed on the current sheet
    bool cut_short_ = false;
};

// A whole stream to sheets.
std::vector<PrintedPage> escp_pages(const uint8_t* bytes, size_t count, Paper paper = Paper::A4);
