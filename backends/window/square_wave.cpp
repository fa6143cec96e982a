// The square-wave generator and its clock, which places each tone change at its sample.
#include "backends/window/square_wave.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the clock estimate may creep later each buffer: it follows a device that runs a
// little slow, and forgets an early estimate, without following every late callback.
constexpr double CREEP_US = 4;

// The smoothing of a square wave's edge that keeps high notes from sounding rough.
double edge_blend(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

} // namespace

SquareWave::SquareWave(int sample_rate, int buffer_frames) { restart(sample_rate, buffer_frames); }

void SquareWave::restart(int sample_rate, int buffer_frames) {
    rate_ = sample_rate;
    buffer_us_ = int64_t{buffer_frames} * 1000000 / sample_rate;
    ramp_step_ = 1e6 / (double{RAMP_US} * sample_rate);
    clock_known_ = false;
    silent_buffers_ = 0;
}

void SquareWave::request(int64_t time_us, uint16_t freq_hz) {
    std::lock_guard<std::mutex> hold(lock_);
    pending_.push_back({time_us, freq_hz});
}

SquareWave::DeviceStep SquareWave::device_step(bool running) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running) return pending_.empty() ? DeviceStep::KEEP : DeviceStep::START;
    return pending_.empty() && silent_buffers_ >= STOP_AFTER_BUFFERS ? DeviceStep::STOP
                                                                     : DeviceStep::KEEP;
}

void SquareWave::follow_clock(int64_t now_us) {
    // The buffer asked for now stands for the buffer's time that has just gone by, so that
    // a request made since the last buffer still finds its sample ahead of it.
    const double seen =
        static_cast<double>(now_us - buffer_us_) - static_cast<double>(sample_pos_) * 1e6 / rate_;
    if (!clock_known_ || seen - zero_us_ > 3.0 * static_cast<double>(buffer_us_)) {
        // The first buffer of a run, or the device stalled: start the clock again here. A
        // device that came later than a buffer after a change still plays it whole, from
        // this buffer on, rather than cut its start.
        zero_us_ = seen;
        if (!taken_.empty()) {
            const double earliest = static_cast<double>(taken_.front().time_us) -
                                    static_cast<double>(sample_pos_) * 1e6 / rate_;
            zero_us_ = std::min(zero_us_, earliest);
        }
        clock_known_ = true;
        return;
    }
    // Callbacks come late, never early: the earliest one tells the device's clock best.
    zero_us_ = std::min(zero_us_ + CREEP_US, seen);
}

bool SquareWave::render(int16_t* out, int frames, int64_t now_us) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        taken_.insert(taken_.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }
    follow_clock(now_us);
    bool sounded = false;
    const double full = VOLUME * 32767.0;
    size_t next = 0;
    for (int i = 0; i < frames; ++i) {
        const double sample_us = zero_us_ + static_cast<double>(sample_pos_ + i) * 1e6 / rate_;
        while (next < taken_.size() && static_cast<double>(taken_[next].time_us) <= sample_us) {
            const uint16_t f = taken_[next++].freq_hz;
            freq_hz_ = f;
            if (f == 0) continue;
            if (level_ == 0) phase_ = 0; // a tone out of silence starts on a rising edge
            sounding_hz_ = f;
        }
        const double target = freq_hz_ ? 1.0 : 0.0;
        if (level_ < target)
            level_ = std::min(target, level_ + ramp_step_);
        else if (level_ > target)
            level_ = std::max(target, level_ - ramp_step_);
        if (level_ == 0 || sounding_hz_ == 0) {
            out[i] = 0;
            continue;
        }
        const double dt = static_cast<double>(sounding_hz_) / rate_;
        double v = 0;
        if (dt < 0.5) { // above half the sample rate nothing can be heard
            v = (phase_ < 0.5 ? 1.0 : -1.0) + edge_blend(phase_, dt) -
                edge_blend(std::fmod(phase_ + 0.5, 1.0), dt);
            phase_ += dt;
            if (phase_ >= 1.0) phase_ -= 1.0;
        }
        out[i] =
            static_cast<int16_t>(std::lround(std::clamp(v * level_ * full, -32767.0, 32767.0)));
        sounded = true;
    }
    taken_.erase(taken_.begin(), taken_.begin() + static_cast<std::ptrdiff_t>(next));
    sample_pos_ += frames;
    if (sounded || freq_hz_ != 0 || !taken_.empty()) {
        silent_buffers_ = 0;
        return false;
    }
    return ++silent_buffers_ == STOP_AFTER_BUFFERS;
}
