/*
 * Answers geometry questions for one overlay's view and turns a request to draw part of the view
 * into one to draw part of the map. The conversions are handed to the map view, with this view
 * named as the space on the other side. The delegate holds that map view weakly, so it is looked
 * up afresh for a conversion, with a fallback for when it is gone. A redraw starts as a map rect,
 * becomes a view rect, and drawRect turns what the system hands it back into a map rect for
 * drawMapRect.
 */
#include "mapsdk/ZAZOverlayView.h"

#include <cmath>

#include "engine/face/View.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

bool isNull(const ZAZFlatRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

}  // namespace

ns::Ref<ZAZOverlayView> ZAZOverlayView::viewWithOverlay(const ns::Id& overlay) {
    auto view = ui::makeView<ZAZOverlayView>(cg::kRectZero);
    view->initWithOverlay(overlay);
    return view;
}

void ZAZOverlayView::initWithOverlay(const ns::Id& overlay) {
    setFrame(cg::kRectZero);
    setBackgroundColor(ui::Color::clearColor());
    m_overlay = overlay;
    if (auto* o = ns::as<ZAZOverlay>(overlay)) m_boundingMapRect = o->boundingMapRect();
}

// The new delegate starts at zoom level 0, so a level set on an earlier one is lost and has to be
// set again before zoomScale is used.
void ZAZOverlayView::initDelegate(const ns::Ref<MapViewConversions>& mapView) {
    auto internal = std::make_shared<ZAZOverlayViewInternal>();
    internal->setMapView(mapView);
    m_geometryDelegate = internal;
}

ns::Ref<MapViewConversions> ZAZOverlayView::geometryMapView() const {
    return m_geometryDelegate ? m_geometryDelegate->mapView() : nullptr;
}

cg::Point ZAZOverlayView::pointForMapPoint(const ZAZFlatPoint& point) const {
    if (!m_geometryDelegate) return {point.x, point.y};
    auto mapView = geometryMapView();
    if (!mapView) return {0, 0};
    return mapView->convertCoordinateToPointToView(CoordinateForMapPoint(point), this);
}

std::vector<cg::Point> ZAZOverlayView::pointsForMapPoints(const ZAZFlatPoint* points, std::size_t count) const {
    std::vector<cg::Point> out;
    if (!points || !count) return out;
    out.reserve(count);
    auto mapView = geometryMapView();
    auto each = [&] {
        for (std::size_t i = 0; i < count; ++i) out.push_back(pointForMapPoint(points[i]));
        return out;
    };
    if (!mapView) return each();
    // From the map view's space into this view's: one affine map when the tree between them has no
    // perspective (a fourth point tells), else point by point.
    const ui::View& from = mapView->conversionView();
    // The images of the origin and the two unit steps give the matrix: o = (10, 20), ex = (12,
    // 20), ey = (10, 22) make a scale of 2 and a shift of (10, 20), which predicts (12, 22) for
    // (1, 1).
    const cg::Point o = from.convertPointToView({0, 0}, this);
    const cg::Point ex = from.convertPointToView({1, 0}, this), ey = from.convertPointToView({0, 1}, this);
    const cg::Point exy = from.convertPointToView({1, 1}, this);
    const cg::AffineTransform t{ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y};
    const cg::Point predicted = cg::pointApplyAffineTransform({1, 1}, t);
    // Comparisons with NaN are false, so without the finite test a broken transform would pass as
    // a match. The output is still empty here, so falling back adds no point twice.
    if (!cg::isFinite(predicted) || std::fabs(predicted.x - exy.x) > 1e-9 || std::fabs(predicted.y - exy.y) > 1e-9)
        return each();
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(cg::pointApplyAffineTransform(mapView->pointForCoordinate(CoordinateForMapPoint(points[i])), t));
    return out;
}

ZAZFlatPoint ZAZOverlayView::mapPointForPoint(cg::Point point) const {
    if (!m_geometryDelegate) return {point.x, point.y};
    auto mapView = geometryMapView();
    // With the map view gone the answer is the map point of coordinate 0, 0, which need not be map
    // point 0, 0.
    return MapPointForCoordinate(mapView ? mapView->convertPointToCoordinateFromView(point, this)
                                         : ZAZCoordinate{0, 0});
}

cg::Rect ZAZOverlayView::rectForMapRect(const ZAZFlatRect& rect) const {
    if (!m_geometryDelegate) return cg::makeRect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    auto mapView = geometryMapView();
    if (!mapView) return cg::kRectZero;
    cg::Rect r = mapView->convertMapRectToRectToView(rect, this);
    const bool zeroSize = rect.size.width == 0 && rect.size.height == 0;
    // The test is on the map rect, the widening on the converted one: 500 by 0 that converts to 40
    // by 0 becomes 40 by 1.
    if (!isNull(rect) && !zeroSize) {
        // A thin shape (a straight line) still covers a point across.
        if (r.size.width == 0) r.size.width = 1;
        if (r.size.height == 0) r.size.height = 1;
    }
    return r;
}

ZAZFlatRect ZAZOverlayView::mapRectForRect(const cg::Rect& rect) const {
    if (!m_geometryDelegate) return {{rect.origin.x, rect.origin.y}, {rect.size.width, rect.size.height}};
    auto mapView = geometryMapView();
    if (!mapView) return {{0, 0}, {0, 0}};
    return mapView->convertRectToMapRectFromView(rect, this);
}

void ZAZOverlayView::askRedraw(const cg::Rect& rect) {
    m_lastRedrawRect = rect;
    setNeedsDisplayInRect(rect);
}

void ZAZOverlayView::setNeedsDisplayInMapRect(const ZAZFlatRect& mapRect) {
    // Just the size is used: the request starts at the view's own 0, 0, whatever origin the
    // conversion gave.
    const cg::Rect r = rectForMapRect(mapRect);
    askRedraw(cg::makeRect(0, 0, r.size.width, r.size.height));
}

float ZAZOverlayView::zoomScale() const {
    if (!m_geometryDelegate) return 1.0f;
    const int32_t units = zazengine::GetUnitsPerPixel(m_geometryDelegate->zoomLevel());
    // 4 units per pixel give 0.25; the test keeps a count of 0 from being divided by.
    return units > 0 ? float(1.0 / units) : 1.0f;
}

void ZAZOverlayView::drawRect(const cg::Rect& rect) {
    auto context = ui::graphicsGetCurrentContext();
    if (!context) return;
    drawMapRect(mapRectForRect(rect), zoomScale(), *context);
}
