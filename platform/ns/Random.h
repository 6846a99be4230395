// Random numbers for identifiers and jitter (not for keys): uniform 32-bit values from the C
// library's generator when it has one, else from a generator seeded by the kernel. Thread-safe.
#pragma once

#include <cstdint>

namespace ns {

uint32_t arc4random();
/// Uniform in [0, upperBound) without modulo bias; 0 when upperBound is 0 or 1.
uint32_t arc4random_uniform(uint32_t upperBound);

}  // namespace ns
