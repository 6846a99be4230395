/*
 * Keeps one current position, fed by GPS, a cell cache and a network service, and tells the UI
 * when it moves. The timer drives it: a tick takes a valid GPS fix, or else looks up the cell and
 * Wi-Fi and sends a request, whose reply comes back as a data message and replaces the position.
 * Beside this it collects trace strings and posts them in batches through a second client. The
 * shared state is guarded by one mutex; messages are gathered while it is held and sent after its
 * release. Start must come before any request, since it gives the clients their buffers and ids.
 */
#include "engine/map/CAppLocation.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/VTick.h"
#include "engine/services/CJsonReplyParser.h"
#include "engine/services/CUrlTranslater.h"

namespace zazengine {

namespace {

constexpr double kMoved = 1e-7;
// Map units beyond any place on the map: a reply with them is hostile.
constexpr double kMapLimit = 1e9;

// The result store calls this to free an answer. VDelete pairs with the VNew in onLocationEvent,
// and the cleared pointer leaves a second call nothing to free.
void releaseLocation(void** data, int) {
    if (!data || !*data) return;
    VDelete(static_cast<tag_LocationRst*>(*data));
    *data = nullptr;
}

// Tests the axes apart, not the distance: with a limit of 100, a shift of 90 on both axes is no
// move, though the points lie about 127 apart. A NaN compares false and so counts as not moved.
bool moved(double ax, double ay, double bx, double by, double by_more) {
    return std::fabs(ax - bx) > by_more || std::fabs(ay - by) > by_more;
}

// Builds the part of the result key that follows the URL: names {a, b} and values {1, 2} give
// "a=1&b=2". Surplus entries of the longer array are left out.
CVString formText(const CVArray<CVString>& names, const CVArray<CVString>& values) {
    CVString text;
    for (int i = 0; i < names.GetSize() && i < values.GetSize(); ++i) {
        if (i) text += "&";
        text += names[i];
        text += "=";
        text += values[i];
    }
    return text;
}

// The record of a valid GPS fix at its map position.
tagLocationRecord gpsRecord(const tagGPSLocation& gps, const _VDPoint& map, uint32_t now) {
    tagLocationRecord r;
    r.source = 5;
    r.status = 3;
    r.longitude = gps.longitude;
    r.latitude = gps.latitude;
    r.mapX = map.x;
    r.mapY = map.y;
    // A missing, negative or NaN accuracy gives radius 0. The cap is applied before the cast,
    // because converting a float beyond the int range is undefined.
    r.radius = std::isfinite(gps.accuracy) && gps.accuracy > 0
                   ? int(std::min<float>(gps.accuracy, CAppLocation::kMaxRadius))
                   : 0;
    r.speed = gps.speed;
    r.direction = gps.course;
    r.time = now;
    return r;
}

}  // namespace

// Messages noted while m_lock is held, for flush to send later. The mutex is not recursive, so a
// receiver that called GetLocation during a send made under the lock would deadlock.
struct CAppLocation::Outbox {
    struct Message {
        int ring;
        uint32_t msg;
        uint32_t w;
        int32_t l;
    };
    std::vector<Message> messages;
    void ui(uint32_t msg, int32_t l) { messages.push_back({2, msg, 0, l}); }
    void data(uint32_t msg, uint32_t w, int32_t l) { messages.push_back({1, msg, w, l}); }
};

CAppLocation::CAppLocation()
    : m_traceBuffer(new unsigned char[kReceiveBytes]()), m_locBuffer(new unsigned char[kReceiveBytes]()) {
    m_results.SetCapacity(20);
}

CAppLocation::~CAppLocation() {
    // The clients write into the receive buffers, so they are shut down here, before the members
    // holding those buffers are destroyed.
    m_locClient.UnInit();
    m_traceClient.UnInit();
}

// Call without m_lock. Ring 2, the UI, goes by SendMessage and ring 1, the data ring, by
// PostMessage, in the order the messages were noted.
void CAppLocation::flush(Outbox& out) {
    for (const auto& m : out.messages) {
        if (m.ring == 2)
            SendUi(m.msg, m.w, m.l);
        else
            PostData(m.msg, m.w, m.l);
    }
    out.messages.clear();
}

uint32_t CAppLocation::Now() { return VGetTickCount(); }
tagGPSLocation CAppLocation::ReadGps() { return m_gps.GetLocation(); }

tagCellInfo CAppLocation::ReadCell() {
    // Zeroed first, so that a read which fills nothing leaves cell id 0, which OnTimer takes as no
    // cell.
    tagCellInfo cell{};
    m_cell.GetLocation(&cell);
    return cell;
}

CVString CAppLocation::ReadWifi() { return m_wifi.GetWifiString(); }
int CAppLocation::GpsOn() { return m_gps.Start(); }
int CAppLocation::GpsOff() { return m_gps.Stop(); }
int CAppLocation::WifiOn() { return m_wifi.Start(); }
// Returns 1 whatever the provider says, so switching Wi-Fi off cannot end the call sequence in
// SetLocMode.
int CAppLocation::WifiOff() {
    m_wifi.Stop();
    return 1;
}

void CAppLocation::SendUi(uint32_t msg, uint32_t wParam, int32_t lParam) {
    CVGlobalMan* g = VGetGlobalMan();
    if (g && g->m_pMsgMan) g->m_pMsgMan->SendMessage(2, msg, wParam, lParam);
}

void CAppLocation::PostData(uint32_t msg, uint32_t wParam, int32_t lParam) {
    CVGlobalMan* g = VGetGlobalMan();
    if (g && g->m_pMsgMan) g->m_pMsgMan->PostMessage(1, msg, wParam, lParam);
}

// A translater given through UseNetwork wins over the global one. Null makes both senders give up
// without a request.
CUrlTranslater* CAppLocation::urls() const {
    if (m_pUrls) return m_pUrls;
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pUrlTranslater : nullptr;
}

void CAppLocation::UseNetwork(CVSocketMan* sockets, CUrlTranslater* urls) {
    m_pSockets = sockets;
    m_pUrls = urls;
}

int CAppLocation::Start() {
    if (!m_cell.Start()) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    // Done once, on the first successful Start. The socket manager from UseNetwork is handed over
    // here, so one set later does not reach the clients.
    if (!m_bClientsReady) {
        m_locClient.SetRecvBuffer(m_locBuffer.get(), &m_locReceived, kReceiveBytes);
        m_locClient.SetUseGzip(1);
        m_locClient.Init(m_pSockets);
        m_locClient.SetClientId(kLocationClient);
        m_traceClient.SetRecvBuffer(m_traceBuffer.get(), &m_traceReceived, kReceiveBytes);
        m_traceClient.Init(m_pSockets);
        m_traceClient.SetClientId(kTraceClient);
        m_bClientsReady = true;
    }
    if (!m_bCachePathSet) {
        m_bCachePathSet = true;
        char16_t folder[kVPathUnits] = {};
        if (VGetModulePath(folder) > 0) m_cellCache.SetPath(CVString(folder) + "loc.dat");
    }
    return 1;
}

int CAppLocation::Stop() {
    GpsOff();
    m_cell.Stop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Back to mode 1, in which OnTimer asks for no cell position and GetLocation reports
        // status 1. A later Start therefore needs SetLocMode again, as CAppLocationControl::Start
        // does.
        m_nMode = 1;
    }
    WifiOff();
    return 1;
}

