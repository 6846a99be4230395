// The map controller: it owns the layer list (drawing order street, satellite, traffic, POI background,
// vector types 5, 1, 7, location) with every layer, request and drawer, the street and satellite tile
// downloaders, the offline store and package task, and the back buffer. It sets the map up for a window,
// answers the tile replies and failures routed to it, moves and zooms the view (animated moves in fifths
// of the remaining distance, flings, path moves, the back-buffer zoom animation) and paints the layers.
// Main thread, except OnMessage with the timer tick (timer thread), which reaches only the package task.
//
// Engine messages that come late (a step after its move ended, a reply of a request no longer in flight)
// are ignored. After a failure or an incomplete reply the same grids are asked for again at once at most
// three times in a row; then only a change of the view or of the network asks again, so that a dead
// network or a relay that keeps answering "missing" does not make the map request in a loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CVList.h"
#include "engine/base/VTypes.h"
#include "engine/map/CDataDisp.h"
#include "engine/map/CGridDataLoader.h"
#include "engine/map/CMapLayer.h"
#include "engine/map/COfflineDataCache.h"
#include "engine/map/COverlayLayers.h"
#include "engine/map/CTrafficReq.h"
#include "engine/map/CVectorLayer.h"
#include "engine/map/LayerKinds.h"
#include "engine/map/MapStatus.h"
#include "engine/offline/COLPackageTask.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "engine/platform/draw/CVGdiObject.h"

namespace zazengine {

class CAppLocationControl;
class CSearchControl;
class CVSocketMan;
class CUrlTranslater;

// UI messages of the controller (the bridge's ids).
enum : uint32_t { kMsgMapWindowSet = 8020 };

/// Draws the background grid of a w x h buffer with the pen selected: dotted lines every s pixels, moved by
/// the pixel offset (s = min(w, h) / 10, 1 below 10).
void DrawMapGrid(CVDC& dc, int width, int height, const _VPoint& pixelOffset);

class CMapControl {
  public:
    static constexpr uint32_t kBackground = 0xFFD2D2D2;
    static constexpr uint32_t kGridColour = 0xFF808080;
    static constexpr uint32_t kZoomOutFill = 0xFFC0C0C0;
    static constexpr int kStreetCapacity = 500;
    static constexpr int kSlowFrameMs = 81;
    static constexpr int kImmediateRetries = 3;
    static constexpr int kCityMoveUnits = 15000;

    CMapControl();
    virtual ~CMapControl();
    CMapControl(const CMapControl&) = delete;
    CMapControl& operator=(const CMapControl&) = delete;

    /// Where the downloaders send (default: the map app's sockets, URL builder and relay).
    void UseNetwork(CVSocketMan* sockets, CUrlTranslater* urls, const char* relayHost, int relayPort);

    /// Builds the layers for the window at that centre and level. Returns 1.
    int Init(const CVPoint& centre, const CVRect& window, int level);
    /// 0, changing nothing, for an empty or inverted rectangle or a size the back buffer refuses.
    int SetWindowRect(const CVRect& window);
    void UpdateStatus();
    void UpdateLayers();
    /// The layers into the back buffer, then the copy to `target` at the window origin. 0 while not ready.
    int Paint(CVDC* target);
    void DrawBackgroundGrid();
    void ShowLayer(int kind, int show);
    /// 1 when a shown result or background layer has a feature under the window point; `attribute` is an
    /// Attribute* (filled from the feature) or null.
    int HitTest(const CVPoint& point, void* attribute);
    void CheckCurrentCity();
    /// Tile events (1002-1006), 1120, fling steps (8008), timer 8 and 8013. Returns -1.
    int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    void OnTileData(uint32_t msg, int32_t param);
    void OnSatelliteData(int32_t param, uint32_t msg);
    /// A network change: the repeat count starts again and the layers update.
    void OnNetworkChange();
    /// 8010: the POI background layer's Update.
    void UpdatePoiLayer();
    /// Destroys every layer. Returns 1.
    int RemoveAllLayers();
    /// Takes a one-element engine array (VNew) as the last layer.
    void AddLayer(CMapLayer* layer);
    /// A search or location control made after Init: kept, and handed to the layers that read it (the
    /// vector and POI background layers, the location layer).
    void LinkSearchControl(CSearchControl* search);
    void LinkLocationControl(CAppLocationControl* location);

