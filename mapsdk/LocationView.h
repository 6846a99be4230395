// The view of the user's position: the centre-point icon, inside a translucent accuracy circle when the
// fix's accuracy is wider than the icon at the map's level. An annotation view like the others (its
// state in the base's record, selection and callout through the base); the map view's annotation
// placement makes and sizes it, and the view reads the level and the placement area through the map
// view's conversions. A tap that falls on the circle alone is not for this view. Main thread.
#pragma once

#include <optional>
#include <string>

#include "mapsdk/MapViewConversions.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/cg/Path.h"

class LocationView : public ZAZAnnotationView {
  public:
    /// Icon "images/icon_center_point.png" of the SDK bundle, enabled, callout allowed, no circle.
    static ns::Ref<LocationView> create(const ns::Ref<ZAZUserLocation>& annotation,
                                        const std::optional<std::string>& reuseIdentifier = std::nullopt);
    std::string className() const override { return "LocationView"; }

    /// The user location the view shows (nil when its annotation is something else).
    ns::Ref<ZAZUserLocation> userLocation() const;

    /// The map view showing it, not retained (null once gone).
    MapViewConversions* mapView() const { return m_mapView.lock().get(); }
    void setMapView(const ns::Weak<MapViewConversions>& mapView) { m_mapView = mapView; }
    /// The accuracy circle (null until needRect or drawRect made one).
    const ns::Ref<cg::Path>& path() const { return m_path; }

    /// Sizes the view for the fix's accuracy at the map's level: a square of twice the accuracy in
    /// points with the circle, or the icon's square alone when that is not wider than the icon.
    void needRect();
    void drawRect(const cg::Rect& rect) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;

  private:
    /// The icon's width in pixels (0 without one).
    double iconPixelWidth() const;
    /// The icon's square, centred in a view wider than the icon.
    cg::Rect iconSquare() const;

    ns::Weak<MapViewConversions> m_mapView;
    ns::Ref<cg::Path> m_path;
};
