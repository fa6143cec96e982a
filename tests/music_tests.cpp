// The music macro player: the note table, note and rest timing, the commands, the key check,
// the macros the language leaves open, and the start-up tune as the speaker receives it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "devices/music.h"
#include "devices/services.h"
#include "tests/support.h"

namespace {

// Sounding and silent parts of the note lengths at tempo 180 under MN, worked out by hand:
// total = 7000 / 180 / len * 240 rounded, on = 7 * total / 8 rounded, off = total - on.
struct Share {
    uint32_t on_ms, off_ms;
};
constexpr Share QUARTER{2041, 292};  // 2333
constexpr Share EIGHTH{1021, 146};   // 1167
constexpr Share HALF{4084, 583};     // 4667
constexpr uint32_t REST_8_MS = 1140; // (240 div 8) * (7000 div 180) = 30 * 38

// The speaker events a run of notes and rests should give, built step by step.
class Expected {
public:
    explicit Expected(uint64_t start_ms = 0) : t_(start_ms) {}
    // A note followed by the key check that finds no key, which takes no time after a wait.
    Expected& note(uint16_t freq_hz, Share s) {
        events_.push_back({t_, freq_hz});
        events_.push_back({t_ + s.on_ms, 0});
        t_ += s.on_ms + s.off_ms;
        return *this;
    }
    Expected& rest(uint32_t ms) {
        t_ += ms;
        return *this;
    }
    // The end of a macro: the tone is stopped once more.
    Expected& end() {
        events_.push_back({t_, 0});
        return *this;
    }
    const std::vector<SpeakerEvent>& events() const { return events_; }
    uint64_t time_ms() const { return t_; }

private:
    uint64_t t_;
    std::vector<SpeakerEvent> events_;
};

std::string describe(const std::vector<SpeakerEvent>& events) {
    std::string out;
    for (const SpeakerEvent& e : events)
        out += std::to_string(e.time_ms) +
               (e.freq_hz ? " tone " + std::to_string(e.freq_hz) : std::string(" stop")) + "\n";
    return out;
}

// Frequencies of the notes the tests play, worked out from A4 = 440 Hz by hand.
constexpr uint16_t C4 = 262, CS4 = 277, E4 = 330, F4 = 349, GS4 = 415, AS4 = 466, B4 = 494,
                   C5 = 523, CS5 = 554, DS5 = 622, E5 = 659, FS5 = 740, GS5 = 831, A5 = 880;

} // namespace

class Music : public HeadlessTest {
protected:
    // A fresh host and the player's defaults, then tempo 180 like the start-up tune.
    void SetUp() override {
        start_with_script("");
        music_state.time_scale = MUSIC_TIME_SCALE;
        build_note_table();
        play_tune("T180");
    }
    // A fresh host running the key script; a key far beyond any macro's time keeps a quiet
    // script from ending the run while long macros play.
    void start_with_script(const std::string& script) {
        HeadlessOptions o;
        std::string error;
        ASSERT_TRUE(parse_key_script(script + "wait 100000000\npress Space\n", o.script, error))
            << error;
        start_host(o);
    }
    std::vector<SpeakerEvent> played(const std::string& macro) {
        start_with_script("");
        play_tune(macro);
        return machine().speaker();
    }
};

TEST_F(Music, note_table_holds_equal_tempered_frequencies_from_27_5_hz) {
    // The telling entries.
    EXPECT_EQ(note_freq[1], 28);
    EXPECT_EQ(note_freq[24], 262);
    EXPECT_EQ(note_freq[29], 440);
    EXPECT_EQ(note_freq[61], 29);
    EXPECT_EQ(note_freq[84], 277);
    EXPECT_EQ(note_freq[116], 6645);
    EXPECT_EQ(note_freq[62], 33); // sharp of B in table octave 0 ...
    EXPECT_EQ(note_freq[3], 33);  // ... equals its C
    // Every filled entry against 27.5 Hz * 2^(semitones / 12), semitones counted from A of
    // table octave 0: A 0, B 2, C 3, D 5, E 7, F 8, G 10 within a table octave.
    const int semitone_of[8] = {0, 0, 2, 3, 5, 7, 8, 10};
    for (int o = 0; o <= 7; ++o)
        for (int j = 1; j <= 7; ++j) {
            const int k = 12 * o + semitone_of[j];
            EXPECT_EQ(note_freq[7 * o + j], std::round(27.5 * std::pow(2.0, k / 12.0)))
                << "entry " << 7 * o + j;
            EXPECT_EQ(note_freq[7 * o + j + 60], std::round(27.5 * std::pow(2.0, (k + 1) / 12.0)))
                << "entry " << 7 * o + j + 60;
        }
    for (int idx : {57, 58, 59, 60, 117, 118, 119, 120})
        EXPECT_EQ(note_freq[idx], 0) << idx;
}

