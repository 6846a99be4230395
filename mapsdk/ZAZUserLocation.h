// The annotation of the user's own position on the map view: its title and, once the location logic
// reported one, the fix. Main thread.
#pragma once

#include <optional>
#include <string>

#include "mapsdk/MapGeometry.h"
#include "platform/ns/Object.h"

class ZAZUserLocation : public ns::Object {
  public:
    std::string className() const override { return "ZAZUserLocation"; }

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title) { m_title = title; }
    /// YES while a fix is being taken.
    bool isUpdating() const { return m_updating; }
    void setUpdating(bool updating) { m_updating = updating; }
    /// The last fix; none until one came.
    const std::optional<ZAZCoordinate>& location() const { return m_location; }
    void setLocation(const std::optional<ZAZCoordinate>& location) { m_location = location; }

  private:
    std::string m_title;
    bool m_updating = false;
    std::optional<ZAZCoordinate> m_location;
};
