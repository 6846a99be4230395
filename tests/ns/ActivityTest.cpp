// The process-wide activity count: a token holds its piece of work from begin() until it is reset,
// replaced, moved from or destroyed, on whichever thread; the names come once each, in the order begun;
// work on its own and work on the clock are asked for apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/ns/Activity.h"

namespace {

bool named(const char* what) {
    auto names = ns::Activity::pending();
    return std::find(names.begin(), names.end(), what) != names.end();
}

TEST(ActivityTest, ATokenHoldsItsWorkUntilItsEnd) {
    const auto before = ns::Activity::count();
    struct Case {
        const char* name;
        void (*end)(ns::Activity::Token&);
    };
    const Case cases[] = {
        {"reset", [](ns::Activity::Token& t) { t.reset(); }},
        {"replaced by an empty token", [](ns::Activity::Token& t) { t = ns::Activity::Token(); }},
        {"moved into one that goes", [](ns::Activity::Token& t) { ns::Activity::Token gone(std::move(t)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto token = ns::Activity::begin("activity test work");
        EXPECT_TRUE(token);
        EXPECT_TRUE(ns::Activity::isPending());
        EXPECT_EQ(ns::Activity::count(), before + 1);
        EXPECT_TRUE(named("activity test work"));
        c.end(token);
        EXPECT_FALSE(token);
        EXPECT_EQ(ns::Activity::count(), before);
        EXPECT_FALSE(named("activity test work"));
    }
    {
        auto scoped = ns::Activity::begin("activity test scoped");
        EXPECT_EQ(ns::Activity::count(), before + 1);
    }
    EXPECT_EQ(ns::Activity::count(), before);
}

TEST(ActivityTest, AssigningOverAHeldTokenEndsItsOldWork) {
    const auto before = ns::Activity::count();
    auto first = ns::Activity::begin("activity test first");
    auto second = ns::Activity::begin("activity test second");
    first = std::move(second);
    EXPECT_EQ(ns::Activity::count(), before + 1);
    EXPECT_FALSE(named("activity test first"));
    EXPECT_TRUE(named("activity test second"));
    first.reset();
    first.reset();  // twice is harmless
    EXPECT_EQ(ns::Activity::count(), before);
}

TEST(ActivityTest, NamesComeOnceEachInTheOrderBegun) {
    auto a = ns::Activity::begin("activity test b");
    auto b = ns::Activity::begin("activity test a");
    auto c = ns::Activity::begin("activity test b");
    auto names = ns::Activity::pending();
    auto first = std::find(names.begin(), names.end(), "activity test b");
    auto second = std::find(names.begin(), names.end(), "activity test a");
    ASSERT_NE(first, names.end());
    ASSERT_NE(second, names.end());
    EXPECT_LT(first, second);
    EXPECT_EQ(std::count(names.begin(), names.end(), "activity test b"), 1);
    a.reset();  // the other "b" still runs
    EXPECT_TRUE(named("activity test b"));
}

// A run waits in real time only for work on its own: work on the clock (an animation, a gesture's timer)
// counts and is named like any other, but never answers for the other pace.
TEST(ActivityTest, EachPaceIsAskedForApart) {
    using Pace = ns::Activity::Pace;
    struct Case {
        const char* name;
        Pace pace, other;
    };
    const Case cases[] = {
        {"on its own", Pace::OnItsOwn, Pace::OnTheClock},
        {"on the clock", Pace::OnTheClock, Pace::OnItsOwn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(ns::Activity::isPending(c.pace));
        ASSERT_FALSE(ns::Activity::isPending(c.other));
        auto token = ns::Activity::begin("activity test paced", c.pace);
        EXPECT_TRUE(ns::Activity::isPending(c.pace));
        EXPECT_FALSE(ns::Activity::isPending(c.other));
        EXPECT_TRUE(ns::Activity::isPending());
        EXPECT_TRUE(named("activity test paced"));
        token.reset();
        EXPECT_FALSE(ns::Activity::isPending(c.pace));
    }
    auto plain = ns::Activity::begin("activity test plain");
    EXPECT_TRUE(ns::Activity::isPending(Pace::OnItsOwn)) << "work on its own unless said otherwise";
}

// Workers take and drop tokens, some handed over to another thread to end there, while the main thread
// asks: the count is back where it started once they are done (the thread checker sees the rest).
TEST(ActivityTest, TokensTakenAndDroppedOnManyThreadsBalance) {
    const auto before = ns::Activity::count();
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    std::vector<ns::Activity::Token> handed(4);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) {
                auto t = ns::Activity::begin(i % 2 ? "activity test odd" : "activity test even");
                if (i == 1999) handed[w] = std::move(t);
            }
        });
    }
    go = true;
    for (int i = 0; i < 200; ++i) {
        (void)ns::Activity::pending();
        (void)ns::Activity::isPending();
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(ns::Activity::count(), before + 4);
    std::thread ender([&] { handed.clear(); });
    ender.join();
    EXPECT_EQ(ns::Activity::count(), before);
}

}  // namespace
