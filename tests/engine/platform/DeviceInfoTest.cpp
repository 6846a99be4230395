/*
 * Checks that the device id is the MD5 text of the hardware address, first with the address the
 * host reports, then with addresses supplied through the platform hooks.
 */
#include <gtest/gtest.h>

#include "engine/platform/DeviceInfo.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"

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
    // An MD5 digest is 16 bytes, written here as two hex digits each.
    EXPECT_EQ(global->size(), 32u);
    auto mac = macaddress();
    if (mac) {
        // Six groups of two hex digits and five colons: 6 * 2 + 5 = 17.
        EXPECT_EQ(mac->size(), 17u);
        EXPECT_EQ(global, stringFromMD5(*mac));
    }
    EXPECT_GT(availableMemory(), 0);
}

// A device without a hardware address has no device id: never one digest shared by every such device.
TEST(DeviceInfoTest, TheDeviceIdComesFromTheHardwareAddressOrIsNil) {
    struct Case {
        const char* what;
        std::optional<std::string> address;
        std::string id;
    } cases[] = {
        {"address", std::string("00:1A:2B:3C:4D:5E"), *stringFromMD5(std::string("00:1A:2B:3C:4D:5E"))},
        {"none", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        PlatformHooks hooks;
        // The hook refers to the row by reference, so it must be replaced or cleared before the
        // table goes away.
        hooks.hardwareAddress = [&] { return c.address; };
        VSetPlatformHooks(hooks);
        EXPECT_EQ(uniqueGlobalDeviceIdentifier().value_or(""), c.id) << c.what;
        CVString id;
        VGetDeviceId(id);
        // Compare is skipped for the empty id, so the length check is what covers that row.
        EXPECT_EQ(id.GetLength(), int(c.id.size())) << c.what;
        if (!c.id.empty()) {
            EXPECT_EQ(id.Compare(c.id.c_str()), 0) << c.what;
        }
    }
    VSetPlatformHooks({});
}
