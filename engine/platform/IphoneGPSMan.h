// The process-wide wrapper of the platform's location manager: keeps the best recent fix, posts
// "NotificationLocationUpdate" / "NotificationLocationFail", and passes compass headings to registered
// observers. Its methods and delegate callbacks run on the main thread; getLastLocation may run on any
// thread (the engine's timer thread reads it), so the best fix is held under a lock.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/VLocationTypes.h"
#include "platform/cl/LocationManager.h"

namespace zazengine {

inline constexpr const char* kNotificationLocationUpdate = "NotificationLocationUpdate";
inline constexpr const char* kNotificationLocationFail = "NotificationLocationFail";

/// Receives compass headings (degrees).
class LocationHeadingObserver {
  public:
    virtual ~LocationHeadingObserver() = default;
    virtual void onHeadingValueUpdate(float heading) = 0;
};

class IphoneGPSMan final : public cl::LocationManagerDelegate, public std::enable_shared_from_this<IphoneGPSMan> {
  public:
    static constexpr double kMaxFixAge = 1.0;        // seconds
    static constexpr double kCoarseAccuracy = 2000;  // metres

    static std::shared_ptr<IphoneGPSMan> getInstance();
    /// Releases the shared instance; returns 0.
    static int destroyInstance();

    int initialize();
    int unInitialize();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool compassAvailable() const;
    /// Adds an object that is a LocationHeadingObserver (anything else adds nothing); returns 0.
    int registerHeadingObserver(const ns::Id& observer);
    /// Removes the first entry identical to the object; 1 when found.
    int removeHeadingObserver(const ns::Id& observer);
    /// Fills the record from the best fix (status 1 and zeros without one); returns 1.
    int getLastLocation(tagGPSLocation* out) const;
    /// A simulated fix 0.01 degree south of the best one (or at 39.91, 116.41).
    void onLocationTimer();

    ns::Ref<cl::LocationManager> locationManager() const { return m_locationManager; }
    void setLocationManager(ns::Ref<cl::LocationManager> m) { m_locationManager = std::move(m); }
    ns::Ref<cl::Location> bestEffortAtLocation() const;
    void setBestEffortAtLocation(ns::Ref<cl::Location> location);
    bool gotLocation() const;

    void locationManagerDidUpdateToLocation(cl::LocationManager&, const ns::Ref<cl::Location>& newLocation,
                                            const ns::Ref<cl::Location>& oldLocation) override;
    void locationManagerDidUpdateHeading(cl::LocationManager&, const ns::Ref<cl::Heading>& heading) override;
    void locationManagerDidFailWithError(cl::LocationManager&, const ns::Ref<ns::Error>& error) override;

  private:
    void setFix(ns::Ref<cl::Location> location, bool got);

    ns::Ref<cl::LocationManager> m_locationManager;
    mutable std::mutex m_fixMutex;
    ns::Ref<cl::Location> m_bestEffortAtLocation;
    bool m_bGotLocation = false;
    std::vector<ns::Id> m_arrayHeadingObserver;
};

}  // namespace zazengine
