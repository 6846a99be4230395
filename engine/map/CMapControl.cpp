/*
 * Builds the map's stack of layers, keeps it in step with the map status and paints it into a back
 * buffer. Init creates the layers in drawing order and ties their requests to two downloaders, one
 * for satellite tiles and one shared by street tiles, traffic and the offline package task.
 * UpdateLayers makes the layers catch up with a changed view; tile replies come back through
 * OnMessage, are matched to a request by serial and kind, and lead to a repaint. A shared retry
 * counter keeps failing requests from repeating without end.
 */
#include "engine/map/CMapControl.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/CMapApp.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VTick.h"
#include "engine/services/CSearchControl.h"

namespace zazengine {

namespace {

constexpr uint32_t kMsgTimerTick = 8;
constexpr uint32_t kMsgTileData = 1002;
constexpr uint32_t kMsgTileDone = 1003;
constexpr uint32_t kMsgLayersUpdate = 1120;

// Plain % follows the sign of v: -3 % 10 is -3, while this gives 7, so the grid lines keep their
// spacing when the offset turns negative.
int floorMod(int64_t v, int64_t k) { return int(((v % k) + k) % k); }
int clampLevel(int level) { return level < 3 ? 3 : level > 18 ? 18 : level; }
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

template <class T>
T* make() {
    return VNew<T>(1);
}

}  // namespace

// The step is a tenth of the shorter side: 480 by 800 gives 48, and an offset of 50 puts the first
// vertical line at (48 - 2) % 48 = 46. The outer modulo turns a full step into 0 when the offset
// is a multiple of it. A step of at least 1 keeps the modulo defined and the loops moving.
void DrawMapGrid(CVDC& dc, int width, int height, const _VPoint& offset) {
    int s = std::min(width, height) / 10;
    if (std::min(width, height) < 10 || s < 1) s = 1;
    for (int x = (s - floorMod(offset.x, s)) % s; x < width; x += s) {
        dc.MoveTo(x, 0);
        dc.LineTo(x, height);
    }
    for (int y = (s - floorMod(offset.y, s)) % s; y < height; y += s) {
        dc.MoveTo(0, y);
        dc.LineTo(width, y);
    }
}

CMapControl::CMapControl() = default;

CMapControl::~CMapControl() { RemoveAllLayers(); }

// Call this before Init, which takes the app's values only when this was not called. The sockets
// reach the downloaders on their first Init alone; the URL builder and relay are handed over again
// on later ones.
void CMapControl::UseNetwork(CVSocketMan* sockets, CUrlTranslater* urls, const char* relayHost, int relayPort) {
    m_pSockets = sockets;
    m_pUrls = urls;
    m_strRelayHost = relayHost ? relayHost : "";
    m_nRelayPort = relayPort;
    m_bNetworkSet = true;
}

void CMapControl::sendUi(uint32_t msg, uint32_t wParam, int32_t lParam) {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (g && g->m_pMsgMan) g->m_pMsgMan->SendMessage(2, msg, wParam, lParam);
}

void CMapControl::postUi(uint32_t msg, uint32_t wParam, int32_t lParam) {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (g && g->m_pMsgMan) g->m_pMsgMan->PostMessage(2, msg, wParam, lParam);
}

CVDC* CMapControl::GetScreenDC() {
    CMapApp* app = GetMapApp();
    return app ? app->GetScreenDC() : nullptr;
}

void CMapControl::AddLayer(CMapLayer* layer) {
    if (layer) m_layers.AddTail(layer);
}

void CMapControl::LinkSearchControl(CSearchControl* search) {
    m_pSearchControl = search;
    // Init linked the layers to the controls of its time; the map view makes this one later.
    for (CVectorLayer* v : {m_pVector1, m_pVector5, m_pVector7})
        if (v) v->SetSearchControl(search);
    if (m_pBkgLayer) m_pBkgLayer->SetSearchControl(search);
}

void CMapControl::LinkLocationControl(CAppLocationControl* location) {
    m_pLocationControl = location;
    if (m_pLocLayer) m_pLocLayer->SetLocationControl(location);
}

CMapLayer* CMapControl::GetLayer(int i) {
    VPOSITION pos = m_layers.GetHeadPosition();
    for (int k = 0; pos; ++k) {
        CMapLayer* layer = m_layers.GetNext(pos);
        if (k == i) return layer;
    }
    return nullptr;
}

int CMapControl::RemoveAllLayers() {
    // The downloaders' replies would land in requests about to go.
    m_streetLoader.Cancel();
    m_satLoader.Cancel();
    while (!m_layers.IsEmpty()) VDelete(m_layers.RemoveHead());
    // These only pointed at the deleted layers and the requests handed to them, so they are
    // cleared and not deleted; the rest of the class takes null to mean that a layer is absent.
    m_pStreetLayer = m_pTrafficLayer = m_pSatLayer = nullptr;
    m_pVector1 = m_pVector5 = m_pVector7 = nullptr;
    m_pBkgLayer = nullptr;
    m_pLocLayer = nullptr;
    m_pStreetReq = m_pSatReq = nullptr;
    m_pTrafficReq = nullptr;
    m_pPath.reset();
    m_bFlinging = m_bMoving = false;
    // Paint draws nothing from here until Init, SetWindowRect, ShowLayer or a delivered tile sets
    // the flag again.
    m_bReady = 0;
    return 1;
}

int CMapControl::makeBackBuffer(int width, int height) {
    if (!IsWindowSideAcceptable(width) || !IsWindowSideAcceptable(height)) return 0;
    // The new buffer first: when it cannot be made the old one stays.
    auto fresh = std::make_unique<CVBitmap>();
    if (!fresh->CreateBitmap(CVSize(width, height))) return 0;
    // A context keeps the bitmap it was given: a fresh context for the fresh bitmap.
    CVDC dc;
    if (!dc.CreateDC()) return 0;
    if (tagVBitmap* previous = dc.SelectBitmap(fresh->GetHandle())) DeleteBitmap(previous);
    // After the swap the local dc holds the old context and is destroyed on return, while the old
    // bitmap goes with the assignment below; m_dc already works on the new one.
    m_dc.Swap(dc);
    m_pBitmap = std::move(fresh);
    return 1;
}

// May be called again for a new window: the layers are built afresh, while the downloaders'
// sockets, loaded styles and a back buffer of the right size are kept. The order of the AddLayer
// calls is the painting order, from the street tiles at the bottom to the location layer on top.
int CMapControl::Init(const CVPoint& centre, const CVRect& window, int level) {
    RemoveAllLayers();
    MapStatus& s = GetMapStatus();
    s.centre = centre;
    s.windowRect = window;
    s.screenWidth = window.Width();
    s.screenHeight = window.Height();
    s.level = clampLevel(level);
    m_gridPen.DeleteObject();
    m_gridPen.CreatePen(VPS_DOT, 1, kGridColour);
    // A later Init for another window size gets a buffer of that size (painting past one would be clipped).
    if (!m_pBitmap || m_pBitmap->GetBitmapSize().cx != s.screenWidth || m_pBitmap->GetBitmapSize().cy != s.screenHeight)
        makeBackBuffer(s.screenWidth, s.screenHeight);

    if (!m_bNetworkSet) {
        if (CMapApp* app = GetMapApp()) {
            m_pSockets = &app->m_socketMan;
            m_pUrls = &app->m_urlTranslater;
            m_strRelayHost = app->m_strRelayHost;
            m_nRelayPort = app->m_nRelayPort;
        }
    }
    CGridDataLoader* loaders[2] = {&m_streetLoader, &m_satLoader};
    for (CGridDataLoader* loader : loaders) {
        // A second Init (a new window for the same map) keeps the downloaders' sockets.
        if (!m_bLoadersReady) loader->Init(m_pSockets);
        if (m_pUrls) loader->SetUrlTranslater(m_pUrls);
        if (!m_strRelayHost.empty()) loader->GetClient().SetRelay(m_strRelayHost.c_str(), m_nRelayPort);
    }
    m_bLoadersReady = true;
    // OnMessage compares wParam with 12 to tell the satellite downloader's messages from the
    // street one's, so the two ids must stay different.
    m_streetLoader.SetClientId(1);
    m_satLoader.SetClientId(12);
    // A width of 1080 gives 4 + 2 = 6 columns: one extra for the rest of 56 pixels and one for a
    // view that starts inside a grid.
    m_nColumns = std::max(s.screenWidth, 0) / 256 + 2;
    m_nRows = std::max(s.screenHeight, 0) / 256 + 2;

    // Street, then satellite: a raster layer on its own downloader and cache files.
    auto gridLayer = [&](CGridDataLoader& loader, int kind, const char* index, const char* data, GridReqEx*& req) {
        CGridLayer* layer = make<CGridLayer>();
        req = make<GridReqEx>();
        // Both objects or neither: when one cannot be made the other is freed and req stays null,
        // and Init goes on without this layer.
        if (!layer || !req) {
            VDelete(layer);
            VDelete(req);
            req = nullptr;
            return static_cast<CGridLayer*>(nullptr);
        }
        layer->SetDrawer(make<GridDrawEx>());
        req->SetGridSize(256);
        req->SetLoader(&loader);
        if (kind == 0) req->SetOfflineStore(&m_offlineCache);
        req->SetRequestKind(kind);
        layer->SetRequest(req);
        req->SetScreenGrids(m_nColumns, m_nRows, kStreetCapacity, CVString(index), CVString(data), 0, 1);
        layer->SetKeepResources(1);
        AddLayer(layer);
        return layer;
    };
    m_pStreetLayer = gridLayer(m_streetLoader, 0, "Data.Index", "Grid.ca", m_pStreetReq);
    if (m_pStreetLayer) m_pStreetLayer->Show(1);
    m_pSatLayer = gridLayer(m_satLoader, 4, "SatData.Index", "Satllite.ca", m_pSatReq);
    if (m_pSatLayer) m_pSatLayer->Show(0);

    // Traffic asks through the street downloader, so traffic and street batches share one client
    // and one buffer, and OnTileData has to tell their replies apart. If just the layer was made,
    // the else branch frees it.
    if ((m_pTrafficLayer = make<CGridLayer>()) && (m_pTrafficReq = make<CTrafficReq>())) {
        m_pTrafficLayer->SetDrawer(make<GridDraw>());
        m_pTrafficReq->SetGridSize(256);
        m_pTrafficReq->SetLoader(&m_streetLoader);
        m_pTrafficLayer->SetRequest(m_pTrafficReq);
        m_pTrafficReq->SetScreenGrids(m_nColumns, m_nRows, 0, CVString("Data.Index"), CVString("Traf.ca"), 1, 1);
        m_pTrafficLayer->SetKeepResources(0);
        AddLayer(m_pTrafficLayer);
        m_pTrafficLayer->Show(0);
    } else {
        VDelete(m_pTrafficLayer);
        m_pTrafficLayer = nullptr;
    }

    if ((m_pBkgLayer = make<CBKGLayer>())) {
        m_pBkgLayer->SetDrawer(make<CBKGDraw>());
        m_pBkgLayer->SetRequest(make<CBKGReq>(), m_pSearchControl);
        if (CBKGReq* req = m_pBkgLayer->GetRequest()) req->SetScreenGrids(m_nColumns, m_nRows);
        AddLayer(m_pBkgLayer);
        m_pBkgLayer->Show(0);
    }
    if (m_dataDisp.param.points.GetSize() == 0) LoadDefaultMapStyles(m_dataDisp);
    CVectorLayer** vectors[3] = {&m_pVector5, &m_pVector1, &m_pVector7};
    const int kinds[3] = {5, 1, 7};
    for (int i = 0; i < 3; ++i) {
        if (!(*vectors[i] = make<CVectorLayer>())) continue;
        CVectorLayer* layer = *vectors[i];
        layer->SetRequest(make<CVectorReq>(), m_pSearchControl);
        if (CVectorDraw* drawer = make<CVectorDraw>()) {
            drawer->SetDisplay(&m_dataDisp);
            layer->SetDrawer(drawer);
        }
        layer->SetKind(kinds[i]);
        AddLayer(layer);
        layer->Show(0);
    }
    if ((m_pLocLayer = make<CLocLayer>())) {
        m_pLocLayer->SetRequest(make<CLocReq>(), m_pLocationControl);
        m_pLocLayer->SetDrawer(make<CLocDraw>());
        AddLayer(m_pLocLayer);
        m_pLocLayer->Show(1);
    }

    s.unitsPerPixel = GetUnitsPerPixel(s.level);
    UpdateStatus();
    s.UpdatePixelOffset();

    // The package task shares both the street downloader and the store given to the street
    // request, which is why OnTileData also has to handle its replies.
    m_packageTask.SetRequester(&m_streetLoader);
    m_packageTask.SetRequestPending(0);
    m_packageTask.SetDataCache(&m_offlineCache);
    m_packageTask.Reset();
    // Without a data folder (an engine without its app) the store stays closed and holds nothing.
    if (CMapApp* app = GetMapApp(); app && !app->m_envInfo.m_strDataPath.IsEmpty())
        m_offlineCache.Init(app->m_envInfo.m_strDataPath, CVString("10000001"), 0);
    if (m_pStreetReq) m_offlineCache.SetGridCache(&m_pStreetReq->GetCache());
    m_bReady = 1;
    m_nRepeats = 0;
    return 1;
}

// Takes a new window size without rebuilding the layers. The size checks and the new buffer come
// before the first write to the map status, so a return of 0 leaves the old view intact. A mere
// move of the window keeps the buffer.
int CMapControl::SetWindowRect(const CVRect& window) {
    const int64_t w = int64_t(window.right) - window.left, h = int64_t(window.bottom) - window.top;
    if (w <= 0 || h <= 0 || w > kMaxWindowSide || h > kMaxWindowSide) return 0;
    const bool sameSize = m_pBitmap && m_pBitmap->GetBitmapSize().cx == w && m_pBitmap->GetBitmapSize().cy == h;
    if (!sameSize && !makeBackBuffer(int(w), int(h))) return 0;
    MapStatus& s = GetMapStatus();
    s.screenWidth = int(w);
    s.screenHeight = int(h);
    s.windowRect = window;
    m_nColumns = int(w) / 256 + 2;
    m_nRows = int(h) / 256 + 2;
    if (m_pStreetReq)
        m_pStreetReq->SetScreenGrids(m_nColumns, m_nRows, kStreetCapacity, CVString("Data.Index"), CVString("Grid.ca"),
                                     0, 1);
    if (m_pSatReq)
        m_pSatReq->SetScreenGrids(m_nColumns, m_nRows, kStreetCapacity, CVString("SatData.Index"),
                                  CVString("Satllite.ca"), 0, 1);
    if (m_pTrafficReq)
        m_pTrafficReq->SetScreenGrids(m_nColumns, m_nRows, 0, CVString("Data.Index"), CVString("Traf.ca"), 1,
                                      m_pTrafficLayer && m_pTrafficLayer->IsShown());
    if (CBKGReq* req = m_pBkgLayer ? m_pBkgLayer->GetRequest() : nullptr) req->SetScreenGrids(m_nColumns, m_nRows);
    viewChanged();
    UpdateStatus();
    UpdateLayers();
    m_bReady = 1;
    m_bRedrawAllowed = 1;
    Paint(nullptr);
    sendUi(kMsgRepaint, 0, 0);
    sendUi(kMsgMapWindowSet, 0, 0);
    return 1;
}

void CMapControl::UpdateStatus() { UpdateMapStatus(GetMapStatus(), m_nColumns, m_nRows); }

void CMapControl::recompute() {
    UpdateStatus();
    GetMapStatus().UpdatePixelOffset();
}

// The satellite layer is the fallback even when it is hidden or null, so callers that need a
// visible one must test it, as requestTiles does.
CGridLayer* CMapControl::shownGridLayer() const {
    if (m_pStreetLayer && m_pStreetLayer->IsShown()) return m_pStreetLayer;
    return m_pSatLayer;
}

GridReqEx* CMapControl::shownGridReq() const {
    return m_pStreetLayer && m_pStreetLayer->IsShown() ? m_pStreetReq : m_pSatReq;
}

void CMapControl::requestTiles(int animate) {
    CGridLayer* layer = shownGridLayer();
    GridReqEx* req = shownGridReq();
    if (!layer || !req || !layer->IsShown()) return;
    if (animate)
        req->Update();
    else
        req->UpdateFromCache(0);
}

void CMapControl::updateTrafficIfAllowed() {
    // Traffic waits for a complete map view under it (one that has been listed at all).
    CGridLayer* grid = shownGridLayer();
    GridReqEx* req = shownGridReq();
    if (m_pTrafficLayer && grid && req && req->IsComplete() && grid->GetGridData().GetSize() > 0)
        m_pTrafficLayer->Update();
}

void CMapControl::updateVectorLayers() {
    for (CVectorLayer* v : {m_pVector1, m_pVector5, m_pVector7})
        if (v) v->Update();
}

// The order matters: recompute refreshes the map status first, then the tile layer updates,
// because updateTrafficIfAllowed looks at whether that layer's request is complete.
void CMapControl::UpdateLayers() {
    recompute();
    if (CGridLayer* grid = shownGridLayer()) grid->Update();
    updateTrafficIfAllowed();
    for (CVectorLayer* v : {m_pVector7, m_pVector1, m_pVector5})
        if (v) v->Update();
    if (m_pBkgLayer) m_pBkgLayer->Update();
    if (m_pLocLayer) m_pLocLayer->Update();
}

void CMapControl::UpdatePoiLayer() {
    if (m_pBkgLayer) m_pBkgLayer->Update();
}

void CMapControl::OnNetworkChange() {
    viewChanged();
    UpdateLayers();
}

// An update after a failure can send a request that fails in turn, so the chain is cut at
// kImmediateRetries. A delivery with new tiles and a new Init set the count back to 0.
bool CMapControl::mayRepeat() {
    if (m_nRepeats >= kImmediateRetries) return false;
    ++m_nRepeats;
    return true;
}

void CMapControl::DrawBackgroundGrid() {
    const MapStatus& s = GetMapStatus();
    tagVPen* old = m_dc.SelectPen(m_gridPen.GetHandle());
    DrawMapGrid(m_dc, s.screenWidth, s.screenHeight, s.pixelOffset);
    // The old pen goes back in, so the grid pen is not left selected when a later Init deletes it.
    m_dc.SelectPen(old);
}

// Layers are drawn from the list's head, so later ones cover earlier ones. The call is counted
// even when it returns 0 for a control that is not ready.
int CMapControl::Paint(CVDC* target) {
    ++m_nPaints;
    if (!m_bReady || !m_pBitmap) return 0;
    const MapStatus& s = GetMapStatus();
    m_dc.FillSolidRect(CVRect(0, 0, s.screenWidth, s.screenHeight), kBackground);
    DrawBackgroundGrid();
    VPOSITION pos = m_layers.GetHeadPosition();
    while (pos) m_layers.GetNext(pos)->Draw(&m_dc);
    if (target)
        target->BitBlt(s.windowRect.left, s.windowRect.top, s.screenWidth, s.screenHeight, &m_dc, 0, 0, 0xCC0020);
    return 1;
}

void CMapControl::ShowLayer(int kind, int show) {
    m_bReady = 1;
    show = show ? 1 : 0;
    CMapLayer* simple = nullptr;
    switch (kind) {
        case kLayerStreet:
        case kLayerSatellite: {
            CGridLayer* self = kind == kLayerStreet ? m_pStreetLayer : m_pSatLayer;
            CGridLayer* other = kind == kLayerStreet ? m_pSatLayer : m_pStreetLayer;
            GridReqEx* selfReq = kind == kLayerStreet ? m_pStreetReq : m_pSatReq;
            GridReqEx* otherReq = kind == kLayerStreet ? m_pSatReq : m_pStreetReq;
            // Street and satellite exclude each other: hiding one shows the other, so
            // ShowLayer(kLayerSatellite, 0) brings the street map back. Nothing happens when the
            // layer already has the wanted state, and both layers must exist for the switch.
            if (!self || !other || self->IsShown() == show) return;
            viewChanged();
            if (otherReq) otherReq->ClearLists();
            other->Show(!show);
            if (selfReq) selfReq->ClearLists();
            self->Show(show);
            (show ? self : other)->Update();
            return;
        }
        case kLayerTraffic:
            if (!m_pTrafficLayer || !m_pTrafficReq) return;
            viewChanged();
            m_pTrafficReq->ClearAll();
            m_pTrafficLayer->Show(show);
            updateTrafficIfAllowed();
            return;
        case kLayerVector1:
        case kLayerVector1b:
            simple = m_pVector1;
            break;
        case kLayerVector5:
            simple = m_pVector5;
            break;
        case kLayerLocation:
            simple = m_pLocLayer;
            break;
        case kLayerPoiBackground:
            simple = m_pBkgLayer;
            break;
        case kLayerVector7:
            simple = m_pVector7;
            break;
        default:
            return;
    }
    if (!simple) return;
    simple->Show(show);
    simple->Update();
}

// The order written here decides which layer answers when several lie under the point: the first
// visible one that reports a hit ends the search, and hidden ones are skipped.
int CMapControl::HitTest(const CVPoint& point, void* attribute) {
    for (CMapLayer* layer : std::initializer_list<CMapLayer*>{m_pVector1, m_pVector5, m_pBkgLayer, m_pVector7})
        if (layer && layer->IsShown() && layer->HitTest(point, attribute)) return 1;
    return 0;
}

// The first call just records where the view is. After that a city is asked for when the centre
// has moved more than kCityMoveUnits on either axis or the level differs, measured from the last
// accepted request.
void CMapControl::CheckCurrentCity() {
    const MapStatus& s = GetMapStatus();
    if (!m_bCityChecked) {
        m_bCityChecked = 1;
        m_cityCentre = s.centre;
        m_nCityLevel = s.level;
        return;
    }
    if (!m_pSearchControl) return;
    const bool moved = abs64(int64_t(s.centre.x) - m_cityCentre.x) > kCityMoveUnits ||
                       abs64(int64_t(s.centre.y) - m_cityCentre.y) > kCityMoveUnits;
    if (!moved && s.level == m_nCityLevel) return;
    // The square reaches 500 units each way; near the 32-bit limits, such as a centre x of
    // 2,147,483,600, adding 500 would overflow an int, so the sum is made in 64 bits and then
    // saturated.
    auto edge = [](int64_t v) { return VSaturate32(v); };
    CVRect square(edge(int64_t(s.centre.x) - 500), edge(int64_t(s.centre.y) + 500), edge(int64_t(s.centre.x) + 500),
                  edge(int64_t(s.centre.y) - 500));
    // The reference point moves only after an accepted request, so a refused one is tried again at
    // the next call.
    if (m_pSearchControl->RequestCurrentCity(square, s.level)) {
        m_cityCentre = s.centre;
        m_nCityLevel = s.level;
    }
}

int CMapControl::OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
    switch (msg) {
        case kMsgTimerTick:
            m_packageTask.OnTimer(msg, wParam);
            break;
        case kMsgTileData:
        case kMsgTileDone:
            // The satellite downloader's replies go to OnSatelliteData alone.
            if (wParam == 12)
                OnSatelliteData(lParam, msg);
            else
                OnTileData(msg, lParam);
            break;
        case 1004:
        case 1005:
        case 1006:
        case 1007:
        case 1008: {
            // A result error or a failure status (404, 500) ends the request as a lost connection does:
            // left pending, the tiles would wait for the offline watchdog to cancel it, some 24 s later.
            CGridDataLoader& loader = wParam == 12 ? m_satLoader : m_streetLoader;
            loader.Cancel();
            loader.SetRequestPending(0);
            m_packageTask.Advance(m_packageTask.GetRangeCount(), 1);
            // The press test comes first, so a failure during a press does not use up one of the
            // retries.
            if (!m_bPressPending && mayRepeat()) UpdateLayers();
            break;
        }
        case kMsgLayersUpdate:
            UpdateLayers();
            break;
        case kMsgFlingStep:
            FlingStep();
            break;
        case kMsgOfflineCommand:
            m_packageTask.OnMessage(msg, wParam, lParam);
            break;
        default:
            break;
    }
    return -1;
}

