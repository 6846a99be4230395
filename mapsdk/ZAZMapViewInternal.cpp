/*
 * Keeps a scroll view resting in the middle of a content area five times the view's width and
 * height, and turns a finished drag, pinch or tap zoom into an engine move or level change. The
 * end of a gesture reaches settleOnEngine, which freezes the scroll view and calls the engine;
 * restoreScrollViewStatus then brings offset and scale back to rest. The flags m_bFrozen,
 * m_bZoomAnimating and m_bFramePending tie these steps together and decide whether a new tap zoom
 * or frame may go ahead. Call attach before layOut, which uses the views without a null check;
 * detach drops the host and the views.
 */
#include "mapsdk/ZAZMapViewInternal.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/face/MapApp.h"
#include "engine/face/View.h"
#include "mapsdk/bridge/EnginePixels.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapViewDelegate.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"

using namespace zazengine;

namespace {

// One value for the whole process, shared by all map views rather than kept per object.
int g_customRetainCount = 0;

// The engine levels at which tap zooms stop and the resting pinch limits close to 1.0 on that
// side.
constexpr int kMinLevel = 3, kMaxLevel = 18;

}  // namespace

ZAZMapViewInternal::ZAZMapViewInternal() = default;

ZAZMapViewInternal::~ZAZMapViewInternal() {
    // Drops a queued showPendingFrame, which is registered under this object's address.
    ns::cancelPreviousPerformRequestsWithTarget(ns::PerformTarget(this));
    // Matters when the object dies without detach. The comparison leaves a delegate alone that
    // somebody else has set on the wrapper since.
    if (m_mapWrapperView && m_mapWrapperView->delegate() == this) m_mapWrapperView->setDelegate(nullptr);
}

// Takes over the view tree but only points at the host, so detach must run before the host goes
// away. The scroll view and wrapper delegates are not set here, although detach clears them.
void ZAZMapViewInternal::attach(Host& host, ViewTree tree) {
    m_host = &host;
    m_scrollView = std::move(tree.scrollView);
    m_mapWrapperView = std::move(tree.mapWrapperView);
    m_mapView = std::move(tree.mapView);
    m_logo = std::move(tree.logo);
}

void ZAZMapViewInternal::detach() {
    m_host = nullptr;
    // Delegates go first, so that taking the views apart cannot call back into this object after
    // the host is gone.
    if (m_scrollView) m_scrollView->setDelegate(ns::Weak<ui::ScrollViewDelegate>());
    if (m_mapWrapperView) m_mapWrapperView->setDelegate(nullptr);
    for (ui::View* v : {static_cast<ui::View*>(m_mapView.get()), static_cast<ui::View*>(m_mapWrapperView.get()),
                        static_cast<ui::View*>(m_scrollView.get()), static_cast<ui::View*>(m_logo.get())})
        if (v) v->removeFromSuperview();
    m_mapView = nullptr;
    m_mapWrapperView = nullptr;
    m_scrollView = nullptr;
    m_logo = nullptr;
}

void ZAZMapViewInternal::layOut(double w, double h) {
    constexpr int kLogoInset = 4;
    // The resting offset, to which each restore returns. For a 320 x 480 view it is (640, 960) in
    // a content of 1600 x 2400, which leaves two view sizes of room on every side; the map view
    // sits exactly at that offset and so fills the screen at rest.
    m_contentOffset = {2 * w, 2 * h};
    m_contentSize = {5 * w, 5 * h};
    m_scrollView->setFrame(cg::makeRect(0, 0, w, h));
    m_mapWrapperView->setFrame(cg::makeRect(0, 0, 5 * w, 5 * h));
    m_scrollView->setContentSize(m_contentSize);
    m_scrollView->setContentOffset(m_contentOffset);
    m_mapView->setFrame(cg::makeRect(2 * w, 2 * h, w, h));
    const ns::Ref<ui::Image>& logo = m_logo->image();
    const cg::Size size = logo ? logo->size() : cg::Size{0, 0};
    // Placed by the image's own size, 4 points from the left and bottom edges. Without an image
    // the frame has zero size.
    m_logo->setFrame(cg::makeRect(kLogoInset, h - size.height - kLogoInset, size.width, size.height));
}

// Both limits go to 1.0 whatever the flag says; the flag takes effect in
// restoreScrollViewFunction, which opens the pinch range when it next runs.
void ZAZMapViewInternal::setZoomEnabled(bool enabled) {
    m_ZoomEnabled = enabled;
    if (m_scrollView) {
        m_scrollView->setMinimumZoomScale(1.0);
        m_scrollView->setMaximumZoomScale(1.0);
    }
}