int CAppLocation::SetLocMode(int mode) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The mode already in force returns 1 without touching the providers.
        if (mode == m_nMode) return 1;
        if (mode < 1 || mode > 5) return 0;
        // Mode 4 is stored as 3: OnTimer treats the two alike, and they differ in the provider
        // calls below, where 4 switches Wi-Fi off.
        m_nMode = mode == 4 ? 3 : mode;
        // The next tick reads the cell at once instead of waiting out the countdown.
        if (mode >= 2 && mode <= 4) m_nCellCountdown = 0;
    }
    // The provider calls in order; the first failure ends the sequence.
    using Call = int (CAppLocation::*)();
    std::vector<Call> calls;
    switch (mode) {
        case 1:
            calls = {&CAppLocation::GpsOff, &CAppLocation::WifiOff};
            break;
        case 2:
            calls = {&CAppLocation::GpsOn, &CAppLocation::WifiOn};
            break;
        case 3:
            calls = {&CAppLocation::WifiOn, &CAppLocation::GpsOff};
            break;
        case 4:
            calls = {&CAppLocation::GpsOff, &CAppLocation::WifiOff};
            break;
        default:
            calls = {&CAppLocation::GpsOn};
            break;
    }
    int r = 1;
    for (Call c : calls)
        if (!(r = (this->*c)())) return 0;
    return r;
}

