// The icon maker: a text drawing scaled into a square, its pixels kept square, in the start
// screen's yellow on black with the background around it transparent.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// The icon made from drawing at size px, as premultiplied 0xAARRGGBB values row by row;
// empty when the tool failed or wrote no PNG.
std::vector<uint32_t> make_icon(const std::string& drawing, int size) {
    const std::string dir = temp_dir();
    std::ofstream(dir + "/drawing.txt") << drawing;
    const std::string command = std::string(MAKE_ICON_TOOL) + " " + dir + "/drawing.txt " +
                                std::to_string(size) + " " + dir + "/icon.png";
    if (std::system(command.c_str()) != 0) return {};
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir + "/icon.png").c_str());
    std::vector<uint32_t> pixels;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(png) == size && cairo_image_surface_get_height(png) == size) {
        const unsigned char* data = cairo_image_surface_get_data(png);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels.push_back(reinterpret_cast<const uint32_t*>(
                    data + static_cast<size_t>(y) * cairo_image_surface_get_stride(png))[x]);
    }
    cairo_surface_destroy(png);
    return pixels;
}

constexpr uint32_t CLEAR = 0, YELLOW = 0xFFFFFF55, BLACK = 0xFF000000;

} // namespace

TEST(Icon, drawing_scaled_by_a_whole_number_keeps_sharp_square_pixels_and_is_centred) {
    // Six by four at 12 px: each drawing pixel is 2 x 2, and rows 0, 1, 10 and 11 square the
    // icon. The '.' corners touch the edge and are background; the '.' inside the frame are
    // black.
    const std::vector<uint32_t> icon = make_icon("; a frame\n"
                                                 ".####.\n"
                                                 "#....#\n"
                                                 "#.##.#\n"
                                                 ".####.\n",
                                                 12);
    ASSERT_EQ(icon.size(), 144u);
    auto at = [&](int x, int y) { return icon[y * 12 + x]; };
    struct Expect {
        int x, y;
        uint32_t argb;
    };
    const Expect expected[] = {
        {0, 0, CLEAR},  {11, 1, CLEAR}, {0, 10, CLEAR}, {11, 11, CLEAR}, // the margin
        {0, 2, CLEAR},  {1, 3, CLEAR},  {11, 2, CLEAR}, {0, 9, CLEAR},   // the corners
        {2, 2, YELLOW}, {3, 3, YELLOW}, {0, 4, YELLOW}, {9, 9, YELLOW},  // the frame
        {2, 4, BLACK},  {9, 5, BLACK},  {3, 7, BLACK},  {8, 6, BLACK},   // inside it
        {4, 6, YELLOW}, {7, 7, YELLOW},                                  // the bar in it
    };
    for (const Expect& e : expected)
        EXPECT_EQ(at(e.x, e.y), e.argb) << "pixel (" << e.x << ", " << e.y << ")";
}

TEST(Icon, icon_pixel_over_several_drawing_pixels_takes_their_shares) {
    // Two by two at 1 px: half the area is yellow and the two '.' touch the edge, so the one
    // pixel is yellow at half cover.
    const std::vector<uint32_t> icon = make_icon("#.\n.#\n", 1);
    ASSERT_EQ(icon.size(), 1u);
    const uint32_t alpha = icon[0] >> 24, red = (icon[0] >> 16) & 0xFF,
                   green = (icon[0] >> 8) & 0xFF, blue = icon[0] & 0xFF;
    EXPECT_NEAR(alpha, 128, 1);
    EXPECT_EQ(red, alpha); // premultiplied: full red and green, a third of blue
    EXPECT_EQ(green, alpha);
    EXPECT_NEAR(blue, alpha / 3, 1);
}
