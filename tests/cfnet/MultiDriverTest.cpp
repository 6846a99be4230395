// The per-thread transfer driver's memory of connection ids: bounded, the most recent kept.
#include <gtest/gtest.h>

#include "platform/cfnet/MultiDriver.h"

namespace {

TEST(MultiDriver, RemembersOnlyTheMostRecentStreamIDs) {
    auto driver = std::make_shared<cfnet::MultiDriver>();
    const int kept = int(cfnet::MultiDriver::kStreamIDsKept);
    EXPECT_FALSE(driver->knowsStreamID(1));
    for (int id = 1; id <= kept + 10; ++id) driver->rememberStreamID(id);
    // Remembered again, a known id does not push another out.
    driver->rememberStreamID(kept + 10);
    EXPECT_FALSE(driver->knowsStreamID(1));
    EXPECT_FALSE(driver->knowsStreamID(10));
    EXPECT_TRUE(driver->knowsStreamID(11));
    EXPECT_TRUE(driver->knowsStreamID(kept + 10));
}

}  // namespace
