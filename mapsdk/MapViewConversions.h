// What a view placed on the map view asks of it: the conversions between map coordinates and points, the
// level shown, and the size of the area where views are placed. The map view implements it; the location
// view and the overlay views keep it weakly, so they need not know the map view itself. Main thread.
#pragma once

#include <optional>

#include "mapsdk/MapGeometry.h"
#include "platform/cg/Geometry.h"

namespace ui {
class View;
}

class MapViewConversions {
  public:
    virtual int zoomLevel() const = 0;
    /// The map view as a view, for conversions between its space and another view's.
    virtual const ui::View& conversionView() const = 0;
    /// The size of the area where annotation views are placed (five screens each way); none without one.
    virtual std::optional<cg::Size> placementAreaSize() const = 0;

    // Conversions (the other view may be any view; null: the window).
    virtual cg::Point convertCoordinateToPointToView(const ZAZCoordinate& coordinate, const ui::View* view) const = 0;
    /// The same in the map view's own space (whole points), without walking the view tree.
    virtual cg::Point pointForCoordinate(const ZAZCoordinate& coordinate) const = 0;
    virtual ZAZCoordinate convertPointToCoordinateFromView(cg::Point point, const ui::View* view) const = 0;
    virtual cg::Rect convertMapRectToRectToView(const ZAZFlatRect& rect, const ui::View* view) const = 0;
    virtual ZAZFlatRect convertRectToMapRectFromView(const cg::Rect& rect, const ui::View* view) const = 0;

  protected:
    ~MapViewConversions() = default;
};
