#include <gtest/gtest.h>

#include "engine/platform/DeviceInfo.h"

using namespace zazengine;

TEST(DeviceInfoTest, Md5TextOfStrings) {
    EXPECT_EQ(stringFromMD5(std::nullopt), std::nullopt);
    EXPECT_EQ(stringFromMD5(std::string()), std::nullopt);
    EXPECT_EQ(stringFromMD5(std::string("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(stringFromMD5(std::string("\xE4\xB8\xAD")), "aed1dfbc31703955e64806b799b67645");
}

TEST(DeviceInfoTest, IdentifiersAreDigestsOfTheMacAddress) {
    auto global = uniqueGlobalDeviceIdentifier();
    ASSERT_TRUE(global);
    EXPECT_EQ(global->size(), 32u);
    auto mac = macaddress();
    if (mac) {
        EXPECT_EQ(mac->size(), 17u);
        EXPECT_EQ(global, stringFromMD5(*mac));
    }
    EXPECT_GT(availableMemory(), 0);
}
