// Annotation placement: the collection's operations, the views placed after each frame and during
// gestures, selection and drags (see the header).
#include "mapsdk/AnnotationPlacement.h"

#include <algorithm>
#include <cmath>

#include "mapsdk/BundleImages.h"
#include "mapsdk/LocationView.h"
#include "mapsdk/PaopaoViews.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapViewDelegate.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "platform/ui/ViewAnimation.h"

namespace {

// Two nils count as the same object; one nil matches nothing else.
bool sameObject(const ns::Id& a, const ns::Id& b) { return a == b || (a && b && a->isEqual(*b)); }

// Whole points, saturated: coordinates far off the screen give huge but finite numbers.
double whole(double v) {
    // NaN fails the comparison and becomes -1e9, like negative infinity.
    if (!std::isfinite(v)) return v > 0 ? 1e9 : -1e9;
    // Truncation goes toward zero: 10.7 gives 10 and -10.7 gives -10.
    return std::trunc(std::clamp(v, -1e9, 1e9));
}

// A hidden detail label reads as no subtitle, so the result compares directly with an annotation's
// optional subtitle.
std::optional<std::string> detailOf(const PaopaoButton& body) {
    if (body.detailLabel().isHidden()) return std::nullopt;
    return body.detailLabel().text();
}

}  // namespace

// The owner is held by reference and must outlive this object. The user location is made up front
// because its address is the key of its view.
AnnotationPlacement::AnnotationPlacement(ZAZMapViewInternal& owner)
    : m_owner(owner), m_userLocation(std::make_shared<ZAZUserLocation>()) {
    m_userLocation->setTitle("我的位置");
}

// The collection.

void AnnotationPlacement::addAnnotation(const ns::Id& a) {
    // Objects that are not annotations are ignored. Adding one object twice makes two list entries
    // but one view, as views are keyed by address.
    if (!annotationOf(a)) return;
    m_annotations.push_back(a);
    m_owner.updateMap();
    // Comes after the map update because the drop starts from a view that already has its final
    // frame; with no view yet it does nothing.
    dropAnnotationView(a);
}

void AnnotationPlacement::addAnnotations(const std::vector<ns::Id>& list) {
    std::vector<ns::Id> added;
    for (const auto& a : list)
        if (annotationOf(a)) added.push_back(a);
    if (added.empty()) return;
    m_annotations.insert(m_annotations.end(), added.begin(), added.end());
    // One update serves the whole batch; the drops follow when the list is complete.
    m_owner.updateMap();
    for (const auto& a : added) dropAnnotationView(a);
}

void AnnotationPlacement::removeAnnotation(const ns::Id& a) {
    if (!a) return;
    // Every equal entry goes, and with it the view of each (an equal object may not be the one kept).
    std::vector<ns::Id> gone{a};
    // checkAnnotationViews compares this counter to notice that the delegate removed something
    // while views were being placed.
    ++m_removals;
    std::erase_if(m_annotations, [&](const ns::Id& x) {
        if (!sameObject(x, a)) return false;
        // a is in the list from the start, so just the other equal objects are appended. A repeat
        // does no harm: removeAnnotationView returns when it finds no entry.
        if (x != a) gone.push_back(x);
        return true;
    });
    // The collection is updated before the views go, so a delegate told of a deselection here no
    // longer finds the annotation in it.
    for (const auto& g : gone) removeAnnotationView(g);
    m_owner.updateMap();
}

void AnnotationPlacement::removeAnnotations(const std::vector<ns::Id>& list) {
    for (const auto& a : list) removeAnnotation(a);
}

ns::Ref<ZAZAnnotationView> AnnotationPlacement::viewForAnnotation(const ns::Id& a) const {
    if (!a) return nullptr;
    // Looks up by address: an equal but different object finds no view.
    auto it = m_annotationViews.find(a.get());
    return it == m_annotationViews.end() ? nullptr : it->second;
}

ns::Ref<ZAZAnnotationView> AnnotationPlacement::dequeueReusableAnnotationViewWithIdentifier(
    const std::optional<std::string>& identifier) {
    // A view without an identifier is not queued, so a missing identifier has nothing to match.
    if (!identifier) return nullptr;
    auto it = std::find_if(m_reuseAnnotationViews.begin(), m_reuseAnnotationViews.end(),
                           [&](const ns::Ref<ZAZAnnotationView>& v) { return v->reuseIdentifier() == identifier; });
    if (it == m_reuseAnnotationViews.end()) return nullptr;
    ns::Ref<ZAZAnnotationView> view = *it;
    view->prepareForReuse();
    m_reuseAnnotationViews.erase(it);
    ++m_nDequeued;
    return view;
}

