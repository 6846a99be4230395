// The class-wide bandwidth budget of the request engine: bytes sent and received are counted, closed
// once a second into a short history, and reading is held back until a wake-up time once the budget
// is spent. Called from any thread (network, caller's, main); one plain lock, never taken twice.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class ZRBandwidthThrottle {
  public:
    static bool isThrottled();
    static unsigned long budgetPerSecond();
    static void setBudgetPerSecond(unsigned long bytes);
    static void recordBytes(unsigned long bytes);
    static unsigned long averagePerSecond();
    /// Closes the measuring second when it is over and sets the wake-up time when the budget is spent.
    static void measure();
    static unsigned long uploadReadLength();
    /// What a body or response read may take now while throttled (at least 1 byte); `wanted` otherwise.
    static std::size_t readLength(std::size_t wanted);
    /// Whether a request's reading pauses now (true) or goes on (false); nil while throttled without a
    /// wake-up time, when it stays as it is.
    static std::optional<bool> shouldHoldBackReading();

    static void setThrottlesWWAN(bool throttle);
    static void throttleWWANWithBudget(unsigned long bytes);
    static bool isOnWWAN();
    /// Where WWAN status comes from; without one, the machine's reachability is followed.
    static void setWWANProvider(std::function<bool()> provider);
    static void networkChanged();

    /// Tests: back to no budget, no history, no WWAN throttling.
    static void resetForTesting();
    /// Tests: the usage history, oldest first, and the wake-up time (ns::Clock seconds).
    static std::vector<unsigned long> usageHistory();
    static std::optional<double> wakeUpTime();
};
