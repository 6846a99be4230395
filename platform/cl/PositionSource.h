// Where fixes come from on this platform: the configuration (a fixed position), a track file, or tests.
// Every fix it delivers is stamped with the location clock's current time. One per process; fed and
// delivering on one thread (the main thread in the program).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/cl/Location.h"

namespace cl {

class LocationManager;

struct PositionFix {
    Coordinate2D coordinate;
    double horizontalAccuracy = 65;
    double altitude = 0;
    double verticalAccuracy = 10;
    double course = -1;
    double speed = -1;
};

class PositionSource {
  public:
    static PositionSource& shared();

    /// Delivers a fix, stamped now, to every manager that is updating; returns it.
    ns::Ref<Location> deliverFix(const PositionFix& fix);
    void deliverHeading(double magneticHeading, double trueHeading = -1, double accuracy = 5);
    void deliverError(long code);

    /// A denied source answers every start of location updates with the denial error.
    void setDenied(bool denied) { denied_ = denied; }
    bool denied() const { return denied_; }
    void setHeadingAvailable(bool available) { headingAvailable_ = available; }
    bool headingAvailable() const { return headingAvailable_; }
    /// The configured position, delivered to each manager as it starts updating.
    void setConfiguredFix(const PositionFix& fix) { configured_ = fix, hasConfigured_ = true; }
    /// The configured position, when one is set; setting nullopt forgets it.
    std::optional<PositionFix> configuredFix() const {
        return hasConfigured_ ? std::optional<PositionFix>(configured_) : std::nullopt;
    }
    void setConfiguredFix(const std::optional<PositionFix>& fix) {
        if (fix) return setConfiguredFix(*fix);
        hasConfigured_ = false;
    }

    /// Reads a track file: one fix per line, "latitude longitude [accuracy [course [speed]]]"; blank lines
    /// and lines starting with "#" are skipped. False (and the track unchanged) for an unreadable file or
    /// a malformed line.
    bool loadTrack(const std::string& path);
    /// Delivers the next fix of the track; false when the track is exhausted.
    bool deliverNextTrackFix();

    /// Forgets managers, track and settings (tests).
    void resetForTesting();

  private:
    friend class LocationManager;
    void add(LocationManager* m);
    void remove(LocationManager* m);
    void started(LocationManager& m);

    std::vector<LocationManager*> managers_;
    std::vector<PositionFix> track_;
    size_t trackIndex_ = 0;
    PositionFix configured_;
    bool hasConfigured_ = false;
    bool denied_ = false;
    bool headingAvailable_ = true;
};

}  // namespace cl
