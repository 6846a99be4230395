// What the map view asks of the objects an app puts on it. An annotation has a coordinate and may have
// a title, a subtitle and a settable coordinate; an overlay is an annotation with a bounding map rect
// that may answer its own intersection test. Both are mixins of ns::Object classes: the map view keeps
// them as ns::Id and finds these sides by a cross cast (the annotation side is a virtual base, so that
// a shape that is both reaches it once). Main thread.
#pragma once

#include <optional>
#include <string>

#include "mapsdk/MapGeometry.h"
#include "platform/ns/Object.h"

class ZAZAnnotation {
  public:
    virtual ~ZAZAnnotation() = default;
    virtual ZAZCoordinate coordinate() const = 0;
    /// None when the annotation has no title (or does not answer).
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> subtitle() const { return std::nullopt; }
    /// Whether setCoordinate moves the annotation (the end of a drag asks first).
    virtual bool respondsToSetCoordinate() const { return false; }
    virtual void setCoordinate(const ZAZCoordinate& /*coordinate*/) {}
};

class ZAZOverlay : public virtual ZAZAnnotation {
  public:
    virtual ZAZFlatRect boundingMapRect() const = 0;
    /// Whether intersectsMapRect is the overlay's own test; otherwise the map view overlaps the rects.
    virtual bool answersIntersectsMapRect() const { return false; }
    virtual bool intersectsMapRect(const ZAZFlatRect& rect) const {
        return MapRectIntersectsRect(boundingMapRect(), rect);
    }
};

/// The annotation part of an object: nullptr for nil or an object that is no annotation.
inline ZAZAnnotation* annotationOf(const ns::Id& object) { return dynamic_cast<ZAZAnnotation*>(object.get()); }
