// The engine's Base64 encoder (standard alphabet, "=" padding). Any thread.
#pragma once

namespace zazengine {

/// Encodes the bytes of `input` up to its terminating zero into out, then a zero. out must hold
/// 4 * ceil(n / 3) + 1 bytes. Nothing when either is null.
void Base64Encode(char* out, const char* input);

}  // namespace zazengine
