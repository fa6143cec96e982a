// An entry's print layout and its ESC/P job, through the program's own print path.
#include "batch/print_job.h"

#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "tax/flow.h"
#include "tax/input.h"
#include "tax/rules.h"

void start_print_host(HeadlessHost& machine) {
    set_host(&machine);
    console_open();
    printer_device_open();
    init_display();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    ClearViewPort();
}

bool print_entry_job(HeadlessHost& machine, const std::string (&fields)[ENTRY_COLUMNS],
                     std::vector<uint8_t>& job, Refusal& refusal) {
    if (!enter_entry(fields, refusal)) return false;
    // Ctrl-P comes after the worksheet's first computation, which notes line 1; the print
    // puts it back before it computes the worksheet again.
    line1_copy = tax_input.gross_income;
    set_colour_white();
    machine.clear_printed();
    print_worksheet();
    job = machine.printed();
    return true;
}
