// The test program of the tests the web build runs under node: the edition they start in
// (cases switch it as they need), and main.
#include <gtest/gtest.h>

#include "tax/edition.h"

Edition edition = EDITION_A;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
