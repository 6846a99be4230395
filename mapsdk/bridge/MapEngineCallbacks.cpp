/*
 * Routes the engine's UI and data messages to the objects that handle them, through a replaceable
 * table of function targets. UI messages become paints, move steps, animation notifications or
 * notifier calls; data messages go to search, map control, location or the offline client, chosen
 * by timer id or HTTP client id. Each message works on one snapshot of the table, so replacing the
 * table meanwhile does not change the targets it uses. A target left unbound is passed over.
 */
#include "mapsdk/bridge/MapEngineCallbacks.h"

#include <memory>
#include <mutex>

#include "engine/face/MapApp.h"
#include "mapsdk/ZAZNotifier.h"
#include "mapsdk/bridge/EngineMsgDispatcher.h"
#include "platform/ns/NotificationCenter.h"

using namespace zazengine;

namespace {

constexpr uint32_t kMsgHttpFailureStatus = 1008;  // the HTTP client's reply with a status other than 200

std::mutex g_targetsMutex;
std::shared_ptr<const EngineTargets> g_targets;

// The lock covers only the copy of the pointer. Targets are called after it is released, so one of
// them may replace the table without a deadlock.
std::shared_ptr<const EngineTargets> targets() {
    std::lock_guard<std::mutex> lock(g_targetsMutex);
    if (!g_targets) g_targets = std::make_shared<const EngineTargets>(ProductionEngineTargets());
    return g_targets;
}

// An unbound target answers 0, the same as a production target whose object does not exist.
int send(const EngineTarget& target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    return target ? target(msg, wParam, lParam) : 0;
}

void notify(const EngineTargets& t, int a, int b, int c) {
    if (t.notifier) t.notifier(a, b, c);
}

void postNotification(const char* name) { ns::NotificationCenter::defaultCenter()->postNotification(name, nullptr); }

// Gives the first argument of the notifier call. Several result types share a number (7, 11, 12,
// 21 and 45 all give 1), which is why MapEngineError passes the type itself along as the third
// argument. An unlisted type gives 0, the number a repaint also uses.
int notifierMessageFor(int32_t resultType) {
    switch (resultType) {
        case 7:
        case 11:
        case 12:
        case 21:
        case 45:
            return 1;
        case 14:
            return 2;
        case 20:
            return 3;
        case 31:
            return 4;
        case 44:
            return 6;
        case -1:
            return 7;
        case 35:
            return 10;
        case 23:
            return 11;
        case 507:
            return 12;
        case 18:
            return 14;
        case 506:
            return 15;
        default:
            return 0;
    }
}

bool isSearchClient(uint32_t id) { return id == 0 || id == 3; }
bool isMapClient(uint32_t id) { return id == 1 || id == 11 || id == 12; }
bool isLocationClient(uint32_t id) { return id == 2 || id == 5; }

// Network events by client id; a failure of the street or satellite tiles is reported once until a
// success comes again. A failure status (1008: the server answered, but not with the data) ends the request
// of its client like the other failures: dropped here, a search failed that way was never answered, a tile
// request stayed pending until the offline watchdog cancelled it, and the location logic kept asking
// nothing. It is no network failure, so the general delegate does not hear of one. The offline client
// hears its failures too: it holds its request in flight until told how it ended.
void routeNetwork(const EngineTargets& t, uint32_t msg, uint32_t client, int32_t lParam) {
    CMapApp* app = GetMapApp();
    switch (msg) {
        case 1000:
        case 1001:
        case 1002:
        case 1003:
        case 1007:
        case 1120:
            // A success of any client, even one that no branch below routes, arms the failure
            // report again.
            if (app) app->m_bNetworkOk = 1;
            if (isSearchClient(client))
                send(t.search, msg, client, lParam);
            else if (isMapClient(client))
                send(t.mapControl, msg, client, lParam);
            else if (isLocationClient(client))
                send(t.location, msg, client, lParam);
            else if (client == 9)
                send(t.offlineClient, msg, client, lParam);
            return;
        case 1004:
        case 1005:
        case 1006:
        case kMsgHttpFailureStatus:
            if (isSearchClient(client)) {
                send(t.search, msg, client, lParam);
            } else if (isMapClient(client)) {
                // Clearing the flag before posting keeps later failures silent. For example, 1004
                // for client 1 posts a search result of -1 with error 2, which OnEngineUIMessage
                // turns into the notifier call (7, 2, -1); a second 1004 posts nothing until a
                // success sets the flag. Client 11 is a map client too, but its failures do not
                // raise the report.
                if (msg != kMsgHttpFailureStatus && (client == 1 || client == 12) && app && app->m_bNetworkOk == 1) {
                    app->m_bNetworkOk = 0;
                    app->m_msgMan.PostMessage(2, kMsgSearchResult, uint32_t(-1), 2);
                }
                // The map control hears of each failure, whether or not it was reported above, so
                // that the request can end.
                send(t.mapControl, msg, client, lParam);
            } else if (isLocationClient(client)) {
                send(t.location, msg, client, lParam);
            } else if (client == 9) {
                send(t.offlineClient, msg, client, lParam);
            }
            return;
        // A network change concerns no single client, so it goes to three targets whatever the
        // client id says.
        case kMsgNetChange:
            send(t.searchManager, msg, client, lParam);
            send(t.mapControl, msg, client, lParam);
            send(t.location, msg, client, lParam);
            return;
        default:
            return;  // 1101, 1102
    }
}

// What production binds: the map app's objects as they are at the time of the call.
CAppMapControl* mapControl() {
    CMapApp* app = GetMapApp();
    return app ? app->m_pMapControl : nullptr;
}

}  // namespace

