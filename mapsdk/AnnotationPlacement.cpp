// The map view's annotations: the operations on the collection, placement of their views after each
// frame and during gestures, the reuse queue, the drop of a new pin, selection with its callout and the
// end of a drag. Views are kept per annotation object: two annotations are two entries even when they
// hash alike.
#include <algorithm>
#include <cmath>

#include "mapsdk/BundleImages.h"
#include "mapsdk/PaopaoViews.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapViewDelegate.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/ViewAnimation.h"

namespace {

bool sameObject(const ns::Id& a, const ns::Id& b) { return a == b || (a && b && a->isEqual(*b)); }

// Whole points, saturated: coordinates far off the screen give huge but finite numbers.
double whole(double v) {
    if (!std::isfinite(v)) return v > 0 ? 1e9 : -1e9;
    return std::trunc(std::clamp(v, -1e9, 1e9));
}

std::optional<std::string> detailOf(const PaopaoButton& body) {
    if (body.detailLabel().isHidden()) return std::nullopt;
    return body.detailLabel().text();
}

}  // namespace

ZAZMapViewInternal::LocationViewHooks& ZAZMapViewInternal::locationViewHooks() {
    static LocationViewHooks hooks;
    return hooks;
}

// The collection.

void ZAZMapViewInternal::updateMap() {
    ns::NotificationCenter::defaultCenter()->postNotification("NotificationMainMapPaint");
}

void ZAZMapViewInternal::addAnnotation(const ns::Id& a) {
    if (!annotationOf(a)) return;
    _annotations.push_back(a);
    updateMap();
    dropAnnotationView(a);
}

void ZAZMapViewInternal::addAnnotations(const std::vector<ns::Id>& list) {
    std::vector<ns::Id> added;
    for (const auto& a : list)
        if (annotationOf(a)) added.push_back(a);
    if (added.empty()) return;
    _annotations.insert(_annotations.end(), added.begin(), added.end());
    updateMap();
    for (const auto& a : added) dropAnnotationView(a);
}

void ZAZMapViewInternal::removeAnnotation(const ns::Id& a) {
    if (!a) return;
    // Every equal entry goes, and with it the view of each (an equal object may not be the one kept).
    std::vector<ns::Id> gone{a};
    std::erase_if(_annotations, [&](const ns::Id& x) {
        if (!sameObject(x, a)) return false;
        if (x != a) gone.push_back(x);
        return true;
    });
    for (const auto& g : gone) removeAnnotationView(g);
    updateMap();
}

void ZAZMapViewInternal::removeAnnotations(const std::vector<ns::Id>& list) {
    for (const auto& a : list) removeAnnotation(a);
}

ns::Ref<ZAZAnnotationView> ZAZMapViewInternal::viewForAnnotation(const ns::Id& a) const {
    if (!a) return nullptr;
    auto it = _annotationViews.find(a.get());
    return it == _annotationViews.end() ? nullptr : it->second;
}

ns::Ref<ZAZAnnotationView> ZAZMapViewInternal::dequeueReusableAnnotationViewWithIdentifier(
    const std::optional<std::string>& identifier) {
    if (!identifier) return nullptr;
    auto it = std::find_if(_reuseAnnotationViews.begin(), _reuseAnnotationViews.end(),
                           [&](const ns::Ref<ZAZAnnotationView>& v) { return v->reuseIdentifier() == identifier; });
    if (it == _reuseAnnotationViews.end()) return nullptr;
    ns::Ref<ZAZAnnotationView> view = *it;
    view->prepareForReuse();
    _reuseAnnotationViews.erase(it);
    ++m_nDequeued;
    return view;
}

bool ZAZMapViewInternal::holdsAnnotationView(const ZAZAnnotationView* view) const {
    if (!view) return false;
    if (view == _locationView.get()) return true;
    return std::any_of(_annotationViews.begin(), _annotationViews.end(),
                       [&](const auto& entry) { return entry.second.get() == view; });
}

