/*
 * Answers from the installed source or the monotonic clock; the source is called outside the lock,
 * so it may replace itself.
 */
#include "engine/platform/VTick.h"

#include <ctime>
#include <memory>
#include <mutex>

namespace zazengine {

namespace {
std::mutex g_mutex;
std::shared_ptr<std::function<uint32_t()>> g_source;
}  // namespace

uint32_t VGetTickCount() {
    std::shared_ptr<std::function<uint32_t()>> source;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        source = g_source;
    }
    if (source) return (*source)();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Summed in 64 bits, then cut: 5 s and 250000000 ns give 5250, and 4294967296 ms gives 0.
    return static_cast<uint32_t>(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

void VSetTickSource(std::function<uint32_t()> source) {
    auto next = source ? std::make_shared<std::function<uint32_t()>>(std::move(source)) : nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = std::move(next);
}

}  // namespace zazengine
