#include <gtest/gtest.h>

#include "platform/ns/Foundation.h"

using namespace ns;

TEST(Dictionary, EnumeratesInInsertionOrder) {
    auto d = MutableDictionary::dictionary();
    for (auto k : {"z", "a", "m", "b"}) d->setObject(num(1), k);
    d->removeObjectForKey("a");
    d->setObject(num(2), "a");
    d->setObject(num(3), "z");  // replacing keeps the place
    std::string order;
    for (const Id& k : *d) order += *asString(k);
    EXPECT_EQ(order, "zmba");
    EXPECT_TRUE(isEqual((*d)["z"], num(3)));
}