int CAppLocation::GetLocMode() const { return m_nMode; }

// Makes the logic forget its last question and its last announcement. With the request cell
// cleared, an unchanged cell counts as new and is asked about again; with the notified point at
// (0, 0), the same position is news again.
void CAppLocation::StartRequestCycle() {
    ++m_nRequestCycles;
    std::lock_guard<std::mutex> lock(m_lock);
    m_fix.status = 0;
    m_fix.mapX = m_fix.mapY = 0;
    m_notifiedX = m_notifiedY = 0;
    m_bUntold = false;
    m_lastNotify = 0;
    m_bPending = 0;
    m_requestCell.cellId = 0;
    m_requestCellKey.Empty();
    m_requestWifi.Empty();
}

void CAppLocation::GetLocation(tagLocationRecord* out) {
    if (!out) return;
    int mode;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        mode = m_nMode;
    }
    tagLocationRecord r;
    // These two modes read the GPS live and store the fix. The notified point is left alone, so
    // the next tick still sees the change and tells it.
    if (mode == 2 || mode == 5) {
        const tagGPSLocation gps = ReadGps();
        if (IsValidGpsFix(gps)) {
            const uint32_t now = Now();
            r = gpsRecord(gps, GpsToMapCoord(gps.longitude, gps.latitude, now, 1), now);
            std::lock_guard<std::mutex> lock(m_lock);
            // A GPS record carries no cell. The last one is kept, because a refused reply is
            // judged by comparing its cell with this one.
            r.cell = m_fix.cell;
            m_fix = r;
            *out = r;
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        r = m_fix;
    }
    // Only the copy handed out is changed; m_fix keeps its own status. Mode 2 without a valid GPS
    // fix returns the stored position as it is, while mode 5 marks it with status 2.
    if (mode == 1) {
        r.status = 1;
        r.source = 2;
    } else if (mode == 5) {
        r.status = 2;
    }
    r.radius = std::min(r.radius, kMaxRadius);
    *out = r;
}

// Call without m_lock, which is taken inside. True means that an answer will come, from the
// network or from the store.
bool CAppLocation::sendLocRequest(const CVString& cellKey, const CVString& wifi, Outbox& out) {
    CUrlTranslater* u = urls();
    if (!u) return false;
    CVString url;
    CVArray<CVString> names, values;
    if (!u->GetLocationUrl(url, names, values, cellKey, wifi, m_nCoordType)) return false;
    const CVString key = url + "?" + formText(names, values);
    void* cached = nullptr;
    int kind = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nReplyKind = kReplyLocation;
        // Cleared before the search, so that an answer held for an earlier question is not taken
        // for this one's reply.
        m_heldAnswer = nullptr;
        m_requestKey = key;
        // The pointer still belongs to m_results; parseLocReply copies from it and frees nothing.
        if (m_results.Find(key, &cached, &kind) && kind == kReplyLocation) m_heldAnswer = cached;
    }
    if (cached && kind == kReplyLocation) {
        // Answered before: the same answer, without traffic.
        out.data(kMsgHttpComplete, kLocationClient, 0);
        return true;
    }
    m_locClient.ClearPostFields();
    for (int i = 0; i < names.GetSize() && i < values.GetSize(); ++i) m_locClient.AddPostField(names[i], values[i]);
    const int sent = m_locClient.RequestPost(url, ++m_nRequests);
    return sent != 0;
}

// Gives 0 with the reply in out, 102 when there is no text or it cannot be converted, and 3 when
// it is not JSON or holds no location.
int CAppLocation::parseLocReply(tag_LocationRst& out) {
    // Called under the lock.
    if (m_nReplyKind == kReplyLocation && m_heldAnswer) {
        out = *static_cast<const tag_LocationRst*>(m_heldAnswer);
        m_heldAnswer = nullptr;
        m_requestKey.Empty();  // already kept
        return 0;
    }
    // The count is held within the buffer before it is used as a length. An empty reply skips the
    // conversion and ends as 102.
    const int n = std::clamp(m_locReceived, 0, kReceiveBytes);
    char* gbk = nullptr;
    const int length = n > 0 ? VUtf8ToGbk(reinterpret_cast<const char*>(m_locBuffer.get()), n, &gbk) : -1;
    if (length < 0 || !gbk) {
        VFree(gbk);
        return 102;
    }
    cJSON* root = cJSON_ParseWithLength(gbk, size_t(length));
    // The text can go before the tree is read, since cJSON copies the strings it keeps.
    VFree(gbk);
    if (!root) return 3;
    // Filled apart from out, so a failed parse leaves the caller's record as it was.
    tag_LocationRst r;
    const int ok = CJsonReplyParser::ParseLocation(root, &r);
    cJSON_Delete(root);
    if (!ok) return 3;
    out = r;
    return 0;
}

