// The letter chart tool: the fixed layout others read it by.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support.h"

namespace {

struct Chart {
    cairo_surface_t* surface = nullptr;
    ~Chart() {
        if (surface) cairo_surface_destroy(surface);
    }
    bool lit(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        return (row[x] & 0xFFFFFF) != 0;
    }
};

} // namespace

TEST(LetterChart, draws_each_code_in_its_cell_with_the_pen_at_12_10) {
    const std::string path = temp_dir() + "/letters.png";
    ASSERT_EQ(std::system((std::string(LETTER_CHART_TOOL) + " " + path).c_str()), 0);
    Chart chart;
    chart.surface = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(chart.surface), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(chart.surface), 512);
    ASSERT_EQ(cairo_image_surface_get_height(chart.surface), 512);

    // 'H' (72) is row 4, column 8: cell (256, 128), pen (268, 138). Its left stem starts at
    // column 1, row 3; its bar is row 7; column 0 stays dark.
    EXPECT_TRUE(chart.lit(269, 141));
    EXPECT_TRUE(chart.lit(271, 145));
    EXPECT_FALSE(chart.lit(268, 141));
    EXPECT_FALSE(chart.lit(271, 144));
    // The underline mark (92), row 5, column 12: pen (396, 170); x 388 to 396 on row 184.
    for (int x = 388; x <= 396; ++x)
        EXPECT_TRUE(chart.lit(x, 184)) << x;
    EXPECT_FALSE(chart.lit(387, 184));
    EXPECT_FALSE(chart.lit(397, 184));

    // Every code with a form but the space shows something in its cell; no other cell does.
    int shown = 0;
    for (int code = 0; code < 256; ++code) {
        const int cx = code % 16 * 32, cy = code / 16 * 32;
        bool any = false;
        for (int y = cy; y < cy + 32 && !any; ++y)
            for (int x = cx; x < cx + 32 && !any; ++x)
                any = chart.lit(x, y);
        shown += any;
    }
    EXPECT_EQ(shown, 179);
}
