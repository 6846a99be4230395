#include "platform/ns/SmallObjectPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/ns/String.h"

namespace {

using ns::SmallObjectPool;

struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
};

Block take(std::size_t size, unsigned char fill) {
    auto* p = static_cast<unsigned char*>(SmallObjectPool::allocate(size));
    std::memset(p, fill, size);
    return {p, size, fill};
}

bool intact(const Block& b) {
    for (std::size_t i = 0; i < b.size; ++i)
        if (b.p[i] != b.fill) return false;
    return true;
}

// Every size from 1 to past the largest class: aligned, writable to the last byte, never shared
// between two live blocks, and reused after being given back.
TEST(SmallObjectPool, BlocksOfEverySizeAreAlignedAndDistinct) {
    std::vector<Block> live;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size = 1; size <= SmallObjectPool::kMaxSize + 40; size += 7)
            for (int i = 0; i < 300; ++i) live.push_back(take(size, static_cast<unsigned char>(size + i)));
        std::set<unsigned char*> seen;
        for (const Block& b : live) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % 16, 0u);
            EXPECT_TRUE(seen.insert(b.p).second);
            EXPECT_TRUE(intact(b)) << "size " << b.size;
        }
        // Half back, half kept over into the next round.
        for (std::size_t i = 0; i < live.size(); i += 2) SmallObjectPool::deallocate(live[i].p, live[i].size);
        std::vector<Block> kept;
        for (std::size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
        live = kept;
    }
    for (const Block& b : live) {
        EXPECT_TRUE(intact(b));
        SmallObjectPool::deallocate(b.p, b.size);
    }
}

TEST(SmallObjectPool, TheThreadsCountOfBytesInUseFollowsItsBlocks) {
    long long before = SmallObjectPool::threadBytesInUse();
    void* a = SmallObjectPool::allocate(20);   // a 32-byte block
    void* b = SmallObjectPool::allocate(256);  // the largest class
    void* c = SmallObjectPool::allocate(300);  // from operator new: not counted
    long long during = SmallObjectPool::threadBytesInUse() - before;
    SmallObjectPool::deallocate(a, 20);
    SmallObjectPool::deallocate(b, 256);
    SmallObjectPool::deallocate(c, 300);
    EXPECT_EQ(during, SmallObjectPool::kPooling ? 32 + 256 : 0);
    EXPECT_EQ(SmallObjectPool::threadBytesInUse(), before);
}

// Objects made on some threads and released on others, while those threads also make and release
// their own, and threads end with blocks on their lists: no block is handed out twice while live
// (each thread checks its blocks' contents), and blocks given back by ended threads are used again.
TEST(SmallObjectPool, BlocksMadeOnOneThreadMayBeFreedOnAnother) {
    constexpr int kThreads = 6, kPerThread = 20000;
    std::mutex lock;
    std::vector<Block> handed;  // made by one thread, to be freed by another
    std::atomic<int> damaged{0};
    auto work = [&](int id) {
        std::vector<Block> mine;
        for (int i = 0; i < kPerThread; ++i) {
            std::size_t size = 8 + static_cast<std::size_t>((i * 37 + id * 11) % 240);
            Block b = take(size, static_cast<unsigned char>(id * 31 + i));
            if (i % 3 == 0) {
                std::lock_guard<std::mutex> guard(lock);
                handed.push_back(b);
            } else {
                mine.push_back(b);
            }
            if (i % 5 == 0) {
                Block other{};
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (!handed.empty()) {
                        other = handed.back();
                        handed.pop_back();
                    }
                }
                if (other.p) {
                    if (!intact(other)) ++damaged;
                    SmallObjectPool::deallocate(other.p, other.size);
                }
            }
            if (mine.size() > 500) {
                for (const Block& m : mine) {
                    if (!intact(m)) ++damaged;
                    SmallObjectPool::deallocate(m.p, m.size);
                }
                mine.clear();
            }
        }
        for (const Block& m : mine) {
            if (!intact(m)) ++damaged;
            SmallObjectPool::deallocate(m.p, m.size);
        }
    };
    for (int wave = 0; wave < 2; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
        for (auto& t : threads) t.join();
    }
    for (const Block& b : handed) {
        if (!intact(b)) ++damaged;
        SmallObjectPool::deallocate(b.p, b.size);
    }
    EXPECT_EQ(damaged.load(), 0);
}

// Platform objects from the pool outlive the thread that made them and are released elsewhere.
TEST(SmallObjectPool, PooledObjectsOutliveTheirThread) {
    std::vector<ns::Ref<ns::String>> strings;
    std::thread maker([&] {
        for (int i = 0; i < 5000; ++i) strings.push_back(ns::makePooled<ns::String>("value " + std::to_string(i)));
    });
    maker.join();
    std::thread user([&] {
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(strings[static_cast<std::size_t>(i)]->str(), "value " + std::to_string(i));
        strings.clear();
    });
    user.join();
    auto again = ns::makePooled<ns::String>("after");
    EXPECT_EQ(again->str(), "after");
}

}  // namespace