TEST_F(Music, build_note_table_sets_the_defaults) {
    music_state = {9, 9, 9, 9, 9, MUSIC_TIME_SCALE};
    build_note_table();
    EXPECT_EQ(music_state.octave, 3);
    EXPECT_EQ(music_state.length, 4);
    EXPECT_EQ(music_state.tempo, 120);
    EXPECT_EQ(music_state.octave_offset, 0);
    EXPECT_EQ(music_state.articulation, 7);
}

TEST_F(Music, single_notes_play_the_frequency_and_times_worked_out_by_hand) {
    struct Case {
        const char* macro;
        uint16_t freq_hz;
        Share share;
    };
    const Case cases[] = {
        {"C", C4, QUARTER},
        {"C4", C4, QUARTER},
        {"C8", C4, EIGHTH},
        {"C2", C4, HALF},
        {"C4.", C4, {3063, 437}}, // 3500 ms, 24500 / 8 = 3062.5 rounds up
        {"C.", C4, {3063, 437}},
        {"C#", CS4, QUARTER},
        {"C+8", CS4, EIGHTH},
        {"C#8.", CS4, {1531, 219}}, // 1750 ms: 12250 / 8 = 1531.25
        {"B-", AS4, QUARTER},       // the sharp of A
        {"E#", F4, QUARTER},
        {"B#", C5, QUARTER}, // the next C
        {"C-", C4, QUARTER}, // the sharp of B below is C
        {"F-", F4, QUARTER},
        {"A", 440, QUARTER},      // O3 A is 440 Hz: a macro octave runs from C to B
        {"MSC8", C4, {875, 292}}, // 6 * 1167 / 8 = 875.25
        {"MLC8", C4, {1167, 0}},
        {"MNC8", C4, EIGHTH},
        {"l8c", C4, EIGHTH},  // lower case works
        {"msc8", C4, EIGHTH}, // but the second letter of M is not folded: MN stays
        {"O4C8", C5, EIGHTH},
        {"S1O3C8", C5, EIGHTH},     // the offset is added to O
        {"T120C", C4, {3063, 437}}, // 3500 ms at tempo 120
        {"L2C", C4, HALF},
        {" C", C4, QUARTER}, // spaces and stray signs are passed over
    };
    for (const Case& c : cases) {
        build_note_table();
        play_tune("T180");
        const std::vector<SpeakerEvent> got = played(c.macro);
        const Expected want = Expected().note(c.freq_hz, c.share).end();
        EXPECT_EQ(got, want.events()) << c.macro << "\n" << describe(got);
    }
}

TEST_F(Music, rest_waits_with_truncating_divisions_and_dots) {
    struct Case {
        const char* macro;
        uint32_t rest_ms;
    };
    const Case cases[] = {
        {"P8C8", REST_8_MS}, {"P4C8", 2280}, // 60 * 38
        {"P4.C8", 3480},                     // 60 * (10500 div 180 = 58)
        {"P3C8", 3040},                      // 80 * 38
        {"P250C8", 0},                       // 240 div 250 = 0
    };
    for (const Case& c : cases) {
        const std::vector<SpeakerEvent> got = played(c.macro);
        const Expected want = Expected().rest(c.rest_ms).note(C4, EIGHTH).end();
        EXPECT_EQ(got, want.events()) << c.macro << "\n" << describe(got);
    }
}

TEST_F(Music, dollar_ends_the_macro_and_the_state_carries_to_the_next) {
    EXPECT_EQ(played("C8$D8"), Expected().note(C4, EIGHTH).end().events());
    // O4, L8 and MS set in one macro hold in the next.
    played("O4L8MS");
    const std::vector<SpeakerEvent> got = played("C");
    EXPECT_EQ(got, Expected().note(C5, {875, 292}).end().events()) << describe(got);
}

