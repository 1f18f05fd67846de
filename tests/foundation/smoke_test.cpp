// Smoke test: the core links and reports the product version.
#include "foundation/zkVersion.h"

#include <gtest/gtest.h>

#include <string>

TEST(Smoke, ProductVersionIsOneText)
{
    EXPECT_EQ(std::string(ZK::kVersionString), "5.2.4");
    EXPECT_EQ(ZK::kVersionMajor, 5);
    EXPECT_EQ(ZK::kVersionMinor, 2);
    EXPECT_EQ(ZK::kVersionPatch, 4);
}