void ZAZMapViewInternal::setScrollEnabled(bool enabled) {
    m_ScrollEnabled = enabled;
    if (m_scrollView) m_scrollView->setScrollEnabled(enabled);
}

int ZAZMapViewInternal::setCustomRetainCount(int count) { return g_customRetainCount = count; }
int ZAZMapViewInternal::getCustomRetainCount() { return g_customRetainCount; }

// The strong reference ends with this expression, so the returned pointer does not keep the
// delegate alive.
ZAZMapViewDelegate* ZAZMapViewInternal::mapViewDelegate() const { return _mapViewDelegate.lock().get(); }

void ZAZMapViewInternal::delegateRegionWillChangeAnimated(bool animated) {
    // The local strong reference keeps the delegate alive through the call, even if the callback
    // drops its last other owner.
    auto d = _mapViewDelegate.lock();
    if (d && m_host) d->regionWillChangeAnimated(m_host->hostMapView(), animated);
}

void ZAZMapViewInternal::delegateRegionDidChangeAnimated(bool animated) {
    auto d = _mapViewDelegate.lock();
    if (d && m_host) d->regionDidChangeAnimated(m_host->hostMapView(), animated);
}

// Region operations.

void ZAZMapViewInternal::cutAnimatedMapRect() {
    if (!_animatedMapRect) return;
    _animatedMapRect.reset();
    // Tells the coming scrollViewDidEndZooming that the engine already stands where the newer
    // change put it, so the zoom's leftover scale must not be applied on top.
    m_bAnimatedMapRectCut = true;
}

void ZAZMapViewInternal::setCenterCoordinate(const ZAZCoordinate& c, bool animated) {
    CAppMapControl* control = mapview::MapControl();
    // Checked before the cut, so a NaN or infinite coordinate leaves a running animated rect
    // untouched.
    if (!control || !std::isfinite(c.latitude) || !std::isfinite(c.longitude)) return;
    cutAnimatedMapRect();
    _VDPoint m{};
    // The projection takes longitude first, the reverse of the field order used in the check
    // above.
    LatLonToMercator(m, {c.longitude, c.latitude});
    control->SetMapCenter(VSaturate32(m.x), VSaturate32(m.y), animated ? 1 : 0, 1, 1);
}

void ZAZMapViewInternal::setVisibleMapRect(const ZAZFlatRect& rect, bool animated) {
    CAppMapControl* control = mapview::MapControl();
    if (!control) return;
    if (animated) {
        if (!m_scrollView || !m_host) return;
        // The animation moves only the scroll view. The rect is kept until
        // scrollViewDidEndZooming, which calls this method again without animation to set the
        // engine.
        _animatedMapRect = rect;
        m_bAnimatedMapRectCut = false;
        animateZoomTo(m_host->convertMapRectToRectToView(rect, m_mapWrapperView.get()));
        return;
    }
    cutAnimatedMapRect();
    const _VRect e = MapRectToEngineRect(rect);
    // Added in 64 bits because two large 32-bit edges can overflow: 1,500,000,000 + 1,700,000,000
    // exceeds the int32 range, though their middle, 1,600,000,000, fits.
    const int32_t cx = VSaturate32((int64_t(e.left) + e.right) / 2);
    const int32_t cy = VSaturate32((int64_t(e.top) + e.bottom) / 2);
    control->SetMapCenter(cx, cy, 0, 0, 0);
    control->SetLevelForSpan(e.left, e.top, e.right, e.bottom);
}

// User location.

void ZAZMapViewInternal::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation()) return;
    auto d = _mapViewDelegate.lock();
    CAppLocationControl* location = mapview::LocationControl();
    if (shows) {
        // The delegate hears of the start before the location mode changes, and of the stop only
        // after the mode is changed and the position's view is gone.
        if (d && m_host) d->mapViewWillStartLocatingUser(m_host->hostMapView());
        if (location) location->SetLocMode(2);
    } else {
        if (location) location->SetLocMode(1);
        // The position leaves the map with its view (and its callout).
        m_annotationPlacement.removeUserLocationView();
        if (d && m_host) d->mapViewDidStopLocatingUser(m_host->hostMapView());
    }
    m_annotationPlacement.setShowsUserLocation(shows);
}

void ZAZMapViewInternal::updateMap() {
    // Only posts the notification; the frame itself is shown through the host's updateMap.
    ns::NotificationCenter::defaultCenter()->postNotification("NotificationMainMapPaint");
}

