// The speaker's sound: a square wave made sample by sample for the audio device. Tone
// requests carry the time they were made and take effect at the sample of that time, one
// audio buffer later, so that a tone lasts exactly as long as it was asked to however the
// device's buffer boundaries fall. It also decides when the device runs: only from a tone
// until the sound has died away, so that a silent speaker costs no audio thread. Free of SDL.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class SquareWave {
public:
    // The rise and fall of every tone: short enough not to be heard as a softer start,
    // long enough that starting and stopping make no click.
    static constexpr int RAMP_US = 2000;
    static constexpr double VOLUME = 0.18; // of full scale
    // Whole silent buffers, with no change waiting, after which the device may stop: the
    // fade-out has been played by then, so stopping cuts no sound.
    static constexpr int STOP_AFTER_BUFFERS = 2;

    SquareWave(int sample_rate, int buffer_frames);

    // From the program's thread: at time_us (a steady clock in microseconds) the tone
    // becomes freq_hz; 0 stops it.
    void request(int64_t time_us, uint16_t freq_hz);

    // From the audio thread: the next frames samples, made at time now_us of the same clock.
    // True when this buffer completes the silence after which the device may stop.
    bool render(int16_t* out, int frames, int64_t now_us);

    // What the one thread that starts and stops the device should do, given whether it runs.
    enum class DeviceStep { KEEP, START, STOP };
    DeviceStep device_step(bool running);

    // The device is about to start (again) with this rate and buffer, and no render runs:
    // the clock starts afresh with its first buffer.
    void restart(int sample_rate, int buffer_frames);

private:
    struct Change {
        int64_t time_us;
        uint16_t freq_hz;
    };
    void follow_clock(int64_t now_us);

    int rate_;
    int64_t buffer_us_;
    double ramp_step_;

    std::mutex lock_;
    std::vector<Change> pending_; // in time order

    // The audio thread's own state.
    std::vector<Change> taken_;
    int64_t sample_pos_ = 0; // samples made so far
    bool clock_known_ = false;
    double zero_us_ = 0;                 // the time the first sample stands for
    uint16_t freq_hz_ = 0;               // the tone asked for, 0 while silent
    uint16_t sounding_hz_ = 0;           // the tone being made, kept while it fades out
    double phase_ = 0;                   // within one period, 0 to 1
    double level_ = 0;                   // the ramp, 0 to 1
    std::atomic<int> silent_buffers_{0}; // whole silent buffers in a row, nothing waiting
};
