// The bandwidth budget: one class-wide count of bytes sent and received, closed once a second into
// a short history; requests that used up the per-second budget have their read streams taken off
// the run loop until a wake-up time. Time comes from ns::Clock so that tests can move it.
#include "net/ZRBandwidthThrottle.h"

#include <algorithm>
#include <mutex>
#include <numeric>

#include "net/Reachability.h"
#include "platform/ns/Clock.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ResetHooks.h"

namespace {

// Every member is read and written with the lock held. The two times stay empty until something
// sets them: the deadline by the first closed second, the wake-up time by an overspent budget or
// by uploadReadLength.
struct Bandwidth {
    std::mutex lock;  // plain: never taken twice by one thread
    // usedThisSecond grows with each recorded transfer, while average changes only when a second
    // is closed.
    unsigned long budget = 0, usedThisSecond = 0, average = 0;
    std::optional<double> measuringDeadline, wakeUpTime;
    std::vector<unsigned long> history;
    bool wwanActive = false, wwanOnly = false;
    std::function<bool()> wwanProvider;
};

// Allocated on first use and not deleted, so a thread still transferring while the process exits
// finds a live object.
Bandwidth& bw() {
    static Bandwidth* b = new Bandwidth;
    return *b;
}

// With wwanOnly set, a budget alone throttles nothing until wwanActive turns true. In the other
// direction wwanActive can be true while the budget is 0, so code that divides by the budget or
// subtracts from it has to test it separately.
bool throttlingApplies(const Bandwidth& b) { return b.wwanActive || (!b.wwanOnly && b.budget != 0); }

// Closes the measuring second; the lock is held.
void recordBandwidthUsage(Bandwidth& b, double now) {
    // A second without traffic forgets the past: the history becomes a single 0 and so does the
    // average.
    if (b.usedThisSecond == 0) {
        b.history.clear();
    } else {
        // Called at or after the deadline, so this is zero or negative. Each second of delay drops
        // one old entry: a deadline of 10.0 closed at 12.5 gives -2.5 and removes three. The size
        // test leaves at most five, so the push below makes six at most.
        double interval = b.measuringDeadline ? *b.measuringDeadline - now : 0;
        while ((interval < 0 || b.history.size() >= 6) && !b.history.empty()) {
            b.history.erase(b.history.begin());
            interval += 1;
        }
    }
    b.history.push_back(b.usedThisSecond);
    // Counted from now and not from the old deadline, so a late call still opens a full second.
    b.measuringDeadline = now + 1;
    b.usedThisSecond = 0;
    // The push above guarantees at least one entry, so this cannot divide by zero.
    b.average = std::accumulate(b.history.begin(), b.history.end(), 0UL) / b.history.size();
}

}  // namespace

bool ZRBandwidthThrottle::isThrottled() {
    std::lock_guard<std::mutex> g(bw().lock);
    return throttlingApplies(bw());
}

unsigned long ZRBandwidthThrottle::budgetPerSecond() {
    std::lock_guard<std::mutex> g(bw().lock);
    return bw().budget;
}

// Unless throttling is limited to WWAN, a non-zero value takes effect at once on whatever network
// is in use, and 0 switches throttling off.
void ZRBandwidthThrottle::setBudgetPerSecond(unsigned long bytes) {
    std::lock_guard<std::mutex> g(bw().lock);
    bw().budget = bytes;
}

void ZRBandwidthThrottle::recordBytes(unsigned long bytes) {
    std::lock_guard<std::mutex> g(bw().lock);
    bw().usedThisSecond += bytes;
}

unsigned long ZRBandwidthThrottle::averagePerSecond() {
    std::lock_guard<std::mutex> g(bw().lock);
    return bw().average;
}

void ZRBandwidthThrottle::measure() {
    auto& b = bw();
    std::lock_guard<std::mutex> g(b.lock);
    double now = ns::Clock::now();
    // The first call has no deadline and closes a second straight away. After this line a deadline
    // exists, which the wake-up calculation below dereferences without a test.
    if (!b.measuringDeadline || *b.measuringDeadline <= now) recordBandwidthUsage(b, now);
    // A zero budget (WWAN throttling switched on without a limit) holds nothing back.
    if (throttlingApplies(b) && b.budget != 0) {
        // Signed, because the bytes used may exceed the budget and an unsigned difference would
        // wrap round.
        long long remaining = static_cast<long long>(b.budget) - static_cast<long long>(b.usedThisSecond);
        if (remaining < 0) {
            // The overspend is paid back in time after the second ends: with a budget of 1000 and
            // 2500 bytes used, reading waits 1.5 seconds past the deadline.
            b.wakeUpTime = *b.measuringDeadline + static_cast<double>(-remaining) / static_cast<double>(b.budget);
        }
    }
}

unsigned long ZRBandwidthThrottle::uploadReadLength() {
    auto& b = bw();
    std::lock_guard<std::mutex> g(b.lock);
    unsigned long toRead = b.budget / 4;
    // A quarter of the budget, cut down to what is left: with a budget of 1000 the read is 250
    // bytes, 100 once 900 are used, and 0 once all 1000 are.
    if (b.budget && b.usedThisSecond + toRead > b.budget) {
        toRead = b.budget > b.usedThisSecond ? b.budget - b.usedThisSecond : 0;
    }
    double now = ns::Clock::now();
    if (toRead == 0 || !b.measuringDeadline || *b.measuringDeadline <= now) b.wakeUpTime = b.measuringDeadline;
    return toRead;
}