    // Moves and zooms.
    void SetMapCenter(int x, int y, int animate = 0, int update = 1, int repaint = 1);
    void MoveSmoothStep();
    void MoveToScreenPoint(int x, int y, int animate);
    void SetLevel(int level, int update = 1, int animate = 0, int repaint = 1);
    void SetLevelForSpan(int x1, int y1, int x2, int y2);
    void StartFling(const CVPoint& previous, const CVPoint& release);
    void FlingStep();
    /// Arrays of points in hundredths of map units; replaces a path in progress.
    void SetPath(std::vector<std::vector<_VPoint>> path);
    void PathMoveStep(uint32_t packed, int32_t flag);
    void SetFlingSpeed(const CVPoint* speed);
    void BlockRedraw();
    void AllowRedraw();

    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    int IsReady() const { return m_bReady; }
    int IsZoomAnimationEnabled() const { return m_bZoomAnimation; }
    _VPoint GetFlingSpeed() const { return m_fling; }
    _VPoint GetTarget() const { return m_target; }
    int IsPathActive() const { return m_pPath != nullptr; }
    /// 1 from an animated move's first step until it lands or a direct move cuts it.
    int IsMoving() const { return m_bMoving ? 1 : 0; }
    CVDC& GetBackBuffer() { return m_dc; }
    /// The back buffer's bitmap, or null before the first window.
    CVBitmap* GetBackBitmap() { return m_pBitmap.get(); }
    int GetLayerCount() const { return m_layers.GetCount(); }
    /// The i-th layer in drawing order, or null.
    CMapLayer* GetLayer(int i);
    CGridDataLoader& GetStreetLoader() { return m_streetLoader; }
    CGridDataLoader& GetSatelliteLoader() { return m_satLoader; }
    COLPackageTask& GetPackageTask() { return m_packageTask; }
    COfflineDataCache& GetOfflineCache() { return m_offlineCache; }
    const tagGridPack& GetReceivedPack() const { return m_received; }

    CGridLayer* m_pStreetLayer = nullptr;
    CGridLayer* m_pTrafficLayer = nullptr;
    CVectorLayer* m_pVector1 = nullptr;
    CVectorLayer* m_pVector5 = nullptr;
    CBKGLayer* m_pBkgLayer = nullptr;
    CVectorLayer* m_pVector7 = nullptr;
    GridReqEx* m_pStreetReq = nullptr;
    CGridLayer* m_pSatLayer = nullptr;
    GridReqEx* m_pSatReq = nullptr;
    CTrafficReq* m_pTrafficReq = nullptr;
    CLocLayer* m_pLocLayer = nullptr;
    CSearchControl* m_pSearchControl = nullptr;
    CAppLocationControl* m_pLocationControl = nullptr;
    /// Draws the vector layers' elements; holds the map's style set.
    CDataDisp m_dataDisp;

    /// Set by the map control wrapper while a press is under way: failures then wait for the release.
    int m_bPressPending = 0;
    /// Calls of Paint and of MoveSmoothStep (the repaints and move steps that reached the controller).
    int m_nPaints = 0;
    int m_nSmoothSteps = 0;

  protected:
    /// The map app's screen context (the zoom animation's source picture); null without one.
    virtual CVDC* GetScreenDC();

  private:
    CGridLayer* shownGridLayer() const;
    GridReqEx* shownGridReq() const;
    /// Asks the shown grid request for the view: with animate 1 the missing grids are requested, with 0
    /// only the caches are read (the view is moving).
    void requestTiles(int animate);
    /// The shown grid request asks for tiles (animate: from the network too) and vector layers 1, 5 and 7
    /// update: what a move does when its view leaves the grid.
    void rerequestTiles(int animate);
    void updateTrafficIfAllowed();
    void updateVectorLayers();
    /// One more immediate repeat of the same grids, or 0 when three came in a row.
    bool mayRepeat();
    void viewChanged() { m_nRepeats = 0; }
    int makeBackBuffer(int width, int height);
    void sendUi(uint32_t msg, uint32_t wParam, int32_t lParam);
    void postUi(uint32_t msg, uint32_t wParam, int32_t lParam);
    void recompute();
    void landOn(int x, int y);
    /// Takes the animated move's step messages still queued out of the UI ring (the move ended).
    void dropQueuedSmoothSteps();
    void zoomFrames(CVDC* screen, bool in);

    CVList<CMapLayer*, CMapLayer*> m_layers{10};
    CGridDataLoader m_streetLoader;
    COfflineDataCache m_offlineCache;
    COLPackageTask m_packageTask;
    int m_nColumns = 0;
    int m_nRows = 0;
    tagGridPack m_received;
    int m_bCityChecked = 0;
    _VPoint m_cityCentre{0, 0};
    int m_nCityLevel = 0;
    CGridDataLoader m_satLoader;
    CVDC m_dc;
    std::unique_ptr<CVBitmap> m_pBitmap;
    CVPen m_gridPen;

    int m_bReady = 0;
    _VPoint m_fling{0, 0};
    bool m_bFlinging = false;
    std::unique_ptr<std::vector<std::vector<_VPoint>>> m_pPath;
    int m_bZoomAnimation = 1;
    int m_bRedrawAllowed = 1;
    _VPoint m_target{0, 0};
    bool m_bMoving = false;
    int m_nRepeats = 0;

    CVSocketMan* m_pSockets = nullptr;
    CUrlTranslater* m_pUrls = nullptr;
    std::string m_strRelayHost;
    int m_nRelayPort = 0;
    bool m_bNetworkSet = false;
    bool m_bLoadersReady = false;
};

}  // namespace zazengine
