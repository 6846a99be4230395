/*
 * Keeps a manager registered with the shared PositionSource while it wants locations or headings,
 * and passes what the source delivers to the delegate. The source holds plain pointers, so a
 * manager must leave its list once both flags are off, and at the latest in the destructor.
 */
#include "platform/cl/LocationManager.h"

#include "platform/cl/PositionSource.h"

namespace cl {

LocationManager::~LocationManager() { PositionSource::shared().remove(this); }

void LocationManager::startUpdatingLocation() {
    if (updatingLocation_) return;
    updatingLocation_ = true;
    PositionSource::shared().add(this);
    // Comes last because it may call deliver() before returning, and deliver() drops a fix while
    // updatingLocation_ is false.
    PositionSource::shared().started(*this);
}

void LocationManager::stopUpdatingLocation() {
    updatingLocation_ = false;
    if (!updatingHeading_) PositionSource::shared().remove(this);
}

void LocationManager::startUpdatingHeading() {
    updatingHeading_ = true;
    PositionSource::shared().add(this);
}

void LocationManager::stopUpdatingHeading() {
    updatingHeading_ = false;
    if (!updatingLocation_) PositionSource::shared().remove(this);
}

bool LocationManager::headingAvailable() { return PositionSource::shared().headingAvailable(); }

void LocationManager::deliver(const ns::Ref<Location>& fix) {
    if (!updatingLocation_) return;
    ns::Ref<Location> old = location_;
    // Stored before the delegate is called, so location() already gives the new fix inside the
    // callback; old is null the first time.
    location_ = fix;
    if (auto d = delegate()) d->locationManagerDidUpdateToLocation(*this, fix, old);
}

void LocationManager::deliver(const ns::Ref<Heading>& heading) {
    if (!updatingHeading_) return;
    if (auto d = delegate()) d->locationManagerDidUpdateHeading(*this, heading);
}

void LocationManager::deliver(const ns::Ref<ns::Error>& error) {
    if (auto d = delegate()) d->locationManagerDidFailWithError(*this, error);
}

}  // namespace cl
