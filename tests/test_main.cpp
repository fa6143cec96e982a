// The test program: the edition the tests start in (cases switch it as they need), and main.
#include <gtest/gtest.h>

#include "tax/edition.h"
#include "tests/support.h"

Edition edition = EDITION_A;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    remove_temp_dirs_after_each_test();
    return RUN_ALL_TESTS();
}
