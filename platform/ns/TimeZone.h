// Time zones by name ("Asia/Shanghai") or by a fixed offset from GMT, plus the process-wide
// system, default and local zones. Zones are immutable; the process-wide ones may be read and
// set from any thread.
#pragma once

#include <string>

#include "platform/ns/Date.h"
#include "platform/ns/Object.h"

namespace ns {

class TimeZone final : public Object {
  public:
    enum class Kind { named, fixed, local };
    TimeZone(Kind kind, std::string name, long offset) : kind_(kind), name_(std::move(name)), offset_(offset) {}

    /// A zone of the time-zone database ("Asia/Shanghai", "GMT", "UTC"); nil for an unknown name.
    static Ref<TimeZone> timeZoneWithName(const std::string& name);
    /// A zone at a fixed offset, named "GMT" for 0 and "GMT+0800" otherwise; nil beyond ±18 hours.
    static Ref<TimeZone> timeZoneForSecondsFromGMT(long seconds);
    /// The machine's zone: TZ when set (empty means GMT), else the host's setting. Computed once
    /// until resetSystemTimeZone.
    static Ref<TimeZone> systemTimeZone();
    static void resetSystemTimeZone();
    /// The zone formatters use unless told otherwise: the system zone until one is set; nil
    /// returns to the system zone.
    static Ref<TimeZone> defaultTimeZone();
    static void setDefaultTimeZone(Ref<TimeZone> zone);
    /// A zone that always behaves as the default zone of the moment.
    static Ref<TimeZone> localTimeZone();

    std::string name() const;
    /// The offset now, daylight saving included.
    long secondsFromGMT() const;
    long secondsFromGMTForDate(const Date& date) const;
    bool isLocal() const { return kind_ == Kind::local; }

    std::string description() const override { return name(); }
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return std::hash<std::string>{}(name()); }

    /// The zone a local zone stands for now; other zones return themselves.
    Ref<const TimeZone> resolved() const;
    Kind kind() const { return kind_; }
    long fixedOffset() const { return offset_; }

  private:
    Kind kind_;
    std::string name_;
    long offset_;  // seconds, for fixed zones
};

}  // namespace ns