void ZAZMapViewInternal::removeAnnotationView(const ns::Id& a) {
    auto it = _annotationViews.find(a.get());
    if (it == _annotationViews.end()) return;
    ns::Ref<ZAZAnnotationView> view = it->second;
    _annotationViews.erase(it);
    if (!view) return;
    if (view->isSelected()) deselectAnnotationView(view);
    view->setAnnotation(nullptr);
    if (view->reuseIdentifier()) _reuseAnnotationViews.push_back(view);
    view->removeFromSuperview();
}

void ZAZMapViewInternal::selectAnnotation(const ns::Id& a, bool) {
    auto view = viewForAnnotation(a);
    if (view && !view->isSelected()) selectAnnotationView(view, true, true);
}

void ZAZMapViewInternal::deselectAnnotation(const ns::Id& a, bool) {
    auto view = viewForAnnotation(a);
    if (view && view->isSelected()) deselectAnnotationView(view);
}

// Placement.

bool ZAZMapViewInternal::isAnnotationViewInScreen(const ZAZAnnotation& a, cg::Point& center) const {
    if (!m_host || !m_mapWrapperView) return false;
    center = m_host->convertCoordinateToPointToView(a.coordinate(), m_mapWrapperView.get());
    return m_mapWrapperView->pointInside(center, nullptr);
}

void ZAZMapViewInternal::setAnnotationViewFrame(ZAZAnnotationView& view, cg::Point c) const {
    // The second term puts the view on the image while the scroll view has not returned to rest.
    const cg::Point offset = m_scrollView ? m_scrollView->contentOffset() : m_contentOffset;
    const cg::Rect f = view.frame();
    const cg::Point co = view.centerOffset();
    const double x = whole(c.x - f.size.width * 0.5 + co.x) + whole(m_contentOffset.x - offset.x);
    const double y = whole(c.y - f.size.height * 0.5 + co.y) + whole(m_contentOffset.y - offset.y);
    view.setFrame(cg::makeRect(x, y, f.size.width, f.size.height));
}

void ZAZMapViewInternal::checkAnnotationViews() {
    if (!m_host || !m_scrollView || !m_mapWrapperView) return;
    for (const auto& [key, view] : _annotationViews) {
        view->removeFromSuperview();
        if (view->isSelected() && view->paopaoView()) view->paopaoView()->removeFromSuperview();
    }
    if (_showsUserLocation && _userLocation) showLocation();

    ZAZMapViewDelegate* d = mapViewDelegate();
    const ns::Weak<ZAZMapViewInternal> me = std::static_pointer_cast<ZAZMapViewInternal>(self());
    std::vector<ns::Ref<ZAZAnnotationView>> added;
    ns::Ref<ZAZAnnotationView> selected;
    // A copy: the delegate may change the collection while it is asked for views.
    const std::vector<ns::Id> annotations = _annotations;
    for (const auto& annotation : annotations) {
        const ZAZAnnotation* a = annotationOf(annotation);
        if (!a) continue;
        auto it = _annotationViews.find(annotation.get());
        ns::Ref<ZAZAnnotationView> view = it == _annotationViews.end() ? nullptr : it->second;
        cg::Point c{0, 0};
        if (!isAnnotationViewInScreen(*a, c)) {
            if (!view) continue;
            _annotationViews.erase(annotation.get());
            if (view->isSelected()) {
                view->setSelected(false);
                if (d) d->didDeselectAnnotationView(m_host->hostMapView(), *view);
            }
            if (view->reuseIdentifier() && _reuseAnnotationViews.size() < kReuseQueueLimit)
                _reuseAnnotationViews.push_back(view);
            continue;
        }
        if (!view) {
            if (d) view = d->viewForAnnotation(m_host->hostMapView(), annotation);
            if (!view) {
                view = ZAZAnnotationView::create(nullptr, std::string("pin_red"));
                view->setAnnotation(annotation);
                view->setImage(BundleImage("pin_red"));
                view->setCenterOffset({0, -view->frame().size.height / 2});
            }
            view->setMapviewinternal(me);
            _annotationViews[annotation.get()] = view;
            if (d) added.push_back(view);
        }
        setAnnotationViewFrame(*view, c);
        m_scrollView->addSubview(view);
        if (view->isSelected()) selected = view;
    }
    if (selected) selectAnnotationView(selected, false, false);
    if (d && !added.empty()) d->didAddAnnotationViews(m_host->hostMapView(), added);
}