bool AnnotationPlacement::holdsAnnotation(const ns::Object* annotation) const {
    return std::any_of(m_annotations.begin(), m_annotations.end(),
                       [&](const ns::Id& a) { return a.get() == annotation; });
}

bool AnnotationPlacement::holdsAnnotationView(const ZAZAnnotationView* view) const {
    if (!view) return false;
    // The location view counts even while it has no entry in the map of views, as when its place
    // is off the screen.
    if (view == m_locationView.get()) return true;
    return std::any_of(m_annotationViews.begin(), m_annotationViews.end(),
                       [&](const auto& entry) { return entry.second.get() == view; });
}

void AnnotationPlacement::removeAnnotationView(const ns::Id& a) {
    auto it = m_annotationViews.find(a.get());
    if (it == m_annotationViews.end()) return;
    // This reference keeps the view alive once its entry is gone. The entry goes first because the
    // deselection below calls the delegate, which may come back into this class.
    ns::Ref<ZAZAnnotationView> view = it->second;
    m_annotationViews.erase(it);
    if (!view) return;
    // Done while the annotation is still attached, so the delegate can read it from the view.
    if (view->isSelected()) deselectAnnotationView(view);
    view->setAnnotation(nullptr);
    if (view->reuseIdentifier()) m_reuseAnnotationViews.push_back(view);
    view->removeFromSuperview();
}

void AnnotationPlacement::selectAnnotation(const ns::Id& a) {
    auto view = viewForAnnotation(a);
    // Closes another open callout first and tells the delegate. A view already selected is left
    // alone, so no second notice goes out.
    if (view && !view->isSelected()) selectAnnotationView(view, true, true);
}

void AnnotationPlacement::deselectAnnotation(const ns::Id& a) {
    auto view = viewForAnnotation(a);
    if (view && view->isSelected()) deselectAnnotationView(view);
}

void AnnotationPlacement::removeUserLocationView() {
    auto it = m_annotationViews.find(m_userLocation.get());
    if (it == m_annotationViews.end()) return;
    ns::Ref<ZAZAnnotationView> view = it->second;
    // m_locationView is not cleared, so showLocation can bring the same view back later.
    m_annotationViews.erase(it);
    if (view->isSelected()) deselectAnnotationView(view);
    view->removeFromSuperview();
}

// Placement.

bool AnnotationPlacement::isAnnotationViewInScreen(const ZAZAnnotation& a, cg::Point& center) const {
    ZAZMapViewInternal::Host* const host = m_owner.host();
    const auto& wrapper = m_owner.mapWrapperView();
    if (!host || !wrapper) return false;
    // Set even when the answer is false, but left untouched if the host or wrapper is absent. The
    // test is on the coordinate's point, not on the frame: a view whose point lies just outside
    // counts as off the screen even if part of it would show.
    center = host->convertCoordinateToPointToView(a.coordinate(), wrapper.get());
    return wrapper->pointInside(center, nullptr);
}

void AnnotationPlacement::setAnnotationViewFrame(ZAZAnnotationView& view, cg::Point c) const {
    const auto& scrollView = m_owner.scrollView();
    const cg::Point rest = m_owner.contentOffset();
    // The second term puts the view on the image while the scroll view has not returned to rest.
    const cg::Point offset = scrollView ? scrollView->contentOffset() : rest;
    const cg::Rect f = view.frame();
    const cg::Point co = view.centerOffset();
    // The two parts are truncated separately. With c.x 100.3, width 20, no centre offset and the
    // scroll view 5.5 points past rest, x is 90 - 5 = 85; truncating the sum 84.8 would give 84.
    const double x = whole(c.x - f.size.width * 0.5 + co.x) + whole(rest.x - offset.x);
    const double y = whole(c.y - f.size.height * 0.5 + co.y) + whole(rest.y - offset.y);
    view.setFrame(cg::makeRect(x, y, f.size.width, f.size.height));
}

