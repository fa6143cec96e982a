// The music macro player: note letters with accidentals, lengths and dots, rests, octave,
// tempo, articulation and octave offset, one tone at a time on the speaker.
//
// Macros the language leaves open get these answers, so that no macro crashes or hangs:
// - L or T without a number, or with one whose low 8 bits are 0, leaves the length or tempo
//   as it was; a note whose length number is 0 plays at the default length, and P without a
//   number, or with 0, rests for the default length.
// - A number of more than 32767 is a failed conversion and counts as no number.
// - A third and every further dot of a note or rest is passed over without effect, so a
//   duration grows at most to 9/4 of its plain value.
// - A note beyond the filled entries of note_freq (A and B of octave 7, every note of the
//   octaves above 7, whose indexes would wrap into the sharps) keeps its time but sounds
//   nothing.
// - Products are taken in 32 bits rather than wrapped in 16, and every wait, sounding part,
//   silent part or rest, is cut to 65535 ms, the longest the wait service takes. A note thus
//   lasts at most 2 x 65535 ms and a rest at most 65535 ms.
#include "devices/music.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "devices/services.h"

namespace {
constexpr MusicState LOADED_MUSIC_STATE{3, 4, 120, 0, 7, MUSIC_TIME_SCALE};
}
MusicState music_state = LOADED_MUSIC_STATE;
uint16_t note_freq[NOTE_COUNT + 1] = {};

void reset_music_state() {
    music_state = LOADED_MUSIC_STATE;
    std::fill(std::begin(note_freq), std::end(note_freq), 0);
}

