// The engine's gzip reader from memory: turns a gzip body (one member or several back to back) into plain
// bytes; input that is not gzip comes back unchanged. The output buffer is the engine allocator's and is
// followed by a zero byte. One call per body; no shared state, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zazengine {

/// Largest output GunzipBuffer produces unless told otherwise.
inline constexpr int kGzMemDefaultLimit = 64 << 20;

/// Inflates source into a new buffer (freed by the caller with VFree) and its length. 1 on success; 0 for a
/// missing argument, an allocation failure, a corrupt or truncated stream, a CRC mismatch, or an output
/// that would exceed maxOutput bytes (so a body that inflates to gigabytes fails early). On failure the
/// outputs are left null and 0.
int GunzipBuffer(const unsigned char* source, int length, unsigned char** out, int* outLength,
                 int maxOutput = kGzMemDefaultLimit);

}  // namespace zazengine
