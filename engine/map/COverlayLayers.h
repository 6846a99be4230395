// The two small layers that complete the map: the POI background layer (an icon for every place matching
// a background keyword in the visible grids, from the search control's POI background service and its
// cache) and the location layer (a copy of the current fix for the map; the user's position itself is
// drawn by the SDK's user-location view, so its drawer draws nothing). Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/map/CMapLayer.h"
#include "engine/map/CAppLocation.h"
#include "engine/platform/draw/CVGdiObject.h"
#include "engine/services/SmallResultRecords.h"

namespace zazengine {

class CSearchControl;
class CAppLocationControl;

using PoiBkgGrids = CVArray<tag_PoiBkgDataElem>;

class CBKGReq : public CReqBase {
  public:
    using CReqBase::Init;
    /// Lists the visible grids (x from left to right, y from bottom to top inside), fills them from the
    /// cache and asks for the others. Nothing while the keyword is empty.
    void Update() override;
    void Init(PoiBkgGrids* output, CSearchControl* search) {
        m_pOutput = output;
        m_pSearch = search;
    }
    /// The block of grids the view covers (the controller's columns and rows).
    void SetScreenGrids(int columns, int rows) {
        m_nColumns = columns;
        m_nRows = rows;
    }
    void SetKeyword(const CVString& keyword);
    const CVString& GetKeyword() const { return m_keyword; }
    const PoiBkgGrids& GetMissing() const { return m_missing; }
    /// Requests sent so far.
    int m_nRequests = 0;

  private:
    PoiBkgGrids* m_pOutput = nullptr;
    PoiBkgGrids m_missing;
    int32_t m_nColumns = 0;
    int32_t m_nRows = 0;
    std::map<std::pair<int, int>, int> m_state;  // (x, y) -> 0 visible, 2 listed in this pass
    CSearchControl* m_pSearch = nullptr;
    CVString m_keyword;
    // The grids asked for last: a reply that leaves the same grids out does not make the layer ask again
    // for them at once (a loop with a server that has nothing for them).
    std::string m_lastAsked;
};

class CBKGDraw : public CDrawBase {
  public:
    using CDrawBase::SetSource;
    void Draw(CVDC* dc) override;
    void SetSource(PoiBkgGrids* source) { m_pSource = source; }

  private:
    PoiBkgGrids* m_pSource = nullptr;
};

class CBKGLayer : public CMapLayer {
  public:
    ~CBKGLayer() override;
    void Draw(CVDC* dc) override;
    void Update() override;
    /// 1 and the item (group 4, name, point, uid) when a background item lies strictly within 10 pixels
    /// of the window point in its grid at the current level; `attribute` is an Attribute* or null.
    int HitTest(const CVPoint& point, void* attribute) override;
    /// Take one-element engine arrays (VNew); the previous one is destroyed.
    void SetDrawer(CBKGDraw* drawer);
    void SetRequest(CBKGReq* request, CSearchControl* search);
    void SetKeyword(const CVString& keyword) {
        if (m_pRequest) m_pRequest->SetKeyword(keyword);
    }
    /// Gives the request a search control made after the layer.
    void SetSearchControl(CSearchControl* search) {
        if (m_pRequest) m_pRequest->Init(&m_grids, search);
    }
    CBKGReq* GetRequest() const { return m_pRequest; }
    PoiBkgGrids& GetGrids() { return m_grids; }

  private:
    CBKGDraw* m_pDrawer = nullptr;
    CBKGReq* m_pRequest = nullptr;
    PoiBkgGrids m_grids;
};

class CLocReq : public CReqBase {
  public:
    using CReqBase::Init;
    /// Copies the location control's current fix into the layer's record.
    void Update() override;
    void Init(tagLocationRecord* output, CAppLocationControl* location) {
        m_pOutput = output;
        m_pLocation = location;
    }

  private:
    tagLocationRecord* m_pOutput = nullptr;
    CAppLocationControl* m_pLocation = nullptr;
};

class CLocDraw : public CDrawBase {
  public:
    using CDrawBase::SetSource;
    /// Draws nothing: the SDK's user-location view shows the position.
    void Draw(CVDC*) override {}
    void SetSource(const tagLocationRecord* record);

  private:
    const tagLocationRecord* m_pRecord = nullptr;
    CVPen m_pen;
    CVBrush m_brush;
};

class CLocLayer : public CMapLayer {
  public:
    ~CLocLayer() override;
    void Draw(CVDC* dc) override;
    void Update() override;
    void SetRequest(CLocReq* request, CAppLocationControl* location);
    /// Gives the request a location control made after the layer.
    void SetLocationControl(CAppLocationControl* location) {
        if (m_pRequest) m_pRequest->Init(&m_record, location);
    }
    void SetDrawer(CLocDraw* drawer);
    const tagLocationRecord& GetLocation() const { return m_record; }

  private:
    CLocReq* m_pRequest = nullptr;
    CLocDraw* m_pDrawer = nullptr;
    tagLocationRecord m_record{};
    tagLocationRecord m_second{};
};

}  // namespace zazengine
