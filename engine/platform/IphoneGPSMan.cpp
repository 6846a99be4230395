/*
 * Filters location callbacks down to one stored fix and a flag saying whether it counts, which
 * setFix replaces together under a mutex so that a reader on another thread gets a matching pair.
 * Accepted fixes, stops and refusals are announced after the state has changed, so a listener that
 * reads back sees the new state. Headings are not stored but go straight to the observers.
 * initialize must come first, since without a manager the start calls do nothing.
 */
#include "engine/platform/IphoneGPSMan.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/PlatformHooks.h"
#include "platform/cl/PositionSource.h"

namespace zazengine {

namespace {
std::mutex g_instanceMutex;
std::shared_ptr<IphoneGPSMan> g_instance;
}  // namespace

std::shared_ptr<IphoneGPSMan> IphoneGPSMan::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = std::make_shared<IphoneGPSMan>();
    return g_instance;
}

int IphoneGPSMan::destroyInstance() {
    // Declared outside the locked block so that the reference is dropped after the mutex is free;
    // a destructor run under the lock could not call getInstance without a deadlock.
    std::shared_ptr<IphoneGPSMan> gone;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        gone.swap(g_instance);
    }
    return 0;
}

int IphoneGPSMan::initialize() {
    // An earlier fix is kept but its flag is cleared, so getLastLocation reports status 1 until a
    // new fix is accepted.
    setFix(bestEffortAtLocation(), false);
    m_locationManager = cl::LocationManager::make();
    // The object must already be owned by a shared_ptr, as getInstance arranges; otherwise this
    // weak reference is empty.
    m_locationManager->setDelegate(weak_from_this());
    m_locationManager->setDesiredAccuracy(cl::kLocationAccuracyBest);
    m_arrayHeadingObserver.clear();
    m_locationManager->startUpdatingLocation();
    return 1;
}

int IphoneGPSMan::unInitialize() {
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->stopUpdatingHeading();
        m_locationManager->setDelegate({});
    }
    m_locationManager = nullptr;
    setFix(nullptr, false);
    m_arrayHeadingObserver.clear();
    return 1;
}

void IphoneGPSMan::startUpdatingLocation() {
    if (!m_locationManager) return;
    m_locationManager->setDelegate(weak_from_this());
    m_locationManager->startUpdatingLocation();
}

void IphoneGPSMan::stopUpdatingLocation() {
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->setDelegate({});
    }
    setFix(nullptr, false);
    VPostNotification(kNotificationLocationUpdate);
}

void IphoneGPSMan::startUpdatingHeading() {
    if (!m_locationManager) return;
    m_locationManager->setDelegate(weak_from_this());
    m_locationManager->startUpdatingHeading();
}

void IphoneGPSMan::stopUpdatingHeading() {
    if (m_locationManager) m_locationManager->stopUpdatingHeading();
}

bool IphoneGPSMan::compassAvailable() const { return m_locationManager && cl::LocationManager::headingAvailable(); }

int IphoneGPSMan::registerHeadingObserver(const ns::Id& observer) {
    // A null or unrelated object fails the cast and is not added. Duplicates are kept: an observer
    // registered twice is called twice per heading and needs two removals.
    if (dynamic_cast<LocationHeadingObserver*>(observer.get())) m_arrayHeadingObserver.push_back(observer);
    return 0;
}

int IphoneGPSMan::removeHeadingObserver(const ns::Id& observer) {
    auto it = std::find(m_arrayHeadingObserver.begin(), m_arrayHeadingObserver.end(), observer);
    if (it == m_arrayHeadingObserver.end()) return 0;
    m_arrayHeadingObserver.erase(it);
    return 1;
}

void IphoneGPSMan::setFix(ns::Ref<cl::Location> location, bool got) {
    std::lock_guard<std::mutex> lock(m_fixMutex);
    m_bestEffortAtLocation = std::move(location);
    m_bGotLocation = got;
}

