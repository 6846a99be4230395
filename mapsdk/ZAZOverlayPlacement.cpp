// Overlay placement: the list's operations, and the views placed after each frame (see the header).
#include "mapsdk/ZAZOverlayPlacement.h"

#include <algorithm>
#include <cmath>

#include "engine/face/View.h"
#include "mapsdk/ZAZMapViewDelegate.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "mapsdk/ZAZOverlayView.h"

namespace {

bool isNull(const ZAZFlatRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

bool sameId(const ns::Id& a, const ns::Id& b) { return a == b || (a && b && a->isEqual(*b)); }

// Points per map unit at the shown level.
float shownZoomScale() {
    const zazengine::MapStatus& s = zazengine::GetMapStatus();
    const int32_t units = s.unitsPerPixel > 0 ? s.unitsPerPixel : zazengine::GetUnitsPerPixel(s.level);
    return units > 0 ? float(1.0 / units) : 1.0f;
}

}  // namespace

// The list.

void ZAZOverlayPlacement::addOverlay(const ns::Id& o) {
    if (o) addOverlays({o});
}

void ZAZOverlayPlacement::addOverlays(const std::vector<ns::Id>& list) {
    for (const auto& o : list)
        if (o) m_overlays.push_back(o);
    m_owner.updateMap();
}

void ZAZOverlayPlacement::removeOverlay(const ns::Id& o) {
    if (!o) return;
    ++m_removals;
    removeOverlayView(o);
    std::erase_if(m_overlays, [&](const ns::Id& x) { return sameId(x, o); });
    m_owner.updateMap();
}

void ZAZOverlayPlacement::removeOverlays(const std::vector<ns::Id>& list) {
    for (const auto& o : list) removeOverlay(o);
}

void ZAZOverlayPlacement::insertOverlay(const ns::Id& o, size_t index) {
    if (!o) return;
    m_overlays.insert(m_overlays.begin() + std::min(index, m_overlays.size()), o);
    m_owner.updateMap();
}

void ZAZOverlayPlacement::exchangeOverlay(size_t i, size_t j) {
    if (i >= m_overlays.size() || j >= m_overlays.size()) return;
    std::swap(m_overlays[i], m_overlays[j]);
    m_owner.updateMap();
}

// An absent sibling inserts nothing, but the repaint is still asked for.
void ZAZOverlayPlacement::insertOverlayAbove(const ns::Id& o, const ns::Id& sibling) {
    if (!o || !sibling) return;
    auto it = std::find_if(m_overlays.begin(), m_overlays.end(), [&](const ns::Id& x) { return sameId(x, sibling); });
    if (it != m_overlays.end()) m_overlays.insert(it + 1, o);
    m_owner.updateMap();
}

void ZAZOverlayPlacement::insertOverlayBelow(const ns::Id& o, const ns::Id& sibling) {
    if (!o || !sibling) return;
    auto it = std::find_if(m_overlays.begin(), m_overlays.end(), [&](const ns::Id& x) { return sameId(x, sibling); });
    if (it != m_overlays.end()) m_overlays.insert(it, o);
    m_owner.updateMap();
}

// The views.

ns::Ref<ZAZOverlayView> ZAZOverlayPlacement::viewForOverlay(const ns::Id& overlay) const {
    if (!overlay) return nullptr;
    auto it = m_overlayViews.find(overlay.get());
    return it == m_overlayViews.end() ? nullptr : it->second;
}

void ZAZOverlayPlacement::removeOverlayView(const ns::Id& overlay) {
    // Every entry equal to the overlay goes from the list, so the views of all of them go too.
    for (const ns::Id& o : m_overlays) {
        if (o != overlay && !(o && o->isEqual(*overlay))) continue;
        auto it = m_overlayViews.find(o.get());
        if (it == m_overlayViews.end()) continue;
        it->second->removeFromSuperview();
        m_overlayViews.erase(it);
    }
    if (auto it = m_overlayViews.find(overlay.get()); it != m_overlayViews.end()) {
        it->second->removeFromSuperview();
        m_overlayViews.erase(it);
    }
}

void ZAZOverlayPlacement::setOverlayViewFrame(ZAZOverlayView& view, const ZAZFlatRect& mapRect) {
    const auto& image = m_owner.mapView();
    const auto& scrollView = m_owner.scrollView();
    if (!image || !scrollView || isNull(mapRect)) {
        view.setFrame(cg::kRectZero);
        return;
    }
    cg::Rect rect = image->convertRectFromView(view.rectForMapRect(mapRect), &view);
    // Placed on the frame being shown even when the scroll view has not come back to rest yet.
    const cg::Point offset = scrollView->contentOffset();
    const cg::Point rest = m_owner.contentOffset();
    rect.origin.x += rest.x - offset.x;
    rect.origin.y += rest.y - offset.y;
    view.setFrame(rect);
}

void ZAZOverlayPlacement::checkOverlayViews() {
    for (auto& entry : m_overlayViews) entry.second->removeFromSuperview();
    ZAZMapViewInternal::Host* host = m_owner.host();
    const auto& image = m_owner.mapView();
    if (!host || !image) return;
    // Held for the whole placement: the map view stays alive while the delegate makes views.
    auto conversions = host->hostConversions();
    if (!conversions) return;
    auto delegate = m_owner.lockedMapViewDelegate();
    const ZAZFlatRect visible = host->visibleMapRect();
    const int level = host->zoomLevel();
    const float zoomScale = shownZoomScale();
    std::vector<ns::Ref<ZAZOverlayView>> added;
    // A copy: the delegate may change the list while it makes a view. An overlay it removes meanwhile
    // gets no view: nothing would take that view away again.
    const std::vector<ns::Id> overlays = m_overlays;
    const uint64_t removals = m_removals;
    auto removed = [&](const ns::Id& o) {
        return m_removals != removals &&
               std::none_of(m_overlays.begin(), m_overlays.end(), [&](const ns::Id& x) { return x == o; });
    };
    for (const ns::Id& o : overlays) {
        auto* overlay = ns::as<ZAZOverlay>(o);
        if (!overlay || removed(o)) continue;
        const bool meets = overlay->answersIntersectsMapRect()
                               ? overlay->intersectsMapRect(visible)
                               : MapRectIntersectsRect(overlay->boundingMapRect(), visible);
        if (!meets) continue;
        ns::Ref<ZAZOverlayView> view = viewForOverlay(o);
        if (!view) {
            if (!delegate) continue;
            view = delegate->viewForOverlay(host->hostMapView(), o);
            if (!view || removed(o)) continue;
            added.push_back(view);
            view->initDelegate(conversions);
            m_overlayViews[o.get()] = view;
        }
        const ZAZFlatRect r = MapRectIntersection(overlay->boundingMapRect(), visible);
        setOverlayViewFrame(*view, r);
        image->addSubview(view);
        if (auto* geometry = view->delegate()) geometry->setZoomLevel(level);
        if (!isNull(r) && view->canDrawMapRect(r, zoomScale)) view->setNeedsDisplayInMapRect(r);
    }
    if (delegate && !added.empty()) delegate->didAddOverlayViews(host->hostMapView(), added);
}