TEST_F(Music, key_stops_the_tune_after_the_note_but_a_rest_does_not_look) {
    // A key pressed during the first note: that note ends, silent part included, and the
    // tune returns without reading the key.
    start_with_script("wait 100\npress Space\n");
    play_tune("C8D8E8");
    EXPECT_EQ(machine().speaker(), (std::vector<SpeakerEvent>{{0, C4}, {1021, 0}}));
    EXPECT_EQ(machine().now_ms(), 1167u);
    EXPECT_TRUE(key_waiting());

    // A key pressed during a rest is noticed only after the next note.
    start_with_script("wait 1500\npress Space\n");
    play_tune("C8P8D8E8");
    const Expected want = Expected().note(C4, EIGHTH).rest(REST_8_MS);
    std::vector<SpeakerEvent> events = want.events();
    const uint64_t d_at = want.time_ms();
    events.push_back({d_at, 294});
    events.push_back({d_at + EIGHTH.on_ms, 0});
    EXPECT_EQ(machine().speaker(), events) << describe(machine().speaker());
    EXPECT_EQ(machine().queued_keys(), 1u);
}

TEST_F(Music, macros_the_language_leaves_open_end_cleanly) {
    // Each answer is the one the player documents.
    struct Case {
        const char* macro;
        uint16_t freq_hz; // 0: the note's time passes in silence
        Share share;
    };
    const Case cases[] = {
        {"LC", C4, QUARTER}, // L without a number leaves the length
        {"L0C", C4, QUARTER},
        {"L256C", C4, QUARTER},   // low 8 bits 0
        {"L99999C", C4, QUARTER}, // a failed conversion is no number
        {"TC", C4, QUARTER},      // T without a number leaves the tempo
        {"T0C", C4, QUARTER},
        {"C0", C4, QUARTER}, // length 0 plays the default length
        {"C99999", C4, QUARTER},
        // Two dots: 5250 ms; 7 * 5250 is beyond 16 bits and is not wrapped.
        {"C..", C4, {4594, 656}},
        {"C...", C4, {4594, 656}}, // dots after the second do nothing
        {"C#.....", CS4, {4594, 656}},
        {"T255L255C", C4, {23, 3}}, // 7000 / 255 / 255 * 240 = 25.8
        // Tempo 1, a whole note, two dots: 3 780 000 ms; each part is cut to 65535.
        {"T1L1C..", C4, {65535, 65535}},
        {"T1L1MLC..", C4, {65535, 0}},
    };
    for (const Case& c : cases) {
        build_note_table();
        play_tune("T180");
        const std::vector<SpeakerEvent> got = played(c.macro);
        EXPECT_EQ(got, Expected().note(c.freq_hz, c.share).end().events()) << c.macro << "\n"
                                                                           << describe(got);
    }

    // Notes beyond the table keep their time and sound nothing: octave 8, A and B of octave
    // 7, octave 255, and an octave offset that wraps.
    for (const char* macro : {"O8C", "O7A", "O7B#", "O9B", "O10A", "O255G#", "S200O100C"}) {
        build_note_table();
        play_tune("T180");
        const std::vector<SpeakerEvent> got = played(macro);
        for (const SpeakerEvent& e : got)
            EXPECT_EQ(e.freq_hz, 0) << macro << "\n" << describe(got);
        EXPECT_EQ(machine().now_ms(), 2333u) << macro;
    }
    // P without a number rests for the default length; M at the very end takes a terminator.
    build_note_table();
    play_tune("T180");
    EXPECT_EQ(played("PC8"), Expected().rest(2280).note(C4, EIGHTH).end().events());
    EXPECT_EQ(played("C8M"), Expected().note(C4, EIGHTH).end().events());
    // Only the first 253 characters of a macro play.
    EXPECT_EQ(played(std::string(253, ' ') + "C"), Expected().end().events());
    EXPECT_EQ(played(std::string(252, ' ') + "C8"), Expected().note(C4, QUARTER).end().events());
}

