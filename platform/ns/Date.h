// A point in time, in seconds since 1970 (wall clock). Timers use ns::Clock, not this.
#pragma once

#include <optional>

#include "platform/ns/Object.h"

namespace ns {

class Date final : public Object {
  public:
    explicit Date(double secondsSince1970) : t_(secondsSince1970) {}

    static Ref<Date> date();
    static Ref<Date> dateWithTimeIntervalSince1970(double s) { return std::make_shared<Date>(s); }
    static Ref<Date> dateWithTimeIntervalSinceNow(double s);
    static Ref<Date> dateWithTimeIntervalSinceReferenceDate(double s) {
        return dateWithTimeIntervalSince1970(s + kReferenceDate);
    }
    static Ref<Date> distantFuture();
    static Ref<Date> distantPast();
    static double now();
    /// Pins the wall clock for runs whose pictures must not change with the day: from now on now()
    /// reads `secondsSince1970` plus the ns::Clock time passed since the call. nullopt unpins.
    /// Any thread may read the pinned clock.
    static void pinNow(std::optional<double> secondsSince1970);

    /// Seconds between 1970 and 2001-01-01, the platform's reference date.
    static constexpr double kReferenceDate = 978307200.0;

    double timeIntervalSince1970() const { return t_; }
    double timeIntervalSinceReferenceDate() const { return t_ - kReferenceDate; }
    double timeIntervalSinceNow() const;
    double timeIntervalSinceDate(const Date& d) const { return t_ - d.t_; }
    Ref<Date> dateByAddingTimeInterval(double s) const { return dateWithTimeIntervalSince1970(t_ + s); }
    int compare(const Date& o) const { return t_ < o.t_ ? -1 : t_ > o.t_; }

    /// "2001-01-01 00:00:00 +0000"
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;

  private:
    double t_;
};

}  // namespace ns