// Gestures: from a resting gesture to one engine call.

bool ZAZMapViewInternal::isGestureRunning() const {
    // An animated zoom (a tap zoom, an animated visible rect, a bounce) counts: a frame's restore would
    // stop it.
    return m_scrollView && (m_scrollView->isZooming() || m_scrollView->isDragging() || m_scrollView->isDecelerating() ||
                            m_scrollView->isZoomBouncing() || m_bZoomAnimating);
}

void ZAZMapViewInternal::handleScrollViewPositionChange() {
    settleOnEngine([this] {
        const double s = m_scrollView->zoomScale();
        // A scale within about 0.1 of rest counts as a pan with a slight pinch: 1.05 moves the
        // map, 1.3 changes the level.
        if (1 - s >= 0.1 || s - 1 >= 0.1)
            handleMapZoom();
        else
            handleMapMove();
    });
}

void ZAZMapViewInternal::settleOnEngine(const std::function<void()>& engineCall) {
    // A second end of the same gesture (a pinch's fingers also ending a drag, a zoom animation's scroll
    // end) must not move the engine again before the repaint.
    if (m_bFrozen || !m_scrollView) return;
    forbiddenScrollViewFunction();
    // Compared after the call to learn whether a frame arrived during it. The m_bFrozen test below
    // also covers a call that has already restored the scroll view.
    const unsigned frames = m_nFrames;
    engineCall();
    // No repaint came (no engine, or a move too small to draw): nothing else would restore the scroll view.
    if (m_bFrozen && frames == m_nFrames) restoreScrollViewStatus();
}

void ZAZMapViewInternal::handleMapMove() {
    CAppMapControl* control = mapview::MapControl();
    if (!control || !m_scrollView || !m_host) return;
    const cg::Point offset = m_scrollView->contentOffset();
    // Whole points the content has moved from rest, positive when dragged right or down. In a
    // 320-point-wide view dragged 50 points left, the offset is 690, dx is 640 - 690 = -50 and the
    // target is 160 + 50 = 210: the point that now lies under the middle of the screen.
    const int64_t dx = int64_t(VSaturate32(std::trunc(m_contentOffset.x - offset.x)));
    const int64_t dy = int64_t(VSaturate32(std::trunc(m_contentOffset.y - offset.y)));
    const cg::Size size = m_host->hostSize();
    const _VPoint target = PointsToPixels(int64_t(VSaturate32(std::trunc(size.width * 0.5))) - dx,
                                          int64_t(VSaturate32(std::trunc(size.height * 0.5))) - dy);
    control->MoveToScreenPoint(target.x, target.y, 0);
}

void ZAZMapViewInternal::handleMapZoom() {
    CAppMapControl* control = mapview::MapControl();
    if (!control || !m_scrollView || !m_mapWrapperView) return;
    const double s = m_scrollView->zoomScale();
    const cg::Rect wrapper = m_mapWrapperView->frame();
    const cg::Point offset = m_scrollView->contentOffset();
    const cg::Size bounds = m_scrollView->bounds().size;
    // How far the scaled wrapper's centre lies from the middle of the screen. At rest with width w
    // this is 0 - 2w + 2.5w - 0.5w = 0, so only the gesture's own shift remains.
    const double dx = (wrapper.origin.x - offset.x) + wrapper.size.width * 0.5 - bounds.width * 0.5;
    const double dy = (wrapper.origin.y - offset.y) + wrapper.size.height * 0.5 - bounds.height * 0.5;
    int delta = 0;
    double factor = 1;
    // The comparison is made in float, so a scale a rounding error above 2.5 still counts as one
    // level.
    if (float(s) > 2.5f) {
        delta = 2, factor = 4;
    } else if (s >= 1.1) {
        // From 1.1 up to 2.5 one level in: a pinch that reached the zoom path zooms.
        delta = 1, factor = 2;
    } else if (s < 1 && s > 0.4) {
        delta = -1, factor = 0.5;
    } else if (s <= 0.4) {
        delta = -2, factor = 0.25;
    }
    if (delta == 0) return handleMapMove();
    // The shift was measured at the gesture's scale s, but the engine lands on the whole-level
    // scale, so it is rescaled by factor / s. A shift of 40 points at s = 1.6 goes one level in
    // and becomes 40 * 2 / 1.6 = 50 points.
    const _VPoint p = PointsToPixels(int64_t(VSaturate32(std::trunc(dx * factor / s))),
                                     int64_t(VSaturate32(std::trunc(dy * factor / s))));
    // The centre change right after repaints: a repaint here would draw (and show) a frame nobody sees.
    control->SetLevel(GetMapLevel() + delta, 0, 0, 0);
    // Read after SetLevel, because the pixel shift must be converted with the new level's units.
    const int64_t u = GetUnitsPerPixel(GetMapLevel());
    _VPoint centre{};
    GetMapCenter(&centre);
    // The signs differ because screen y grows downwards and map y upwards. Content shifted right
    // moves the centre left, and content shifted down moves it up.
    control->SetMapCenter(VSaturate32(int64_t(centre.x) - int64_t(p.x) * u),
                          VSaturate32(int64_t(centre.y) + int64_t(p.y) * u), 0, 1, 1);
}

