/*
 * Turns an overlay's map points into a path in view points and paints it with the view's settings.
 * A draw asks `createPath` for a path when none is kept, sets up the context and passes the path
 * to `drawPath`, which the polyline and polygon forms override. Moving the view calls for
 * `setFrame` and then `setNeedsDisplayInMapRect`, which drops the kept path so that the next draw
 * makes one for the new position. The settings and the path share one mutex, held only while a
 * single value is copied.
 */
#include "mapsdk/ZAZOverlayPathView.h"

#include <cmath>
#include <vector>

#include "platform/ns/Number.h"

namespace {

// The dash lengths of a pattern, or none when any length could not be drawn (negative, not finite) or
// they add up to nothing: such a pattern draws undashed.
std::vector<double> dashLengths(const ns::Ref<ns::Array>& pattern) {
    std::vector<double> lengths;
    if (!pattern) return lengths;
    double total = 0;
    for (std::size_t i = 0; i < pattern->count(); ++i) {
        auto* number = ns::as<ns::Number>(pattern->objectAtIndex(i));
        // A skipped element closes the gap: 4, a string, 2 gives the lengths 4 and 2.
        if (!number) continue;
        const double length = number->floatValue();
        if (!std::isfinite(length) || length < 0) return {};
        lengths.push_back(length);
        total += length;
    }
    // Zero lengths are allowed beside a positive one: 0 and 3 is kept, while 0 and 0 draws
    // undashed.
    if (!(total > 0) || !std::isfinite(total)) return {};
    return lengths;
}

// A view of the overlay when it is that shape; nil otherwise.
template <class View, class Shape>
ns::Ref<View> viewOf(const ns::Id& overlay) {
    // Tested before the view is made, so a wrong shape costs no view. The base class's own
    // `viewWithOverlay` has no such test.
    if (!ns::as<Shape>(overlay)) return nullptr;
    auto view = ui::makeView<View>(cg::kRectZero);
    view->initWithOverlay(overlay);
    return view;
}

// The margin a path view keeps around its shape for the stroke.
double strokeMargin(float lineWidth) { return std::isfinite(lineWidth) && lineWidth > 0 ? lineWidth : 0; }

}  // namespace

// Settings.

ns::Ref<ZAZOverlayPathView> ZAZOverlayPathView::viewWithOverlay(const ns::Id& overlay) {
    auto view = ui::makeView<ZAZOverlayPathView>(cg::kRectZero);
    view->initWithOverlay(overlay);
    return view;
}

// Getters return a copy made under the lock, so a caller's reference stays valid when another
// thread replaces the value. The mutex is not recursive: code holding it must not call these
// accessors. Setters only store; a new line width reaches the bounds at the next `setFrame`.
#define TD_LOCKED_PROPERTY(Type, getter, setter, field)  \
    Type ZAZOverlayPathView::getter() const {            \
        std::lock_guard<std::mutex> hold(m_lock);        \
        return field;                                    \
    }                                                    \
    void ZAZOverlayPathView::setter(const Type& value) { \
        std::lock_guard<std::mutex> hold(m_lock);        \
        field = value;                                   \
    }
#define TD_LOCKED_VALUE(Type, getter, setter, field) \
    Type ZAZOverlayPathView::getter() const {        \
        std::lock_guard<std::mutex> hold(m_lock);    \
        return field;                                \
    }                                                \
    void ZAZOverlayPathView::setter(Type value) {    \
        std::lock_guard<std::mutex> hold(m_lock);    \
        field = value;                               \
    }

TD_LOCKED_PROPERTY(ns::Ref<ui::Color>, fillColor, setFillColor, m_fillColor)
TD_LOCKED_PROPERTY(ns::Ref<ui::Color>, strokeColor, setStrokeColor, m_strokeColor)
TD_LOCKED_PROPERTY(ns::Ref<ns::Array>, lineDashPattern, setLineDashPattern, m_lineDashPattern)
TD_LOCKED_PROPERTY(ns::Ref<cg::Path>, path, setPath, m_path)
TD_LOCKED_VALUE(float, lineWidth, setLineWidth, m_lineWidth)
TD_LOCKED_VALUE(cg::LineJoin, lineJoin, setLineJoin, m_lineJoin)
TD_LOCKED_VALUE(cg::LineCap, lineCap, setLineCap, m_lineCap)
TD_LOCKED_VALUE(float, miterLimit, setMiterLimit, m_miterLimit)
TD_LOCKED_VALUE(float, lineDashPhase, setLineDashPhase, m_lineDashPhase)

