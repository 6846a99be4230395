// The location manager and its delegate. A manager that is updating receives the fixes, headings and
// errors of the process's position source and passes them to its delegate on the thread that fed the
// source (the main thread in the program). The delegate is not retained.
#pragma once

#include "platform/cl/Location.h"
#include "platform/ns/Error.h"

namespace cl {

class LocationManager;

class LocationManagerDelegate {
  public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(LocationManager&, const ns::Ref<Location>& /*newLocation*/,
                                                    const ns::Ref<Location>& /*oldLocation*/) {}
    virtual void locationManagerDidUpdateHeading(LocationManager&, const ns::Ref<Heading>&) {}
    virtual void locationManagerDidFailWithError(LocationManager&, const ns::Ref<ns::Error>&) {}
};

class LocationManager final : public ns::Object {
  public:
    static ns::Ref<LocationManager> make() { return std::make_shared<LocationManager>(); }
    ~LocationManager() override;

    void setDelegate(ns::Weak<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    ns::Ref<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    double distanceFilter() const { return distanceFilter_; }

    /// Starts receiving fixes; when the source is denied, the delegate gets the denial error instead.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingLocation() const { return updatingLocation_; }
    bool isUpdatingHeading() const { return updatingHeading_; }
    /// The last fix this manager delivered, or null.
    ns::Ref<Location> location() const { return location_; }
    /// Whether the source gives headings.
    static bool headingAvailable();

    std::string className() const override { return "CLLocationManager"; }

  private:
    friend class PositionSource;
    void deliver(const ns::Ref<Location>& fix);
    void deliver(const ns::Ref<Heading>& heading);
    void deliver(const ns::Ref<ns::Error>& error);

    ns::Weak<LocationManagerDelegate> delegate_;
    double desiredAccuracy_ = kLocationAccuracyBest;
    double distanceFilter_ = kDistanceFilterNone;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
    ns::Ref<Location> location_;
};

}  // namespace cl
