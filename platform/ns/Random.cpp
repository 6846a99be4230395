/*
 * Draws uniform 32-bit values, forwarding to glibc where it is 2.36 or newer, and otherwise to one
 * process-wide Mersenne Twister guarded by a mutex.
 */
#include "platform/ns/Random.h"

#include <stdlib.h>

#if !(defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36)))
#include <sys/random.h>

#include <mutex>
#include <random>
#endif

namespace ns {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36))

uint32_t arc4random() { return ::arc4random(); }
uint32_t arc4random_uniform(uint32_t upperBound) { return upperBound < 2 ? 0 : ::arc4random_uniform(upperBound); }

#else

namespace {
std::mutex gLock;

std::mt19937_64& engine() {
    static std::mt19937_64 e = [] {
        uint64_t seed[4] = {};
        if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) seed[0] = std::random_device{}();
        std::seed_seq seq{seed[0], seed[1], seed[2], seed[3]};
        return std::mt19937_64(seq);
    }();
    return e;
}
}  // namespace

uint32_t arc4random() {
    std::lock_guard<std::mutex> lock(gLock);
    return static_cast<uint32_t>(engine()() >> 32);
}

// Takes no lock itself: arc4random locks gLock for each draw, and std::mutex must not be locked
// twice by one thread.
uint32_t arc4random_uniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the low values that would make some results more likely than others.
    uint32_t min = -upperBound % upperBound;
    // For upperBound 10, min is 4294967286 % 10 = 6, which leaves 4294967290 accepted values, an
    // exact multiple of 10.
    for (;;) {
        uint32_t r = arc4random();
        if (r >= min) return r % upperBound;
    }
}

#endif

}  // namespace ns
