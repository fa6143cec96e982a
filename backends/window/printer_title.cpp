// The window title's rule for the printer's lines.
#include "backends/window/printer_title.h"

void PrinterTitle::line(const std::string& text, int64_t now_us) {
    const bool dialog = text.rfind("not ready: ", 0) == 0 || text.rfind("out of paper: ", 0) == 0;
    shown_ = dialog ? Shown::DIALOG_LINE : Shown::PRINT_LINE;
    text_ = text;
    until_us_ = now_us + PRINT_LINE_US;
    key_seen_ = false;
}

void PrinterTitle::ready() {
    if (shown_ == Shown::DIALOG_LINE) clear();
}

void PrinterTitle::key_read() {
    if (shown_ == Shown::DIALOG_LINE) key_seen_ = true;
}

void PrinterTitle::drew() {
    // The dialog draws itself before its first key read; what is drawn after one is whatever
    // came after the dialog.
    if (shown_ == Shown::DIALOG_LINE && key_seen_) clear();
}

const std::string& PrinterTitle::text(int64_t now_us) {
    if (shown_ == Shown::PRINT_LINE && now_us >= until_us_) clear();
    return text_;
}

int64_t PrinterTitle::due_us(int64_t now_us) const {
    if (shown_ != Shown::PRINT_LINE) return -1;
    return until_us_ > now_us ? until_us_ - now_us : 0;
}

void PrinterTitle::clear() {
    shown_ = Shown::NAME;
    text_.clear();
    key_seen_ = false;
}
