/*
 * Wires the engine together and takes it down again. Init publishes the members in the global
 * manager, where GetMapApp finds the app, and then starts the timer and socket threads.
 * InitMapView needs a map control already set and prepares the back buffer before initialising
 * that control; Start installs the message handlers and sets the first drawing going; Release
 * takes the parts down. The screen context and its bitmap are a pair that makeBackBuffer replaces
 * and GetScreenDC checks against the window's present size.
 */
#include "engine/map/CMapApp.h"

#include <optional>
#include <utility>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/MapEntry.h"
#include "engine/offline/COLPackageTask.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/draw/CVWnd.h"
#include "engine/platform/net/CHttpClient.h"

namespace zazengine {

CMapApp* GetMapApp() {
    // The cast gives null for no manager as well as for one of another type, so callers test the
    // result.
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pMapApp : nullptr;
}

CMapApp::CMapApp() = default;

CMapApp::~CMapApp() = default;

int CMapApp::Init() {
    if (auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan())) {
        g->m_pMapApp = this;
        g->m_pSocketMan = &m_socketMan;
        g->m_pHttpClients = &m_httpClients;
        g->m_pUrlTranslater = &m_urlTranslater;
        g->m_pEnvInfo = &m_envInfo;
        g->m_pMsgMan = &m_msgMan;
    }
    // Searches read the view's level and bounds from the map status.
    UrlMapFacts facts;
    // Passed as functions, so the level and bounds are read at the time of the call and not frozen
    // at Init.
    facts.level = [] { return GetMapLevel(); };
    facts.boundRect = [](int32_t& l, int32_t& b, int32_t& r, int32_t& t) { GetMapBoundRect(&l, &b, &r, &t); };
    m_urlTranslater.SetMapFacts(facts);
    // Offline package tasks lie below the map: they find the map app's data manager and folder here.
    COLPackageTask::MapAppLookup lookup;
    lookup.dataManager = []() -> COLDataManager* {
        CMapApp* app = GetMapApp();
        return app ? app->m_pOLDataManager : nullptr;
    };
    lookup.dataPath = []() -> std::optional<CVString> {
        CMapApp* app = GetMapApp();
        if (!app) return std::nullopt;
        return app->m_envInfo.m_strDataPath;
    };
    COLPackageTask::SetMapAppLookup(std::move(lookup));
    m_msgMan.StartTimerThread();
    m_envInfo.InitDeviceInfo();
    m_socketMan.StartThread();
    m_socketMan.SetMaxSocketNum(30);
    return 1;
}

int CMapApp::makeBackBuffer(const CVSize& size) {
    if (!IsWindowSideAcceptable(size.cx) || !IsWindowSideAcceptable(size.cy)) return 0;
    if (!m_dc.IsValid() && !m_dc.CreateDC()) return 0;
    // The context keeps the old bitmap alive through its own reference until the new one replaces it.
    m_bitmap.DeleteObject();
    if (!m_bitmap.CreateBitmap(size)) return 0;
    if (tagVBitmap* previous = m_dc.SelectBitmap(m_bitmap.GetHandle())) DeleteBitmap(previous);
    return 1;
}

int CMapApp::InitMapView(CVWnd* wnd, int centreX, int centreY, int left, int top, int right, int bottom, int level) {
    if (!m_pMapControl || !wnd) return 0;
    // Widened before subtracting: -2,000,000,000 to 2,000,000,000 would overflow an int, but here
    // it is simply too large and is refused.
    int64_t width = int64_t(right) - left, height = int64_t(bottom) - top;
    if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) return 0;
    CVRect window(left, top, right, bottom);
    if (auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan())) {
        g->m_pWnd = wnd;
        g->m_nBitsPerPixel = 32;
    }
    CVArray<CVString, const CVString&> domains;
    domains.SetAtGrow(0, m_strMapImageUrl);
    // Either axis is enough: 160 by 160 gives the pair 2 and 4, 320 by 320 gives 3 and 5.
    bool sharp = m_envInfo.m_screenDpi.cx >= 181 || m_envInfo.m_screenDpi.cy >= 181;
    m_urlTranslater.SetMapDomain(domains, sharp ? 3 : 2, sharp ? 5 : 4);
    if (!makeBackBuffer(window.Size())) return 0;
    return m_pMapControl->Init(CVPoint(centreX, centreY), window, level);
}

int CMapApp::Start(VMsgHandler dataHandler, VMsgHandler uiHandler) {
    m_bNetworkOk = 1;
    if (!m_msgMan.Init(dataHandler, uiHandler)) return 0;
    if (m_pMapControl) {
        m_pMapControl->UpdateFirstLayer();
        m_msgMan.SendMessage(2, kMsgRepaint, 0, 0);
    }
    if (m_pLocationControl) m_pLocationControl->m_location.StartRequestCycle();
    return 1;
}

int CMapApp::Stop() { return m_msgMan.Stop(); }

void CMapApp::Release() {
    if (m_pMapControl) m_pMapControl->RemoveAllLayers();
    m_dc.DeleteDC();
    m_bitmap.DeleteObject();
    if (m_pLocationControl) m_pLocationControl->Stop();
    if (m_pSearchControl) m_pSearchControl->ClearCache();
    VDelete(m_pOLDataManager);
    // Nulled because the lookup installed in Init hands this pointer out on demand and must not
    // return a freed object.
    m_pOLDataManager = nullptr;
    // The map app owns these two as well: leaving them would leak them at every teardown.
    VDelete(m_pOLDatasetVersions);
    m_pOLDatasetVersions = nullptr;
    VDelete(m_pOLRequestClient);
    m_pOLRequestClient = nullptr;
    m_socketMan.UnInit();
}

CVDC* CMapApp::GetScreenDC() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    CVRect client;
    // Without a window or a client rectangle the present buffer stays in use; a size that matches
    // skips the rebuild, so repeated calls do little work.
    if (g && g->m_pWnd && g->m_pWnd->GetClientRect(client)) {
        CVSize want = client.Size();
        if (!(want.cx == m_bitmap.GetBitmapSize().cx && want.cy == m_bitmap.GetBitmapSize().cy) &&
            !makeBackBuffer(want))
            return nullptr;
    }
    return m_bitmap.GetHandle() ? &m_dc : nullptr;
}

void CMapApp::SetRelay(const std::string& host, int port) {
    // Stored here without touching a client: CMapControl::Init copies the values for its
    // downloaders, so a later change reaches them with its next Init, unless UseNetwork was
    // called.
    m_strRelayHost = host;
    m_nRelayPort = port;
}

void CMapApp::ApplyRelay(CHttpClient& client) const { client.SetRelay(m_strRelayHost.c_str(), m_nRelayPort); }

}  // namespace zazengine