std::size_t ZRBandwidthThrottle::readLength(std::size_t wanted) {
    auto& b = bw();
    std::lock_guard<std::mutex> g(b.lock);
    if (!throttlingApplies(b) || b.budget == 0) return wanted;
    // An overspent budget would make the subtraction below wrap round, so it is caught first.
    if (b.usedThisSecond >= b.budget) return 1;
    // With 14800 allowed and 4800 used, a quarter of the remaining 10000 is 2500, and a smaller
    // wish is granted whole. With 3 bytes left the quarter rounds to 0 and is raised to 1.
    return std::max<std::size_t>(1, std::min<std::size_t>(wanted, (b.budget - b.usedThisSecond) / 4));
}

void ZRBandwidthThrottle::setThrottlesWWAN(bool throttle) {
    if (throttle) {
        throttleWWANWithBudget(14800);
        return;
    }
    std::lock_guard<std::mutex> g(bw().lock);
    bw().budget = 0;
    bw().wwanOnly = false;
    bw().wwanActive = false;
}

// Unless a caller supplied its own answer, whether the network is the cellular one comes from the
// machine's reachability, followed through its change notification (started once, on the caller's
// run loop).
namespace {

// resetForTesting takes this lock while holding the bandwidth lock, so code that holds this one
// first must not wait for the other.
struct MachineWatch {
    std::mutex lock;
    ns::Ref<Reachability> reachability;
    ns::Id observer;
    std::function<bool()> provider;
};

MachineWatch& machineWatch() {
    static auto* w = new MachineWatch;
    return *w;
}

}  // namespace

static std::function<bool()> machineWWANProvider() {
    auto& w = machineWatch();
    std::lock_guard<std::mutex> g(w.lock);
    // The stored provider is what keeps the notifier and observer from being set up twice. A
    // failed lookup below stores nothing, so the next call tries again.
    if (w.provider) return w.provider;
    auto reachability = Reachability::reachabilityForInternetConnection();
    if (!reachability) return {};
    reachability->startNotifier();
    w.observer = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(kReachabilityChangedNotification), reachability,
        [](const auto&) { ZRBandwidthThrottle::networkChanged(); });
    w.reachability = reachability;
    // Weak, so that the provider does not keep the reachability object alive; once that is gone
    // the answer is false.
    std::weak_ptr<Reachability> weak = reachability;
    w.provider = [weak] {
        auto r = weak.lock();
        return r && r->isReachableViaWWAN();
    };
    return w.provider;
}

void ZRBandwidthThrottle::throttleWWANWithBudget(unsigned long bytes) {
    bool needsProvider;
    {
        std::lock_guard<std::mutex> g(bw().lock);
        bw().wwanOnly = true;
        bw().budget = bytes;
        needsProvider = !bw().wwanProvider;
    }
    if (needsProvider) {
        auto provider = machineWWANProvider();
        std::lock_guard<std::mutex> g(bw().lock);
        // Tested again because setWWANProvider may have run while no lock was held, and the
        // caller's own provider must win.
        if (!bw().wwanProvider) bw().wwanProvider = std::move(provider);
    }
    networkChanged();
}

// Does not recompute wwanActive; the new provider counts from the next networkChanged on.
void ZRBandwidthThrottle::setWWANProvider(std::function<bool()> provider) {
    std::lock_guard<std::mutex> g(bw().lock);
    bw().wwanProvider = std::move(provider);
}

bool ZRBandwidthThrottle::isOnWWAN() {
    std::function<bool()> provider;
    {
        std::lock_guard<std::mutex> g(bw().lock);
        provider = bw().wwanProvider;
    }
    // Called on a copy with the lock released, since a provider that calls back into this class
    // would otherwise deadlock.
    return provider && provider();
}

void ZRBandwidthThrottle::networkChanged() {
    // Has to come before the guard: isOnWWAN takes the same non-recursive lock.
    bool wwan = isOnWWAN();
    std::lock_guard<std::mutex> g(bw().lock);
    bw().wwanActive = bw().wwanOnly && wwan;
}

void ZRBandwidthThrottle::resetForTesting() {
    std::lock_guard<std::mutex> g(bw().lock);
    auto provider = bw().wwanProvider;
    bw().budget = bw().usedThisSecond = bw().average = 0;
    bw().measuringDeadline.reset();
    bw().wakeUpTime.reset();
    bw().history.clear();
    bw().wwanActive = bw().wwanOnly = false;
    bw().wwanProvider = nullptr;
    // The machine's reachability is followed again from the next use on, from that test's run loop.
    auto& w = machineWatch();
    std::lock_guard<std::mutex> wg(w.lock);
    if (w.reachability) w.reachability->stopNotifier();
    if (w.observer) ns::NotificationCenter::defaultCenter()->removeObserver(w.observer);
    w.reachability = nullptr;
    w.observer = nullptr;
    w.provider = nullptr;
}

std::vector<unsigned long> ZRBandwidthThrottle::usageHistory() {
    std::lock_guard<std::mutex> g(bw().lock);
    return bw().history;
}

std::optional<double> ZRBandwidthThrottle::wakeUpTime() {
    std::lock_guard<std::mutex> g(bw().lock);
    return bw().wakeUpTime;
}

std::optional<bool> ZRBandwidthThrottle::shouldHoldBackReading() {
    auto& b = bw();
    std::lock_guard<std::mutex> g(b.lock);
    // Tested first, so a wake-up time left from earlier throttling cannot hold anything back once
    // throttling is off.
    if (!throttlingApplies(b)) return false;
    if (!b.wakeUpTime) return std::nullopt;
    return *b.wakeUpTime > ns::Clock::now();
}

TD_RESET_HOOK("ZRBandwidthThrottle", &ZRBandwidthThrottle::resetForTesting);