void ZAZMapViewInternal::restoreScrollViewFunction() {
    if (!m_scrollView) return;
    m_scrollView->setScrollEnabled(m_ScrollEnabled);
    // The limits are first widened to include 1.0, so that the reset to scale 1.0 cannot be held
    // back by them. The real pinch range is set only afterwards.
    m_scrollView->setMinimumZoomScale(std::min(m_scrollView->minimumZoomScale(), 1.0));
    m_scrollView->setMaximumZoomScale(std::max(m_scrollView->maximumZoomScale(), 1.0));
    m_scrollView->setZoomScale(1.0);
    m_scrollView->setMinimumZoomScale(m_ZoomEnabled ? kRestMinimumZoom : 1.0);
    m_scrollView->setMaximumZoomScale(m_ZoomEnabled ? kRestMaximumZoom : 1.0);
}

void ZAZMapViewInternal::forbiddenScrollViewFunction() {
    m_bFrozen = true;
    // Held from the first freeze until restoreScrollViewStatus releases it; a repeated freeze
    // keeps the same activity.
    if (!m_frozenWork) m_frozenWork = ns::Activity::begin("map views waiting for their repaint");
    if (!m_scrollView) return;
    m_scrollView->setMinimumZoomScale(1.0);
    m_scrollView->setMaximumZoomScale(1.0);
    m_scrollView->setScrollEnabled(false);
}

void ZAZMapViewInternal::restoreUserInputForMap() {
    for (ui::View* v : {static_cast<ui::View*>(m_scrollView.get()), static_cast<ui::View*>(m_mapWrapperView.get())}) {
        if (!v) continue;
        v->setUserInteractionEnabled(true);
        v->setMultipleTouchEnabled(true);
    }
}

// Used by the tap zooms so that no further touch interferes with the animation. Meanwhile zoomIn
// and zoomOut return false, until restoreScrollViewStatus turns input on again.
void ZAZMapViewInternal::forbiddenUserInputForMap() {
    for (ui::View* v : {static_cast<ui::View*>(m_scrollView.get()), static_cast<ui::View*>(m_mapWrapperView.get())}) {
        if (!v) continue;
        v->setUserInteractionEnabled(false);
        v->setMultipleTouchEnabled(false);
    }
}

void ZAZMapViewInternal::restoreScrollViewStatus() {
    m_bFrozen = false;
    m_frozenWork.reset();
    if (!m_scrollView) return;
    restoreScrollViewFunction();
    restoreUserInputForMap();
    if (mapview::MapControl()) {
        const int level = GetMapLevel();
        // Must follow restoreScrollViewFunction, which would overwrite these limits. At level 3 a
        // pinch cannot shrink the map, and at level 18 it cannot enlarge it.
        if (level <= kMinLevel) m_scrollView->setMinimumZoomScale(1.0);
        if (level >= kMaxLevel) m_scrollView->setMaximumZoomScale(1.0);
    }
    // Comes last because the resting offset is meant for scale 1.0, which the calls above have
    // restored.
    m_scrollView->setContentOffset(m_contentOffset);
}

// The part of the content that fills the view at the given scale. With a 320 x 480 view, scale 2
// and centre (800, 1200), it is 160 x 240 at (720, 1080).
cg::Rect ZAZMapViewInternal::zoomRectForScale(double scale, cg::Point centre) const {
    const cg::Size b = m_scrollView ? m_scrollView->bounds().size : cg::Size{0, 0};
    const double w = b.width / scale, h = b.height / scale;
    return cg::makeRect(centre.x - w * 0.5, centre.y - h * 0.5, w, h);
}

