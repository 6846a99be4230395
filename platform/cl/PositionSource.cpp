/*
 * Turns a configured position, track lines and direct calls into Location, Heading and Error
 * objects and hands them to the registered managers. One list serves location and heading updates
 * alike; a manager's own flags decide whether it passes a fix or heading on. The configured
 * position goes only to the manager that is starting, while a track advances one point per call.
 */
#include "platform/cl/PositionSource.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/cl/LocationManager.h"
#include "platform/ns/ResetHooks.h"

namespace cl {

PositionSource& PositionSource::shared() {
    // Never destroyed: location managers held by other statics unregister from it while the program exits.
    static PositionSource& source = *new PositionSource;
    return source;
}

void PositionSource::add(LocationManager* m) {
    // A manager that wants both locations and headings is added twice; a second entry would
    // deliver everything to it twice.
    if (std::find(managers_.begin(), managers_.end(), m) == managers_.end()) managers_.push_back(m);
}

void PositionSource::remove(LocationManager* m) {
    managers_.erase(std::remove(managers_.begin(), managers_.end(), m), managers_.end());
}

void PositionSource::started(LocationManager& m) {
    // Denial comes first, so a configured position is not sent while the source is denied.
    if (denied_) {
        m.deliver(ns::Error::make(kErrorDomain, kErrorDenied));
        return;
    }
    if (hasConfigured_) {
        const PositionFix& f = configured_;
        m.deliver(std::make_shared<Location>(f.coordinate, f.altitude, f.horizontalAccuracy, f.verticalAccuracy,
                                             f.course, f.speed, now()));
    }
}

ns::Ref<Location> PositionSource::deliverFix(const PositionFix& f) {
    auto fix = std::make_shared<Location>(f.coordinate, f.altitude, f.horizontalAccuracy, f.verticalAccuracy, f.course,
                                          f.speed, now());
    // A delegate may stop or start managers while we deliver: walk a copy, skipping those gone since.
    std::vector<LocationManager*> snapshot = managers_;
    // A manager added by a callback during this walk is not in the copy and does not get this fix.
    for (LocationManager* m : snapshot)
        if (std::find(managers_.begin(), managers_.end(), m) != managers_.end()) m->deliver(fix);
    return fix;
}

void PositionSource::deliverHeading(double magneticHeading, double trueHeading, double accuracy) {
    auto heading = std::make_shared<Heading>(magneticHeading, trueHeading, accuracy, now());
    std::vector<LocationManager*> snapshot = managers_;
    for (LocationManager* m : snapshot)
        if (std::find(managers_.begin(), managers_.end(), m) != managers_.end()) m->deliver(heading);
}

void PositionSource::deliverError(long code) {
    auto error = ns::Error::make(kErrorDomain, code);
    std::vector<LocationManager*> snapshot = managers_;
    for (LocationManager* m : snapshot)
        if (std::find(managers_.begin(), managers_.end(), m) != managers_.end()) m->deliver(error);
}

bool PositionSource::loadTrack(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    // Filled apart from track_, so that a bad line halfway through leaves the current track and
    // its index as they were.
    std::vector<PositionFix> track;
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream fields(line);
        PositionFix f;
        if (!(fields >> f.coordinate.latitude >> f.coordinate.longitude)) return false;
        if (f.coordinate.latitude < -90 || f.coordinate.latitude > 90 || f.coordinate.longitude < -180 ||
            f.coordinate.longitude > 180)
            return false;
        // Absent fields keep the PositionFix defaults: "51.5 -0.1 20" sets the accuracy to 20 and
        // leaves course and speed at -1.
        double v;
        if (fields >> v) f.horizontalAccuracy = v;
        if (fields >> v) f.course = v;
        if (fields >> v) f.speed = v;
        // Rejects leftover text: after five numbers a sixth is still unread here, so the whole
        // file is refused.
        if (!fields.eof() && !(fields >> std::ws).eof()) return false;
        track.push_back(f);
    }
    track_ = std::move(track);
    trackIndex_ = 0;
    return true;
}

bool PositionSource::deliverNextTrackFix() {
    if (trackIndex_ >= track_.size()) return false;
    // The index moves on before the delivery, so a delegate asking for the next fix from its
    // callback gets the following point.
    deliverFix(track_[trackIndex_++]);
    return true;
}

void PositionSource::resetForTesting() {
    managers_.clear();
    track_.clear();
    trackIndex_ = 0;
    hasConfigured_ = false;
    denied_ = false;
    headingAvailable_ = true;
}

}  // namespace cl

TD_RESET_HOOK("cl::PositionSource", [] { cl::PositionSource::shared().resetForTesting(); });
