// The window host's speaker through the sound card: a square wave made by the device's
// callback, and a thread of its own that starts and stops the device, and loads and unloads
// the sound library, as the wave decides, so that the program never waits for the library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "backends/window/square_wave.h"

class WindowSound {
public:
    WindowSound() = default;
    ~WindowSound() { stop(); }
    WindowSound(const WindowSound&) = delete;
    WindowSound& operator=(const WindowSound&) = delete;

    // Makes the wave and starts the thread; until then the speaker is silent.
    void start();
    // The tone from now on: freq_hz, or silence for 0.
    void tone(uint16_t freq_hz);
    // Ends the thread, which closes the device and unloads the library.
    void stop();

private:
    static void audio_callback(void* self, uint8_t* stream, int len);
    void wake();
    void run();
    bool start_audio();
    void stop_audio();

    // The sound thread alone opens and closes the library and the device.
    std::unique_ptr<SquareWave> wave_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool ends_ = false;                 // under lock_
    std::atomic<bool> no_sound_{false}; // no device could be opened: the speaker is silent
    bool audio_library_ = false;        // the sound thread's own
    uint32_t audio_ = 0;                // the sound thread's own: its SDL_AudioDeviceID
};
