// The annotation of the user's own position on the map view: its title and, once the location logic
// reported one, the fix converted into the map's coordinate system. Its internal record listens for
// "NotificationLocationUpdate", which the GPS wrapper may post from any thread, and does the update on
// the main thread while the poster waits; every field is read and written on the main thread only.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZAnnotation.h"
#include "platform/cl/Location.h"
#include "platform/ns/Object.h"

class ZAZUserLocation;

inline constexpr const char* kNotificationLocationDidUpdate = "NotificationLocationDidUpdate";

class ZAZUserLocationInternal : public ns::Object {
  public:
    /// Observes the location update until destroyed.
    explicit ZAZUserLocationInternal(ZAZUserLocation* userLocation);
    ~ZAZUserLocationInternal() override;
    ZAZUserLocationInternal(const ZAZUserLocationInternal&) = delete;
    ZAZUserLocationInternal& operator=(const ZAZUserLocationInternal&) = delete;
    std::string className() const override { return "ZAZUserLocationInternal"; }

    /// Reads the engine's current position (main thread): without a fix only `updating` follows the
    /// location mode; with one the GPS source's best fix becomes `location`, converted to map
    /// coordinates, and the map is told ("NotificationMainMapPaint", then "NotificationLocationDidUpdate").
    void updateLocationInfo();

    bool updating = false;
    ns::Ref<cl::Location> location;
    std::string title;
    std::string subtitle;
    ZAZCoordinate coordinate{-180, -180};
    ZAZUserLocation* userLocation;  // the owner

  private:
    /// What a poster waiting for the main thread shares with the record: the record's end releases it,
    /// so that removing the observer (which waits for running deliveries) never waits on a poster that
    /// itself waits for the main thread.
    struct Gate {
        ZAZUserLocationInternal* record = nullptr;  // read and cleared on the main thread only
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };
    void onNotificationLocationUpdate();

    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    ns::Id m_observer;
};

class ZAZUserLocation : public ns::Object, public virtual ZAZAnnotation {
  public:
    /// The title "我的位置", no fix, the coordinate (-180, -180).
    ZAZUserLocation();
    std::string className() const override { return "ZAZUserLocation"; }

    std::optional<std::string> title() const override { return _internal->title; }
    void setTitle(const std::string& title) { _internal->title = title; }
    /// None while empty (the callout then shows the title alone).
    std::optional<std::string> subtitle() const override {
        if (_internal->subtitle.empty()) return std::nullopt;
        return _internal->subtitle;
    }
    void setSubtitle(const std::string& subtitle) { _internal->subtitle = subtitle; }
    /// YES while locating is on and no fix came yet.
    bool isUpdating() const { return _internal->updating; }
    /// The last fix in map coordinates; nil until one came.
    const ns::Ref<cl::Location>& location() const { return _internal->location; }
    /// The coordinate of `location`; (-180, -180) before the first fix.
    ZAZCoordinate coordinate() const override { return _internal ? _internal->coordinate : ZAZCoordinate{0, 0}; }

    ZAZUserLocationInternal* internal() const { return _internal.get(); }

    /// What updateLocationInfo sets, for callers that bring their own position (tests, demos).
    void setUpdating(bool updating) { _internal->updating = updating; }
    /// Takes the fix (already in map coordinates) and its coordinate.
    void setLocation(const ns::Ref<cl::Location>& location);

  private:
    ns::Ref<ZAZUserLocationInternal> _internal;
};
