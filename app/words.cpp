// The shell's longer texts: item descriptions, credits, month and weekday names, help.
#include "app/words.h"

const CountedText ITEM_DESCRIPTIONS[3] = {
    {"Type a heading and the form of a new entry, then see its worksheet", 66},
    {"Show the last entry and its worksheet again, and print them with Ctrl-P", 71},
    {"Leave the program; you are asked first", 38},
};

const std::string_view CREDIT_LINES[3] = {
    "Income tax on salary for one tax year",
    "Written by the taxcalc team",
    "Version of 11 June 2008",
};

const std::string_view MONTH_NAMES[13] = {
    "",     "January", "February",  "March",   "April",    "May",      "June",
    "July", "August",  "September", "October", "November", "December",
};

const std::string_view WEEKDAY_NAMES[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

// Lines 1-7 tell of item 1, 8-11 of item 2, 12 of item 3; at most 77 letters each, so that
// drawn from x = 10 they end inside the body frame.
const std::string_view HELP_LINES[HELP_LINE_COUNT] = {
    " 1. New entry: type a heading for the printout (a lone 0 goes back to the",
    "   menu), then the rows of the form, each ended with Enter. A wrong value",
    "   beeps and is typed again; Backspace rubs out. Text fields start in the",
    "   own letters: the backquote key switches to Latin letters and back, and",
    "   in Latin Alt with a letter gives an own letter. Numbers take digits and",
    "   a point. After the last row Enter shows the worksheet, Esc starts over.",
    "   In the menu Left and Right choose an item, Enter opens it, F1 shows help.",
    " 2. Last result: shows the last entry and its worksheet again; it is kept",
    "   until the next new entry. Enter goes back to the menu. With no entry",
    "   yet, a notice says so.",
    "   Ctrl-P  prints the form and the worksheet on the printer.",
    " 3. Exit: Esc in the menu also comes here; Enter stays, Esc ends the program.",
};
