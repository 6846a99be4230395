// The map view's annotations: the collection, the views placed for them after each frame and moved during
// gestures, the reuse queue, the drop of a new pin, the user location's view, selection with its callout
// and the end of a drag. Views are kept per annotation object (its identity: two annotations that hash
// alike are two entries), exist only while the annotation lies in the screen area (the wrapper), and wait
// in the reuse queue once they left it. Owned by the map view's internal object, whose view tree,
// delegate, point transforms and Host it uses. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapsdk/ZAZUserLocation.h"
#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"

class ZAZMapViewInternal;
class ZAZAnnotation;
class ZAZAnnotationView;

class AnnotationPlacement {
  public:
    static constexpr size_t kReuseQueueLimit = 50;

    explicit AnnotationPlacement(ZAZMapViewInternal& owner);
    AnnotationPlacement(const AnnotationPlacement&) = delete;
    AnnotationPlacement& operator=(const AnnotationPlacement&) = delete;

    // The collection: nil and objects that are no annotations are ignored; a removal takes every equal
    // entry and the view of each. Each change asks for a repaint.
    const std::vector<ns::Id>& annotations() const { return m_annotations; }
    void addAnnotation(const ns::Id& annotation);
    void addAnnotations(const std::vector<ns::Id>& annotations);
    void removeAnnotation(const ns::Id& annotation);
    void removeAnnotations(const std::vector<ns::Id>& annotations);
    void selectAnnotation(const ns::Id& annotation);
    void deselectAnnotation(const ns::Id& annotation);

    /// The view of the annotation, or nil.
    ns::Ref<ZAZAnnotationView> viewForAnnotation(const ns::Id& annotation) const;
    /// The first queued view with that identifier, prepared for reuse and taken out of the queue.
    ns::Ref<ZAZAnnotationView> dequeueReusableAnnotationViewWithIdentifier(
        const std::optional<std::string>& identifier);
    const std::vector<ns::Ref<ZAZAnnotationView>>& reuseQueue() const { return m_reuseAnnotationViews; }
    /// How many views the reuse queue has handed back out.
    size_t dequeuedCount() const { return m_nDequeued; }
    /// Whether the view is one this map view placed (an annotation's or the user location's).
    bool holdsAnnotationView(const ZAZAnnotationView* view) const;

    // Placement: after each frame, and while the scroll view moves.
    void checkAnnotationViews();
    void transformAnnotationViewInScrolling();
    /// Places the user-location view (made on first need) at the fix, sized for its accuracy, when there
    /// is a fix in the wrapper's area; otherwise the view is left out and unselected.
    void showLocation();
    /// The annotation's point in the wrapper (into `center`); whether the wrapper holds it.
    bool isAnnotationViewInScreen(const ZAZAnnotation& annotation, cg::Point& center) const;
    void setAnnotationViewFrame(ZAZAnnotationView& view, cg::Point center) const;

    // The user location: its annotation, whether it is shown, and its view (kept once made).
    const ns::Ref<ZAZUserLocation>& userLocation() const { return m_userLocation; }
    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows) { m_showsUserLocation = shows; }
    /// Takes the user location's view (and its callout) off the map.
    void removeUserLocationView();
    const ns::Ref<ZAZAnnotationView>& locationView() const { return m_locationView; }

    // Selection and callouts.
    /// Deselects the selected annotation view and returns it; nil when none is selected.
    ns::Ref<ZAZAnnotationView> clearPaopao();
    /// From a view's tap: ignored unless the view is one this map view holds.
    void selectAnnotationView(const ns::Id& view, bool needClear, bool needNotify);
    void selectAnnotationView(const ns::Ref<ZAZAnnotationView>& view, bool needClear, bool needNotify);
    void deselectAnnotationView(const ns::Ref<ZAZAnnotationView>& view);
    /// The end of a view's drag: its annotation takes the coordinate under the view's foot. Ignored
    /// unless the view is one this map view holds.
    void updateAnnotationCoordinate(const ns::Id& view);
    /// A tap on a callout's body: the selected view is deselected and handed to the delegate.
    void onMoreButtonClicked();

  private:
    void removeAnnotationView(const ns::Id& annotation);
    /// A newly added pin falls from the top edge when it lies in the visible band.
    void dropAnnotationView(const ns::Id& annotation);
    /// Whether the annotation is still in the collection (by identity).
    bool holdsAnnotation(const ns::Object* annotation) const;

    ZAZMapViewInternal& m_owner;
    std::vector<ns::Id> m_annotations;
    std::unordered_map<const ns::Object*, ns::Ref<ZAZAnnotationView>> m_annotationViews;
    std::vector<ns::Ref<ZAZAnnotationView>> m_reuseAnnotationViews;
    size_t m_nDequeued = 0;
    /// Counts removals, so that a placement knows when the delegate removed annotations under it.
    uint64_t m_removals = 0;
    ns::Ref<ZAZUserLocation> m_userLocation;
    bool m_showsUserLocation = false;
    ns::Ref<ZAZAnnotationView> m_locationView;
};
