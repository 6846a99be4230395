/*
 * Keeps a zone as a kind, a name and an offset, and builds an ICU zone only while an offset is
 * being computed. A local zone holds no data of its own: each call resolves it to the default
 * zone, which falls back to the system zone. One mutex guards the two process-wide zones, and no
 * function may call another that locks it while holding it.
 */
#include "platform/ns/TimeZone.h"

#include <unicode/simpletz.h>
#include <unicode/ucal.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/ns/ICUSupport.h"

namespace ns {

namespace {

std::mutex gLock;
Ref<TimeZone> gSystem;
Ref<TimeZone> gDefault;

Ref<TimeZone> gmt() { return std::make_shared<TimeZone>(TimeZone::Kind::fixed, "GMT", 0); }

// TZ as the C library reads it: ":Area/City", a path into the zone database, or a name.
Ref<TimeZone> zoneFromTZ(std::string tz) {
    if (!tz.empty() && tz[0] == ':') tz.erase(0, 1);
    if (tz.empty()) return gmt();
    // Keeps what follows the database directory: "/usr/share/zoneinfo/Asia/Tokyo" becomes
    // "Asia/Tokyo".
    if (auto at = tz.find("zoneinfo/"); tz[0] == '/' && at != std::string::npos) tz.erase(0, at + 9);
    return TimeZone::timeZoneWithName(tz);
}

Ref<TimeZone> detectSystemZone() {
    if (const char* tz = std::getenv("TZ")) {
        // A TZ value that names no known zone falls through to host detection.
        if (auto zone = zoneFromTZ(tz)) return zone;
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (host) host->getID(id);
    if (host && id != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        if (auto zone = TimeZone::timeZoneWithName(fromICU(id))) return zone;
    }
    return gmt();
}

}  // namespace

Ref<TimeZone> TimeZone::timeZoneWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toICU(name)));
    icu::UnicodeString id;
    zone->getID(id);
    // ICU answers an unknown name with its "unknown" zone, not null, so the id is what shows the
    // failure.
    if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
    return std::make_shared<TimeZone>(Kind::named, name, 0);
}

Ref<TimeZone> TimeZone::timeZoneForSecondsFromGMT(long seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return nullptr;
    if (seconds == 0) return gmt();
    long a = seconds < 0 ? -seconds : seconds;
    char name[32];
    // For -12600, a is 12600: 3 hours and 210 % 60 = 30 minutes, giving "GMT-0330".
    std::snprintf(name, sizeof name, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    return std::make_shared<TimeZone>(Kind::fixed, name, seconds);
}

Ref<TimeZone> TimeZone::systemTimeZone() {
    std::lock_guard lock(gLock);
    if (!gSystem) gSystem = detectSystemZone();
    return gSystem;
}

void TimeZone::resetSystemTimeZone() {
    std::lock_guard lock(gLock);
    gSystem = nullptr;
}

Ref<TimeZone> TimeZone::defaultTimeZone() {
    {
        std::lock_guard lock(gLock);
        if (gDefault) return gDefault;
    }
    // Called after the block above has released gLock: systemTimeZone locks the same non-recursive
    // mutex.
    return systemTimeZone();
}

void TimeZone::setDefaultTimeZone(Ref<TimeZone> zone) {
    // A local zone as the default would stand for itself.
    if (zone && zone->isLocal()) return;
    std::lock_guard lock(gLock);
    gDefault = std::move(zone);
}

Ref<TimeZone> TimeZone::localTimeZone() { return std::make_shared<TimeZone>(Kind::local, "", 0); }

Ref<const TimeZone> TimeZone::resolved() const {
    if (kind_ == Kind::local) return defaultTimeZone();
    return refOf(this);
}

std::string TimeZone::name() const { return kind_ == Kind::local ? resolved()->name_ : name_; }

long TimeZone::secondsFromGMT() const { return secondsFromGMTForDate(Date(Date::now())); }

long TimeZone::secondsFromGMTForDate(const Date& date) const {
    // Resolved once, so a default zone changed meanwhile by another thread cannot mix two zones in
    // one answer.
    auto zone = resolved();
    if (zone->kind_ == Kind::fixed) return zone->offset_;
    std::unique_ptr<icu::TimeZone> icuZone = makeICUTimeZone(*zone);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes and returns milliseconds; false marks the date as UTC, not wall time. New York in
    // summer gives raw -18000000 and dst 3600000, so -14400 seconds.
    icuZone->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

// Compares resolved names, as hash() does, so a local zone equals the current default and its hash
// changes with it.
bool TimeZone::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const TimeZone*>(&other);
    return o && o->name() == name();
}

std::unique_ptr<icu::TimeZone> makeICUTimeZone(const TimeZone& zone) {
    auto z = zone.resolved();
    if (z->kind() == TimeZone::Kind::fixed) {
        return std::make_unique<icu::SimpleTimeZone>(static_cast<int32_t>(z->fixedOffset() * 1000), toICU(z->name()));
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toICU(z->name())));
}

}  // namespace ns
