// What the map view needs of an object it shows as an annotation: a coordinate and, optionally, a title,
// a subtitle and a way to take a new coordinate (a dragged pin). Annotations are ns objects that also
// derive from ZAZAnnotation; the map view skips objects that do not. Main thread.
#pragma once

#include <optional>
#include <string>

#include "mapsdk/MapGeometry.h"
#include "platform/ns/Object.h"

class ZAZAnnotation {
  public:
    virtual ~ZAZAnnotation() = default;
    virtual ZAZCoordinate coordinate() const = 0;
    /// None when the annotation has no title (no callout is shown then).
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> subtitle() const { return std::nullopt; }
    /// Whether the annotation takes a new coordinate (the end of a drag asks first).
    virtual bool respondsToSetCoordinate() const { return false; }
    virtual void setCoordinate(const ZAZCoordinate& /*coordinate*/) {}
};

/// The annotation behind a shape: a title and a subtitle; the coordinate is (0, 0) and stays so.
class ZAZShape : public ns::Object, public ZAZAnnotation {
  public:
    std::string className() const override { return "ZAZShape"; }
    ZAZCoordinate coordinate() const override { return {0, 0}; }
    bool respondsToSetCoordinate() const override { return true; }
    std::optional<std::string> title() const override { return m_title; }
    std::optional<std::string> subtitle() const override { return m_subtitle; }
    void setTitle(const std::optional<std::string>& title) { m_title = title; }
    void setSubtitle(const std::optional<std::string>& subtitle) { m_subtitle = subtitle; }

  private:
    std::optional<std::string> m_title;
    std::optional<std::string> m_subtitle;
};

/// The plain annotation: a shape with a coordinate of its own.
class ZAZPointAnnotation : public ZAZShape {
  public:
    std::string className() const override { return "ZAZPointAnnotation"; }
    ZAZCoordinate coordinate() const override { return m_coordinate; }
    void setCoordinate(const ZAZCoordinate& coordinate) override { m_coordinate = coordinate; }

  private:
    ZAZCoordinate m_coordinate{0, 0};
};

/// The annotation part of an object: nullptr for nil or an object that is no annotation.
inline ZAZAnnotation* annotationOf(const ns::Id& object) { return dynamic_cast<ZAZAnnotation*>(object.get()); }
