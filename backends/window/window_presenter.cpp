// Scaling the page into the window's surface and pushing what changed.
#include "backends/window/window_presenter.h"

#include <SDL.h>

#include <algorithm>

#include "backends/window/window_clock.h"
#include "host/screen.h"

namespace {

// The most rectangles one present pushes; what changed beyond them goes with the last.
constexpr int MAX_PRESENT_RECTS = 8;

} // namespace

// Compares the page's changed rectangle with the one the previous call stored, then stores the
// current one. Drawing that leaves the rectangle as it was does not count.
bool WindowPresenter::drew_since_last_look() {
    const Screen& s = screen();
    const bool drew =
        s.dirty && (!seen_dirty_ || s.dirty_x1 != seen_x1_ || s.dirty_y1 != seen_y1_ ||
                    s.dirty_x2 != seen_x2_ || s.dirty_y2 != seen_y2_);
    seen_dirty_ = s.dirty;
    seen_x1_ = s.dirty_x1, seen_y1_ = s.dirty_y1, seen_x2_ = s.dirty_x2, seen_y2_ = s.dirty_y2;
    return drew;
}

// While the window is not shown nothing is wanted, and the page's change flags stay set until a
// present clears them.
bool WindowPresenter::wanted() const {
    const Screen& s = screen();
    return shown_ && (s.dirty || s.background_changed || full_repaint_);
}

int64_t WindowPresenter::due_us() const {
    // Callers test for a negative value and then block for their own longest time.
    if (!wanted()) return -1;
    if (key_since_present_) return 0;
    // With a frame of 16666 us and the last present 10000 us ago, 6666 us are left.
    const int64_t due = last_present_us_ + frame_us_ - steady_us();
    return due > 0 ? due : 0;
}

void WindowPresenter::present_if_due() {
    if (wanted() && (key_since_present_ || steady_us() - last_present_us_ >= frame_us_)) present();
}

void WindowPresenter::present() {
    // Stamped before the early returns: a present that fails halfway then waits out a frame, where
    // a due time still at 0 would have the waits spin.
    last_present_us_ = steady_us();
    key_since_present_ = false;
    if (!shown_) return;
    Screen& s = screen();
    SDL_Surface* surf = SDL_GetWindowSurface(window_);
    if (!surf) return; // tried again a frame later
    // The fit depends on these four sizes alone. The stored ones start at -1, so the first present
    // always computes it.
    if (surf->w != laid_out_w_ || surf->h != laid_out_h_ || s.width_px != laid_out_page_w_ ||
        s.height_px != laid_out_page_h_) {
        fit_ = fit_picture(s.width_px, s.height_px, surf->w, surf->h);
        laid_out_w_ = surf->w, laid_out_h_ = surf->h;
        laid_out_page_w_ = s.width_px, laid_out_page_h_ = s.height_px;
        full_repaint_ = true;
    }
    // A new background alters colours but not page pixels, so comparing pixels would miss it.
    if (s.background_changed) full_repaint_ = true;
    uint32_t shown[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = shown_rgb(s, static_cast<uint8_t>(i));
        shown[i] = SDL_MapRGB(surf->format, static_cast<Uint8>(rgb >> 16),
                              static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
    }
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return;
    const PixelTarget target{static_cast<uint8_t*>(surf->pixels), surf->pitch, surf->w, surf->h,
                             surf->format->BytesPerPixel};
    // The bars are filled through SDL with the surface unlocked; the lock is taken again for
    // writing pixels directly.
    if (full_repaint_) {
        if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
        fill_letter_box(surf);
        if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return;
        scale_page_rect(s, shown, fit_, 0, 0, s.width_px - 1, s.height_px - 1, target);
        if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
        SDL_UpdateWindowSurface(window_);
        // The later partial presents compare against this copy.
        last_shown_ = s.pixels;
    } else {
        // Only what differs from the page as last shown: the program often draws again what
        // was there, and the box around all it drew can be most of the page.
        PageRect changed[MAX_PRESENT_RECTS];
        const int n = s.dirty ? changed_rects(s, last_shown_, s.dirty_x1, s.dirty_y1, s.dirty_x2,
                                              s.dirty_y2, changed, MAX_PRESENT_RECTS)
                              : 0;
        SDL_Rect pushed[MAX_PRESENT_RECTS];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const PageRect& c = changed[i];
            const PixelRect r = scale_page_rect(s, shown, fit_, c.x1, c.y1, c.x2, c.y2, target);
            // A changed rectangle can come out empty once scaled; it is not pushed.
            if (r.w > 0 && r.h > 0) pushed[m++] = {r.x, r.y, r.w, r.h};
        }
        if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
        if (m > 0) SDL_UpdateWindowSurfaceRects(window_, pushed, m);
    }
    // Cleared only here, so an early return above leaves the changes for the next present.
    // Resetting seen_dirty_ lets the next drawing count even if it covers the same rectangle.
    s.dirty = false;
    s.background_changed = false;
    full_repaint_ = false;
    seen_dirty_ = false;
}

// Black bars where the picture does not reach, and only there: the picture covers the rest.
void WindowPresenter::fill_letter_box(SDL_Surface* surf) const {
    // Clamped to the surface, since the bars must stay inside it. The side bars run only between
    // top and bottom, so no two bars overlap: a 1280x960 picture at 320,60 on a 1920x1080 surface
    // gets bars 60 high above and below and 320 wide at the sides.
    const int left = std::max(fit_.left, 0), top = std::max(fit_.top, 0);
    const int right = std::min(fit_.left + fit_.width, surf->w);
    const int bottom = std::min(fit_.top + fit_.height, surf->h);
    const SDL_Rect bars[4] = {{0, 0, surf->w, top},
                              {0, bottom, surf->w, surf->h - bottom},
                              {0, top, left, bottom - top},
                              {right, top, surf->w - right, bottom - top}};
    const Uint32 black = SDL_MapRGB(surf->format, 0, 0, 0);
    for (const SDL_Rect& r : bars)
        if (r.w > 0 && r.h > 0) SDL_FillRect(surf, &r, black);
}
