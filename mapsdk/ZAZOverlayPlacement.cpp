// The map view's overlay views: asked of the delegate when their overlay first meets the visible rect,
// placed over the visible part of it after each frame, as subviews of the image view so that they move
// with the image while a finger drags it.
#include <cmath>

#include "engine/face/View.h"
#include "mapsdk/ZAZMapViewDelegate.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "mapsdk/ZAZOverlayView.h"
#include "platform/ns/NotificationCenter.h"

namespace {

bool isNull(const ZAZFlatRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

// Points per map unit at the shown level.
float shownZoomScale() {
    const zazengine::MapStatus& s = zazengine::GetMapStatus();
    const int32_t units = s.unitsPerPixel > 0 ? s.unitsPerPixel : zazengine::GetUnitsPerPixel(s.level);
    return units > 0 ? float(1.0 / units) : 1.0f;
}

}  // namespace

ns::Ref<ZAZOverlayView> ZAZMapViewInternal::viewForOverlay(const ns::Id& overlay) const {
    if (!overlay) return nullptr;
    auto it = _overlayViews.find(overlay.get());
    return it == _overlayViews.end() ? nullptr : it->second;
}

void ZAZMapViewInternal::removeOverlayView(const ns::Id& overlay) {
    // Every entry equal to the overlay goes from the list, so the views of all of them go too.
    for (const ns::Id& o : _overlays) {
        if (o != overlay && !(o && o->isEqual(*overlay))) continue;
        auto it = _overlayViews.find(o.get());
        if (it == _overlayViews.end()) continue;
        it->second->removeFromSuperview();
        _overlayViews.erase(it);
    }
    if (auto it = _overlayViews.find(overlay.get()); it != _overlayViews.end()) {
        it->second->removeFromSuperview();
        _overlayViews.erase(it);
    }
}

void ZAZMapViewInternal::setOverlayViewFrame(ZAZOverlayView& view, const ZAZFlatRect& mapRect) {
    if (!m_mapView || !m_scrollView || isNull(mapRect)) {
        view.setFrame(cg::kRectZero);
        return;
    }
    cg::Rect rect = m_mapView->convertRectFromView(view.rectForMapRect(mapRect), &view);
    // Placed on the frame being shown even when the scroll view has not come back to rest yet.
    const cg::Point offset = m_scrollView->contentOffset();
    rect.origin.x += m_contentOffset.x - offset.x;
    rect.origin.y += m_contentOffset.y - offset.y;
    view.setFrame(rect);
}

void ZAZMapViewInternal::checkOverlayViews() {
    for (auto& entry : _overlayViews) entry.second->removeFromSuperview();
    if (!m_host || !m_mapView) return;
    auto mapView = m_host->hostMapViewRef();
    if (!mapView) return;
    auto delegate = _mapViewDelegate.lock();
    const ZAZFlatRect visible = m_host->visibleMapRect();
    const int level = m_host->zoomLevel();
    const float zoomScale = shownZoomScale();
    std::vector<ns::Ref<ZAZOverlayView>> added;
    // A copy: the delegate may change the list while it makes a view.
    const std::vector<ns::Id> overlays = _overlays;
    for (const ns::Id& o : overlays) {
        auto* overlay = ns::as<ZAZOverlay>(o);
        if (!overlay) continue;
        const bool meets = overlay->answersIntersectsMapRect()
                               ? overlay->intersectsMapRect(visible)
                               : MapRectIntersectsRect(overlay->boundingMapRect(), visible);
        if (!meets) continue;
        ns::Ref<ZAZOverlayView> view = viewForOverlay(o);
        if (!view) {
            if (!delegate) continue;
            view = delegate->viewForOverlay(m_host->hostMapView(), o);
            if (!view) continue;
            added.push_back(view);
            view->initDelegate(mapView);
            _overlayViews[o.get()] = view;
        }
        const ZAZFlatRect r = MapRectIntersection(overlay->boundingMapRect(), visible);
        setOverlayViewFrame(*view, r);
        m_mapView->addSubview(view);
        if (auto* geometry = view->delegate()) geometry->setZoomLevel(level);
        if (!isNull(r) && view->canDrawMapRect(r, zoomScale)) view->setNeedsDisplayInMapRect(r);
    }
    if (delegate && !added.empty()) delegate->didAddOverlayViews(m_host->hostMapView(), added);
}
