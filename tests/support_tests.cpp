// The tests' whole-picture compare: what it says and what it leaves behind on a mismatch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support.h"

// Changes two pixels in a copy of a 3 by 2 picture, then checks the compare's verdict and message
// and reads its three files back from a scratch folder.
TEST(SamePicture, names_the_first_differing_pixel_and_writes_the_three_pictures) {
    const Shot expected{3, 2, {0x000000, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0x000000}};
    EXPECT_TRUE(same_picture(expected, expected, "same"));

    const ScratchDir dir;
    Shot actual = expected;
    actual.rgb[2] = 0x00AA00; // (2, 0)
    actual.rgb[4] = 0x000000; // (1, 1)
    const testing::AssertionResult result = same_picture(actual, expected, "page", dir.path);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 pixels differ, the first at (2, 0): 00AA00 where 000000 was "
                           "expected"),
              std::string::npos)
        << message;
    EXPECT_EQ(read_shot(dir.path + "/page-actual.png").rgb, actual.rgb);
    EXPECT_EQ(read_shot(dir.path + "/page-expected.png").rgb, expected.rgb);
    const Shot diff = read_shot(dir.path + "/page-diff.png");
    // The four unchanged pixels are black, which darkening leaves at 0, so only the red ones stand
    // out.
    EXPECT_EQ(diff.rgb, (std::vector<uint32_t>{0, 0, 0xFF0000, 0, 0xFF0000, 0}));

    // Pictures of other sizes, and empty ones, never match.
    EXPECT_FALSE(same_picture(Shot{2, 3, actual.rgb}, expected, "size", dir.path));
    // Equal field by field, yet this must fail: read_shot returns an empty picture for an
    // unreadable file, so two failed reads would otherwise count as a match.
    EXPECT_FALSE(same_picture(Shot{}, Shot{}, "empty", dir.path));
}