void ZAZMapViewInternal::showLocation() {
    const ZAZAnnotation* a = annotationOf(_userLocation);
    if (!a || !m_scrollView) return;
    const ns::Object* key = _userLocation.get();
    cg::Point c{0, 0};
    // Before the first fix the coordinate is no place on the map.
    if (!_userLocation->location() || !isAnnotationViewInScreen(*a, c)) {
        if (auto it = _annotationViews.find(key); it != _annotationViews.end()) {
            if (it->second->isSelected()) it->second->setSelected(false);
            _annotationViews.erase(it);
        }
        return;
    }
    ns::Ref<ZAZAnnotationView> view = viewForAnnotation(_userLocation);
    if (!view) view = _locationView;
    const LocationViewHooks& hooks = locationViewHooks();
    if (!view && hooks.make) {
        view = hooks.make(_userLocation, &m_host->hostMapView());
        _locationView = view;
    }
    if (!view) return;
    view->setMapviewinternal(std::static_pointer_cast<ZAZMapViewInternal>(self()));
    _annotationViews[key] = view;
    if (hooks.needRect) hooks.needRect(*view);
    setAnnotationViewFrame(*view, c);
    m_scrollView->addSubview(view);
    view->setNeedsDisplay();
    if (view->isSelected()) selectAnnotationView(view, false, false);
}

void ZAZMapViewInternal::transformAnnotationViewInScrolling() {
    if (!m_host) return;
    for (const auto& [key, view] : _annotationViews) {
        const ZAZAnnotation* a = annotationOf(view->annotation());
        if (!a) continue;
        const cg::Point p = m_host->convertCoordinateToPointToView(a->coordinate(), m_host->hostView());
        const cg::Point q = transformScreenPoint2ScrollViewPoint(p);
        const cg::Rect f = view->frame();
        const cg::Point co = view->centerOffset();
        const cg::Point origin{q.x - f.size.width * 0.5 + co.x, q.y - f.size.height * 0.5 + co.y};
        view->setFrame(cg::makeRect(origin.x, origin.y, f.size.width, f.size.height));
        if (view->isSelected() && view->paopaoView()) {
            const cg::Point o = view->calloutOffset();
            view->paopaoView()->showAtPoint({origin.x + f.size.width * 0.5 + o.x, origin.y + o.y});
        }
    }
}

void ZAZMapViewInternal::dropAnnotationView(const ns::Id& annotation) {
    auto pin = std::dynamic_pointer_cast<ZAZPinAnnotationView>(viewForAnnotation(annotation));
    if (!pin || !pin->animatesDrop() || !m_host) return;
    cg::Rect f = pin->frame();
    const double y0 = whole(f.origin.y);
    const cg::Point p = transformScrollViewPoint2SelfViewPoint(f.origin);
    const cg::Point top = transformScreenPoint2ScrollViewPoint({p.x, 0});
    const cg::Point bottom = transformScreenPoint2ScrollViewPoint({p.x, m_host->hostSize().height});
    if (!(top.y < y0 && y0 < bottom.y)) return;
    pin->setFrame(cg::makeRect(top.x, top.y, f.size.width, f.size.height));
    ui::ViewAnimation::beginAnimations("PinDrop", nullptr);
    ui::ViewAnimation::setAnimationDuration(std::clamp((y0 - top.y) / 200, 0.5, 1.0));
    f = pin->frame();
    f.origin.y = y0;
    pin->setFrame(f);
    ui::ViewAnimation::commitAnimations();
}

// Selection.

