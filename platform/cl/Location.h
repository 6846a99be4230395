// Location values: a fix (coordinate, altitude, accuracies, course, speed and the time it was taken) and a
// compass heading. Immutable once made; any thread may read them.
#pragma once

#include <functional>

#include "platform/ns/Object.h"

namespace cl {

inline constexpr const char* kErrorDomain = "kCLErrorDomain";
enum ErrorCode : long { kErrorLocationUnknown = 0, kErrorDenied = 1, kErrorNetwork = 2, kErrorHeadingFailure = 3 };

inline constexpr double kLocationAccuracyBest = -1.0;
inline constexpr double kDistanceFilterNone = -1.0;

struct Coordinate2D {
    double latitude = 0;
    double longitude = 0;
};

/// Seconds since 1970 by the location clock: the wall clock, or what a test installed.
double now();
/// Installs a time source (an empty function restores the wall clock).
void setTimeSource(std::function<double()> source);

class Location final : public ns::Object {
  public:
    Location(Coordinate2D coordinate, double altitude, double horizontalAccuracy, double verticalAccuracy,
             double course, double speed, double timestamp)
        : coordinate_(coordinate),
          altitude_(altitude),
          horizontalAccuracy_(horizontalAccuracy),
          verticalAccuracy_(verticalAccuracy),
          course_(course),
          speed_(speed),
          timestamp_(timestamp) {}

    Coordinate2D coordinate() const { return coordinate_; }
    double altitude() const { return altitude_; }
    /// Metres; negative when the fix is invalid.
    double horizontalAccuracy() const { return horizontalAccuracy_; }
    double verticalAccuracy() const { return verticalAccuracy_; }
    /// Degrees from north; negative when unknown.
    double course() const { return course_; }
    /// Metres per second; negative when unknown.
    double speed() const { return speed_; }
    /// Seconds since 1970 when the fix was taken.
    double timestamp() const { return timestamp_; }

    std::string className() const override { return "CLLocation"; }
    std::string description() const override;

  private:
    Coordinate2D coordinate_;
    double altitude_, horizontalAccuracy_, verticalAccuracy_, course_, speed_, timestamp_;
};

class Heading final : public ns::Object {
  public:
    Heading(double magneticHeading, double trueHeading, double accuracy, double timestamp)
        : magneticHeading_(magneticHeading), trueHeading_(trueHeading), accuracy_(accuracy), timestamp_(timestamp) {}

    double magneticHeading() const { return magneticHeading_; }
    double trueHeading() const { return trueHeading_; }
    double headingAccuracy() const { return accuracy_; }
    double timestamp() const { return timestamp_; }
    std::string className() const override { return "CLHeading"; }

  private:
    double magneticHeading_, trueHeading_, accuracy_, timestamp_;
};

}  // namespace cl