#undef TD_LOCKED_PROPERTY
#undef TD_LOCKED_VALUE

// Painting.

void ZAZOverlayPathView::applyStrokePropertiesToContext(cg::Context& context, float /*zoomScale*/) const {
    // Without a colour the context keeps the one it had, which does no harm because `strokePath`
    // then paints nothing.
    if (auto colour = strokeColor()) context.setStrokeColor(colour->CGColor());
    context.setLineWidth(lineWidth());
    context.setLineCap(lineCap());
    context.setLineJoin(lineJoin());
    context.setMiterLimit(miterLimit());
    const std::vector<double> lengths = dashLengths(lineDashPattern());
    const float phase = lineDashPhase();
    // No lengths means a null pattern with count 0, which gives a solid line. A phase that is not
    // finite counts as 0.
    context.setLineDash(std::isfinite(phase) ? phase : 0, lengths.empty() ? nullptr : lengths.data(), lengths.size());
}

void ZAZOverlayPathView::applyFillPropertiesToContext(cg::Context& context, float /*zoomScale*/) const {
    if (auto colour = fillColor()) context.setFillColor(colour->CGColor());
}

void ZAZOverlayPathView::strokePath(const cg::Path& path, cg::Context& context) const {
    // Leaves before the path is added; otherwise it would stay in the context unpainted and be
    // picked up by the next painting call.
    if (!strokeColor()) return;
    context.addPath(path);
    context.strokePath();
}

void ZAZOverlayPathView::fillPath(const cg::Path& path, cg::Context& context) const {
    if (!fillColor()) return;
    context.addPath(path);
    context.fillPath();
}

void ZAZOverlayPathView::drawPath(const cg::Path& path, cg::Context& context) {
    // The fill goes first so that the inner half of the stroke lies on top of it.
    fillPath(path, context);
    strokePath(path, context);
}

void ZAZOverlayPathView::drawMapRect(const ZAZFlatRect& mapRect, float zoomScale, cg::Context& context) {
    if (!path()) createPath();
    // Read again because `createPath` may have made nothing. The local reference also keeps the
    // path alive if it is invalidated from another thread during the draw.
    const ns::Ref<cg::Path> made = path();
    if (!made) return;
    // Saving and restoring the state keeps the clip, colours and dash of this view from reaching
    // later drawing in the same context.
    context.saveGState();
    context.beginPath();
    applyStrokePropertiesToContext(context, zoomScale);
    applyFillPropertiesToContext(context, zoomScale);
    const cg::Rect clip = rectForMapRect(mapRect);
    // A clip rectangle that is not finite is left out, and the path is then drawn without this
    // clip.
    if (cg::isFinite(clip)) context.clipToRect(clip);
    drawPath(*made, context);
    context.restoreGState();
}

// Frame and redraw.

void ZAZOverlayPathView::setFrame(const cg::Rect& frame) {
    ZAZOverlayView::setFrame(frame);
    const cg::Rect placed = this->frame();
    const double m = strokeMargin(lineWidth());
    // The origin moves back by the margin, so path point (0, 0) stays at the frame's corner. A
    // placed frame of 100 by 50 with line width 4 gives bounds (-4, -4, 108, 58).
    setBounds(cg::makeRect(-m, -m, placed.size.width + 2 * m, placed.size.height + 2 * m));
}

