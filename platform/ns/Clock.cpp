/*
 * Serves seconds from the steady clock or, while the manual flag is set, from a stored number. Two
 * atomics hold all the state, so reading takes no lock. Switching clocks or moving the manual one
 * ends by waking the run loops.
 */
#include "platform/ns/Clock.h"

#include <atomic>
#include <chrono>

#include "platform/ns/RunLoop.h"

namespace ns {
namespace {

std::atomic<bool> manual{false};
std::atomic<double> manualNow{0.0};

}  // namespace

double Clock::realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Clock::now() {
    return manual.load(std::memory_order_acquire) ? manualNow.load(std::memory_order_acquire) : realNow();
}

void Clock::useManual(double start) {
    // Stored before the flag, so a thread that sees the flag also sees this start.
    manualNow.store(start, std::memory_order_release);
    manual.store(true, std::memory_order_release);
    RunLoop::wakeUpAll();
}

void Clock::advance(double seconds) {
    if (!manual.load(std::memory_order_acquire) || seconds <= 0) return;
    double t = manualNow.load(std::memory_order_relaxed);
    // A failed exchange reloads t, so concurrent advances add up: 10 with +2 and +3 ends at 15.
    while (!manualNow.compare_exchange_weak(t, t + seconds, std::memory_order_acq_rel)) {
    }
    RunLoop::wakeUpAll();
}

void Clock::useMonotonic() {
    manual.store(false, std::memory_order_release);
    RunLoop::wakeUpAll();
}

bool Clock::isManual() { return manual.load(std::memory_order_acquire); }

}  // namespace ns
