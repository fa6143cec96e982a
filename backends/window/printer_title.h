// What the window's title says about the printer. A print's line ("printed: ..." or "not
// printed: ...") shows for PRINT_LINE_US. A status check's "not ready: ..." or "out of paper:
// ..." shows while the printer dialog stands: until a check finds the printer ready, or until
// the program draws after it has read a key in the dialog (Esc gave up and the screen moved
// on). Free of SDL.
#pragma once

#include <cstdint>
#include <string>

class PrinterTitle {
public:
    static constexpr int64_t PRINT_LINE_US = 10000000;

    // A line the printer reported at now_us.
    void line(const std::string& text, int64_t now_us);
    // A status check found the printer ready: it reported no line.
    void ready();
    // The program read a key.
    void key_read();
    // The program drew on the page.
    void drew();
    // The title at now_us: a printer line, or empty for the program's own name.
    const std::string& text(int64_t now_us);
    // How long from now_us until the title changes by itself; negative when it does not.
    int64_t due_us(int64_t now_us) const;

private:
    enum class Shown { NAME, PRINT_LINE, DIALOG_LINE };
    void clear();

    Shown shown_ = Shown::NAME;
    std::string text_;
    int64_t until_us_ = 0;  // PRINT_LINE: when the name comes back
    bool key_seen_ = false; // DIALOG_LINE: the program read a key since the line
};