namespace {

constexpr size_t MACRO_LIMIT = 253; // two terminators follow within a 255-character string
constexpr int32_t LONGEST_WAIT_MS = 65535;
constexpr int MAX_DOTS = 2;
constexpr int32_t LARGEST_NUMBER = 32767;

// Semitone steps from each note of a table octave to the next note (A-B, B-C, C-D, D-E, E-F,
// F-G, G-A of the next table octave).
constexpr int NOTE_STEPS[7] = {2, 1, 2, 2, 1, 2, 2};
constexpr double SEMITONE = 1.0594630943593; // 2^(1/12)

// The phrases of the start-up tune, played in this order after "T180".
constexpr const char* STARTUP_PHRASES[4] = {
    "L4O3BO4EO3BG#L8EG#L4BL8BO4C#O3BP8",
    "L8BBO4L4EL8F#L4G#AL2G#L8F#P8",
    "L4O3BO4EO3BG#L8EG#L4BL8BO4C#O3BP8",
    "L8O3BBO4L4G#L8EL4F#L8D#L2EP8",
};

int32_t round_half_away(double v) { return static_cast<int32_t>(std::round(v)); }

char at(const std::string& s, size_t p) { return p < s.size() ? s[p] : '$'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void wait_clamped(int32_t delay_ms) {
    wait_ms(static_cast<uint16_t>(std::clamp<int32_t>(delay_ms, 0, LONGEST_WAIT_MS)));
}

// The last natural note of the table: G of table octave 7.
constexpr int LAST_NATURAL = 56;

// The number formed by the digits from s[p] on; p moves past them. digits tells whether there
// was at least one, converted whether they formed a valid number. The low 8 bits are returned;
// no digits or a failed conversion give 0.
uint8_t read_macro_number(const std::string& s, size_t& p, bool& digits, bool& converted) {
    int32_t value = 0;
    digits = false;
    converted = true;
    while (is_digit(at(s, p))) {
        digits = true;
        value = value * 10 + (at(s, p) - '0');
        if (value > LARGEST_NUMBER) {
            converted = false;
            value = LARGEST_NUMBER; // keeps the sum bounded over any run of digits
        }
        ++p;
    }
    return digits && converted ? static_cast<uint8_t>(value & 0xFF) : 0;
}

uint8_t read_macro_number(const std::string& s, size_t& p) {
    bool digits, converted;
    return read_macro_number(s, p, digits, converted);
}

// Moves p past the dots at s[p] on; each of the first two makes d half as long again.
void apply_dots(const std::string& s, size_t& p, int32_t& d) {
    for (int dots = 0; at(s, p) == '.'; ++p, ++dots)
        if (dots < MAX_DOTS) d = (3 * d) / 2;
}

} // namespace

void build_note_table() {
    music_state.octave_offset = 0;
    music_state.octave = 3;
    music_state.length = 4;
    music_state.tempo = 120;
    music_state.articulation = 7;

    double f = 27.5; // A of table octave 0
    for (int o = 0; o <= 7; ++o) {
        double value = f;
        for (int j = 1; j <= 7; ++j) {
            note_freq[7 * o + j] = static_cast<uint16_t>(round_half_away(value));
            note_freq[7 * o + j + 60] = static_cast<uint16_t>(round_half_away(value * SEMITONE));
            for (int step = 0; step < NOTE_STEPS[j - 1]; ++step)
                value *= SEMITONE;
        }
        f = value;
    }
}

namespace {

// One note: the tone for its sounding share of the time, then silence for the rest.
void play_note(uint16_t freq_hz, uint8_t len, int32_t d) {
    const int tempo = std::max<int>(music_state.tempo, 1); // 0 is never stored; set directly
    const int length = std::max<int>(len, 1);
    const int32_t total = round_half_away(static_cast<double>(d) / tempo / length * 240);
    const int32_t on = round_half_away(static_cast<double>(music_state.articulation * total) / 8);
    start_tone(freq_hz);
    wait_clamped(on);
    stop_tone();
    wait_clamped(total - on);
}

// The length number after a note or its accidental, when there is one, then the dots.
void note_length_and_dots(const std::string& s, size_t& p, uint8_t& len, int32_t& d) {
    bool digits, converted;
    const uint8_t n = read_macro_number(s, p, digits, converted);
    if (digits && converted && n != 0) len = n;
    apply_dots(s, p, d);
}

} // namespace

void play_tune(std::string_view macro) {
    std::string s(macro.substr(0, std::min(macro.size(), MACRO_LIMIT)));
    s += "$$";
    size_t p = 0;
    for (;;) {
        uint8_t len = music_state.length;
        int32_t d = music_state.time_scale;
        const char c = upper(at(s, p));
        if (c >= 'A' && c <= 'G') {
            int idx = 7 * music_state.octave + (c - 64);
            if (c == 'A' || c == 'B') idx += 7;
            const bool in_table = idx <= LAST_NATURAL; // octaves above 7 wrap into sharps
            ++p;
            const char c2 = at(s, p);
            if (c2 == '#' || c2 == '+' || c2 == '-') {
                idx += c2 == '-' ? 59 : 60; // flat: the sharp of the letter below
                ++p;
                note_length_and_dots(s, p, len, d);
            } else if (is_digit(c2) || c2 == '.') {
                note_length_and_dots(s, p, len, d);
            }
            play_note(in_table ? note_freq[idx] : 0, len, d);
            if (key_waiting()) return;
            continue;
        }
        ++p;
        switch (c) {
        case 'L':
            if (const uint8_t n = read_macro_number(s, p); n != 0) music_state.length = n;
            break;
        case 'M':
            switch (at(s, p)) { // not case-folded
            case 'S':
                music_state.articulation = 6;
                break;
            case 'N':
                music_state.articulation = 7;
                break;
            case 'L':
                music_state.articulation = 8;
                break;
            default:
                break;
            }
            ++p;
            break;
        case 'O':
            music_state.octave =
                static_cast<uint8_t>(read_macro_number(s, p) + music_state.octave_offset);
            break;
        case 'P': {
            uint8_t n = read_macro_number(s, p);
            if (n == 0) n = std::max<uint8_t>(music_state.length, 1);
            apply_dots(s, p, d);
            const int tempo = std::max<int>(music_state.tempo, 1);
            // Both divisions truncate, as the rest's time has always been reckoned.
            wait_clamped((240 / n) * (d / tempo));
            break;
        }
        case 'S':
            music_state.octave_offset = read_macro_number(s, p);
            break;
        case 'T':
            if (const uint8_t n = read_macro_number(s, p); n != 0) music_state.tempo = n;
            break;
        default:
            break;
        }
        if (c == '$') {
            stop_tone();
            return;
        }
    }
}

void play_startup_tune() {
    music_state.time_scale = MUSIC_TIME_SCALE;
    build_note_table();
    play_tune("T180");
    for (int phrase = 0; phrase < 3; ++phrase) {
        play_tune(STARTUP_PHRASES[phrase]);
        if (key_waiting()) {
            // The key is read whole, so a function or arrow key leaves no scan code behind.
            if (read_key() == 0) read_key();
            return;
        }
    }
    play_tune(STARTUP_PHRASES[3]);
}
