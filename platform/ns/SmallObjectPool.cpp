#include "platform/ns/SmallObjectPool.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace ns {

namespace {

constexpr std::size_t kClasses = SmallObjectPool::kMaxSize / SmallObjectPool::kGranule;
constexpr std::size_t kSlabBytes = 64 * 1024;
// Blocks per list that moves between a thread and the shared stack.
constexpr std::size_t kBatch = 256;

// A free block; the first block of a list on the shared stack also links the next list.
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* nextList;
};

struct List {
    FreeBlock* head = nullptr;
    std::size_t count = 0;
};

// The shared stacks of lists and every slab, never destroyed: blocks may be freed during exit.
struct Shared {
    std::mutex lock;
    // Full lists of kBatch blocks, linked through their first blocks.
    FreeBlock* lists[kClasses] = {};
    // Blocks handed over one by one (by threads that ended).
    List loose[kClasses];
    std::vector<void*> slabs;
};

Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

// Per thread: plain data without a destructor, so that it stays usable while other thread-local
// objects are destroyed; the Exit object below hands the lists over when the thread ends.
struct Local {
    List current[kClasses];
    List spare[kClasses];  // empty or kBatch blocks
    long long bytesInUse;
    bool exited;
};
thread_local Local tLocal;

void pushLoose(std::size_t k, FreeBlock* b) {
    List& l = shared().loose[k];
    b->next = l.head;
    l.head = b;
    ++l.count;
}

void handOver(std::size_t k, List& list) {
    FreeBlock* b = list.head;
    while (b) {
        FreeBlock* next = b->next;
        pushLoose(k, b);
        b = next;
    }
    list = List{};
}

struct Exit {
    bool armed = false;
    ~Exit() {
        Shared& s = shared();
        std::lock_guard<std::mutex> guard(s.lock);
        for (std::size_t k = 0; k < kClasses; ++k) {
            handOver(k, tLocal.current[k]);
            handOver(k, tLocal.spare[k]);
        }
        tLocal.exited = true;
    }
};
thread_local Exit tExit;

void arm() {
    if (!tExit.armed) tExit.armed = true;
}

// Carves a new slab for class k: its first blocks (kBatch at most) become out, the rest go to the
// shared stack as full lists and any remainder to the loose blocks. False when memory is exhausted.
bool carve(std::size_t k, List& out) {
    const std::size_t size = (k + 1) * SmallObjectPool::kGranule;
    auto* slab = static_cast<char*>(std::malloc(kSlabBytes));
    if (!slab) return false;
    const std::size_t n = kSlabBytes / size;
    auto block = [&](std::size_t i) { return reinterpret_cast<FreeBlock*>(slab + i * size); };
    for (std::size_t i = 0; i < n; ++i) block(i)->next = i + 1 < n && (i + 1) % kBatch ? block(i + 1) : nullptr;
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    try {
        s.slabs.push_back(slab);
    } catch (...) {
        std::free(slab);
        return false;
    }
    for (std::size_t first = kBatch; first < n; first += kBatch) {
        if (n - first >= kBatch) {
            block(first)->nextList = s.lists[k];
            s.lists[k] = block(first);
        } else {
            for (std::size_t i = first; i < n; ++i) pushLoose(k, block(i));
        }
    }
    out = {block(0), n < kBatch ? n : kBatch};
    return true;
}

// Gives the calling thread's empty current list of class k blocks: its spare list, a list from the
// shared stack, loose blocks, or a new slab. False when memory is exhausted.
bool refill(std::size_t k, Local& l) {
    if (l.spare[k].head) {
        l.current[k] = l.spare[k];
        l.spare[k] = List{};
        return true;
    }
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> guard(s.lock);
        if (FreeBlock* first = s.lists[k]) {
            s.lists[k] = first->nextList;
            l.current[k] = {first, kBatch};
            return true;
        }
        List& loose = s.loose[k];
        if (loose.head) {
            // Rare (only after threads ended): a bounded walk.
            FreeBlock* last = loose.head;
            std::size_t n = 1;
            while (n < kBatch && last->next) {
                last = last->next;
                ++n;
            }
            l.current[k] = {loose.head, n};
            loose.head = last->next;
            loose.count -= n;
            last->next = nullptr;
            return true;
        }
    }
    return carve(k, l.current[k]);
}

}  // namespace

void* SmallObjectPool::allocate(std::size_t size) {
#ifdef NS_POOL_BYPASS
    return ::operator new(size);
#else
    if (size == 0) size = 1;
    if (size > kMaxSize) return ::operator new(size);
    const std::size_t k = (size - 1) / kGranule;
    Local& l = tLocal;
    List& cur = l.current[k];
    if (!cur.head) {
        if (l.exited) {
            // The thread is ending: one block at a time from the shared side.
            Shared& s = shared();
            {
                std::lock_guard<std::mutex> guard(s.lock);
                if (FreeBlock* b = s.loose[k].head) {
                    s.loose[k].head = b->next;
                    --s.loose[k].count;
                    return b;
                }
            }
            List fresh;
            if (!carve(k, fresh)) throw std::bad_alloc();
            FreeBlock* b = fresh.head;
            List rest{b->next, fresh.count - 1};
            std::lock_guard<std::mutex> guard(s.lock);
            handOver(k, rest);
            return b;
        }
        arm();
        if (!refill(k, l)) throw std::bad_alloc();
    }
    FreeBlock* b = cur.head;
    cur.head = b->next;
    --cur.count;
    l.bytesInUse += static_cast<long long>((k + 1) * kGranule);
    return b;
#endif
}

void SmallObjectPool::deallocate(void* p, std::size_t size) noexcept {
#ifdef NS_POOL_BYPASS
    ::operator delete(p);
    (void)size;
#else
    if (!p) return;
    if (size == 0) size = 1;
    if (size > kMaxSize) return ::operator delete(p);
    const std::size_t k = (size - 1) / kGranule;
    auto* b = static_cast<FreeBlock*>(p);
    Local& l = tLocal;
    l.bytesInUse -= static_cast<long long>((k + 1) * kGranule);
    if (l.exited) {
        std::lock_guard<std::mutex> guard(shared().lock);
        pushLoose(k, b);
        return;
    }
    List& cur = l.current[k];
    if (cur.count == kBatch) {
        // A full list: it becomes the spare, and a full spare goes to the shared stack first.
        List& spare = l.spare[k];
        if (spare.head) {
            Shared& s = shared();
            std::lock_guard<std::mutex> guard(s.lock);
            spare.head->nextList = s.lists[k];
            s.lists[k] = spare.head;
        }
        spare = cur;
        cur = List{};
    } else if (!cur.head) {
        arm();  // a thread that only frees must still hand its lists over when it ends
    }
    b->next = cur.head;
    cur.head = b;
    ++cur.count;
#endif
}

long long SmallObjectPool::threadBytesInUse() { return tLocal.bytesInUse; }

}  // namespace ns
