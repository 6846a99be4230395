// The map's layers. A layer draws itself into a context, updates itself for the current map status and
// can be shown or hidden; it owns one request (finds and fetches the data of the view) and one drawer
// (paints what the request holds), each a one-element engine array it destroys with itself. CGridLayer
// is the layer of 256-pixel raster tiles (street, satellite, traffic); the vector, POI background and
// location layers are in CVectorLayer.h and COverlayLayers.h. Main thread.
#pragma once

#include "engine/base/CVArray.h"
#include "engine/base/GridTypes.h"
#include "engine/base/VTypes.h"
#include "engine/map/GridReq.h"

namespace zazengine {

class CVDC;
class CSearchControl;
class CAppLocationControl;

class CMapLayer {
  public:
    CMapLayer() = default;
    virtual ~CMapLayer() = default;
    CMapLayer(const CMapLayer&) = delete;
    CMapLayer& operator=(const CMapLayer&) = delete;

    virtual void Draw(CVDC* dc) = 0;
    virtual void Update() = 0;
    virtual void Show(int show) { m_bShown = show; }
    /// 1 when a feature of this layer lies under the window point.
    virtual int HitTest(const CVPoint& /*point*/, void* /*attribute*/) { return 0; }
    int IsShown() const { return m_bShown; }

  protected:
    int32_t m_bShown = 1;
};

class CGridLayer : public CMapLayer {
  public:
    CGridLayer();
    ~CGridLayer() override;

    void Draw(CVDC* dc) override;
    void Update() override;
    /// Without keep-resources, hiding releases the request's cache and pool and showing reallocates it.
    void Show(int show) override;
    /// Takes a one-element engine array (VNew); the previous one is destroyed.
    void SetDrawer(CDrawBase* drawer);
    void SetRequest(CReqBase* request);
    void SetKeepResources(int keep) { m_bKeepResources = keep; }
    int GetKeepResources() const { return m_bKeepResources; }
    CDrawBase* GetDrawer() const { return m_pDrawer; }
    CReqBase* GetRequest() const { return m_pRequest; }
    /// The request as a grid request, or null.
    GridReq* GetGridReq() const { return dynamic_cast<GridReq*>(m_pRequest); }
    CVArray<tagGirdData>& GetGridData() { return m_gridData; }

  private:
    CVArray<tagGirdData> m_gridData;
    CVArray<tagGirdDataForShow> m_showData;
    CDrawBase* m_pDrawer = nullptr;
    CReqBase* m_pRequest = nullptr;
    int32_t m_bKeepResources = 1;
};

}  // namespace zazengine
