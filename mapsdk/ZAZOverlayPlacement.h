// The map view's overlays: the list in drawing order and the views placed for them. Views are asked of
// the delegate when their overlay first meets the visible rect and kept (by the overlay's identity) until
// the overlay is removed; after each frame they are placed over the visible part of their overlay, as
// subviews of the image view so that they move with the image while a finger drags it. Owned by the map
// view's internal object, whose view tree, delegate and Host it uses. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "mapsdk/MapGeometry.h"
#include "platform/ns/Object.h"

class ZAZMapViewInternal;
class ZAZOverlayView;

class ZAZOverlayPlacement {
  public:
    explicit ZAZOverlayPlacement(ZAZMapViewInternal& owner) : m_owner(owner) {}
    ZAZOverlayPlacement(const ZAZOverlayPlacement&) = delete;
    ZAZOverlayPlacement& operator=(const ZAZOverlayPlacement&) = delete;

    // The list: nil is ignored; an insert past the end appends; an exchange needs both indexes below the
    // count; a removal takes every equal entry. Each change asks for a repaint.
    const std::vector<ns::Id>& overlays() const { return m_overlays; }
    void addOverlay(const ns::Id& overlay);
    void addOverlays(const std::vector<ns::Id>& overlays);
    void removeOverlay(const ns::Id& overlay);
    void removeOverlays(const std::vector<ns::Id>& overlays);
    void insertOverlay(const ns::Id& overlay, size_t index);
    void exchangeOverlay(size_t index1, size_t index2);
    void insertOverlayAbove(const ns::Id& overlay, const ns::Id& sibling);
    void insertOverlayBelow(const ns::Id& overlay, const ns::Id& sibling);

    /// The view placed for the overlay (by identity), or nil.
    ns::Ref<ZAZOverlayView> viewForOverlay(const ns::Id& overlay) const;
    /// Places a view over the visible part of each overlay that meets the visible rect, under the
    /// annotations, in drawing order.
    void checkOverlayViews();
    /// The view's frame in the image view for the map rect, on the frame being shown.
    void setOverlayViewFrame(ZAZOverlayView& view, const ZAZFlatRect& mapRect);

  private:
    void removeOverlayView(const ns::Id& overlay);

    ZAZMapViewInternal& m_owner;
    std::vector<ns::Id> m_overlays;
    /// Counts removals, so that a placement knows when the delegate removed overlays under it.
    uint64_t m_removals = 0;
    /// Overlay views by the overlay's identity (the list holds the overlay as long as its view is kept).
    std::map<const ns::Object*, ns::Ref<ZAZOverlayView>> m_overlayViews;
};
