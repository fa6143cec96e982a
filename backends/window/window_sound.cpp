// The speaker's device and library, run by the sound thread.
#include "backends/window/window_sound.h"

#include <SDL.h>

#include <chrono>

#include "backends/window/quiet_stderr.h"
#include "backends/window/window_clock.h"

namespace {

constexpr int AUDIO_RATE = 48000;
constexpr int AUDIO_FRAMES = 480; // 10 ms: short tones neither vanish nor stretch
// How long the sound library stays loaded after the device stopped. Starting it again costs
// some ms and stopping it up to a tenth of a second (it ends its device-watching thread), too
// much between two notes of a tune; left loaded, that thread wakes ten times a second.
constexpr auto AUDIO_LIBRARY_HELD = std::chrono::seconds(2);

} // namespace

void WindowSound::start() {
    // The rate and buffer are the device's, set each time it opens.
    wave_ = std::make_unique<SquareWave>(AUDIO_RATE, AUDIO_FRAMES);
    thread_ = std::thread([this] { run(); });
}

void WindowSound::audio_callback(void* self, uint8_t* stream, int len) {
    auto* h = static_cast<WindowSound*>(self);
    if (h->wave_->render(reinterpret_cast<int16_t*>(stream), len / 2, steady_us())) h->wake();
}

void WindowSound::tone(uint16_t freq_hz) {
    if (!wave_ || no_sound_) return;
    wave_->request(steady_us(), freq_hz);
    wake();
}

void WindowSound::wake() {
    { std::lock_guard<std::mutex> hold(lock_); }
    wake_.notify_one();
}

// Starts the device when a tone waits and stops it when the wave has died away, as the wave
// decides; unloads the sound library a while after the device stopped.
void WindowSound::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        SquareWave::DeviceStep step = SquareWave::DeviceStep::KEEP;
        const auto due = [&] {
            if (ends_) return true;
            if (no_sound_) return false;
            step = wave_->device_step(audio_ != 0);
            return step != SquareWave::DeviceStep::KEEP;
        };
        if (audio_library_ && !audio_) {
            if (!wake_.wait_for(hold, AUDIO_LIBRARY_HELD, due)) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                audio_library_ = false;
                continue;
            }
        } else {
            wake_.wait(hold, due);
        }
        if (ends_) break;
        // Unlocked: closing a device waits for its thread, which may be asking to wake this one.
        hold.unlock();
        if (step == SquareWave::DeviceStep::STOP) {
            stop_audio();
        } else if (!start_audio()) {
            no_sound_ = true;
            if (audio_library_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audio_library_ = false;
        }
        hold.lock();
    }
    hold.unlock();
    stop_audio();
    if (audio_library_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_library_ = false;
}

bool WindowSound::start_audio() {
    // Without a sound device the speaker is silent; that is no error.
    QuietStderr quiet;
    if (!audio_library_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audio_library_ = true;
    }
    SDL_AudioSpec want{}, got{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = AUDIO_FRAMES;
    want.callback = audio_callback;
    want.userdata = this;
    // The buffer stays 10 ms: SDL's dummy driver, left to choose its own, writes past it.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) return false;
    // The device opens paused: the wave is the sound thread's until it plays.
    wave_->restart(got.freq, got.samples);
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void WindowSound::stop_audio() {
    if (audio_) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

void WindowSound::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ends_ = true;
    }
    wake_.notify_one();
    thread_.join();
}