// Runs under m_lock, so UI messages go into out and not straight to the ring.
void CAppLocation::onLocationEvent(uint32_t msg, Outbox& out) {
    switch (msg) {
        case kMsgHttpComplete: {
            tag_LocationRst reply;
            const int status = parseLocReply(reply);
            const bool finite = std::isfinite(reply.x) && std::isfinite(reply.y) && std::fabs(reply.x) < kMapLimit &&
                                std::fabs(reply.y) < kMapLimit;
            // An x or y of exactly 0 counts as no position, even when the service reports success.
            const bool accepted = status == 0 && reply.error == kAccepted && m_nReplyKind == kReplyLocation &&
                                  reply.x != 0 && reply.y != 0 && finite;
            m_bPending = 0;
            // The next two ticks count this down to 0 and the third asks again, about three
            // seconds after the reply.
            m_nCellCountdown = 2;
            if (!accepted) {
                const bool sameCell = m_fix.cell.cellId != 0 && m_fix.cell.cellId == m_requestCell.cellId &&
                                      m_fix.cell.lac == m_requestCell.lac;
                // A refusal for the cell the position already belongs to changes nothing; for any
                // other cell the old position is dropped and the UI gets 201.
                if (sameCell) return;
                m_fix = tagLocationRecord();
                m_fix.cell = m_requestCell;
                // The interface now holds no position: the one it held before is news again when the GPS or
                // the cell cache gives it back (compared with it, it would not be told for ten minutes).
                m_notifiedX = m_notifiedY = 0;
                m_bUntold = false;
                out.ui(kMsgLocationChanged, 201);
                return;
            }
            // Kept for the same question: only answers that place the cell (a refusal or a broken point
            // would otherwise be handed out again without asking).
            if (!m_requestKey.IsEmpty()) {
                if (auto* kept = VNew<tag_LocationRst>(1)) {
                    *kept = reply;
                    // The store owns the copy once Add succeeds; otherwise it is freed here. A
                    // failed VNew merely means that this answer is not kept.
                    if (!m_results.Add(m_requestKey, kept, kReplyLocation, releaseLocation)) VDelete(kept);
                }
                m_requestKey.Empty();
            }
            // Read before m_fix is replaced, because the move is measured against the position
            // held until now.
            const double oldX = m_fix.mapX, oldY = m_fix.mapY;
            const int radius = std::clamp(reply.radius, 0, 1 << 30);
            m_fix = tagLocationRecord();
            m_fix.source = 2;
            m_fix.status = 3;
            m_fix.longitude = reply.x;
            m_fix.latitude = reply.y;
            m_fix.radius = radius;
            m_fix.cell = m_requestCell;
            m_fix.time = Now();
            // From coordinate type 2 on, the reply is already in map units. Below it the reply is
            // longitude and latitude, and LatLonToMercator takes the latitude first.
            if (m_nCoordType >= 2) {
                m_fix.mapX = reply.x;
                m_fix.mapY = reply.y;
            } else {
                _VDPoint map{};
                LatLonToMercator(map, {reply.y, reply.x});
                m_fix.mapX = map.x;
                m_fix.mapY = map.y;
            }
            if (m_requestCell.cellId != 0 && m_requestCell.lac != 0)
                m_cellCache.Add(m_requestCell, m_fix.mapX, m_fix.mapY, radius);
            // A move counts when it exceeds a third of the reply's radius. The division is in
            // whole numbers: radius 100 gives 33, and radius 2 gives 0, so any shift counts.
            const double third = double(radius / 3);
            const uint32_t now = Now();
            if (moved(m_fix.mapX, m_fix.mapY, oldX, oldY, third)) {
                // The unsigned difference stays right when the tick counter wraps: from 4294967000
                // to 704 it gives 1000.
                if (now - m_lastNotify >= kNotifyIntervalMs) {
                    m_lastNotify = now;
                    m_notifiedX = m_fix.mapX, m_notifiedY = m_fix.mapY;
                    m_bUntold = false;
                    out.ui(kMsgLocationChanged, 0);
                } else {
                    // Left for OnTimer to tell once the interval has passed.
                    m_bUntold = true;
                }
            }
            return;
        }
        case kMsgHttpConnectFailed:
        case kMsgHttpSendFailed:
        case kMsgHttpRecvFailed:
        case kMsgHttpResultError:
        case kMsgHttpDropped:
            // A failure status (1008) ends the request too: left pending, none would be sent again until
            // the map started a new cycle.
            m_bPending = 0;
            // Clearing the cell makes the next asking tick see a changed question and try again.
            // When the position already belongs to this cell, the question stays answered and is
            // not repeated.
            if (m_requestCell.cellId != m_fix.cell.cellId) m_requestCell.cellId = 0;
            return;
        case 1100:
        case kMsgHttpRedirect:
            m_bPending = 0;
            m_requestCell.cellId = 0;
            return;
        default:
            return;
    }
}

