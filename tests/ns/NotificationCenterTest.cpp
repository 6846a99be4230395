/*
 * Checks which registrations a posted notification reaches, on which thread they run, and when
 * they stop. Handlers run inside postNotification on the posting thread unless the registration
 * names a queue. Observers are held weakly, so a registration ends either by explicit removal or
 * when its observer is destroyed. Removal is also a barrier: once it returns on another thread,
 * the handler is not running and will not start again. Most tests make their own center to keep
 * registrations apart, while one uses the shared default center and cleans up after itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ns/Foundation.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

using namespace ns;

namespace {

// Logs the names it receives in order. It derives from Object so that it can be registered as an
// observer.
struct Observer : Object {
    std::vector<std::string> seen;
};

Ref<Observer> makeObserver() { return std::make_shared<Observer>(); }

}  // namespace

TEST(NotificationCenter, FiltersByNameAndSender) {
    auto sender = str("sender");
    auto other = str("other");
    // An empty name accepts any name and a null object accepts any sender; if both are given, both
    // must match. The post without a sender therefore reaches only the rows without a sender
    // filter, which is why {"A", sender} expects one delivery out of three "A" posts.
    struct Case {
        std::optional<std::string> name;
        Id object;
        std::vector<std::string> expected;
    };
    // Posts: ("A", sender), ("A", other), ("B", sender), ("A", nil).
    const Case cases[] = {
        {std::nullopt, nullptr, {"A", "A", "B", "A"}},
        {"A", nullptr, {"A", "A", "A"}},
        {std::nullopt, sender, {"A", "B"}},
        {"A", sender, {"A"}},
        {"C", nullptr, {}},
    };
    for (const auto& c : cases) {
        auto center = std::make_shared<NotificationCenter>();
        auto obs = makeObserver();
        // The handler captures a raw pointer because the center stores the handler. A captured Ref
        // would keep the observer alive through its own registration and defeat the weak hold. The
        // pointer stays valid here since obs outlives the posts.
        center->addObserver(obs, c.name, c.object,
                            [o = obs.get()](const Ref<Notification>& n) { o->seen.push_back(n->name()); });
        center->postNotification("A", sender);
        center->postNotification("A", other);
        center->postNotification("B", sender);
        center->postNotification("A");
        EXPECT_EQ(obs->seen, c.expected) << (c.name ? *c.name : "(any)") << " / " << description(c.object);
    }
}

TEST(NotificationCenter, DeliversSynchronouslyWithUserInfo) {
    auto center = NotificationCenter::defaultCenter();
    auto obs = makeObserver();
    Ref<Notification> got;
    std::thread::id thread;
    center->addObserver(obs, "Info", nullptr, [&](const Ref<Notification>& n) {
        got = n;
        thread = std::this_thread::get_id();
    });
    center->postNotification("Info", nullptr, Dictionary::withStringPairs({{"k", str("v")}}));
    ASSERT_TRUE(got);
    // An equal thread id, together with got being set as soon as the post returns, shows that
    // delivery is a direct call.
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(isEqual(got->userInfo()->objectForStringKey("k"), str("v")));
    // The default center outlives this test, and the handler refers to local variables, so the
    // registration must not stay behind.
    center->removeObserver(obs);
}

TEST(NotificationCenter, RemovesOneOrAllRegistrations) {
    auto center = std::make_shared<NotificationCenter>();
    auto obs = makeObserver();
    auto sender = str("s");
    auto record = [o = obs.get()](const Ref<Notification>& n) { o->seen.push_back(n->name()); };
    center->addObserver(obs, "A", nullptr, record);
    center->addObserver(obs, "B", sender, record);
    center->addObserver(obs, "B", nullptr, record);

    center->removeObserver(obs, std::string("B"), sender);  // only the sender-filtered one
    // Both "B" registrations would have matched this post. A single entry in seen shows that the
    // unfiltered one survived the removal of the other.
    center->postNotification("B", sender);
    EXPECT_EQ(obs->seen, (std::vector<std::string>{"B"}));

    center->removeObserver(obs);
    center->postNotification("A");
    center->postNotification("B", sender);
    EXPECT_EQ(obs->seen.size(), 1u);
}

TEST(NotificationCenter, ObserversAreHeldWeakly) {
    auto center = std::make_shared<NotificationCenter>();
    int calls = 0;
    {
        auto obs = makeObserver();
        center->addObserver(obs, "A", nullptr, [&](const Ref<Notification>&) { ++calls; });
        center->postNotification("A");
    }
    center->postNotification("A");  // the observer is gone: skipped, not a dangling call
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserversThatGoAreForgottenEvenWithoutPosts) {
    auto center = std::make_shared<NotificationCenter>();
    auto held = std::make_shared<int>(0);  // every registration's handler holds a copy
    auto keeper = makeObserver();
    center->addObserver(keeper, "kept", nullptr, [held](const Ref<Notification>&) {});
    for (int i = 0; i < 1000; ++i) {
        auto passing = makeObserver();
        center->addObserver(passing, "never posted", nullptr, [held](const Ref<Notification>&) {});
    }
    // Registrations of observers that went are dropped as the list grows, not kept until the next post.
    EXPECT_LT(held.use_count(), 200);
    int calls = 0;
    center->addObserver(keeper, "kept", nullptr, [&calls](const Ref<Notification>&) { ++calls; });
    center->postNotification("kept", nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    // The keeper's second handler captures calls and not held, so it adds nothing to the count.
    // The post has cleared out the remaining dead registrations.
    EXPECT_EQ(held.use_count(), 2);  // the test's own and the live observer's first registration
}

TEST(NotificationCenter, BlockRegistrationsUntilTokenRemoved) {
    auto center = std::make_shared<NotificationCenter>();
    int calls = 0;
    std::vector<std::function<void()>> queued;
    Id token = center->addObserverForName("A", nullptr, [&](const Ref<Notification>&) { ++calls; });
    // The third argument decides how a delivery is run. This one only stores the closure, so the
    // test controls when the handler is called.
    Id queuedToken = center->addObserverForName(
        "A", nullptr, [&](std::function<void()> f) { queued.push_back(std::move(f)); },
        [&](const Ref<Notification>&) { calls += 10; });
    center->postNotification("A");
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(queued.size(), 1u);
    // The direct handler has added 1 and the queued one now adds 10, which makes 11. The different
    // steps show which of the two ran.
    queued[0]();
    EXPECT_EQ(calls, 11);

    center->removeObserver(token);
    center->postNotification("A");
    center->removeObserver(queuedToken);
    // The list holds the closure already run and the one from the second post. Both check the
    // registration when they run, so the total stays at 11.
    for (auto& f : queued) f();  // a delivery queued before removal does not run after it
    EXPECT_EQ(calls, 11);
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileCalled) {
    auto center = std::make_shared<NotificationCenter>();
    auto obs = makeObserver();
    int calls = 0;
    center->addObserver(obs, "A", nullptr, [&](const Ref<Notification>&) {
        ++calls;
        // Removal normally waits for a delivery in progress. Called from inside that delivery it
        // must return instead, or the thread would wait for itself.
        center->removeObserver(obs);
    });
    center->postNotification("A");
    center->postNotification("A");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalFromAnotherThreadWaitsForDeliveryInProgress) {
    auto center = std::make_shared<NotificationCenter>();
    auto obs = makeObserver();
    // These flags are read and written by the poster, the remover and the test thread, so they are
    // atomic.
    std::atomic<bool> inside{false}, release{false}, removed{false}, calledAfterRemoval{false};
    center->addObserver(obs, "A", nullptr, [&](const Ref<Notification>&) {
        if (removed) calledAfterRemoval = true;
        inside = true;
        while (!release) std::this_thread::yield();
    });
    std::thread poster([&] { center->postNotification("A"); });
    while (!inside) std::this_thread::yield();
    std::thread remover([&] {
        center->removeObserver(obs);
        // Set only after removeObserver has returned, so a true value means that the wait is over.
        removed = true;
    });
    // The remover must still be waiting while the delivery runs.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(removed);
    // This has to come before the joins: the handler spins until release is set, and the remover
    // waits for the handler.
    release = true;
    poster.join();
    remover.join();
    EXPECT_TRUE(removed);
    center->postNotification("A");
    EXPECT_FALSE(calledAfterRemoval);
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrations) {
    auto center = std::make_shared<NotificationCenter>();
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto obs = makeObserver();
                // The handlers count into one atomic because a post on one thread can also reach
                // observers registered by the other three.
                center->addObserver(obs, "A", nullptr, [&](const Ref<Notification>&) { ++calls; });
                center->postNotification("A");
                center->removeObserver(obs);
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads times 200 rounds gives 800 posts, each made while that round's own observer is
    // registered. Calls to other threads' observers can only raise the total, so this is a lower
    // bound.
    EXPECT_GE(calls.load(), 800);
}

TEST(NotificationCenter, BlockRegistrationOnAnOperationQueue) {
    auto center = std::make_shared<NotificationCenter>();
    std::vector<std::string> seen;
    bool onMainThread = false;
    Id token = center->addObserverForName("A", nullptr, OperationQueue::mainQueue(), [&](const Ref<Notification>& n) {
        seen.push_back(n->name());
        onMainThread = Thread::isMainThread();
    });
    std::thread poster([&] { center->postNotification("A"); });
    poster.join();
    // The poster has been joined, so a handler run directly by the post would already have left an
    // entry.
    EXPECT_TRUE(seen.empty());  // queued, not run on the poster's thread
    // The main queue's work runs only while the main run loop is being driven, which the test must
    // do itself.
    ASSERT_TRUE(RunLoop::main()->runUntil([&] { return !seen.empty(); }, 5));
    EXPECT_TRUE(onMainThread);
    center->removeObserver(token);
}
