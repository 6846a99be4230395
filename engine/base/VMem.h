// The engine allocator and its counted arrays. Counted blocks keep their element count in the 32-bit
// word immediately before the first element; the elements start 8 bytes into the block so that they stay
// aligned on 64 bits. Any thread may allocate and free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace zazengine {

/// Largest single request the allocator serves; larger ones come only from hostile counts and fail.
inline constexpr size_t kVMaxAllocation = size_t(1) << 30;

/// malloc with a size cap; null on failure (or for a request above kVMaxAllocation).
void* VMalloc(size_t size);
void VFree(void* p);

/// Zeroed block for n elements of elemSize bytes with n stored before the first one; returns the first
/// element, or null when the size overflows or the allocation fails.
void* VCountedAlloc(size_t elemSize, size_t n);
/// The count stored before a counted block's first element (0 for null).
uint32_t VCountOf(const void* first);
/// Frees a counted block given its first element (null is ignored).
void VCountedFree(void* first);

/// Test hook: the next `after` allocations succeed, then every one fails until reset with -1.
void VSetAllocationFailureAfter(long after);

/// Counted array of n default-constructed T (zero-filled first); null on failure.
template <class T>
T* VNew(size_t n) {
    T* p = static_cast<T*>(VCountedAlloc(sizeof(T), n));
    if (!p) return nullptr;
    for (size_t i = 0; i < n; ++i) ::new (static_cast<void*>(p + i)) T();
    return p;
}

/// Destroys the elements of a counted array in order and frees the block.
template <class T>
void VDelete(T* first) {
    if (!first) return;
    uint32_t n = VCountOf(first);
    for (uint32_t i = 0; i < n; ++i) first[i].~T();
    VCountedFree(first);
}

}  // namespace zazengine