ns::Ref<cl::Location> IphoneGPSMan::bestEffortAtLocation() const {
    std::lock_guard<std::mutex> lock(m_fixMutex);
    return m_bestEffortAtLocation;
}

void IphoneGPSMan::setBestEffortAtLocation(ns::Ref<cl::Location> location) {
    std::lock_guard<std::mutex> lock(m_fixMutex);
    m_bestEffortAtLocation = std::move(location);
}

bool IphoneGPSMan::gotLocation() const {
    std::lock_guard<std::mutex> lock(m_fixMutex);
    return m_bGotLocation;
}

int IphoneGPSMan::getLastLocation(tagGPSLocation* out) const {
    if (!out) return 1;
    std::memset(out, 0, sizeof *out);
    ns::Ref<cl::Location> best;
    bool got;
    {
        std::lock_guard<std::mutex> lock(m_fixMutex);
        // Only the copying is done under the lock; the copied reference keeps the location alive
        // while its fields are read below.
        best = m_bestEffortAtLocation;
        got = m_bGotLocation;
    }
    if (!got) {
        out->status = 1;
        return 1;
    }
    out->status = 3;
    out->source = 1;
    if (best) {
        out->longitude = float(best->coordinate().longitude);
        out->latitude = float(best->coordinate().latitude);
        out->course = float(best->course());
        out->speed = float(best->speed());
        // A first fix of 3500 metres passes the update callback and is reported here as 2000.
        out->accuracy = float(std::min(best->horizontalAccuracy(), kCoarseAccuracy));
    }
    return 1;
}

void IphoneGPSMan::locationManagerDidUpdateToLocation(cl::LocationManager&, const ns::Ref<cl::Location>& location,
                                                      const ns::Ref<cl::Location>&) {
    if (!location) return;
    // A fix exactly 1 second old still passes; one of 1.5 seconds is dropped.
    if (cl::now() - location->timestamp() > kMaxFixAge) return;
    if (location->horizontalAccuracy() < 0) return;
    // A coarse fix is taken only while none is held: 3000 metres is stored as the first fix but
    // dropped later, while 1500 replaces whatever is stored, even a sharper fix.
    if (bestEffortAtLocation() && location->horizontalAccuracy() > kCoarseAccuracy) return;
    setFix(location, true);
    VPostNotification(kNotificationLocationUpdate);
}

void IphoneGPSMan::locationManagerDidUpdateHeading(cl::LocationManager&, const ns::Ref<cl::Heading>& heading) {
    if (!heading) return;
    float value = float(heading->magneticHeading());
    // A copy: an observer may unregister itself while we call it.
    std::vector<ns::Id> observers = m_arrayHeadingObserver;
    for (const ns::Id& o : observers)
        if (auto* h = dynamic_cast<LocationHeadingObserver*>(o.get())) h->onHeadingValueUpdate(value);
}

void IphoneGPSMan::locationManagerDidFailWithError(cl::LocationManager&, const ns::Ref<ns::Error>& error) {
    if (!error) return;
    if (error->domain() == cl::kErrorDomain && error->code() == cl::kErrorDenied) {
        // A refusal keeps the location but withdraws the flag. Listeners get the update first,
        // then the failure notice that follows every non-null error.
        setFix(bestEffortAtLocation(), false);
        VPostNotification(kNotificationLocationUpdate);
    }
    VPostNotification(kNotificationLocationFail, ns::Dictionary::withStringPairs({{"error", error}}));
}

void IphoneGPSMan::onLocationTimer() {
    ns::Ref<cl::Location> best = bestEffortAtLocation();
    cl::Coordinate2D c{39.91, 116.41};
    // Each call starts from the fix the previous one stored, so with none at first the latitudes
    // run 39.91, 39.90, 39.89. The age and accuracy filters are bypassed.
    if (best) c = {best->coordinate().latitude - 0.01, best->coordinate().longitude};
    setFix(std::make_shared<cl::Location>(c, 2.0, 150.0, 0.0, -1.0, -1.0, cl::now()), true);
    VPostNotification(kNotificationLocationUpdate);
}

}  // namespace zazengine