int CAppLocation::OnDataMessage(uint32_t msg, uint32_t clientId, int32_t) {
    if (clientId == kTraceClient) {
        onTraceEvent(msg);
        return 0;
    }
    // 1100 is let through whatever client id it carries, except the trace client's, which was
    // handled above.
    if (clientId != kLocationClient && msg != 1100) return 0;
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        onLocationEvent(msg, out);
    }
    flush(out);
    return 0;
}

// One tick: take a position, tell what was held back, refresh, then collect the trace. The
// providers and the clients are used outside m_lock, which is taken anew for each stretch of
// shared state.
void CAppLocation::OnTimer() {
    ++m_nTimerTicks;
    Outbox out;
    int mode;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        mode = m_nMode;
    }
    tagGPSLocation gps{};
    if (mode == 2 || mode == 5) gps = ReadGps();
    const bool gpsValid = IsValidGpsFix(gps) != 0;
    const uint32_t now = Now();
    tagCellInfo cell{};
    CVString wifi;
    bool readCell = false;

    if (gpsValid) {
        const _VDPoint map = GpsToMapCoord(gps.longitude, gps.latitude, now, 1);
        std::lock_guard<std::mutex> lock(m_lock);
        // Compared with the point last told, not with the last fix, so small steps add up. A
        // change held back by the interval needs no m_bUntold here, since the next valid fix is
        // compared with the same point again.
        const bool change = moved(map.x, map.y, m_notifiedX, m_notifiedY, kMoved);
        tagLocationRecord r = gpsRecord(gps, map, now);
        r.cell = m_fix.cell;
        m_fix = r;
        if (change && now - m_lastNotify >= kNotifyIntervalMs) {
            m_lastNotify = now;
            m_notifiedX = map.x, m_notifiedY = map.y;
            m_bUntold = false;
            out.ui(kMsgLocationChanged, 0);
        }
    } else if (mode >= 2 && mode <= 4) {
        bool ask = false;
        CVString key;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_nCellCountdown > 0) {
                --m_nCellCountdown;
            } else {
                ask = true;
            }
        }
        if (ask) {
            cell = ReadCell();
            wifi = ReadWifi();
            readCell = true;
            key = FormatCellKey(cell);
            std::lock_guard<std::mutex> lock(m_lock);
            // The same cell and the same Wi-Fi text as in the last request would bring the same
            // answer, so the logic waits two more ticks. It does the same when there is neither a
            // cell nor Wi-Fi to ask with.
            const bool unchanged = cell.cellId == m_requestCell.cellId && cell.lac == m_requestCell.lac &&
                                   wifi.Compare(m_requestWifi) == 0;
            if (unchanged || (cell.cellId == 0 && wifi.IsEmpty())) {
                m_nCellCountdown = 2;
                ask = false;
            } else {
                double x = 0, y = 0;
                int radius = 0;
                // A cached cell gives a position at once; the request below still goes out, and
                // its reply replaces this one.
                if (m_cellCache.Lookup(cell, &x, &y, &radius)) {
                    const bool change = moved(x, y, m_notifiedX, m_notifiedY, kMoved);
                    m_fix = tagLocationRecord();
                    m_fix.source = 2;
                    m_fix.status = 3;
                    m_fix.longitude = x;
                    m_fix.latitude = y;
                    m_fix.mapX = x;
                    m_fix.mapY = y;
                    m_fix.radius = radius;
                    m_fix.cell = cell;
                    m_fix.time = now;
                    if (change && now - m_lastNotify >= kNotifyIntervalMs) {
                        m_lastNotify = now;
                        m_notifiedX = x, m_notifiedY = y;
                        m_bUntold = false;
                        out.ui(kMsgLocationChanged, 0);
                    } else if (change) {
                        m_bUntold = true;
                    }
                }
                ask = !m_bPending;
            }
        }
        // The question is recorded only after the send was taken on. After a failed send the
        // countdown is still 0 and the old question stands, so the next tick tries again.
        if (ask && !m_locClient.IsBusy() && sendLocRequest(key, wifi, out)) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bPending = 1;
            m_requestCell = cell;
            m_requestCellKey = key;
            m_requestWifi = wifi;
        }
    }

    // A new position held back by the notification interval is told once the interval has passed: the
    // ticks after it find the cell unchanged and would say nothing until the full refresh.
    bool refresh = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bUntold && now - m_lastNotify >= kNotifyIntervalMs) {
            m_bUntold = false;
            // The position may have been dropped or reset since it was held back; then there is
            // nothing to tell.
            if (m_fix.status == 3) {
                m_lastNotify = now;
                m_notifiedX = m_fix.mapX, m_notifiedY = m_fix.mapY;
                out.ui(kMsgLocationChanged, 0);
            }
        }
        // The full refresh: a position is announced at least every ten minutes.
        refresh = now - m_lastNotify >= kRefreshIntervalMs;
    }
    if (refresh) {
        tagLocationRecord r;
        // Called without the lock, which GetLocation takes itself. Mode 1, or mode 5 without a
        // valid GPS fix, gives a status other than 3: nothing is announced, m_lastNotify stays,
        // and the next tick tries again.
        GetLocation(&r);
        if (r.status == 3) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lastNotify = now;
            m_notifiedX = r.mapX, m_notifiedY = r.mapY;
            m_bUntold = false;
            out.ui(kMsgLocationChanged, 0);
        }
    }

    // The trace.
    bool collect = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The countdown is in milliseconds and loses 1000 a tick: after 30000, thirty ticks bring
        // it to 0 and the thirty-first collects.
        if (m_nTraceCountdown < 1)
            collect = true;
        else
            m_nTraceCountdown -= 1000;
    }
    if (collect) {
        // The cell and Wi-Fi read for the position earlier in this tick are used again, not read
        // twice.
        if (!readCell) cell = ReadCell(), wifi = ReadWifi();
        bool sendBatch = false;
        std::vector<CVString> batch;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_nTraceCountdown = collectTrace(cell, gps, wifi, sendBatch, batch);
        }
        // Sent after the lock is released, since sendTraceBatch takes it itself.
        if (sendBatch) sendTraceBatch(batch);
    }
    flush(out);
}

