// Where the page goes in the window and how it is scaled there: whole-number scales,
// nearest-neighbour pixels, letter-boxed, the picture kept at 4:3. Free of SDL.
#pragma once

#include <cstdint>
#include <vector>

#include "host/screen.h"

// The page's place in the window's pixels. The picture is scale_x * page width by
// scale_y * page height pixels with its top-left corner at (left, top), which may lie
// outside the window when not even the smallest picture fits.
struct PictureFit {
    int scale_x = 1, scale_y = 1;
    int left = 0, top = 0;
    int width = 0, height = 0;
    bool operator==(const PictureFit&) const = default;
};

// The largest picture that fits in out_w x out_h, centred. Among the scales that fit it takes
// the largest one whose shape is within a tenth of 4:3, or the closest one when none is.
PictureFit fit_picture(int page_w, int page_h, int out_w, int out_h);

// The page in a browser's box of out_w x out_h device pixels, which may be as small as a
// phone's: the whole-number picture of fit_picture when it fits and fills at least two thirds
// of the width or the height of the largest 4:3 picture the box holds; otherwise that 4:3
// picture itself, drawn sharp: the page scaled up by up_x, up_y (the whole numbers below the
// picture's scales, at least 1) with nearest pixels, then smoothed to the picture's size.
struct PageView {
    bool smoothed = false;
    int up_x = 1, up_y = 1;
    int left = 0, top = 0;
    int width = 0, height = 0;
    bool operator==(const PageView&) const = default;
};
PageView fit_page_view(int page_w, int page_h, int out_w, int out_h);

// The window size of a picture scale_x page pixels wide, as fit_picture would lay it out.
PictureFit picture_at_scale(int page_w, int page_h, int scale_x);

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// A window's pixel memory.
struct PixelTarget {
    uint8_t* pixels;
    int pitch_bytes;
    int width, height;
    int bytes_per_pixel; // 1 to 4; pixels stored low byte first
};

// Draws page columns x1..x2 of rows y1..y2 (inclusive, cut to the page) scaled into the
// target, each index as shown[index]; returns the target pixels written (cut to the
// target; empty when nothing shows).
PixelRect scale_page_rect(const Screen& s, const uint32_t shown[256], const PictureFit& fit, int x1,
                          int y1, int x2, int y2, const PixelTarget& target);

// A rectangle of page pixels, corners inclusive.
struct PageRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool operator==(const PageRect&) const = default;
};

// Changed rows this close together are shown as one rectangle: a few more pixels cost less
// than another rectangle to push.
constexpr int MERGE_ROWS = 8;

// The parts of the page's columns x1..x2 of rows y1..y2 (cut to the page) whose pixels differ
// from last_shown, the page as it was last shown, as at most `most` rectangles from top to
// bottom, each as narrow as its rows' changes; the last one takes in whatever more changed.
// last_shown is brought up to date there; one of another size than the page stands for
// nothing shown: the whole rectangle has changed, and last_shown becomes the page.
int changed_rects(const Screen& s, std::vector<uint8_t>& last_shown, int x1, int y1, int x2, int y2,
                  PageRect* out, int most);
