// The least an SDL program in a window can cost, for the window figures to stand beside: the
// same kind of window as the program's (its own surface, shown at once), doing one thing.
//
// Usage: bare_window empty|clock|clock-audio|keys
//   empty        fills the window once and waits: the start of a window with its first frame
//   clock        redraws a small field just after each whole second of the wall clock
//   clock-audio  the same, holding an open audio device of 10 ms buffers that plays silence
//   keys         redraws a field at the window's centre at each key
// Esc or closing the window ends it.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

int64_t wall_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void silence(void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }

void fill(SDL_Window* w, const SDL_Rect* r, Uint8 grey) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (!s) return;
    SDL_FillRect(s, r, SDL_MapRGB(s->format, grey, grey, grey));
    if (r)
        SDL_UpdateWindowSurfaceRects(w, r, 1);
    else
        SDL_UpdateWindowSurface(w);
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc == 2 ? argv[1] : "";
    const bool clock = std::strcmp(mode, "clock") == 0 || std::strcmp(mode, "clock-audio") == 0;
    const bool keys = std::strcmp(mode, "keys") == 0;
    if (!clock && !keys && std::strcmp(mode, "empty") != 0) {
        std::fprintf(stderr, "usage: bare_window empty|clock|clock-audio|keys\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* w = SDL_CreateWindow("bare_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     1280, 960, 0);
    if (!w) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    if (std::strcmp(mode, "clock-audio") == 0) {
        SDL_AudioSpec want{}, got{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 480;
        want.callback = silence;
        SDL_AudioDeviceID dev = 0;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            dev = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (!dev) {
            std::fprintf(stderr, "bare_window: no audio device: %s\n", SDL_GetError());
            return 1;
        }
        SDL_PauseAudioDevice(dev, 0);
    }
    fill(w, nullptr, 160);
    const SDL_Rect field{600, 440, 80, 80};
    Uint8 grey = 0;
    for (;;) {
        int timeout_ms = -1;
        if (clock) timeout_ms = static_cast<int>((1000000 - wall_us() % 1000000) / 1000 + 1);
        SDL_Event e;
        const bool got =
            timeout_ms < 0 ? SDL_WaitEvent(&e) == 1 : SDL_WaitEventTimeout(&e, timeout_ms) == 1;
        if (!got) {
            if (clock) fill(w, &field, grey ^= 255); // a new second
            continue;
        }
        if (e.type == SDL_QUIT) break;
        if (e.type != SDL_KEYDOWN) continue;
        if (e.key.keysym.sym == SDLK_ESCAPE) break;
        if (keys) fill(w, &field, grey ^= 255);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
