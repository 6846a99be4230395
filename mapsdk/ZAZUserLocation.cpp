/*
 * Turns a location-update notification into a new user position: the observer block brings the
 * work to the main thread, updateLocationInfo reads the engine's record and the best GPS fix,
 * converts and stores it, and two notifications go out. The block holds the shared gate instead of
 * the record, so a delivery that outlives the record finds a null pointer, not a dead object.
 */
#include "mapsdk/ZAZUserLocation.h"

#include <cmath>

#include "engine/face/MapApp.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ui/system/SystemFacts.h"

using namespace zazengine;

namespace {

// Course and speed of a fix exist from this system version on.
bool systemHasCourseAndSpeed() { return ns::floatValue(ui::systemFacts().systemVersion) >= 4.2f; }

}  // namespace

ZAZUserLocationInternal::ZAZUserLocationInternal(ZAZUserLocation* owner) : userLocation(owner) {
    // Set before the observer is added, because another thread may deliver as soon as the block is
    // registered.
    m_gate->record = this;
    std::shared_ptr<Gate> gate = m_gate;
    m_observer = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(mapview::FixNotification()), nullptr, [gate](const ns::Ref<ns::Notification>&) {
            if (ns::Thread::isMainThread()) {
                if (gate->record) gate->record->onNotificationLocationUpdate();
                return;
            }
            // Another thread: the main thread does the work while this one waits for it, or for the
            // record's end, whichever comes first.
            auto done = std::make_shared<bool>(false);
            // The perform itself does not wait; the waiting is done on the gate below, which the
            // destructor can also end.
            ns::performOnMainThread(
                [gate, done] {
                    if (gate->record) gate->record->onNotificationLocationUpdate();
                    // The flag changes under the mutex, so a poster cannot test it, miss the
                    // signal and then sleep on.
                    std::lock_guard<std::mutex> lock(gate->mutex);
                    *done = true;
                    gate->changed.notify_all();
                },
                false);
            std::unique_lock<std::mutex> lock(gate->mutex);
            // The predicate also covers a perform that finished before this wait began. Each
            // poster has its own flag but shares the condition variable, hence notify_all.
            gate->changed.wait(lock, [&] { return *done || gate->closed; });
        });
}

ZAZUserLocationInternal::~ZAZUserLocationInternal() {
    // The order matters: late performs must find no record, and waiting posters must be released
    // before removeObserver waits for their deliveries to finish.
    m_gate->record = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        m_gate->closed = true;
        m_gate->changed.notify_all();
    }
    ns::NotificationCenter::defaultCenter()->removeObserver(m_observer);
}

void ZAZUserLocationInternal::onNotificationLocationUpdate() { updateLocationInfo(); }

void ZAZUserLocationInternal::updateLocationInfo() {
    CAppLocationControl* control = mapview::LocationControl();
    tagLocationRecord record{};
    if (control) control->GetLocation(&record);
    // With any status but 3 the last location and coordinate stay and nothing is posted; without a
    // control, updating becomes false.
    if (record.status != 3) {
        updating = control && control->GetLocMode() != 1;
        return;
    }
    ns::Ref<cl::Location> best = mapview::BestEffortFix();
    if (!best) return;
    const cl::Coordinate2D source = best->coordinate();
    const float longitude = float(source.longitude), latitude = float(source.latitude);
    // A fix off the globe would become a position nowhere; the last good one stays.
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || std::fabs(longitude) > 180 || std::fabs(latitude) > 90)
        return;
    const _VDPoint map = mapview::FixToMapPoint(longitude, latitude);
    const bool courseAndSpeed = systemHasCourseAndSpeed();
    // The map point carries longitude in x and latitude in y, while the coordinate takes latitude
    // first. A negative course or speed marks the value as invalid.
    location = std::make_shared<cl::Location>(
        cl::Coordinate2D{map.y, map.x}, best->altitude(), best->horizontalAccuracy(), best->verticalAccuracy(),
        courseAndSpeed ? best->course() : -1.0, courseAndSpeed ? best->speed() : -1.0, best->timestamp());
    coordinate = {location->coordinate().latitude, location->coordinate().longitude};
    // A fix ends the wait for one: the map shows the position from now on.
    updating = false;
    // The owner is a raw pointer, so its weak reference is tried; if no shared owner is left, the
    // notification goes out with a null object.
    ns::Id object = userLocation ? userLocation->weak_from_this().lock() : nullptr;
    auto centre = ns::NotificationCenter::defaultCenter();
    centre->postNotification("NotificationMainMapPaint", nullptr);
    centre->postNotification(kNotificationLocationDidUpdate, object);
}

ZAZUserLocation::ZAZUserLocation() : _internal(std::make_shared<ZAZUserLocationInternal>(this)) {
    _internal->title = "我的位置";
}

// A null fix clears the location but leaves the coordinate at its last value; updating is
// untouched and nothing is posted.
void ZAZUserLocation::setLocation(const ns::Ref<cl::Location>& location) {
    _internal->location = location;
    if (location) _internal->coordinate = {location->coordinate().latitude, location->coordinate().longitude};
}