void AnnotationPlacement::checkAnnotationViews() {
    ZAZMapViewInternal::Host* const host = m_owner.host();
    const auto& scrollView = m_owner.scrollView();
    if (!host || !scrollView || !m_owner.mapWrapperView()) return;
    // Views and open callouts come off first, so that those still visible go back in the order of
    // the list. Selected flags stay set and tell the loop below which callout to restore.
    for (const auto& [key, view] : m_annotationViews) {
        view->removeFromSuperview();
        if (view->isSelected() && view->paopaoView()) view->paopaoView()->removeFromSuperview();
    }
    if (m_showsUserLocation && m_userLocation) showLocation();

    ZAZMapViewDelegate* d = m_owner.mapViewDelegate();
    // Weak, so that an annotation view does not keep the map view alive.
    const ns::Weak<ZAZMapViewInternal> me = std::static_pointer_cast<ZAZMapViewInternal>(m_owner.self());
    std::vector<ns::Ref<ZAZAnnotationView>> added;
    ns::Ref<ZAZAnnotationView> selected;
    // A copy: the delegate may change the collection while it is asked for views. An annotation it
    // removes meanwhile gets no view: nothing would take that view off the map again.
    const std::vector<ns::Id> annotations = m_annotations;
    // Taken before the delegate is asked for a view. While the counter stands still, the check
    // below skips the search through the collection.
    const uint64_t removals = m_removals;
    auto removed = [&](const ns::Id& annotation) {
        return m_removals != removals && !holdsAnnotation(annotation.get());
    };
    for (const auto& annotation : annotations) {
        const ZAZAnnotation* a = annotationOf(annotation);
        if (!a || removed(annotation)) continue;
        auto it = m_annotationViews.find(annotation.get());
        ns::Ref<ZAZAnnotationView> view = it == m_annotationViews.end() ? nullptr : it->second;
        cg::Point c{0, 0};
        if (!isAnnotationViewInScreen(*a, c)) {
            if (!view) continue;
            // Off the screen, an annotation gives up its view. If it comes back, the delegate is
            // asked for one again and can dequeue a parked view.
            m_annotationViews.erase(annotation.get());
            if (view->isSelected()) {
                // Only the flag and the notice are needed here, as the callout was taken off at
                // the start of the pass.
                view->setSelected(false);
                if (d) d->didDeselectAnnotationView(host->hostMapView(), *view);
            }
            // Past the limit, or without an identifier, the view is simply let go.
            if (view->reuseIdentifier() && m_reuseAnnotationViews.size() < kReuseQueueLimit)
                m_reuseAnnotationViews.push_back(view);
            continue;
        }
        if (!view) {
            if (d) view = d->viewForAnnotation(host->hostMapView(), annotation);
            if (removed(annotation)) continue;
            // With no delegate, or none of its own to offer, the annotation gets a red pin. The
            // offset raises it by half its height: a frame 40 high gets -20, so its top lies at
            // c.y - 40 and its foot on the coordinate.
            if (!view) {
                view = ZAZAnnotationView::create(nullptr, std::string("pin_red"));
                view->setAnnotation(annotation);
                view->setImage(BundleImage("pin_red"));
                view->setCenterOffset({0, -view->frame().size.height / 2});
            }
            view->setMapviewinternal(me);
            m_annotationViews[annotation.get()] = view;
            if (d) added.push_back(view);
        }
        setAnnotationViewFrame(*view, c);
        scrollView->addSubview(view);
        // Remembered until the loop ends, so that the callout is added after the annotation views.
        if (view->isSelected()) selected = view;
    }
    // Unless the delegate took it away (or deselected it) since it was placed.
    if (selected && selected->isSelected() && holdsAnnotationView(selected.get()))
        selectAnnotationView(selected, false, false);
    // Sent last, when the new views have their frames and were put on the scroll view. Default
    // pins are included.
    if (d && !added.empty()) d->didAddAnnotationViews(host->hostMapView(), added);
}