// Each target looks up the app when called and does not capture it, so the table can be built
// before the app exists and follows a replaced one.
EngineTargets ProductionEngineTargets() {
    EngineTargets t;
    t.mapControl = [](uint32_t msg, uint32_t w, int32_t l) {
        CAppMapControl* c = mapControl();
        if (!c) return 0;
        // These two messages have methods of their own on the control; all others go on to its
        // OnMessage.
        if (msg == kMsgPoiDataReady) {
            c->UpdatePoiLayer();
            return 0;
        }
        if (msg == kMsgNetChange) {
            c->OnNetworkChange();
            return 0;
        }
        return c->OnMessage(msg, w, l);
    };
    t.mapView = [](uint32_t msg, uint32_t w, int32_t l) {
        CAppMapControl* c = mapControl();
        if (!c) return 0;
        switch (msg) {
            case kMsgRepaint: {
                CMapApp* app = GetMapApp();
                c->Paint(app ? app->GetScreenDC() : nullptr);
                auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
                if (g && g->m_pWnd) g->m_pWnd->Invalidate();
                break;
            }
            case kMsgFlingStep:
                c->FlingStep();
                break;
            case kMsgSmoothMoveStep:
                c->MoveSmoothStep();
                break;
            case kMsgPathMoveStep:
                c->PathMoveStep(w, l);
                break;
            default:
                break;
        }
        return 0;
    };
    t.location = [](uint32_t msg, uint32_t w, int32_t l) {
        CMapApp* app = GetMapApp();
        return app && app->m_pLocationControl ? app->m_pLocationControl->OnMessage(msg, w, l) : 0;
    };
    t.search = [](uint32_t msg, uint32_t w, int32_t l) {
        CMapApp* app = GetMapApp();
        return app && app->m_pSearchControl ? app->m_pSearchControl->OnDataMessage(msg, w, l) : 0;
    };
    t.searchManager = [](uint32_t, uint32_t, int32_t) {
        // The network came back or changed: a search still in flight goes out again (one that ended is
        // forgotten by its client, so nothing is repeated).
        CMapApp* app = GetMapApp();
        if (!app || !app->m_pSearchControl) return 0;
        app->m_pSearchControl->Manager().Resend(0);
        return 0;
    };
    t.offlineClient = [](uint32_t msg, uint32_t w, int32_t l) {
        CMapApp* app = GetMapApp();
        return app && app->m_pOLRequestClient ? app->m_pOLRequestClient->OnMessage(msg, w, l) : 0;
    };
    t.notifier = [](int a, int b, int c) { ZAZNotifier::msgProc(a, b, c); };
    // Uses existingInstance so that a late step message does not bring a released dispatcher back;
    // without one the step is dropped.
    t.scheduleMoveSmooth = [] {
        if (auto d = EngineMsgDispatcher::existingInstance()) d->scheduleMoveSmooth();
    };
    return t;
}

