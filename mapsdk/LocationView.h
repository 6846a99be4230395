// The view of the user's position: the centre-point icon, inside a translucent accuracy circle when the
// fix's accuracy is wider than the icon at the map's level. The map sizes it (needRect) before placing it.
// A tap selects it through "NotificationSelectAnnotationView", but only on the icon: a tap that falls on
// the circle alone is not for this view. Main thread.
#pragma once

#include <string>

#include "mapsdk/ZAZUserLocation.h"
#include "platform/cg/Path.h"
#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

class ZAZMapView;

/// The view's state, kept apart from the view as the SDK's annotation views do.
struct LocationViewInternal {
    ns::Ref<ZAZUserLocation> annotation;
    std::string reuseIdentifier;
    ns::Ref<ui::Image> image;
    cg::Point centerOffset{0, 0};
    cg::Point calloutOffset{0, 0};
    bool enabled = true;
    bool selected = false;
    bool singleTap = false;  // a touch began on the view and may become a tap
    bool canShowCallout = true;
    ns::Ref<ui::View> paopaoView;
};

class LocationView : public ui::View {
  public:
    /// Icon "images/icon_center_point.png" of the SDK bundle, enabled, callout allowed, no circle.
    static ns::Ref<LocationView> create(const ns::Ref<ZAZUserLocation>& annotation,
                                        const std::string& reuseIdentifier = {});
    std::string className() const override { return "LocationView"; }

    const ns::Ref<ZAZUserLocation>& annotation() const { return m_internal.annotation; }
    void setAnnotation(const ns::Ref<ZAZUserLocation>& annotation) { m_internal.annotation = annotation; }
    const std::string& reuseIdentifier() const { return m_internal.reuseIdentifier; }
    /// The frame becomes the bitmap's pixel size (halved on a retina screen); nil: a zero frame.
    void setImage(const ns::Ref<ui::Image>& image);
    const ns::Ref<ui::Image>& image() const { return m_internal.image; }
    cg::Point centerOffset() const { return m_internal.centerOffset; }
    void setCenterOffset(cg::Point offset) { m_internal.centerOffset = offset; }
    cg::Point calloutOffset() const { return m_internal.calloutOffset; }
    void setCalloutOffset(cg::Point offset) { m_internal.calloutOffset = offset; }
    bool isEnabled() const { return m_internal.enabled; }
    void setEnabled(bool enabled) { m_internal.enabled = enabled; }
    bool isSelected() const { return m_internal.selected; }
    void setSelected(bool selected) { m_internal.selected = selected; }
    bool canShowCallout() const { return m_internal.canShowCallout; }
    void setCanShowCallout(bool can) { m_internal.canShowCallout = can; }
    const ns::Ref<ui::View>& paopaoView() const { return m_internal.paopaoView; }
    void setPaopaoView(const ns::Ref<ui::View>& view) { m_internal.paopaoView = view; }
    LocationViewInternal& internal() { return m_internal; }

    ZAZMapView* mapView() const { return m_mapView.lock().get(); }
    void setMapView(const ns::Weak<ZAZMapView>& mapView) { m_mapView = mapView; }
    /// The accuracy circle (null until needRect or drawRect made one).
    const ns::Ref<cg::Path>& path() const { return m_path; }

    /// Sizes the view for the fix's accuracy at the map's level: a square of twice the accuracy in
    /// points with the circle, or the icon's square alone when that is not wider than the icon.
    void needRect();
    void drawRect(const cg::Rect& rect) override;
    /// Posts "NotificationSelectAnnotationView" unless disabled or already selected.
    void handleSingleTap();

    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

  private:
    /// The icon's width in pixels (0 without one).
    double iconPixelWidth() const;
    /// The icon's square, centred in a view wider than the icon.
    cg::Rect iconSquare() const;

    LocationViewInternal m_internal;
    ns::Weak<ZAZMapView> m_mapView;
    ns::Ref<cg::Path> m_path;
};