void CMapControl::OnTileData(uint32_t msg, int32_t param) {
    // A serial that differs from the loader's last request belongs to a superseded reply and is
    // not read as map tiles. Since the branch below asks for that same serial, its batch code runs
    // for kind 3 alone.
    const bool mapReply = m_streetLoader.GetSerial() == param && m_streetLoader.GetKind() != 3;
    if (!mapReply) {
        // The offline task's own batches share the street downloader.
        if (!m_packageTask.IsRequestPending() && m_packageTask.IsRequestOpen() && param == m_packageTask.GetSerial() &&
            m_streetLoader.GetSerial() == param) {
            tagGridPack pack;
            int r = m_streetLoader.GetReceived(pack);
            bool allPresent = r == 1, refused = r < 0, unwritten = false;
            const CVArray<CVString>& keys = m_streetLoader.GetKeys();
            // Just the items finished since the last call are written: previousComplete 2 and
            // complete 5 store items 2, 3 and 4. The keys run parallel to the items, so the index
            // is held inside both.
            for (int i = r == 1 ? pack.previousComplete : 0; r == 1 && i < pack.complete && i < keys.GetSize(); ++i) {
                unwritten = pack.data[i] && !m_packageTask.WriteGridData(pack.data[i], pack.length[i], keys[i],
                                                                         m_streetLoader.GetLevel());
                if (!pack.data[i] || unwritten) {
                    allPresent = false;
                    refused = true;
                    m_streetLoader.Cancel();
                    break;
                }
            }
            // A tile the store refused holds the download until the watchdog's tick (the task's Advance
            // sends nothing before it); a missing item is asked again at once.
            if ((msg == kMsgTileDone || refused) && !unwritten)
                m_packageTask.Advance(m_packageTask.GetRangeCount(), allPresent && !refused);
        }
        OnSatelliteData(param, msg);
        return;
    }

    // The serial must match the one the request holds now, so a late reply to an earlier request
    // is ignored, and a hidden layer takes nothing.
    const bool street = m_pStreetReq && m_pStreetLayer && m_pStreetLayer->IsShown() &&
                        param == m_pStreetReq->GetSerial() && m_streetLoader.GetKind() == 0;
    const bool traffic = !street && m_pTrafficReq && m_pTrafficLayer && m_pTrafficLayer->IsShown() &&
                         param == m_pTrafficReq->GetSerial() &&
                         (m_streetLoader.GetKind() == 1 || m_streetLoader.GetKind() == 2);
    if (street || traffic) {
        GridReq& request = street ? static_cast<GridReq&>(*m_pStreetReq) : *m_pTrafficReq;
        bool missing = false, complete = false;
        // An empty street grid shows land; an empty traffic grid stays transparent over the street map.
        const int delivered =
            DeliverReceivedGrids(m_streetLoader, request, street ? 0 : 1, missing, complete, &m_received);
        // Set once an update has been tried for this message, so the cache pass at the end is not
        // made on top of it.
        bool asked = false;
        if (delivered > 0) m_nRepeats = 0;
        // A negative result ends the batch like the done message, because an unusable reply gets
        // no better with more bytes.
        if (msg == kMsgTileDone || delivered < 0) {
            m_streetLoader.SetRequestPending(0);
            m_packageTask.Advance(m_packageTask.GetRangeCount(), 1);
            if (missing || !complete) {
                // Cancel first: RequestGrids turns down a repeat of the batch it still takes to be
                // in flight, and the retry may ask for the same keys.
                m_streetLoader.Cancel();
                if (mayRepeat()) {
                    if (street) {
                        if (CGridLayer* g = shownGridLayer()) g->Update();
                    } else {
                        m_pTrafficLayer->Update();
                    }
                    asked = true;
                }
            } else if (street) {
                // The street view first (all of it is in the cache now), then the traffic over it.
                requestTiles(1);
                asked = true;
                updateTrafficIfAllowed();
            }
            postUi(kMsgTilesRequested, 0, 0);
            if (street && m_pTrafficLayer && m_pTrafficLayer->IsShown()) postUi(kMsgTilesRequested, 1, 0);
        }
        if (delivered > 0) {
            m_bReady = 1;
            // While the reply still comes, the new tiles are shown from the cache without asking again.
            if (street && !asked) requestTiles(0);
            sendUi(kMsgRepaint, 0, 0);
        }
    }
    OnSatelliteData(param, msg);
}

