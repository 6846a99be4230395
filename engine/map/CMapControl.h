// The map controller: moves, zooms, animation, painting, and the layer list it updates. For now a stand-in
// with the members the map app, the entry functions and the message bridge call; it keeps the map status
// (MapStatus) and the tile column and row counts that cover its window. Main thread, except OnMessage
// with timer 1005, which the timer thread delivers.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/VTypes.h"
#include "engine/map/MapStatus.h"

namespace zazengine {

class CVDC;
class CAppLocationControl;
class CSearchControl;

/// A layer of the map; the first one of a controller's list is the street grid layer.
class CMapLayer {
  public:
    virtual ~CMapLayer() = default;
    /// Requests what the visible area needs.
    virtual void Update() {}
};

class CMapControl {
  public:
    CMapControl() = default;
    virtual ~CMapControl() = default;
    CMapControl(const CMapControl&) = delete;
    CMapControl& operator=(const CMapControl&) = delete;

    /// Sets the status's centre, window and level, then UpdateStatus and the pixel offset. Returns 1.
    int Init(const CVPoint& centre, const CVRect& window, int level);
    /// The window rectangle, the screen size and the tile columns (width / 256 + 2) and rows.
    void SetWindowRect(const CVRect& window);
    /// UpdateMapStatus with this controller's column and row counts.
    void UpdateStatus();
    void UpdateLayers();
    void SetLevel(int level);
    void SetMapCenter(int x, int y);
    int Paint(CVDC* dc);
    void MoveSmoothStep();
    void FlingStep();
    void PathMoveStep(uint32_t wParam, int32_t lParam);
    /// Network events of the tile clients, timer 1005, and 8008, 8013. Returns 0.
    int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    /// 8010: the POI background layer's Update.
    void UpdatePoiLayer();

    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }

    CVArray<CMapLayer*, CMapLayer*> m_layers;
    CAppLocationControl* m_pLocationControl = nullptr;
    CSearchControl* m_pSearchControl = nullptr;

    // What was asked of the stand-in.
    std::atomic<int> m_nMessages{0};
    int m_nPaints = 0;
    int m_nSmoothSteps = 0;
    int m_nFlingSteps = 0;
    int m_nPathSteps = 0;
    int m_nPoiUpdates = 0;
    int m_nLayerUpdates = 0;

  protected:
    int m_nColumns = 0;
    int m_nRows = 0;
};

}  // namespace zazengine
