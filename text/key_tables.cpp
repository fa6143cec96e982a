// The line editor's key tables, laid out as rows of data so that they can be read beside the
// rules they carry.
#include "text/key_tables.h"

bool in_code_set(const CodeSet& set, LetterCode code) {
    for (int i = 0; i < set.count; ++i)
        if (code >= set.ranges[i].first && code <= set.ranges[i].last) return true;
    return false;
}

const AltLetter ALT_LETTER_CODES[ALT_LETTER_COUNT] = {
    {45, 128}, // Alt+X
    {22, 129}, // Alt+U
    {17, 130}, // Alt+W
    {16, 131}, // Alt+Q
    {30, 132}, // Alt+A
    {44, 133}, // Alt+Z
    {46, 135}, // Alt+C
    {18, 136}, // Alt+E
    {19, 137}, // Alt+R
    {20, 138}, // Alt+T
    {23, 139}, // Alt+I
    {37, 140}, // Alt+K
    {32, 143}, // Alt+D
    {33, 144}, // Alt+F
    {24, 147}, // Alt+O
    {35, 150}, // Alt+H
    {48, 151}, // Alt+B
};

bool alt_letter_code(uint8_t scan_code, LetterCode& code) {
    for (const AltLetter& a : ALT_LETTER_CODES) {
        if (a.scan_code == scan_code) {
            code = a.code;
            return true;
        }
    }
    return false;
}

// The own-letter layout of a US keyboard, key by key in rows:
// - the digit keys keep their digits, and the signs an amount or a date needs stay on their
//   own keys ('"', '%', '(', ')', ',', '-', '.', '/', '?'); Shift+'.' gives the full stop too;
// - the plain letter keys give the 26 first letters, 161 to 186, row by row from q to m;
// - Shift with the top two letter rows gives 187 to 203 in the same order, and Shift+K
//   gives 195 a second time, so that the letter is on both hands;
// - the letters that follow another letter are together: 207 on Shift+L, 208 to 214 on
//   Shift+Z to Shift+M, 204 and 206 on the two keys beside them ('\'' and '<');
// - the marks are on the shifted digit row (215 to 223, the stacking marks 217 to 222 in the
//   middle) with 205 on '=', and the marks that stack above them, 224 to 228 and 235, on the
//   bracket keys and ';' ':' to their right.
// clang-format off
const OwnKey OWN_KEY_LAYOUT[OWN_KEY_COUNT] = {
    // digit row
    {'1', '1'}, {'2', '2'}, {'3', '3'}, {'4', '4'}, {'5', '5'}, {'6', '6'}, {'7', '7'},
    {'8', '8'}, {'9', '9'}, {'0', '0'}, {'-', '-'}, {'=', 205},
    // digit row with Shift
    {'!', 215}, {'@', 216}, {'#', 217}, {'$', 218}, {'%', '%'}, {'^', 219}, {'&', 220},
    {'*', 221}, {'(', '('}, {')', ')'}, {'_', 222}, {'+', 223},
    // upper letter row
    {'q', 161}, {'w', 162}, {'e', 163}, {'r', 164}, {'t', 165}, {'y', 166}, {'u', 167},
    {'i', 168}, {'o', 169}, {'p', 170}, {'[', 224}, {']', 225},
    // upper letter row with Shift
    {'Q', 187}, {'W', 188}, {'E', 189}, {'R', 190}, {'T', 191}, {'Y', 192}, {'U', 193},
    {'I', 194}, {'O', 195}, {'P', 196}, {'{', 226}, {'}', 227},
    // middle letter row
    {'a', 171}, {'s', 172}, {'d', 173}, {'f', 174}, {'g', 175}, {'h', 176}, {'j', 177},
    {'k', 178}, {'l', 179}, {';', 228}, {'\'', 204},
    // middle letter row with Shift
    {'A', 197}, {'S', 198}, {'D', 199}, {'F', 200}, {'G', 201}, {'H', 202}, {'J', 203},
    {'K', 195}, {'L', 207}, {':', 235}, {'"', '"'},
    // lower letter row
    {'z', 180}, {'x', 181}, {'c', 182}, {'v', 183}, {'b', 184}, {'n', 185}, {'m', 186},
    {',', ','}, {'.', '.'}, {'/', '/'},
    // lower letter row with Shift
    {'Z', 208}, {'X', 209}, {'C', 210}, {'V', 211}, {'B', 212}, {'N', 213}, {'M', 214},
    {'<', 206}, {'>', '.'}, {'?', '?'},
};
// clang-format on

const CodeSet START_REFUSED = {5, {{92, 92}, {204, 207}, {213, 228}, {235, 235}}};

// One rule a row: the typed codes, then the last letters after which they are refused. The
// comments number the rules from 1, so rule n is PAIR_RULES[n - 1].
// clang-format off
const PairRule PAIR_RULES[PAIR_RULE_COUNT] = {
    /* 1 */ {{1, {{205, 205}}},
             {1, {{215, 215}}}},
    /* 2 */ {{2, {{205, 205}, {222, 222}}},
             {3, {{205, 205}, {216, 216}, {222, 222}}}},
    /* 3 */ {{2, {{205, 205}, {222, 222}}},
             {12, {{34, 34}, {37, 37}, {40, 40}, {41, 41}, {44, 44}, {45, 45}, {47, 57}, {63, 63},
                   {126, 126}, {204, 214}, {217, 228}, {235, 235}}}},
    /* 4 */ {{1, {{92, 92}}},
             {1, {{92, 92}}}},
    /* 5 */ {{1, {{215, 216}}},
             {1, {{92, 92}}}},
    /* 6 */ {{1, {{92, 92}}},
             {1, {{215, 216}}}},
    /* 7 */ {{4, {{207, 207}, {215, 221}, {223, 223}, {235, 235}}},
             {11, {{34, 34}, {37, 37}, {40, 40}, {41, 41}, {44, 44}, {45, 45}, {47, 57}, {63, 63},
                   {126, 126}, {204, 228}, {235, 235}}}},
    /* 8 */ {{1, {{223, 228}}},
             {12, {{34, 34}, {37, 37}, {40, 40}, {41, 41}, {44, 44}, {45, 45}, {47, 57}, {63, 63},
                   {126, 126}, {204, 206}, {208, 214}, {222, 228}}}},
};
// clang-format on

const CodeSet RESTRICTED_MODE_CODES[4] = {
    {1, {{32, 127}}},                               // EDIT_PRINTABLE
    {3, {{48, 57}, {65, 90}, {97, 122}}},           // EDIT_ALNUM
    {2, {{45, 46}, {48, 57}}},                      // EDIT_NUMERIC
    {4, {{32, 32}, {48, 48}, {65, 90}, {97, 122}}}, // EDIT_ALPHA
};