// Handles a satellite batch much as OnTileData handles a street one, but leaves the pending flag
// and the offline task alone, since those go with the street downloader. Both the request and the
// downloader must still hold this serial; otherwise the message is for another source or an older
// request.
void CMapControl::OnSatelliteData(int32_t param, uint32_t msg) {
    if (!m_pSatReq || !m_pSatLayer || !m_pSatLayer->IsShown() || param != m_pSatReq->GetSerial() ||
        m_satLoader.GetSerial() != param || m_satLoader.GetKind() != 4)
        return;
    bool missing = false, complete = false;
    const int delivered = DeliverReceivedGrids(m_satLoader, *m_pSatReq, 0, missing, complete, &m_received);
    bool asked = false;
    if (delivered > 0) m_nRepeats = 0;
    if (msg == kMsgTileDone || delivered < 0) {
        if (!missing && complete) {
            requestTiles(1);
            asked = true;
            updateTrafficIfAllowed();
        } else {
            // The in-flight mark must go before the retry, which runs just while mayRepeat allows;
            // after that the gaps wait for a later update.
            m_satLoader.Cancel();
            if (mayRepeat()) {
                m_pSatLayer->Update();
                asked = true;
            }
        }
        postUi(kMsgTilesRequested, 0, 0);
        if (m_pTrafficLayer && m_pTrafficLayer->IsShown()) postUi(kMsgTilesRequested, 1, 0);
    }
    if (delivered > 0) {
        m_bReady = 1;
        if (!asked) requestTiles(0);
        sendUi(kMsgRepaint, 0, 0);
    }
}

}  // namespace zazengine