ns::Ref<ZAZAnnotationView> ZAZMapViewInternal::clearPaopao() {
    for (const auto& [key, view] : _annotationViews) {
        if (!view->isSelected()) continue;
        ns::Ref<ZAZAnnotationView> found = view;
        deselectAnnotationView(found);
        return found;
    }
    return nullptr;
}

void ZAZMapViewInternal::selectAnnotationView(const ns::Id& object, bool needClear, bool needNotify) {
    // Every map view hears every annotation view's tap: only the one that placed the view selects it.
    auto view = ns::asRef<ZAZAnnotationView>(object);
    if (view && holdsAnnotationView(view.get())) selectAnnotationView(view, needClear, needNotify);
}

void ZAZMapViewInternal::selectAnnotationView(const ns::Ref<ZAZAnnotationView>& view, bool needClear, bool needNotify) {
    if (!view) return;
    if (needClear) clearPaopao();
    view->setSelected(true);
    if (view->canShowCallout() && m_scrollView) {
        const cg::Rect f = view->frame();
        const cg::Point o = view->calloutOffset();
        const cg::Point anchor{f.origin.x + f.size.width * 0.5 + o.x, f.origin.y + o.y};
        const ZAZAnnotation* a = annotationOf(view->annotation());
        const std::optional<std::string> title = a ? a->title() : std::nullopt;
        if (!title) return;  // no callout, and no word to the delegate
        const std::optional<std::string> subtitle = a->subtitle();
        ns::Ref<ActionPaopaoView> paopao = view->paopaoView();
        if (paopao) {
            const PaopaoButton& body = paopao->paopaoButton();
            if (body.label().text() != *title || detailOf(body) != subtitle) paopao->setText(*title, subtitle);
        } else {
            paopao = ActionPaopaoView::create(view->leftCalloutAccessoryView(), view->rightCalloutAccessoryView());
            paopao->setText(*title, subtitle);
            paopao->setDelegate(self());
            view->setPaopaoView(paopao);
        }
        paopao->showAtPoint(anchor);
        m_scrollView->addSubview(paopao);
    }
    ZAZMapViewDelegate* d = mapViewDelegate();
    if (needNotify && d && m_host) d->didSelectAnnotationView(m_host->hostMapView(), *view);
}

void ZAZMapViewInternal::deselectAnnotationView(const ns::Ref<ZAZAnnotationView>& view) {
    if (!view) return;
    view->setSelected(false);
    if (view->paopaoView()) view->paopaoView()->removeFromSuperview();
    ZAZMapViewDelegate* d = mapViewDelegate();
    if (d && m_host) d->didDeselectAnnotationView(m_host->hostMapView(), *view);
}

void ZAZMapViewInternal::onMoreButtonClicked() {
    ns::Ref<ZAZAnnotationView> view = clearPaopao();
    ZAZMapViewDelegate* d = mapViewDelegate();
    if (view && d && m_host) d->annotationViewForBubble(m_host->hostMapView(), *view);
}

void ZAZMapViewInternal::updateAnnotationCoordinate(const ns::Id& object) {
    auto view = ns::asRef<ZAZAnnotationView>(object);
    if (!view || !holdsAnnotationView(view.get()) || !m_host || !m_scrollView) return;
    ZAZAnnotation* a = annotationOf(view->annotation());
    if (a && a->respondsToSetCoordinate()) {
        const cg::Rect f = view->frame();
        const cg::Point co = view->centerOffset();
        const cg::Point foot{f.origin.x - co.x + f.size.width * 0.5, f.origin.y - co.y + f.size.height * 0.5};
        a->setCoordinate(m_host->convertPointToCoordinateFromView(foot, m_scrollView.get()));
    }
    ZAZMapViewDelegate* d = mapViewDelegate();
    if (d)
        d->annotationViewDidChangeDragState(m_host->hostMapView(), *view, ZAZAnnotationViewDragStateEnding,
                                            ZAZAnnotationViewDragStateDragging);
}
