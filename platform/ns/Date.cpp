/*
 * Supplies the current time, real or pinned, and prints, compares and hashes dates. While pinned,
 * now() returns the stored wall time plus the ns::Clock time passed since pinNow; date(),
 * dateWithTimeIntervalSinceNow and timeIntervalSinceNow all go through now() and so follow the
 * pin.
 */
#include "platform/ns/Date.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>

#include "platform/ns/Clock.h"

namespace ns {

namespace {
// `on` is atomic so that an unpinned now() needs one load and no lock. `wall` and `clock` are
// touched only under the mutex, which keeps them a matching pair.
struct Pin {
    std::mutex mutex;
    std::atomic<bool> on{false};
    double wall = 0, clock = 0;
};
Pin& pin() {
    static Pin p;
    return p;
}
}  // namespace

double Date::now() {
    auto& p = pin();
    if (p.on.load(std::memory_order_acquire)) {
        std::lock_guard lock(p.mutex);
        // Checked again because another thread may have unpinned before the lock was taken. Pinned
        // at 1000 when Clock read 50, a reading at 53 gives 1003.
        if (p.on.load(std::memory_order_relaxed)) return p.wall + (Clock::now() - p.clock);
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Date::pinNow(std::optional<double> secondsSince1970) {
    auto& p = pin();
    std::lock_guard lock(p.mutex);
    // An infinite or NaN time unpins, just as nullopt does.
    if (secondsSince1970 && std::isfinite(*secondsSince1970)) {
        p.wall = *secondsSince1970;
        p.clock = Clock::now();
        p.on.store(true, std::memory_order_release);
    } else {
        p.on.store(false, std::memory_order_release);
    }
}

Ref<Date> Date::date() { return dateWithTimeIntervalSince1970(now()); }
Ref<Date> Date::dateWithTimeIntervalSinceNow(double s) { return dateWithTimeIntervalSince1970(now() + s); }
// 4001-01-01 and 0001-01-01, as the platform defines them.
Ref<Date> Date::distantFuture() { return dateWithTimeIntervalSinceReferenceDate(63113904000.0); }
Ref<Date> Date::distantPast() { return dateWithTimeIntervalSinceReferenceDate(-63114076800.0); }

double Date::timeIntervalSinceNow() const { return t_ - now(); }

std::string Date::description() const {
    // Floor, not truncation, keeps times before 1970 in their own second: -0.5 becomes -1 and
    // prints as 23:59:59.
    std::time_t secs = static_cast<std::time_t>(std::floor(t_));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

bool Date::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Date*>(&other);
    return o && o->t_ == t_;
}

std::size_t Date::hash() const { return std::hash<double>{}(t_); }

}  // namespace ns