cg::Point ZAZMapViewInternal::transformScrollViewPoint2SelfViewPoint(cg::Point p) const {
    const cg::Point o = m_scrollView ? m_scrollView->contentOffset() : cg::Point{0, 0};
    return {p.x - o.x, p.y - o.y};
}

// Goes from the view's space into the scroll content, following a running pinch: the resting
// offset is added, then the wrapper's scale and origin are applied. At rest in a 320 x 480 view,
// (10, 20) becomes (650, 980).
cg::Point ZAZMapViewInternal::transformScreenPoint2ScrollViewPoint(cg::Point p) const {
    const double s = m_scrollView ? m_scrollView->zoomScale() : 1;
    const cg::Point w = m_mapWrapperView ? m_mapWrapperView->frame().origin : cg::Point{0, 0};
    return {(p.x + m_contentOffset.x) * s + w.x, (p.y + m_contentOffset.y) * s + w.y};
}

bool ZAZMapViewInternal::zoomIn() {
    if (!m_mapWrapperView || !m_mapWrapperView->isUserInteractionEnabled()) return false;
    TapDetectingViewDelegate* d = m_mapWrapperView->delegate();
    if (!d || !d->handlesDoubleTap()) return false;
    // Plays a double tap at the wrapper's centre, so buttons and fingers share one path. True
    // means the tap was delivered; the handler may still ignore it, for instance at the highest
    // level.
    d->gotDoubleTapAtPoint(*m_mapWrapperView, m_mapWrapperView->center());
    return true;
}

bool ZAZMapViewInternal::zoomOut() {
    if (!m_mapWrapperView || !m_mapWrapperView->isUserInteractionEnabled()) return false;
    TapDetectingViewDelegate* d = m_mapWrapperView->delegate();
    if (!d || !d->handlesTwoFingerTap()) return false;
    d->gotTwoFingerTapAtPoint(*m_mapWrapperView, m_mapWrapperView->center());
    return true;
}