// Call with m_lock held. Returns the milliseconds until the next collection and, when a batch is
// due, copies it out; the strings stay in m_collected until the request has started.
int CAppLocation::collectTrace(const tagCellInfo& cell, const tagGPSLocation& fix, const CVString& wifi,
                               bool& sendBatch, std::vector<CVString>& batch) {
    const bool valid = IsValidGpsFix(fix) != 0;
    // Less than 0.0001 degrees from the last traced fix on both axes: nothing is collected, and
    // the next look comes after 30 seconds.
    if (valid && std::fabs(fix.longitude - m_traceX) < 0.0001 && std::fabs(fix.latitude - m_traceY) < 0.0001)
        return 30000;
    const CVString key = FormatCellKey(cell);
    // A string is added when the cell key differs from the last one collected, so staying in one
    // cell adds none. Without a valid fix its position, speed and course are 0.
    if (!key.IsEmpty() && key.Compare(m_traceKey) != 0) {
        m_traceKey = key;
        m_collected.push_back(valid ? BuildLocQuery(key, wifi, fix.longitude, fix.latitude, fix.speed, fix.course)
                                    : BuildLocQuery(key, wifi, 0, 0, 0, 0));
    }
    if (valid) m_traceX = fix.longitude, m_traceY = fix.latitude;
    const int n = int(m_collected.size());
    // A batch is due when enough strings have gathered, or when at least one has waited long
    // enough, but not while an earlier batch is on its way.
    if ((n >= kBatchStrings || (n >= 1 && m_traceAccumulated >= kBatchAgeMs)) && !m_bTraceSent) {
        sendBatch = true;
        batch = m_collected;
    }
    const double v = fix.speed;
    double delay;
    // This branch also keeps a speed of 0 away from the divisions below.
    if (!std::isfinite(v) || v <= 1.1e-4)
        delay = 120000;
    else if (v < 20)
        delay = 360000 / v;
    else if (v < 40)
        delay = 720000 / v;
    else if (v < 100)
        delay = 1800000 / v;
    else if (v < 200)
        delay = 3600000 / v;
    else
        delay = 60000;
    // The faster the movement within a band, the shorter the wait: speed 10 gives 36000 ms, 25
    // gives 28800, raised to 30000, and 1 gives 360000, lowered to 120000.
    const int d = int(std::clamp(delay, 30000.0, 120000.0));
    // The age is the sum of these planned waits, not clock time; the early return above adds
    // nothing to it.
    m_traceAccumulated += d;
    return d;
}

