// Showing the page in the window: pushed to the window's own surface, only the rectangles
// that changed, at most once a display frame, and at once after the program took a key.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/shared/page_scaling.h"

struct SDL_Window;
struct SDL_Surface;

class WindowPresenter {
public:
    explicit WindowPresenter(SDL_Window* window) : window_(window) {}

    // The display's frame, when it is known.
    void set_frame_us(int64_t frame_us) { frame_us_ = frame_us; }
    // The window shows the page from now on; the first present repaints all.
    void show() {
        shown_ = true;
        full_repaint_ = true;
    }
    // The window no longer shows the page.
    void hide() { shown_ = false; }
    // The next present repaints all: a resize, an expose, a change to full screen.
    void repaint_all() { full_repaint_ = true; }
    // The program took a key: the next present is due at once.
    void key_taken() { key_since_present_ = true; }

    // Whether the program drew since the last look: the page's changed rectangle grew.
    bool drew_since_last_look();
    // How long until a present is due, 0 for now; negative when none is wanted.
    int64_t due_us() const;
    void present_if_due();
    void present();

private:
    bool wanted() const;
    void fill_letter_box(SDL_Surface* surf) const;

    SDL_Window* window_;
    bool shown_ = false;
    bool full_repaint_ = true;
    int64_t frame_us_ = 1000000 / 60;
    int64_t last_present_us_ = 0;
    // The program took a key since the last present: what it draws for it is shown at once,
    // not a frame after the clock's or the prompt's last change.
    bool key_since_present_ = false;
    PictureFit fit_;
    std::vector<uint8_t> last_shown_; // the page as the window shows it
    int laid_out_w_ = -1, laid_out_h_ = -1, laid_out_page_w_ = -1, laid_out_page_h_ = -1;
    // The page's changed rectangle as the last poll saw it: a poll that sees it grow knows
    // that the program drew.
    bool seen_dirty_ = false;
    int16_t seen_x1_ = 0, seen_y1_ = 0, seen_x2_ = 0, seen_y2_ = 0;
};