void ZAZMapViewInternal::animateZoomTo(const cg::Rect& rect) {
    // The scroll view refuses empty or endless rects (and then never ends a zoom).
    if (!m_scrollView || !cg::isFinite(rect.origin) || !(rect.size.width > 0) || !(rect.size.height > 0) ||
        !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
        return;
    // Set only once the rect is accepted, since the end of the zoom or scroll animation is what
    // clears it. Until then isGestureRunning holds back new frames.
    m_bZoomAnimating = true;
    m_scrollView->zoomToRect(rect, true);
}

void ZAZMapViewInternal::showPendingFrame() {
    // Cleared before the checks, so that a later gesture end can queue another attempt if this one
    // comes too early.
    m_bPendingScheduled = false;
    if (!m_bFramePending || !m_host || isGestureRunning()) return;
    m_host->updateMap();
}

void ZAZMapViewInternal::scheduleShowPendingFrame() {
    if (!m_bFramePending || m_bPendingScheduled) return;
    m_bPendingScheduled = true;
    // Weak, so a queued call does not prolong this object's life. shared_from_this needs the
    // object to be owned by a shared pointer.
    ns::Weak<ZAZMapViewInternal> weak = std::static_pointer_cast<ZAZMapViewInternal>(shared_from_this());
    // The zero delay lets the current scroll callback return first, so the gesture flags have
    // settled. The common modes let it run while touches are being tracked too.
    ns::performAfterDelay(ns::PerformTarget(this), "showPendingFrame",
                          [weak] {
                              if (auto self = weak.lock()) self->showPendingFrame();
                          },
                          0, {ns::kRunLoopCommonModes});
}

// ScrollViewDelegate.

void ZAZMapViewInternal::scrollViewWillBeginDragging(ui::ScrollView& s) {
    // Skipped when a zoom or deceleration is already under way, so joined gestures do not announce
    // a second change.
    if (!s.isDecelerating() && !s.isZooming()) delegateRegionWillChangeAnimated(true);
}

void ZAZMapViewInternal::scrollViewDidScroll(ui::ScrollView&) {
    m_annotationPlacement.transformAnnotationViewInScrolling();
    if (m_mapWrapperView) m_mapWrapperView->notifyDrag();
}

void ZAZMapViewInternal::scrollViewDidEndDragging(ui::ScrollView& s, bool willDecelerate) {
    // When the content will glide on, the move is left to scrollViewDidEndDecelerating, which sees
    // the final offset.
    if (!s.isDecelerating() && !s.isZooming() && !willDecelerate) {
        handleScrollViewPositionChange();
        delegateRegionDidChangeAnimated(true);
    }
    // The repaint of this move came while the drag still counted as running.
    scheduleShowPendingFrame();
}

void ZAZMapViewInternal::scrollViewDidEndDecelerating(ui::ScrollView& s) {
    if (!s.isZooming() && !s.isDragging()) {
        handleScrollViewPositionChange();
        delegateRegionDidChangeAnimated(true);
    }
    scheduleShowPendingFrame();
}

void ZAZMapViewInternal::scrollViewDidEndScrollingAnimation(ui::ScrollView& s) {
    m_bZoomAnimating = false;
    if (!s.isDecelerating() && !s.isZooming()) handleScrollViewPositionChange();
    scheduleShowPendingFrame();
}

ui::View* ZAZMapViewInternal::viewForZoomingInScrollView(ui::ScrollView&) { return m_mapWrapperView.get(); }

void ZAZMapViewInternal::scrollViewWillBeginZooming(ui::ScrollView& s, ui::View*) {
    if (m_mapWrapperView) m_mapWrapperView->notifyZoom();
    if (!s.isDecelerating() && !s.isDragging()) delegateRegionWillChangeAnimated(true);
}

void ZAZMapViewInternal::scrollViewDidEndZooming(ui::ScrollView& s, ui::View*, double) {
    m_bZoomAnimating = false;
    // Read and cleared at every zoom end, even one that does nothing more because a drag
    // continues, so the mark cannot reach a later zoom.
    const bool cut = std::exchange(m_bAnimatedMapRectCut, false);
    if (!s.isDecelerating() && !s.isDragging()) {
        if (_animatedMapRect) {
            const ZAZFlatRect rect = *_animatedMapRect;
            // Emptied before the engine call, because setVisibleMapRect would otherwise take the
            // finished rect for a running one and mark it as cut.
            _animatedMapRect.reset();
            settleOnEngine([this, rect] { setVisibleMapRect(rect, false); });
        } else if (cut) {
            // The change that cut it has moved the engine already: the scroll view only goes back to rest.
            restoreScrollViewStatus();
        } else {
            handleScrollViewPositionChange();
        }
        delegateRegionDidChangeAnimated(true);
    }
    scheduleShowPendingFrame();
}

// TapDetectingViewDelegate.

void ZAZMapViewInternal::gotSingleTapAtPoint(TapDetectingView&, cg::Point point) {
    CAppMapControl* control = mapview::MapControl();
    if (!control) return;
    // The tap arrives in content space and the engine wants screen pixels. With the offset at
    // (640, 960), a tap at (700, 1000) is point (60, 40) of the view.
    const cg::Point q = transformScrollViewPoint2SelfViewPoint(point);
    const _VPoint p = PointsToPixels(VSaturate32(std::trunc(q.x)), VSaturate32(std::trunc(q.y)));
    control->OnPointerDown(CVPoint(p.x, p.y));
    control->OnPointerUp(CVPoint(p.x, p.y));
    m_annotationPlacement.clearPaopao();
}

void ZAZMapViewInternal::gotDoubleTapAtPoint(TapDetectingView&, cg::Point point) {
    if (!m_scrollView || isGestureRunning() || m_bFrozen) return;
    if (mapview::MapControl() && GetMapLevel() >= kMaxLevel) return;
    forbiddenUserInputForMap();
    m_annotationPlacement.clearPaopao();
    // From rest this aims at scale 2, which handleMapZoom turns into one level in, around the
    // tapped point.
    animateZoomTo(zoomRectForScale(2 * m_scrollView->zoomScale(), point));
}

void ZAZMapViewInternal::gotTwoFingerTapAtPoint(TapDetectingView&, cg::Point) {
    if (!m_scrollView || isGestureRunning() || m_bFrozen) return;
    if (mapview::MapControl() && GetMapLevel() <= kMinLevel) return;
    forbiddenUserInputForMap();
    m_annotationPlacement.clearPaopao();
    // Zooms about the content's centre, not the fingers. Scale 0.5 lies between 0.4 and 1, so
    // handleMapZoom goes one level out.
    animateZoomTo(
        zoomRectForScale(0.5 * m_scrollView->zoomScale(), {m_contentSize.width * 0.5, m_contentSize.height * 0.5}));
}

void ZAZMapViewInternal::endTouchPoint(TapDetectingView&, cg::Point) {
    // A frozen scroll view waits for its repaint; a touch's end must not jump it back early.
    if (!m_bFrozen) restoreScrollViewStatus();
}
