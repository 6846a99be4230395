// How the process's heap treats freed memory. The app frees and makes again large blocks all the time
// (decoded pictures, the map's tile pools and back buffers, the tables of a page of records); when the
// allocator hands such a block back to the system at once, the next one is made of fresh pages, and the
// first touch of a fresh page costs far more than the work done on it. So the heap serves blocks of up
// to 32 MiB itself and keeps up to 64 MiB of freed memory at its top for reuse; larger blocks still come
// from and go back to the system. Applied once, before main, in every program that links the platform.
#pragma once

namespace ns {

/// Sets the policy above; called by the platform at start-up, idempotent.
void applyMemoryPolicy();

}  // namespace ns
