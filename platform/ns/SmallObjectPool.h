// Size-class allocation for small, short-lived objects that are made by the hundred thousand (the
// values a JSON parse builds): blocks of 16 to 256 bytes from 64 KB slabs, kept on per-thread
// free lists so that taking and giving back a block is a few instructions and no lock.
//
// Any thread may free a block, whichever thread took it: the block joins the freeing thread's
// lists. Each thread keeps two lists per size of at most 256 blocks; past that, a whole list goes
// to a shared stack of lists (one step under a lock, never walking a list), from which threads
// short of blocks take a whole list before carving a new slab. A thread that ends hands its lists
// over. Slabs are kept for the life of the process, so the memory held is the high-water mark of
// the blocks in use (plus each thread's bounded lists).
//
// Under AddressSanitizer every block comes from operator new, so that use after free is still found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define NS_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NS_POOL_BYPASS 1
#endif
#endif

namespace ns {

class SmallObjectPool {
  public:
#ifdef NS_POOL_BYPASS
    static constexpr bool kPooling = false;
#else
    /// False under AddressSanitizer, where every block comes from operator new.
    static constexpr bool kPooling = true;
#endif
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kMaxSize = 256;

    /// A block of at least size bytes, aligned to 16; sizes above kMaxSize come from operator new.
    static void* allocate(std::size_t size);
    /// Gives back a block from allocate with the same size; any thread.
    static void deallocate(void* p, std::size_t size) noexcept;

    /// Bytes of pool blocks taken minus those given back on the calling thread (it may go below
    /// zero when other threads' blocks are freed here). For measuring one thread's peak use.
    static long long threadBytesInUse();
};

/// A standard allocator over the pool, for std::allocate_shared and containers.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(SmallObjectPool::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { SmallObjectPool::deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const noexcept {
        return false;
    }
};

/// std::make_shared with the object and its count in one pool block.
template <class T, class... Args>
std::shared_ptr<T> makePooled(Args&&... args) {
    return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace ns