// Swaps the table as a whole. A message being handled keeps the old table alive through its own
// reference until it is done.
void SetEngineTargets(EngineTargets t) {
    auto next = std::make_shared<const EngineTargets>(std::move(t));
    std::lock_guard<std::mutex> lock(g_targetsMutex);
    g_targets = std::move(next);
}

void ResetEngineTargets() { SetEngineTargets(ProductionEngineTargets()); }

int DropQueuedSearchResults() {
    CMapApp* app = GetMapApp();
    if (!app) return 0;
    // The result type travels as unsigned, so the network report's -1 is stored as 0xFFFFFFFF and
    // must be cast back before the comparison. That report stays queued, because it belongs to no
    // search.
    return app->m_msgMan.RemoveMessages(
        2, [](const tagMsg& m) { return m.msg == kMsgSearchResult && int32_t(m.wParam) != -1; });
}

// Errors 11 to 14 are merged into 100 and others pass unchanged: type 14 with error 12 reaches the
// notifier as (2, 100, 14).
void MapEngineError(int32_t resultType, int32_t error) {
    int32_t translated = error >= 11 && error <= 14 ? 100 : error;
    notify(*targets(), notifierMessageFor(resultType), translated, resultType);
}

int OnEngineUIMessage(void*, uint32_t msg, uint32_t wParam, int32_t lParam) {
    auto t = targets();
    switch (msg) {
        case kMsgRepaint:
            send(t->mapView, msg, wParam, lParam);
            notify(*t, 0, 0, 0);
            return 0;
        case kMsgSearchResult:
            MapEngineError(int32_t(wParam), lParam);
            return 1;
        case kMsgLocationChanged:
            // Any nonzero lParam is reported as 200, so its exact value does not reach the
            // notifier.
            notify(*t, 5, lParam ? 200 : 0, 0);
            return 0;
        case kMsgFlingStep:
            send(t->mapView, msg, wParam, lParam);
            return 1;
        case kMsgSmoothMoveStep:
            // Posted with each step message, so observers must expect it more than once during a
            // single move; the end notification comes from kMsgSmoothMoveEnd.
            postNotification(kNotificationEngineAnimationBegin);
            // The step is not taken here but put on the run loop with a short delay, which leaves
            // room for other work between steps.
            if (t->scheduleMoveSmooth) t->scheduleMoveSmooth();
            return 1;
        case kMsgPathMoveStep:
            send(t->mapView, msg, wParam, lParam);
            return 1;
        case kMsgSmoothMoveEnd:
            postNotification(kNotificationEngineAnimationEnd);
            notify(*t, 0, 0, 0);
            return 0;
        case kMsgOfflineState:
            notify(*t, 13, int(wParam), lParam);
            return 1;
        default:
            // An unlisted message still reaches the notifier, with the same arguments as a
            // repaint.
            notify(*t, 0, 0, 0);
            return 0;
    }
}

int OnEngineDataMessage(void*, uint32_t msg, uint32_t wParam, int32_t lParam) {
    auto t = targets();
    // Here wParam is a timer id, not a client id, so timers are sorted out before the network
    // routing; an unlisted timer is dropped.
    if (msg == kMsgTimer) {
        if (wParam == kTimerOfflineWatchdog)
            send(t->mapControl, msg, wParam, lParam);
        else if (wParam == kTimerOfflineClient)
            send(t->offlineClient, msg, wParam, lParam);
        else if (wParam == kTimerLocation)
            send(t->location, msg, wParam, lParam);
        return 0;
    }
    // The ranges let 1101 and 1102 through as well, but routeNetwork ignores them.
    if ((msg >= 1000 && msg <= kMsgHttpFailureStatus) || (msg >= 1100 && msg <= 1102) || msg == 1120) {
        routeNetwork(*t, msg, wParam, lParam);
        return 0;
    }
    // In the production table the POI message ends in UpdatePoiLayer, while a fling step arriving
    // here goes to the control's OnMessage, unlike one among the UI messages, which calls
    // FlingStep.
    if (msg == kMsgFlingStep || msg == kMsgOfflineCommand || msg == kMsgPoiDataReady)
        send(t->mapControl, msg, wParam, lParam);
    return 0;
}
