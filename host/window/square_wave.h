// The speaker's sound: a square wave made sample by sample for the audio device. Tone
// requests carry the time they were made and take effect at the sample of that time, one
// audio buffer later, so that a tone lasts exactly as long as it was asked to however the
// device's buffer boundaries fall. Free of SDL.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class SquareWave {
public:
    // The rise and fall of every tone: short enough not to be heard as a softer start,
    // long enough that starting and stopping make no click.
    static constexpr int RAMP_US = 2000;
    static constexpr double VOLUME = 0.18; // of full scale

    SquareWave(int sample_rate, int buffer_frames);

    // From the program's thread: at time_us (a steady clock in microseconds) the tone
    // becomes freq_hz; 0 stops it.
    void request(int64_t time_us, uint16_t freq_hz);

    // From the audio thread: the next frames samples, made at time now_us of the same clock.
    void render(int16_t* out, int frames, int64_t now_us);

private:
    struct Change {
        int64_t time_us;
        uint16_t freq_hz;
    };
    void follow_clock(int frames, int64_t now_us);

    const int rate_;
    const int64_t buffer_us_;
    const double ramp_step_;

    std::mutex lock_;
    std::vector<Change> pending_; // in time order

    // The audio thread's own state.
    std::vector<Change> taken_;
    int64_t sample_pos_ = 0; // samples made so far
    bool clock_known_ = false;
    double zero_us_ = 0;       // the time the first sample stands for
    uint16_t freq_hz_ = 0;     // the tone asked for, 0 while silent
    uint16_t sounding_hz_ = 0; // the tone being made, kept while it fades out
    double phase_ = 0;         // within one period, 0 to 1
    double level_ = 0;         // the ramp, 0 to 1
};
