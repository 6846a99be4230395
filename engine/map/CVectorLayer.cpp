/*
 * Turns search results into drawn elements in stages: the search control builds them in hundredths
 * of map units, a copy is simplified for the current level, and each update converts that copy to
 * view points, which the drawer shifts and hands to the display. The layer holds the built and
 * view data and lends pointers to its request and drawer. Update has to run before Draw for the
 * picture to follow the map. Hit tests read the built elements, not the view, so they do not
 * depend on the last conversion.
 */
#include "engine/map/CVectorLayer.h"

#include <cmath>

#include "engine/base/VMem.h"
#include "engine/map/MapStatus.h"
#include "engine/services/CSearchControl.h"

namespace zazengine {

namespace {

// The pixel offset is added in 64 bits, so a far point clamps at the int32 limits instead of
// wrapping. CVectorDraw::Draw takes the offset off again.
_VPoint viewPoint(const MapStatus& s, const _VPoint& hundredths) {
    const _VPoint p = MapToScreen(s, hundredths);
    return {VSaturate32(int64_t(p.x) + s.pixelOffset.x), VSaturate32(int64_t(p.y) + s.pixelOffset.y)};
}

// Every point of every part moved by (dx, dy), saturating.
void movePoints(CComplexPt& g, int64_t dx, int64_t dy) {
    for (int i = 0; i < g.GetPartCount(); ++i) {
        CVPointArray* part = g.GetPart(i);
        if (!part) continue;
        for (int k = 0; k < part->GetSize(); ++k) {
            _VPoint& p = (*part)[k];
            p = {VSaturate32(p.x + dx), VSaturate32(p.y + dy)};
        }
    }
}

}  // namespace

// Marks the request dirty, so new targets or a new search control lead to a full build on the next
// Update.
void CVectorReq::Init(tagVectorData* built, tagVectorData* view, CSearchControl* search) {
    m_pBuilt = built;
    m_pView = view;
    m_pSearch = search;
    m_bDirty = 1;
}

// Update checks both pointers and clears the built data first; a kind without a case therefore
// shows nothing.
void CVectorReq::build() {
    tagVectorData& out = *m_pBuilt;
    switch (m_nKind) {
        case kOverlayPoiMarkers:
            m_pSearch->BuildPoiMarkers(out);
            break;
        case kOverlaySinglePoi:
            m_pSearch->BuildSinglePoiMarker(m_poi, m_nPoiGroup, out);
            break;
        case kOverlayBusLine:
            m_pSearch->BuildBusLineElements(out);
            break;
        case kOverlayDriving:
            m_pSearch->BuildDrivingRouteElements(out);
            break;
        case kOverlayTransit:
            m_pSearch->BuildTransitRouteElements(out, m_nRouteIndex, 0);
            break;
        case kOverlayWalking:
            m_pSearch->BuildWalkingRouteElements(out);
            break;
        case kOverlayResultPoint:
            m_pSearch->BuildDetailMarker(out, m_nDetailIndex);
            break;
        default:
            break;
    }
}

void CVectorReq::simplifyInto(const tagVectorData& source, tagVectorData& target) {
    const int level = GetMapStatus().level;
    ++m_nSimplifications;
    target.Clear();
    std::memcpy(target.box, source.box, sizeof(target.box));
    // Sized up front because source and target elements are paired by index.
    target.elements.SetSize(source.elements.GetSize());
    for (int i = 0; i < source.elements.GetSize(); ++i) {
        const CGeoElement& from = source.elements[i];
        CGeoElement& to = target.elements[i];
        to.attr = from.attr;
        // Points stay as they are; lines and surfaces lose what the level cannot show.
        if (from.attr.kind == kElemPoint || from.attr.kind == kElemText) {
            to.geometry = from.geometry;
        } else {
            // The simplified geometry starts empty but keeps the type of its source.
            to.geometry.Clear();
            to.geometry.SetType(from.geometry.GetType());
            SimplifyComplexPt(&from.geometry, level, &to.geometry);
        }
    }
}

// Converts the view's own elements in place. The source has to stay in map coordinates, because
// the next update converts it again for the new map position.
void CVectorReq::appendConverted(const tagVectorData& source) {
    const MapStatus& s = GetMapStatus();
    for (int i = 0; i < source.elements.GetSize(); ++i) {
        const int at = m_pView->elements.GetSize();
        if (!m_pView->elements.SetAtGrow(at, source.elements[i])) return;
        CComplexPt& g = m_pView->elements[at].geometry;
        for (int p = 0; p < g.GetPartCount(); ++p) {
            CVPointArray* part = g.GetPart(p);
            if (!part) continue;
            for (int k = 0; k < part->GetSize(); ++k) (*part)[k] = viewPoint(s, (*part)[k]);
        }
    }
}

void CVectorReq::Update() {
    if (!m_pBuilt || !m_pView) return;
    const int level = GetMapStatus().level;
    // Without a search control the dirty mark stays set, so the build waits until one is given.
    if (m_pSearch && m_bDirty == 1) {
        m_bDirty = 0;
        m_pBuilt->Clear();
        build();
        simplifyInto(*m_pBuilt, m_cache);
        m_nCacheLevel = level;
        // Back to the "no step" values: a step index of 0 or more then counts as changed below and
        // is built from the new results.
        m_lastStep[0] = 0, m_lastStep[1] = -1, m_lastStep[2] = 0;
    } else if (level != m_nCacheLevel) {
        // A new level: the same elements, simplified for it.
        simplifyInto(*m_pBuilt, m_cache);
        m_nCacheLevel = level;
    }

    // Rebuilt on every update, since a pan changes the screen points while the simplified cache
    // stays valid.
    m_pView->Clear();
    std::memcpy(m_pView->box, m_cache.box, sizeof(m_cache.box));
    appendConverted(m_cache);

    if (m_pSearch && (m_nKind == kOverlayDriving || m_nKind == kOverlayTransit || m_nKind == kOverlayWalking)) {
        const bool changed = m_nStepIndex != m_lastStep[1] || m_nStepParam != m_lastStep[2];
        if (changed) {
            m_stepBuilt.Clear();
            m_stepView.Clear();
            ++m_nStepBuilds;
            int ok = 0;
            if (m_nKind == kOverlayDriving)
                ok = m_pSearch->BuildDrivingStepElements(m_stepBuilt, m_nStepParam);
            else if (m_nKind == kOverlayWalking)
                ok = m_pSearch->BuildWalkingStepElements(m_stepBuilt, m_nStepParam);
            else
                ok = m_pSearch->BuildTransitStepElements(m_stepBuilt, m_nRouteIndex, 0, m_nStepIndex, m_nStepParam);
            // The failed step is still remembered in m_lastStep, so it is not tried again on every
            // update.
            if (!ok) m_stepBuilt.Clear();
            m_lastStep[0] = m_nRouteIndex, m_lastStep[1] = m_nStepIndex, m_lastStep[2] = m_nStepParam;
        }
        if (m_stepBuilt.elements.GetSize() > 0) {
            // A level change only simplifies the step again; the search control is not asked to
            // build it a second time.
            if (changed || level != m_nStepLevel) {
                simplifyInto(m_stepBuilt, m_stepView);
                m_nStepLevel = level;
            }
            appendConverted(m_stepView);
        }
    }
    if (m_pSearch && m_nKind == kOverlayPoiMarkers) {
        // Used as scratch space here; the route branch above runs for other kinds only.
        m_stepView.Clear();
        if (m_pSearch->BuildPoiMarkerAt(m_stepView, m_nFocusIndex) && m_stepView.elements.GetSize() > 0) {
            // The focused marker stands on its first point only.
            CGeoElement e = m_stepView.elements[0];
            const _VPoint first = e.geometry.GetPoint(0, 0);
            e.geometry = CComplexPt(first.x, first.y);
            tagVectorData one;
            one.Append(e);
            appendConverted(one);
        }
    }
}

void CVectorDraw::Draw(CVDC* dc) {
    if (!dc || !m_pView || !m_pDisplay) return;
    const MapStatus& s = GetMapStatus();
    // Works on a copy because several draws may follow one update; moving the view itself would
    // add the shift again each time.
    m_frame = *m_pView;
    // For example, pixelOffset.x 30 and windowRect.left -20 give dx = -30 + 20 = -10, so a view
    // point at 130 is drawn at 120.
    const int64_t dx = -int64_t(s.pixelOffset.x) - s.windowRect.left;
    const int64_t dy = -int64_t(s.pixelOffset.y) - s.windowRect.top;
    for (int i = 0; i < m_frame.elements.GetSize(); ++i) {
        movePoints(m_frame.elements[i].geometry, dx, dy);
        m_pDisplay->DrawElement(dc, &m_frame.elements[i]);
    }
}

// The built and view data that both objects point at are members, so they are still alive while
// these are deleted.
CVectorLayer::~CVectorLayer() {
    VDelete(m_pDrawer);
    VDelete(m_pRequest);
}

void CVectorLayer::Draw(CVDC* dc) {
    if (m_bShown && m_pDrawer) m_pDrawer->Draw(dc);
}

void CVectorLayer::Update() {
    if (m_bShown && m_pRequest) m_pRequest->Update();
}

void CVectorLayer::SetRequest(CVectorReq* request, CSearchControl* search) {
    VDelete(m_pRequest);
    m_pRequest = request;
    if (m_pRequest) {
        m_pRequest->Init(&m_built, &m_view, search);
        // Passes on a kind that was set before the request existed.
        m_pRequest->SetKind(m_nKind);
    }
}

void CVectorLayer::SetDrawer(CVectorDraw* drawer) {
    VDelete(m_pDrawer);
    m_pDrawer = drawer;
    // The drawer also needs SetDisplay; until then its Draw returns at once.
    if (m_pDrawer) m_pDrawer->SetSource(&m_built, &m_view);
}

void CVectorLayer::SetKind(int kind) {
    m_nKind = kind;
    if (m_pRequest) {
        m_pRequest->SetKind(kind);
        m_pRequest->SetDirty();
    }
}

void CVectorLayer::SetSearchControl(CSearchControl* search) {
    if (m_pRequest) m_pRequest->Init(&m_built, &m_view, search);
}

void CVectorLayer::Invalidate() {
    if (m_pRequest) m_pRequest->SetDirty();
}

int CVectorLayer::HitTest(const CVPoint& point, void* attribute) {
    if (!m_bShown) return 0;
    const MapStatus& s = GetMapStatus();
    const _VPoint p = ScreenToMap(s, point.x, point.y);
    // Ten pixels in map units: at 4 units per pixel the tolerance is 40.
    const double t = 10.0 * s.unitsPerPixel;
    // The first match in built order wins when several points lie within reach.
    for (int i = 0; i < m_built.elements.GetSize(); ++i) {
        const CGeoElement& e = m_built.elements[i];
        if (e.attr.kind != kElemPoint) continue;
        const bool pin = IsPinStyle(e.attr.style);
        const CComplexPt& g = e.geometry;
        for (int part = 0; part < g.GetPartCount(); ++part) {
            for (int k = 0; k < g.GetPartPointCount(part); ++k) {
                const _VPoint h = g.GetPoint(part, k);
                const double gx = h.x / 100, gy = h.y / 100;
                const double dx = double(p.x) - gx;
                // A pin stands above its point: taps up to twice the tolerance above it count.
                const double dy = pin ? (double(p.y) - gy) / 2 : std::fabs(double(p.y) - gy);
                // With t = 40, a tap 70 units above a pin gives dy = 35 and hits, while the same
                // tap misses a plain point. A tap below a pin gives a negative dy and is refused.
                if (std::fabs(dx) > t || dy > t || dy < 0) continue;
                if (auto* out = static_cast<Attribute*>(attribute)) {
                    *out = e.attr;
                    out->x = int32_t(gx);
                    out->y = int32_t(gy);
                }
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace zazengine