TEST_F(Music, startup_tune_sounds_at_its_rule_times_to_the_millisecond) {
    // At T180 under MN a quarter lasts 2333 ms (2041 sounding), an eighth 1167 (1021), a half
    // 4667 (4084), the closing P8 1140. Phrases 1 and 3 take 4 quarters, 2 eighths, a quarter,
    // 3 eighths and the rest: 18640 ms. Phrase 2 (3 eighths, 3 quarters, a half, an eighth and
    // the rest) takes 17474 ms and phrase 4 15141 ms. So the phrases start at 0, 18640, 36114
    // and 54754, and the tune ends at 69895. Each row: a tone and, on_ms later, its stop.
    struct Note {
        uint64_t at_ms;
        uint16_t freq_hz;
        uint32_t on_ms;
    };
    constexpr uint32_t Q = 2041, E = 1021, H = 4084;
    const Note notes[] = {
        // Phrase 1: L4O3BO4EO3BG#L8EG#L4BL8BO4C#O3BP8
        {0, B4, Q},
        {2333, E5, Q},
        {4666, B4, Q},
        {6999, GS4, Q},
        {9332, E4, E},
        {10499, GS4, E},
        {11666, B4, Q},
        {13999, B4, E},
        {15166, CS5, E},
        {16333, B4, E},
        // Phrase 2: L8BBO4L4EL8F#L4G#AL2G#L8F#P8
        {18640, B4, E},
        {19807, B4, E},
        {20974, E5, Q},
        {23307, FS5, E},
        {24474, GS5, Q},
        {26807, A5, Q},
        {29140, GS5, H},
        {33807, FS5, E},
        // Phrase 3, as phrase 1.
        {36114, B4, Q},
        {38447, E5, Q},
        {40780, B4, Q},
        {43113, GS4, Q},
        {45446, E4, E},
        {46613, GS4, E},
        {47780, B4, Q},
        {50113, B4, E},
        {51280, CS5, E},
        {52447, B4, E},
        // Phrase 4: L8O3BBO4L4G#L8EL4F#L8D#L2EP8
        {54754, B4, E},
        {55921, B4, E},
        {57088, GS5, Q},
        {59421, E5, E},
        {60588, FS5, Q},
        {62921, DS5, E},
        {64088, E5, H},
    };
    // Each macro's end stops the tone once more: "T180" at 0, the phrases after their rests.
    const uint64_t macro_ends[] = {0, 18640, 36114, 54754, 69895};
    std::vector<SpeakerEvent> want = {{macro_ends[0], 0}};
    size_t next_end = 1;
    for (const Note& n : notes) {
        while (macro_ends[next_end] <= n.at_ms)
            want.push_back({macro_ends[next_end++], 0});
        want.push_back({n.at_ms, n.freq_hz});
        want.push_back({n.at_ms + n.on_ms, 0});
    }
    want.push_back({macro_ends[4], 0});

    start_with_script("");
    play_startup_tune();
    EXPECT_EQ(machine().speaker(), want) << describe(machine().speaker());
    EXPECT_EQ(machine().now_ms(), 69895u);
    EXPECT_FALSE(key_waiting());
}

TEST_F(Music, startup_key_in_the_first_phrases_is_dropped_in_the_last_it_stays) {
    struct Case {
        const char* script;
        uint64_t last_event_ms; // the stop after the note the key fell in
        size_t keys_left;
    };
    // The phrases start at 0, 18640, 36114 and 54754 (see the test above).
    const Case cases[] = {
        {"wait 10\npress Space\n", 2041, 0},            // first note of phrase 1
        {"wait 10\npress Left\n", 2041, 0},             // an arrow is read whole
        {"wait 18000\npress Space\n", 18640, 0},        // the rest ending phrase 1
        {"wait 18700\npress F1\n", 18640 + 1021, 0},    // first note of phrase 2
        {"wait 36200\npress Space\n", 36114 + 2041, 0}, // first note of phrase 3
        {"wait 54800\npress Enter\n", 54754 + 1021, 1}, // first note of phrase 4
    };
    for (const Case& c : cases) {
        start_with_script(c.script);
        play_startup_tune();
        ASSERT_FALSE(machine().speaker().empty());
        const SpeakerEvent last = machine().speaker().back();
        EXPECT_EQ(last.freq_hz, 0) << c.script;
        EXPECT_EQ(last.time_ms, c.last_event_ms) << c.script << describe(machine().speaker());
        EXPECT_EQ(machine().queued_keys(), c.keys_left) << c.script;
        EXPECT_EQ(key_waiting(), c.keys_left != 0) << c.script;
    }
}

TEST_F(Music, random_macros_always_end_within_the_time_bound) {
    // Any macro ends, the speaker off, within 131070 ms of virtual time per character: a note
    // sounds and rests at most 65535 ms each, a rest at most 65535 ms.
    constexpr uint64_t BOUND_PER_CHARACTER_MS = 2 * 65535;
    const std::string alphabet = "ABCDEFGabcdefgLOPTSMNmlsn#+-.0123456789$ ,;X";
    std::mt19937 random(20080611);
    for (int i = 0; i < 3000; ++i) {
        std::string macro;
        const size_t n = random() % 254;
        for (size_t k = 0; k < n; ++k)
            macro += random() % 8 == 0 ? static_cast<char>(random() % 256)
                                       : alphabet[random() % alphabet.size()];
        start_with_script("");
        play_tune(macro);
        EXPECT_LE(machine().now_ms(), BOUND_PER_CHARACTER_MS * n) << macro;
        if (!machine().speaker().empty()) {
            EXPECT_EQ(machine().speaker().back().freq_hz, 0) << macro;
        }
    }
}