void CAppLocation::sendTraceBatch(const std::vector<CVString>& batch) {
    CUrlTranslater* u = urls();
    // Giving up here loses nothing: the strings are still in m_collected, and a later collection
    // offers them again.
    if (!u || m_traceClient.IsBusy()) return;
    CVArray<CVString> records, names, values;
    for (const CVString& r : batch) records.SetAtGrow(records.GetSize(), r);
    CVString url;
    if (!u->GetCldcPostParams(url, names, values, records) || names.GetSize() < 1) return;
    m_traceClient.ClearPostFields();
    for (int i = 0; i < names.GetSize() && i < values.GetSize(); ++i) m_traceClient.AddPostField(names[i], values[i]);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Checked again because the lock was released after collectTrace looked at the flag. It is
        // set before the request, so a reply that comes quickly clears it afterwards and not
        // before.
        if (m_bTraceSent) return;
        m_bTraceSent = 1;
    }
    if (!m_traceClient.RequestPost(url, ++m_nTraceBatches)) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bTraceSent = 0;
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // What was collected meanwhile stays for the next batch.
    const size_t sent = std::min(batch.size(), m_collected.size());
    // New strings are appended, so the first ones are those just posted. They are held until
    // onTraceEvent reports delivery or puts them back.
    m_inFlight.assign(m_collected.begin(), m_collected.begin() + long(sent));
    m_collected.erase(m_collected.begin(), m_collected.begin() + long(sent));
    m_traceAccumulated = 0;
}

void CAppLocation::onTraceEvent(uint32_t msg) {
    std::lock_guard<std::mutex> lock(m_lock);
    switch (msg) {
        case kMsgHttpComplete:
            m_inFlight.clear();
            break;
        case kMsgHttpConnectFailed:
        case kMsgHttpSendFailed:
        case kMsgHttpRecvFailed:
        case kMsgHttpResultError:
        case kMsgHttpDropped:
        case kMsgHttpRedirect:
            // Not delivered: the strings go out with the next batch, ahead of those collected since, in the
            // order they were collected. A result error or a failure status (1007, 1008) is no delivery
            // either: held in flight, they would keep every later batch back while new strings piled up.
            m_collected.insert(m_collected.begin(), m_inFlight.begin(), m_inFlight.end());
            m_inFlight.clear();
            break;
        case 1100:
            break;
        default:
            return;
    }
    // The events handled above let the next batch go. Other messages returned earlier and leave
    // the flag alone.
    m_bTraceSent = 0;
}

// This and the getters below copy under the lock, so a caller gets a whole record or list even
// while the timer or a reply is changing it.
tagLocationRecord CAppLocation::GetCurrentFix() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fix;
}

int CAppLocation::IsPending() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bPending;
}

int CAppLocation::GetCellCountdown() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCellCountdown;
}

int CAppLocation::GetTraceCountdown() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nTraceCountdown;
}

std::vector<CVString> CAppLocation::GetCollectedTrace() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_collected;
}

std::vector<CVString> CAppLocation::GetTraceInFlight() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inFlight;
}

int CAppLocation::GetCachedCellCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cellCache.GetCount();
}

}  // namespace zazengine
