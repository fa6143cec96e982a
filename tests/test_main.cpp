// The test program: the edition the tests start in (cases switch it as they need), and main.
#include <gtest/gtest.h>

#include "tax/edition.h"

Edition edition = EDITION_A;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
