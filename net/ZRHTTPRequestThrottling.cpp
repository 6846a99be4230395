// The request's public face for bandwidth throttling: the class-wide budget lives in
// ZRBandwidthThrottle; a request pauses and resumes its own reading on its thread.
#include "net/ZRBandwidthThrottle.h"
#include "net/ZRHTTPRequest.h"

// Calls about the budget go straight to ZRBandwidthThrottle and touch no member of the request, so
// a limit set through one request's class holds for the others too. Only performThrottling works
// on a single request: it takes a fresh measurement, asks for the verdict and then schedules or
// unschedules that request's read stream. The stream stays open while paused; only its scheduling
// changes.
bool ZRHTTPRequest::isBandwidthThrottled() { return ZRBandwidthThrottle::isThrottled(); }
unsigned long ZRHTTPRequest::maxBandwidthPerSecond() { return ZRBandwidthThrottle::budgetPerSecond(); }
void ZRHTTPRequest::setMaxBandwidthPerSecond(unsigned long bytes) { ZRBandwidthThrottle::setBudgetPerSecond(bytes); }
void ZRHTTPRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) { ZRBandwidthThrottle::recordBytes(bytes); }
unsigned long ZRHTTPRequest::averageBandwidthUsedPerSecond() { return ZRBandwidthThrottle::averagePerSecond(); }
void ZRHTTPRequest::measureBandwidthUsage() { ZRBandwidthThrottle::measure(); }
unsigned long ZRHTTPRequest::maxUploadReadLength() { return ZRBandwidthThrottle::uploadReadLength(); }
std::size_t ZRHTTPRequest::throttledReadLength(std::size_t wanted) { return ZRBandwidthThrottle::readLength(wanted); }
void ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(bool throttle) {
    ZRBandwidthThrottle::setThrottlesWWAN(throttle);
}
void ZRHTTPRequest::throttleBandwidthForWWANUsingLimit(unsigned long bytes) {
    ZRBandwidthThrottle::throttleWWANWithBudget(bytes);
}
bool ZRHTTPRequest::isNetworkReachableViaWWAN() { return ZRBandwidthThrottle::isOnWWAN(); }
void ZRHTTPRequest::setReachableViaWWANProvider(std::function<bool()> provider) {
    // The callable is taken by value and moved on, so its captures are not copied a second time
    // here.
    ZRBandwidthThrottle::setWWANProvider(std::move(provider));
}
void ZRHTTPRequest::reachabilityChanged() { ZRBandwidthThrottle::networkChanged(); }
void ZRHTTPRequest::resetBandwidthForTesting() { ZRBandwidthThrottle::resetForTesting(); }
std::vector<unsigned long> ZRHTTPRequest::bandwidthUsageHistoryForTesting() {
    return ZRBandwidthThrottle::usageHistory();
}
std::optional<double> ZRHTTPRequest::throttleWakeUpTimeForTesting() { return ZRBandwidthThrottle::wakeUpTime(); }

// Safe to call repeatedly, since it acts only when verdict and scheduling disagree: with verdicts
// true, true, false, a scheduled stream is unscheduled once, left alone, then scheduled again. The
// lock is recursive, so a caller on the same thread may already hold it.
void ZRHTTPRequest::performThrottling() {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // A finished answer's stream (kept while a challenge is answered) is not scheduled again.
    if (!readStream_ || complete_.load()) return;
    // Measuring comes first, so the verdict is asked for after the usage update.
    ZRBandwidthThrottle::measure();
    auto holdBack = ZRBandwidthThrottle::shouldHoldBackReading();
    // An empty verdict differs from false: it leaves the stream as it is, whether scheduled or
    // paused.
    if (!holdBack) return;
    if (*holdBack && readStreamIsScheduled_) {
        unscheduleReadStream();
    } else if (!*holdBack && !readStreamIsScheduled_) {
        scheduleReadStream();
    }
}
