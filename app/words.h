// The fixed wording of the shell's screens: the menu, the help screen and the exit question.
// Latin texts are their ASCII letters; own letters are written as escapes.
#pragma once

#include <cstdint>
#include <string_view>

// A text with the number of its letters that advance the pen (and so count for centring),
// kept beside it for the callers that centre by count.
struct CountedText {
    std::string_view letters;
    int16_t count;
};

// Menu title bar.
constexpr std::string_view TITLE_WORD = "Main menu";
constexpr std::string_view DATE_LABEL_A = " [11/06/2008]";
// Edition B: the same date and the edition mark in two own letters.
constexpr std::string_view DATE_LABEL_B = " [11/06/2008 \xA2"
                                          "\xB8]";
constexpr std::string_view PROGRAM_TITLE = "Salary Income Tax";

// The three item labels in one line, spaced so that drawn from x = 2 each lies over the
// middle of its button (cells 3-11, 34-44 and 71-74).
constexpr std::string_view MENU_LABELS =
    "   New entry                      Last result                          Exit";

extern const CountedText ITEM_DESCRIPTIONS[3];
extern const std::string_view CREDIT_LINES[3];

// Indexed 1 to 12; entry 0 is not a month.
extern const std::string_view MONTH_NAMES[13];
// Indexed 0 (Sunday) to 6 (Saturday), as the DOS date service numbers the days.
extern const std::string_view WEEKDAY_NAMES[7];

constexpr std::string_view HELP_KEY_LABEL = " F1 ";
constexpr std::string_view HELP_KEY_HINT = "-Help";

// Help screen; the heading is drawn underlined.
constexpr std::string_view HELP_HEADING = "How to use the program";
constexpr int HELP_LINE_COUNT = 12;
extern const std::string_view HELP_LINES[HELP_LINE_COUNT];
constexpr std::string_view HELP_ENTER_HINT = "-Back to the menu";

// Exit confirmation.
constexpr CountedText EXIT_QUESTION = {"Leave the program?", 18};
constexpr std::string_view EXIT_ENTER_HINT = "-Back to the program";
constexpr std::string_view EXIT_ESC_HINT = "-End the program";

constexpr std::string_view ENTER_KEY_LABEL = "Enter";
constexpr std::string_view ESC_KEY_LABEL = " Esc ";
