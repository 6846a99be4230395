// Block allocation for list nodes and map associations: one VMalloc block holds a size word, a link to
// the previous block and `count` entries; blocks are freed only all together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zazengine {

struct CVPlex {
    uint32_t size;  // bytes of entries in this block
    uint32_t pad;
    CVPlex* next;  // the block made before this one

    void* data() { return this + 1; }
    /// A new block of count entries of entrySize bytes linked in front of head; null on failure.
    static CVPlex* Create(CVPlex*& head, size_t count, size_t entrySize);
    void FreeDataChain();
};

}  // namespace zazengine