void AnnotationPlacement::showLocation() {
    const auto& scrollView = m_owner.scrollView();
    const ZAZAnnotation* a = annotationOf(m_userLocation);
    if (!a || !scrollView) return;
    const ns::Object* key = m_userLocation.get();
    cg::Point c{0, 0};
    // Before the first fix the coordinate is no place on the map.
    if (!m_userLocation->location() || !isAnnotationViewInScreen(*a, c)) {
        if (auto it = m_annotationViews.find(key); it != m_annotationViews.end()) {
            // Cleared without a notice to the delegate. m_locationView still holds a view made
            // earlier, ready for the next time the place is visible.
            if (it->second->isSelected()) it->second->setSelected(false);
            m_annotationViews.erase(it);
        }
        return;
    }
    ns::Ref<ZAZAnnotationView> view = viewForAnnotation(m_userLocation);
    // The view in use comes first, then the one kept from before; a new LocationView is made when
    // both are missing.
    if (!view) view = m_locationView;
    if (!view) {
        auto made = LocationView::create(m_userLocation);
        made->setMapView(m_owner.host()->hostConversions());
        view = m_locationView = made;
    }
    view->setMapviewinternal(std::static_pointer_cast<ZAZMapViewInternal>(m_owner.self()));
    m_annotationViews[key] = view;
    if (auto* location = dynamic_cast<LocationView*>(view.get())) location->needRect();
    setAnnotationViewFrame(*view, c);
    scrollView->addSubview(view);
    view->setNeedsDisplay();
    // Puts the callout back at the new position; false twice, because the selection itself has not
    // changed.
    if (view->isSelected()) selectAnnotationView(view, false, false);
}

void AnnotationPlacement::transformAnnotationViewInScrolling() {
    ZAZMapViewInternal::Host* const host = m_owner.host();
    if (!host) return;
    // During a gesture views are just moved: none is created, dropped or taken off. Positions are
    // not truncated here, unlike in setAnnotationViewFrame, so views can follow the image by
    // fractions of a point.
    for (const auto& [key, view] : m_annotationViews) {
        const ZAZAnnotation* a = annotationOf(view->annotation());
        if (!a) continue;
        // The coordinate goes first to a point in the host's view and then to one in the scroll
        // view, where the frames are measured.
        const cg::Point p = host->convertCoordinateToPointToView(a->coordinate(), host->hostView());
        const cg::Point q = m_owner.transformScreenPoint2ScrollViewPoint(p);
        const cg::Rect f = view->frame();
        const cg::Point co = view->centerOffset();
        const cg::Point origin{q.x - f.size.width * 0.5 + co.x, q.y - f.size.height * 0.5 + co.y};
        view->setFrame(cg::makeRect(origin.x, origin.y, f.size.width, f.size.height));
        if (view->isSelected() && view->paopaoView()) {
            const cg::Point o = view->calloutOffset();
            // The callout points at the middle of the view's top edge plus its offset: origin x 90
            // and width 20 give 100.
            view->paopaoView()->showAtPoint({origin.x + f.size.width * 0.5 + o.x, origin.y + o.y});
        }
    }
}

void AnnotationPlacement::dropAnnotationView(const ns::Id& annotation) {
    ZAZMapViewInternal::Host* const host = m_owner.host();
    auto pin = std::dynamic_pointer_cast<ZAZPinAnnotationView>(viewForAnnotation(annotation));
    // Applies to pin views that ask for the drop; other annotations simply appear.
    if (!pin || !pin->animatesDrop() || !host) return;
    cg::Rect f = pin->frame();
    const double y0 = whole(f.origin.y);
    // The pin's corner is taken to screen space for its x, then the screen's top and bottom at
    // that x are brought back, so the fall starts at the visible edge even when the scroll view is
    // displaced.
    const cg::Point p = m_owner.transformScrollViewPoint2SelfViewPoint(f.origin);
    const cg::Point top = m_owner.transformScreenPoint2ScrollViewPoint({p.x, 0});
    const cg::Point bottom = m_owner.transformScreenPoint2ScrollViewPoint({p.x, host->hostSize().height});
    // A pin resting above or below the visible part has no fall to show and stays where it is.
    if (!(top.y < y0 && y0 < bottom.y)) return;
    // Set before the animation block opens, so the jump to the top is not animated; the return to
    // y0 inside it is.
    pin->setFrame(cg::makeRect(top.x, top.y, f.size.width, f.size.height));
    ui::ViewAnimation::beginAnimations("PinDrop", nullptr);
    // A speed of 200 points a second, held between half a second and one: 150 points take 0.75 s,
    // 40 points take 0.5 s and 600 points take 1 s.
    ui::ViewAnimation::setAnimationDuration(std::clamp((y0 - top.y) / 200, 0.5, 1.0));
    f = pin->frame();
    f.origin.y = y0;
    pin->setFrame(f);
    ui::ViewAnimation::commitAnimations();
}

// Selection.

