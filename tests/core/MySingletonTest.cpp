/*
 * Checks that the shared state object is one instance whose fields go back to empty and zero on a
 * reset, and that its string accessors can run on two threads at once.
 */
#include "core/MySingleton.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MySingleton, StartsWithEmptyStringsAndZeroes) {
    MySingleton::resetForTesting();
    auto& s = MySingleton::getInstance();
    EXPECT_EQ(&s, &MySingleton::getInstance());
    EXPECT_EQ(s.severURLString(), "");
    EXPECT_EQ(s.updateLinks(), "");
    EXPECT_EQ(s.pushTypeView, 0);
    EXPECT_FALSE(s.hideShareBtn);
    s.setSeverURLString("http://tenant");
    s.pushTypeView = 104;
    MySingleton::resetForTesting();
    EXPECT_EQ(MySingleton::getInstance().severURLString(), "") << "a relaunch starts afresh";
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 0);
}

// The token upload reads the server address on its own thread while an initialisation answer writes it.
TEST(MySingleton, StringFieldsAreSafeToReadWhileWritten) {
    auto& s = MySingleton::getInstance();
    std::thread writer([&] {
        // Odd rounds write the long text and even rounds "b", so a torn read would match neither.
        for (int i = 0; i < 2000; ++i) s.setSeverURLString(i % 2 ? "http://a.example/long/enough/to/allocate" : "b");
    });
    for (int i = 0; i < 2000; ++i) {
        std::string v = s.severURLString();
        EXPECT_TRUE(v == "" || v == "b" || v == "http://a.example/long/enough/to/allocate");
    }
    // Joined before the test returns, since destroying a joinable std::thread ends the process.
    writer.join();
}

}  // namespace
