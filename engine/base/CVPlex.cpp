/*
 * Allocates zeroed blocks chained newest first, and frees a block together with all older ones.
 */
#include "engine/base/CVPlex.h"

#include <cstring>

#include "engine/base/VMem.h"

namespace zazengine {

CVPlex* CVPlex::Create(CVPlex*& head, size_t count, size_t entrySize) {
    // Dividing the limit instead of multiplying count by entrySize keeps the check itself from
    // overflowing.
    if (!count || !entrySize || count > (kVMaxAllocation - sizeof(CVPlex)) / entrySize) return nullptr;
    size_t bytes = count * entrySize;
    auto* p = static_cast<CVPlex*>(VMalloc(sizeof(CVPlex) + bytes));
    if (!p) return nullptr;
    std::memset(p, 0, sizeof(CVPlex) + bytes);
    p->size = static_cast<uint32_t>(bytes);
    p->next = head;
    head = p;
    return p;
}

void CVPlex::FreeDataChain() {
    CVPlex* p = this;
    while (p) {
        // The link lies inside the block, so it is read before the block is freed.
        CVPlex* next = p->next;
        VFree(p);
        p = next;
    }
}

}  // namespace zazengine
