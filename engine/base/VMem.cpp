/*
 * Hands out capped malloc blocks and zeroed arrays that carry their element count in an 8-byte
 * header, which counting and freeing find by stepping back from the first element. Every request
 * passes through one atomic failure counter.
 */
#include "engine/base/VMem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zazengine {

namespace {
constexpr size_t kHeader = 8;  // 4 bytes of padding, then the count word
std::atomic<long> g_failAfter{-1};

bool shouldFail() {
    long n = g_failAfter.load(std::memory_order_relaxed);
    if (n < 0) return false;
    // A failed exchange reloads n, so concurrent callers each use up one success. With 2 set, two
    // calls pass and the third finds 0, which stays.
    while (n > 0 && !g_failAfter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    return n == 0;
}
}  // namespace

void VSetAllocationFailureAfter(long after) { g_failAfter.store(after); }

void* VMalloc(size_t size) {
    if (size > kVMaxAllocation || shouldFail()) return nullptr;
    return std::malloc(size ? size : 1);
}

void VFree(void* p) { std::free(p); }

void* VCountedAlloc(size_t elemSize, size_t n) {
    // Dividing the cap avoids overflow in the multiplication below.
    if (n > UINT32_MAX || (elemSize && n > (kVMaxAllocation - kHeader) / elemSize)) return nullptr;
    size_t bytes = kHeader + elemSize * n;
    auto* block = static_cast<unsigned char*>(VMalloc(bytes));
    if (!block) return nullptr;
    std::memset(block, 0, bytes);
    uint32_t count = static_cast<uint32_t>(n);
    std::memcpy(block + kHeader - 4, &count, 4);
    return block + kHeader;
}

uint32_t VCountOf(const void* first) {
    if (!first) return 0;
    uint32_t n;
    std::memcpy(&n, static_cast<const unsigned char*>(first) - 4, 4);
    return n;
}

void VCountedFree(void* first) {
    if (first) VFree(static_cast<unsigned char*>(first) - kHeader);
}

}  // namespace zazengine
