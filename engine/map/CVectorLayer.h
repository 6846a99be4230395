// The vector overlay layers: search results (POI markers, a bus line, routes, one result point) drawn over
// the tiles. The request asks the search control to build the elements of its overlay kind (only when
// marked dirty), keeps a copy simplified for the current level (simplified again only when the level
// changes) and converts it to screen points on every update; for routes it adds the step shown, rebuilt
// only when its indices change, and for POI markers the focused POI. The drawer hands every element to
// CDataDisp. Hit tests look at point elements only. Main thread.
#pragma once

#include <cstdint>

#include "engine/base/GeoElement.h"
#include "engine/map/CDataDisp.h"
#include "engine/map/CMapLayer.h"
#include "engine/services/CityPoiRecords.h"

namespace zazengine {

class CSearchControl;

/// Overlay kinds: what the request asks the search control to build.
enum : int32_t {
    kOverlayPoiMarkers = 1,
    kOverlaySinglePoi = 2,
    kOverlayBusLine = 3,
    kOverlayDriving = 4,
    kOverlayTransit = 5,
    kOverlayWalking = 6,
    kOverlayResultPoint = 7,
};

class CVectorReq : public CReqBase {
  public:
    using CReqBase::Init;
    void Update() override;
    void Init(tagVectorData* built, tagVectorData* view, CSearchControl* search);
    void SetKind(int kind) { m_nKind = kind; }
    int GetKind() const { return m_nKind; }
    void SetDirty() { m_bDirty = 1; }
    int IsDirty() const { return m_bDirty; }

    // The indices the map sets: the transit plan, the route step shown, the focused POI, the result point.
    void SetRouteIndex(int index) { m_nRouteIndex = index; }
    /// Transit: step kind (0 ride, 1 walk) and its index; driving and walking read only the parameter.
    void SetStep(int stepIndex, int stepParam) {
        m_nStepIndex = stepIndex;
        m_nStepParam = stepParam;
    }
    void SetFocusIndex(int index) { m_nFocusIndex = index; }
    void SetDetailIndex(int index) { m_nDetailIndex = index; }
    void SetPoi(const tag_PoiInfo& poi, int group) {
        m_poi = poi;
        m_nPoiGroup = group;
    }

    const tagVectorData& GetCache() const { return m_cache; }
    const tagVectorData& GetStepView() const { return m_stepView; }
    /// Simplifications and step-view builds so far (tests count them).
    int m_nSimplifications = 0;
    int m_nStepBuilds = 0;

  private:
    void build();
    void simplifyInto(const tagVectorData& source, tagVectorData& target);
    void appendConverted(const tagVectorData& source);

    tagVectorData* m_pBuilt = nullptr;
    tagVectorData* m_pView = nullptr;
    tagVectorData m_cache;
    tagVectorData m_stepBuilt;  // the step as built
    tagVectorData m_stepView;   // and simplified
    CSearchControl* m_pSearch = nullptr;
    int32_t m_bDirty = 1;
    int32_t m_nKind = 0;
    int32_t m_nRouteIndex = 0;
    int32_t m_nStepIndex = -1;
    int32_t m_nStepParam = 0;
    int32_t m_lastStep[3] = {0, -1, 0};
    int32_t m_nFocusIndex = -1;
    int32_t m_nDetailIndex = 0;
    tag_PoiInfo m_poi;
    int32_t m_nPoiGroup = 0;
    int32_t m_nCacheLevel = 0;  // the level m_cache was simplified for
    int32_t m_nStepLevel = 0;   // the level m_stepView was simplified for
};

class CVectorDraw : public CDrawBase {
  public:
    using CDrawBase::SetSource;
    void Draw(CVDC* dc) override;
    void SetSource(tagVectorData* built, tagVectorData* view) {
        m_pBuilt = built;
        m_pView = view;
    }
    void SetDisplay(CDataDisp* display) { m_pDisplay = display; }

  private:
    tagVectorData* m_pBuilt = nullptr;
    tagVectorData* m_pView = nullptr;
    CDataDisp* m_pDisplay = nullptr;
    tagVectorData m_frame;  // the view moved to the back buffer, kept to reuse its storage
};

class CVectorLayer : public CMapLayer {
  public:
    CVectorLayer() = default;
    ~CVectorLayer() override;

    void Draw(CVDC* dc) override;
    void Update() override;
    /// 1 and the element's attributes (with the hit point in map units) when a point element lies under
    /// the window point; `attribute` is an Attribute* or null.
    int HitTest(const CVPoint& point, void* attribute) override;

    /// Take one-element engine arrays (VNew); the previous one is destroyed.
    void SetRequest(CVectorReq* request, CSearchControl* search);
    void SetDrawer(CVectorDraw* drawer);
    /// Stores the kind, hands it to the request and marks it dirty.
    void SetKind(int kind);
    int GetKind() const { return m_nKind; }
    int GetType() const { return m_nKind; }
    /// Marks the request dirty: the next update rebuilds what it shows.
    void Invalidate();
    /// Gives the request a search control made after the layer (the next update builds from it).
    void SetSearchControl(CSearchControl* search);

    CVectorReq* GetRequest() const { return m_pRequest; }
    CVectorDraw* GetDrawer() const { return m_pDrawer; }
    tagVectorData& GetBuilt() { return m_built; }
    const tagVectorData& GetView() const { return m_view; }

  private:
    tagVectorData m_built;
    tagVectorData m_spare;
    tagVectorData m_view;
    CVectorReq* m_pRequest = nullptr;
    CVectorDraw* m_pDrawer = nullptr;
    int32_t m_nKind = 0;
};

}  // namespace zazengine
