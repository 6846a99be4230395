// The engine's application object: one per process, built by the engine start and reached through the
// global manager. It owns the engine's infrastructure (socket manager, HTTP client registry, URL
// translater, message service, environment information, the map window's back buffer) and holds the
// controls the SDK creates. Main thread; the timer thread reaches the controls only through the
// message service's timer callbacks, which the teardown waits out before freeing them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/CVMap.h"
#include "engine/base/CVString.h"
#include "engine/map/CAppControls.h"
#include "engine/offline/COLDataManager.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/services/CSearchControl.h"
#include "engine/services/CUrlTranslater.h"

namespace zazengine {

class CVWnd;
class CHttpClient;

// Engine messages of the map side.
enum : uint32_t {
    kMsgRepaint = 9,
    kMsgNetChange = 1100,
    kMsgSearchResult = 2000,
    kMsgLocationChanged = 2004,
    kMsgFlingStep = 8008,
    kMsgPoiDataReady = 8010,
    kMsgOfflineCommand = 8013,
    kMsgSmoothMoveStep = 8015,
    kMsgPathMoveStep = 8016,
    kMsgSmoothMoveEnd = 8018,
    kMsgOfflineState = 65289,
};

// Engine timers.
enum : uint32_t { kTimerLocation = 1000, kTimerOfflineClient = 1004, kTimerOfflineWatchdog = 1005 };

/// The largest window side the back buffer takes (its rows are at most 65,535 bytes).
inline constexpr int kMaxWindowSide = 16383;

class CMapApp {
  public:
    CMapApp();
    ~CMapApp();
    CMapApp(const CMapApp&) = delete;
    CMapApp& operator=(const CMapApp&) = delete;

    /// Publishes the members in the global manager, starts the message service's timer thread, fills the
    /// environment information, starts the socket thread and sizes its table for 30. Returns 1.
    int Init();
    /// Binds the engine window (and bits per pixel 32), hands the map-image address and the dpi's pixel
    /// types to the URL translater, makes the back buffer at the window's size and initialises the map
    /// control. 0, changing nothing, without a map control or a window, or for a window side of 0 or
    /// less or over kMaxWindowSide.
    int InitMapView(CVWnd* wnd, int centreX, int centreY, int left, int top, int right, int bottom, int level);
    /// Installs the two handlers (0 when refused), updates the first layer and repaints when a map
    /// control exists, starts the location cycle when a location control exists. 1.
    int Start(VMsgHandler dataHandler, VMsgHandler uiHandler);
    /// The timers stop firing until the next Start; ring messages are still delivered.
    int Stop();
    /// Removes the map control's layers, releases the back buffer, stops the location control, empties
    /// the search control's caches, frees the offline objects and stops the socket manager.
    void Release();
    /// The map window's context; first rebuilt at the engine window's size when that changed. Null when
    /// that size is one the back buffer refuses.
    CVDC* GetScreenDC();

    /// The relay every map GET goes through and the map-image service's base address (the app's
    /// configuration, handed over before the engine start). Applied to each client the map side makes.
    void SetRelay(const std::string& host, int port);
    void ApplyRelay(CHttpClient& client) const;
    std::string m_strRelayHost = "127.0.0.1";
    int m_nRelayPort = 80;
    CVString m_strMapImageUrl;

    CVSocketMan m_socketMan;
    CVMapWordToPtr m_httpClients{10};
    CUrlTranslater m_urlTranslater;
    CVMsgMan m_msgMan;
    CEnvInfo m_envInfo;
    CAppLocationControl* m_pLocationControl = nullptr;
    CSearchControl* m_pSearchControl = nullptr;
    COLDataManager* m_pOLDataManager = nullptr;  // engine counted array
    COLDatasetVersions* m_pOLDatasetVersions = nullptr;
    COLRequestClient* m_pOLRequestClient = nullptr;
    CAppMapControl* m_pMapControl = nullptr;
    CVDC m_dc;
    CVBitmap m_bitmap;
    int32_t m_bNetworkOk = 0;

  private:
    int makeBackBuffer(const CVSize& size);
};

/// The map app of the global manager, or null before the engine start.
CMapApp* GetMapApp();
/// True for a window side the back buffer takes.
inline bool IsWindowSideAcceptable(int side) { return side > 0 && side <= kMaxWindowSide; }

}  // namespace zazengine
