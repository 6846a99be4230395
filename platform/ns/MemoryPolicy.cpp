/*
 * Fixes two glibc malloc thresholds, which also stops malloc from adjusting them by itself.
 */
#include "platform/ns/MemoryPolicy.h"

#include <malloc.h>

namespace ns {

void applyMemoryPolicy() {
    constexpr int kLargestHeapBlock = 32 << 20;
    constexpr int kKeptAtTop = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
}

}  // namespace ns
