// The music macro player on the PC speaker and the start-up tune.
#pragma once

#include <cstdint>
#include <string_view>

// The player's settings; they persist from one macro to the next.
struct MusicState {
    uint8_t octave;        // O: octave of the following notes
    uint8_t length;        // L: default note length (1 whole, 2 half, 4 quarter, ...)
    uint8_t tempo;         // T: quarter notes per minute
    uint8_t octave_offset; // S: added to the number of every later O
    uint8_t articulation;  // MS, MN, ML: eighths of a note's time the tone sounds (6, 7, 8)
    int16_t time_scale;    // scale of all durations
};
extern MusicState music_state;

constexpr int16_t MUSIC_TIME_SCALE = 7000;
constexpr int NOTE_COUNT = 120;
// Entries 1 to 120 (0 unused): index 7o + j for note j (1 A .. 7 G) of table octave o, and
// 7o + j + 60 for its sharp. Entries 57 to 60 and 117 to 120 stay 0.
extern uint16_t note_freq[NOTE_COUNT + 1];

// Fills note_freq and sets the first five MusicState fields to their defaults.
void build_note_table();
// music_state and note_freq as when the program is loaded (the table empty until built).
void reset_music_state();
// Plays the macro (at most 253 characters; the rest is not played). Returns when the macro
// ends or as soon as a key is waiting after a note, without reading the key. The speaker is
// off on return.
void play_tune(std::string_view macro);
// The start-up tune; a key pressed during its first three phrases is read and dropped, one
// pressed during the last phrase stays waiting.
void play_startup_tune();