ns::Ref<ZAZAnnotationView> AnnotationPlacement::clearPaopao() {
    for (const auto& [key, view] : m_annotationViews) {
        if (!view->isSelected()) continue;
        // A reference of its own, since deselecting calls the delegate, which may change the map
        // being walked. For the same reason the loop ends at the first selected view.
        ns::Ref<ZAZAnnotationView> found = view;
        deselectAnnotationView(found);
        return found;
    }
    return nullptr;
}

void AnnotationPlacement::selectAnnotationView(const ns::Id& object, bool needClear, bool needNotify) {
    // Every map view hears every annotation view's tap: only the one that placed the view selects it.
    auto view = ns::asRef<ZAZAnnotationView>(object);
    if (view && holdsAnnotationView(view.get())) selectAnnotationView(view, needClear, needNotify);
}

void AnnotationPlacement::selectAnnotationView(const ns::Ref<ZAZAnnotationView>& view, bool needClear,
                                               bool needNotify) {
    if (!view) return;
    // Runs before the new view is marked; otherwise it could find and deselect that very view.
    if (needClear) clearPaopao();
    view->setSelected(true);
    if (view->canShowCallout() && m_owner.scrollView()) {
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
            // This also runs when a selection is restored after a frame, so the text is set again
            // only if the title or subtitle has changed.
            if (body.label().text() != *title || detailOf(body) != subtitle) paopao->setText(*title, subtitle);
        } else {
            paopao = ActionPaopaoView::create(view->leftCalloutAccessoryView(), view->rightCalloutAccessoryView());
            paopao->setText(*title, subtitle);
            paopao->setDelegate(m_owner.self());
            view->setPaopaoView(paopao);
        }
        paopao->showAtPoint(anchor);
        m_owner.scrollView()->addSubview(paopao);
    }
    ZAZMapViewDelegate* d = m_owner.mapViewDelegate();
    // Restored selections pass needNotify as false, so the delegate does not hear of the same
    // selection after each frame.
    if (needNotify && d && m_owner.host()) d->didSelectAnnotationView(m_owner.host()->hostMapView(), *view);
}

void AnnotationPlacement::deselectAnnotationView(const ns::Ref<ZAZAnnotationView>& view) {
    if (!view) return;
    view->setSelected(false);
    // The view keeps its callout object, and the next selection can show it again.
    if (view->paopaoView()) view->paopaoView()->removeFromSuperview();
    ZAZMapViewDelegate* d = m_owner.mapViewDelegate();
    if (d && m_owner.host()) d->didDeselectAnnotationView(m_owner.host()->hostMapView(), *view);
}

void AnnotationPlacement::onMoreButtonClicked() {
    // Closes the callout and at the same time tells whose it was. The delegate therefore hears of
    // the deselection before the bubble.
    ns::Ref<ZAZAnnotationView> view = clearPaopao();
    ZAZMapViewDelegate* d = m_owner.mapViewDelegate();
    ZAZMapViewInternal::Host* const host = m_owner.host();  // after the deselection's call to the delegate
    if (view && d && host) d->annotationViewForBubble(host->hostMapView(), *view);
}

void AnnotationPlacement::updateAnnotationCoordinate(const ns::Id& object) {
    ZAZMapViewInternal::Host* const host = m_owner.host();
    const auto& scrollView = m_owner.scrollView();
    auto view = ns::asRef<ZAZAnnotationView>(object);
    if (!view || !holdsAnnotationView(view.get()) || !host || !scrollView) return;
    ZAZAnnotation* a = annotationOf(view->annotation());
    if (a && a->respondsToSetCoordinate()) {
        const cg::Rect f = view->frame();
        const cg::Point co = view->centerOffset();
        // Undoes the centring and offset of setAnnotationViewFrame to find the point the view
        // marks: origin y 60, height 40 and offset -20 give 60 + 20 + 20 = 100.
        const cg::Point foot{f.origin.x - co.x + f.size.width * 0.5, f.origin.y - co.y + f.size.height * 0.5};
        a->setCoordinate(host->convertPointToCoordinateFromView(foot, scrollView.get()));
    }
    // The new coordinate is stored by now, so the delegate can read it from the annotation. The
    // notice goes out even if the annotation cannot take a coordinate.
    ZAZMapViewDelegate* d = m_owner.mapViewDelegate();
    if (d)
        d->annotationViewDidChangeDragState(host->hostMapView(), *view, ZAZAnnotationViewDragStateEnding,
                                            ZAZAnnotationViewDragStateDragging);
}
