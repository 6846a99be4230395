// The location logic. On engine timer 1000 (the message service's timer thread) it reads the GPS fix; without
// one it resolves the mobile cell and the visible Wi-Fi networks to a position, from its cache of cells
// already resolved ("loc.dat") or through the location service (a form post on client 2), and tells the
// interface of a change with UI message 2004. Beside this it collects a trace of cells and positions and
// uploads it in batches (client 5). Start, Stop, the mode and the data messages run on the main thread.
//
// One lock guards every piece of state the two threads share (the fix, the pending request and its cell
// and strings, the countdowns, the result cache, the cell cache, the trace); it is never held while a
// message is sent or posted or a request goes out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/base/VCoordTransform.h"
#include "engine/map/CLocCellCache.h"
#include "engine/map/LocationConversions.h"
#include "engine/platform/CGPSMan.h"
#include "engine/platform/VLocationTypes.h"
#include "engine/platform/net/CHttpClient.h"
#include "engine/services/CAppDataCache.h"
#include "engine/services/SmallResultRecords.h"

namespace zazengine {

class CVSocketMan;
class CUrlTranslater;

/// The user's position as the map and the SDK read it.
struct tagLocationRecord {
    int32_t source = 0;    // 5 GPS, 2 cell and Wi-Fi
    int32_t status = 0;    // 3 valid, 2 none yet, 1 off
    double longitude = 0;  // the fix's first and second coordinate (degrees for GPS, map units for cells)
    double latitude = 0;
    double mapX = 0;  // map units
    double mapY = 0;
    int32_t radius = 0;  // metres, at most 2000
    float speed = -1;
    float direction = -1;
    uint32_t time = 0;  // ms (engine tick)
    tagCellInfo cell{};
};

class CAppLocation {
  public:
    enum : uint32_t { kMsgLocationChanged = 2004 };
    enum : int { kLocationClient = 2, kTraceClient = 5, kReplyLocation = 503, kAccepted = 161 };
    static constexpr int kReceiveBytes = 10240;
    static constexpr int kMaxRadius = 2000;
    static constexpr uint32_t kNotifyIntervalMs = 1000;
    static constexpr uint32_t kRefreshIntervalMs = 600000;
    static constexpr int kBatchStrings = 9;
    static constexpr int kBatchAgeMs = 120000;

    CAppLocation();
    virtual ~CAppLocation();
    CAppLocation(const CAppLocation&) = delete;
    CAppLocation& operator=(const CAppLocation&) = delete;

    /// Where requests go (defaults: the global socket manager and URL translater) and the cell cache's
    /// file (default: "loc.dat" in the engine's module folder). Before Start.
    void UseNetwork(CVSocketMan* sockets, CUrlTranslater* urls);
    void SetCacheFile(const CVString& path) { m_cellCache.SetPath(path); }

    /// Starts the cell provider (0 when it cannot) and sets up clients 2 and 5. 1.
    virtual int Start();
    /// GPS and cell providers off, mode 1, Wi-Fi off. 1.
    virtual int Stop();
    /// 1 when already current; 0 outside 1..5 or at the first provider call that fails.
    int SetLocMode(int mode);
    int GetLocMode() const;
    /// The fix marked invalid, the pending request, the remembered cell and strings forgotten.
    virtual void StartRequestCycle();
    virtual void OnTimer();
    /// Events of clients 2 and 5. 0.
    virtual int OnDataMessage(uint32_t msg, uint32_t clientId, int32_t lParam);
    /// The position by mode (GPS, else the cell fix); the radius capped at 2000.
    void GetLocation(tagLocationRecord* out);

    /// What the tests look at, each read under the lock.
    tagLocationRecord GetCurrentFix();
    int IsPending();
    int GetCellCountdown();
    int GetTraceCountdown();
    std::vector<CVString> GetCollectedTrace();
    std::vector<CVString> GetTraceInFlight();
    int GetCachedCellCount();
    CHttpClient& LocationClient() { return m_locClient; }
    CHttpClient& TraceClient() { return m_traceClient; }

    // Counters (tests, the demo's diagnostics).
    std::atomic<int> m_nTimerTicks{0};
    std::atomic<int> m_nRequestCycles{0};
    std::atomic<int> m_nRequests{0};
    std::atomic<int> m_nTraceBatches{0};

  protected:
    // The seams a test replaces: clock, providers, messages.
    virtual uint32_t Now();
    virtual tagGPSLocation ReadGps();
    virtual tagCellInfo ReadCell();
    virtual CVString ReadWifi();
    virtual int GpsOn();
    virtual int GpsOff();
    virtual int WifiOn();
    virtual int WifiOff();
    virtual void SendUi(uint32_t msg, uint32_t wParam, int32_t lParam);
    virtual void PostData(uint32_t msg, uint32_t wParam, int32_t lParam);

  private:
    struct Outbox;
    bool sendLocRequest(const CVString& cellKey, const CVString& wifi, Outbox& out);
    /// 0 and the reply (or the held cached answer); 102 for a body that is not UTF-8, 3 when it does not parse.
    int parseLocReply(tag_LocationRst& out);
    void onLocationEvent(uint32_t msg, Outbox& out);
    void onTraceEvent(uint32_t msg);
    /// Collects a trace record and maybe a batch; the delay until the next collection.
    int collectTrace(const tagCellInfo& cell, const tagGPSLocation& fix, const CVString& wifi, bool& sendBatch,
                     std::vector<CVString>& batch);
    void sendTraceBatch(const std::vector<CVString>& batch);
    CUrlTranslater* urls() const;
    void flush(Outbox& out);

    CGPSMan m_gps;
    CCellMan m_cell;
    CWifiMan m_wifi;

    // Trace uploader.
    double m_traceX = 0;
    double m_traceY = 0;
    CVString m_traceKey;
    std::vector<CVString> m_collected;
    std::vector<CVString> m_inFlight;
    int m_bTraceSent = 0;
    int64_t m_traceAccumulated = 0;
    CHttpClient m_traceClient;
    std::unique_ptr<unsigned char[]> m_traceBuffer;
    int m_traceReceived = 0;

    int32_t m_nMode = 1;
    tagLocationRecord m_fix;
    int32_t m_nCellCountdown = 0;
    int32_t m_nTraceCountdown = 0;

    // Location client.
    CHttpClient m_locClient;
    std::unique_ptr<unsigned char[]> m_locBuffer;
    int m_locReceived = 0;
    int32_t m_nReplyKind = 0;
    void* m_heldAnswer = nullptr;  // a cached result standing in for a reply
    CVString m_requestKey;         // URL and form text of the request in flight
    CAppDataCache m_results;

    // Pending request.
    int m_bPending = 0;
    tagCellInfo m_requestCell{};
    CVString m_requestCellKey;
    CVString m_requestWifi;

    CLocCellCache m_cellCache;
    std::mutex m_lock;
    uint32_t m_lastNotify = 0;
    // The position last told to the interface: a move within the notification interval is told later.
    double m_notifiedX = 0;
    double m_notifiedY = 0;
    // A new position not told yet because it came within the notification interval.
    bool m_bUntold = false;
    int32_t m_nCoordType = 2;

    CVSocketMan* m_pSockets = nullptr;
    CUrlTranslater* m_pUrls = nullptr;
    bool m_bClientsReady = false;
    bool m_bCachePathSet = false;
};

}  // namespace zazengine