void ZAZOverlayPathView::setNeedsDisplayInMapRect(const ZAZFlatRect& mapRect) {
    const cg::Rect r = rectForMapRect(mapRect);
    const double m = strokeMargin(lineWidth());
    // Uses only the size of the converted rectangle: like the bounds in `setFrame`, the area
    // starts at minus the margin, whatever the rectangle's origin.
    askRedraw(cg::makeRect(-m, -m, r.size.width + 2 * m, r.size.height + 2 * m));
    invalidatePath();
}

void ZAZOverlayPathView::addRing(cg::Path& path, const ZAZFlatPoint* points, uint32_t count, bool close) const {
    if (!points) return;
    bool started = false;
    for (const cg::Point& p : pointsForMapPoints(points, count)) {
        // A skipped point joins its neighbours: A, a bad point, C draws a line from A to C. If the
        // first points are bad, the ring starts at the first finite one.
        if (!cg::isFinite(p)) continue;
        if (started) {
            path.addLineToPoint(p.x, p.y);
        } else {
            path.moveToPoint(p.x, p.y);
            started = true;
        }
    }
    if (started && close) path.closeSubpath();
}

// Polylines.

ns::Ref<ZAZPolylineView> ZAZPolylineView::viewWithOverlay(const ns::Id& overlay) {
    return viewOf<ZAZPolylineView, ZAZPolyline>(overlay);
}

void ZAZPolylineView::createPath() {
    auto line = polyline();
    // Returning without a path leaves it nil, so the next draw tries again.
    if (!line || !line->pointCount()) return;
    auto made = cg::Path::create();
    addRing(*made, line->points(), line->pointCount(), false);
    if (!made->isEmpty()) setPath(made);
}

void ZAZPolylineView::drawPath(const cg::Path& path, cg::Context& context) { strokePath(path, context); }

// Polygons.

ns::Ref<ZAZPolygonView> ZAZPolygonView::viewWithOverlay(const ns::Id& overlay) {
    return viewOf<ZAZPolygonView, ZAZPolygon>(overlay);
}

void ZAZPolygonView::createPath() {
    auto shape = polygon();
    if (!shape || !shape->pointCount()) return;
    auto made = cg::Path::create();
    addRing(*made, shape->points(), shape->pointCount(), true);
    // Must come before the holes are added: without an outer ring, the even-odd rule would fill
    // the holes as shapes of their own.
    if (made->isEmpty()) return;
    if (const auto& holes = shape->interiorPolygons()) {
        for (std::size_t i = 0; i < holes->count(); ++i) {
            auto* hole = ns::as<ZAZPolygon>(holes->objectAtIndex(i));
            // Only the hole's own outline is added; interior rings of a hole are not looked at.
            if (hole) addRing(*made, hole->points(), hole->pointCount(), true);
        }
    }
    setPath(made);
}

void ZAZPolygonView::drawPath(const cg::Path& path, cg::Context& context) {
    if (fillColor()) {
        context.addPath(path);
        // All rings are in one path. A point inside a hole lies within two rings, an even number,
        // and stays unfilled whichever way the rings run. The stroke below outlines the holes as
        // well.
        context.eoFillPath();
    }
    strokePath(path, context);
}

// Circles.

ns::Ref<ZAZCircleView> ZAZCircleView::viewWithOverlay(const ns::Id& overlay) {
    return viewOf<ZAZCircleView, ZAZCircle>(overlay);
}

void ZAZCircleView::createPath() {
    auto shape = circle();
    // A circle placed nowhere (a radius that is no length) has no path.
    if (!shape || std::isinf(shape->boundingMapRect().origin.x) || std::isinf(shape->boundingMapRect().origin.y))
        return;
    const cg::Rect r = rectForMapRect(shape->boundingMapRect());
    // The width test also turns away a circle with no extent.
    if (!cg::isFinite(r) || !(r.size.width > 0)) return;
    auto made = cg::Path::create();
    // A whole turn as the float it is given as, drawn clockwise.
    constexpr float kWholeTurn = 6.2831855f;
    // The radius is half the width; the height only places the centre. A rectangle at (10, 20) of
    // 40 by 40 gives centre (30, 40) and radius 20.
    made->addArc(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2, r.size.width / 2, 0, kWholeTurn, true);
    setPath(made);
}
