// What a map view tells its delegate, every method optional. Apart from the map view, so that the
// map view's internal object and its placement code can call the delegate without the map view's
// header. Main thread, like the map view.
#pragma once

#include <vector>

#include "mapsdk/ZAZUserLocation.h"
#include "platform/ns/Object.h"

class ZAZMapView;
class ZAZOverlayView;
class ZAZAnnotationView;

class ZAZMapViewDelegate {
  public:
    virtual ~ZAZMapViewDelegate() = default;
    virtual void regionWillChangeAnimated(ZAZMapView&, bool /*animated*/) {}
    virtual void regionDidChangeAnimated(ZAZMapView&, bool /*animated*/) {}
    virtual void mapViewWillStartLocatingUser(ZAZMapView&) {}
    virtual void mapViewDidStopLocatingUser(ZAZMapView&) {}
    virtual void didUpdateUserLocation(ZAZMapView&, ZAZUserLocation&) {}
    virtual void didFailToLocateUserWithError(ZAZMapView&, const ns::Id& /*error*/) {}
    /// The view of an overlay that came near the screen; nil shows none.
    virtual ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& /*overlay*/) { return nullptr; }
    virtual void didAddOverlayViews(ZAZMapView&, const std::vector<ns::Ref<ZAZOverlayView>>& /*views*/) {}
    /// The view for an annotation coming near the screen; nil gives the default red pin.
    virtual ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView&, const ns::Id& /*annotation*/) { return nullptr; }
    virtual void didAddAnnotationViews(ZAZMapView&, const std::vector<ns::Ref<ZAZAnnotationView>>& /*views*/) {}
    virtual void didSelectAnnotationView(ZAZMapView&, ZAZAnnotationView&) {}
    virtual void didDeselectAnnotationView(ZAZMapView&, ZAZAnnotationView&) {}
    virtual void annotationViewDidChangeDragState(ZAZMapView&, ZAZAnnotationView&, int /*newState*/, int /*oldState*/) {
    }
    /// The selected view's callout was tapped (the view is deselected first).
    virtual void annotationViewForBubble(ZAZMapView&, ZAZAnnotationView&) {}
};
