/*
 * Checks the engine's mutex and thread wrappers through their integer results, where 1 means done
 * and 0 means refused. The mutex tests cover timed waits, unlocking from another thread and
 * exclusion under contention. The thread test takes one handle through start, join, restart and
 * detach.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/platform/CVMutex.h"
#include "engine/platform/CVThread.h"

using namespace zazengine;

TEST(CVMutexTest, LockUnlockAndTimedWait) {
    CVMutex m;
    m.Create(u"dnsparse_mutex");
    EXPECT_EQ(m.Lock(-1), 1);
    EXPECT_EQ(m.Lock(20), 0) << "not re-entrant: a held lock stays held";
    EXPECT_EQ(m.Unlock(), 1);
    EXPECT_EQ(m.Lock(-1), 1);
    std::thread other([&] { m.Unlock(); });  // any thread may unlock
    other.join();
    EXPECT_EQ(m.Lock(0), 1);
    m.Unlock();
}

TEST(CVMutexTest, ExcludesOtherThreads) {
    CVMutex m;
    m.Create();
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                m.Lock(-1);
                // Read and write are separate steps so that a lost update shows: two threads that
                // both read 7 would both write 8, and the total would miss 20000.
                long v = counter;
                counter = v + 1;
                m.Unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
}

namespace {
void* setFlag(void* arg) {
    static_cast<std::atomic<int>*>(arg)->store(1);
    return nullptr;
}
}  // namespace

TEST(CVThreadTest, OneThreadPerHandle) {
    std::atomic<int> ran{0};
    CVThread t;
    EXPECT_EQ(t.GetHandle(), nullptr);
    ASSERT_EQ(t.CreateThread(setFlag, &ran), 1);
    EXPECT_NE(t.GetHandle(), nullptr);
    EXPECT_EQ(t.CreateThread(setFlag, &ran), 0);
    EXPECT_EQ(t.Join(), 1);
    EXPECT_EQ(ran, 1);
    // Join has already emptied the handle, so there is nothing left to close.
    EXPECT_EQ(t.CloseHandle(), 0);
    // Closing the handle lets the thread run on by itself: give it an argument that outlives the test.
    static std::atomic<int> detachedRan{0};
    ASSERT_EQ(t.CreateThread(setFlag, &detachedRan), 1);
    EXPECT_EQ(t.CloseHandle(), 1);
    EXPECT_EQ(t.GetHandle(), nullptr);
}
