/*
 * Turns each search into a request of the search manager, keeps what comes back by result type and
 * announces it with a posted message. A search runs begin, which takes a new serial and expected
 * type, then the manager call, then issued or finishCached, which settles whether that serial
 * stands. Network answers arrive later in OnDataMessage, which drops ids below the newest serial
 * and hands results to SetResult, the same store cached answers go through. Current-city requests
 * run beside this on a serial of their own, so they never make a search stale.
 */
#include "engine/services/CSearchControl.h"

#include "engine/base/CVGlobalMan.h"
#include "engine/platform/CVMsgMan.h"

namespace zazengine {

int CSearchControl::s_pageCapacity = 10;

namespace {

// The slot of each pointer-kept result type; -1 for the POI lists held in place and types not kept.
int slotOf(int type) {
    // The position in this table is the index into m_slots: type 7 gives 2, type 507 gives 16. The
    // 17 entries must stay within the 20 slots.
    static const int kTypes[] = {2, 6, 7, 14, 18, 20, 23, 26, 31, 33, 35, 44, 45, 500, 505, 506, 507};
    for (int i = 0; i < int(sizeof(kTypes) / sizeof(kTypes[0])); ++i)
        if (kTypes[i] == type) return i;
    return -1;
}

// Returns the address of the control's own record, so the slot no longer depends on the source.
// The test covers a caller that hands back the pointer GetResult gave it.
template <class T>
void* copyInto(T& kept, void* result) {
    if (result != &kept) kept = *static_cast<const T*>(result);
    return &kept;
}

bool isPoiList(int type) { return type == 11 || type == 12 || type == 21; }

// The places a list answer found. A box answer also carries the box's own point (appended by the
// manager, marked 2), which is no place found: counting it would announce a cached empty box answer as
// ready, and the interface would show the previous search's list as its result.
int placesFound(const tag_PoiSearchRst& r, int type) {
    int n = r.pois.GetSize();
    // A box answer holding only its own point counts 1 - 1 = 0 places and is therefore announced
    // with 11.
    if (type == 21 && n > 0 && r.pois[n - 1].reserved == 2) --n;
    return n;
}

}  // namespace

int CSearchControl::Init(CUrlTranslater* urls, CVSocketMan* sockets) { return m_manager.Init(urls, sockets); }

void CSearchControl::ClearCache() { m_manager.ClearCaches(); }

// Without a global manager or its message manager the message is dropped silently.
void CSearchControl::post(int target, uint32_t msg, uint32_t w, int32_t l) {
    CVGlobalMan* man = VGetGlobalMan();
    if (man && man->m_pMsgMan) man->m_pMsgMan->PostMessage(target, msg, w, l);
}

// Saves the current serial and type before replacing them, so that issued can undo a refused
// request. Only one earlier pair is kept. The reached mark is reset so that issued reads it for
// this request alone.
int CSearchControl::begin(int type) {
    m_serialBefore = m_serial;
    m_expectedBefore = m_expected;
    m_manager.ResetReachedClient();
    ++m_serial;
    m_expected = type;
    return type;
}

int CSearchControl::issued(int sent) {
    if (sent) return sent;
    // The client kept the serial as its request id (a connection that could not be opened: its 1004 ends
    // this search) or handed back the id of the same request still in flight: that id stands.
    if (m_manager.ReachedClient()) return 0;
    // Nothing went out: the search in flight is still the newest one, and its answer must not read as
    // stale, or that search would never end.
    m_serial = m_serialBefore;
    // With 7 in flight, a refused search takes 8 and returns to 7, so the answer with id 7 passes
    // the stale test again. The type goes back too, because that answer is read by it.
    m_expected = m_expectedBefore;
    return 0;
}

// Returns 1 with nothing announced when no cached record came back: the answer is then due over
// the network. With poi set, the cached type may differ from the expected one and is announced as
// its own type; without it, a differing type is ignored.
int CSearchControl::finishCached(int sent, int cachedType, void* cached, bool poi) {
    if (!issued(sent)) return 0;
    if (!cached) return 1;
    if (!poi && cachedType != m_expected) return 1;
    SetResult(cached, cachedType);
    int status = 0;
    // Counts the cached record, not m_poiResult, since SetResult may have skipped an empty list.
    // An empty type 12 list gives 11 for a box search only; after a city search it is announced
    // with 0.
    if (poi && isPoiList(cachedType) && (m_expected == 21 || cachedType == 11) &&
        placesFound(*static_cast<tag_PoiSearchRst*>(cached), cachedType) < 1)
        status = 11;
    post(2, kMsgSearchResult, uint32_t(cachedType), status);
    return 1;
}

// Clears the slot of type 7 so that GetResult(7) cannot return a record from before this search.
// The serial goes by address because the manager may write back the id of the same request still
// in flight.
int CSearchControl::PoiSearchInCity(const CVString& keyword, int cityId, int page, const CVString* cityName) {
    begin(11);
    m_slots[slotOf(7)] = nullptr;
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.PoiSearchInCity(reinterpret_cast<int*>(&m_serial), keyword, cityId, page, s_pageCapacity,
                                         &type, &cached, cityName);
    return finishCached(sent, type, cached, true);
}

int CSearchControl::PoiSearchInBounds(const CVString& keyword, int x1, int y1, int x2, int y2, int page) {
    begin(21);
    m_slots[slotOf(7)] = nullptr;
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.PoiSearchInBounds(reinterpret_cast<int*>(&m_serial), keyword, x1, y1, x2, y2, page,
                                           s_pageCapacity, &type, &cached);
    return finishCached(sent, type, cached, true);
}

int CSearchControl::PoiMultiSearchInBounds(const CVString& keywords, int keywordCount, int x1, int y1, int x2, int y2,
                                           int page) {
    begin(45);
    m_slots[slotOf(7)] = nullptr;
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.PoiMultiSearchInBounds(reinterpret_cast<int*>(&m_serial), keywords, keywordCount, x1, y1, x2,
                                                y2, page, s_pageCapacity, &type, &cached);
    return finishCached(sent, type, cached, true);
}

// Goes straight to issued: there is no cached answer to announce, so the result can only come
// through OnDataMessage.
int CSearchControl::BusLineSearch(int cityId, const CVString& uid, const CVString* cityName) {
    begin(18);
    return issued(m_manager.BusLineSearch(reinterpret_cast<int*>(&m_serial), cityId, uid, cityName));
}

int CSearchControl::TransitSearch(int cityId, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                                  const CVString* cityName) {
    begin(14);
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.TransitSearch(reinterpret_cast<int*>(&m_serial), start, end, policy, cityId, &type, &cached,
                                       cityName);
    return finishCached(sent, type, cached, true);
}

int CSearchControl::DrivingSearch(int cityId, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                                  const CVString* startCityName, const CVString* endCityName) {
    begin(20);
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.DrivingSearch(reinterpret_cast<int*>(&m_serial), start, end, policy, cityId, &type, &cached,
                                       nullptr, startCityName, endCityName);
    return finishCached(sent, type, cached, true);
}

int CSearchControl::WalkingSearch(int cityId, const tag_SearchNode& start, const tag_SearchNode& end,
                                  const CVString* startCityName, const CVString* endCityName) {
    begin(31);
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.WalkingSearch(reinterpret_cast<int*>(&m_serial), start, end, cityId, &type, &cached, nullptr,
                                       startCityName, endCityName);
    return finishCached(sent, type, cached, true);
}

// A cached record is announced only if it is of type 506, as finishCached is called without the
// poi flag.
int CSearchControl::SuggestionSearch(const CVString& keyword, int kind, int cityId) {
    begin(506);
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.SuggestionSearch(reinterpret_cast<int*>(&m_serial), keyword, kind, cityId, &type, &cached);
    return finishCached(sent, type, cached, false);
}

int CSearchControl::Geocode(const CVString& address, int cityId, const CVString& cityName) {
    begin(35);
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.Geocode(reinterpret_cast<int*>(&m_serial), address, cityId, cityName, &type, &cached);
    return finishCached(sent, type, cached, false);
}

int CSearchControl::ReverseGeocode(int x, int y) {
    begin(44);
    int type = 0;
    void* cached = nullptr;
    int sent = m_manager.ReverseGeocode(reinterpret_cast<int*>(&m_serial), x, y, &type, &cached);
    return finishCached(sent, type, cached, false);
}

// Bypasses begin, so the serial and expected type of a search in flight stay untouched.
int CSearchControl::RequestCurrentCity(double x1, double y1, double x2, double y2, int level) {
    ++m_citySerial;
    return m_manager.RequestCurrentCity(reinterpret_cast<int*>(&m_citySerial), x1, y1, x2, y2, level);
}

int CSearchControl::GetCurrentCity(tag_MapCityInfo* out) const {
    if (!m_currentCity || !out) return 0;
    *out = *m_currentCity;
    return 1;
}

// Types 11, 12 and 21 share one list, and its address is returned even before any search has
// filled it. Other kept types give null until a result is stored.
void* CSearchControl::GetResult(int type) {
    if (isPoiList(type)) return &m_poiResult;
    if (type == 4) return m_currentCity;
    int slot = slotOf(type);
    return slot < 0 ? nullptr : m_slots[slot];
}

int CSearchControl::RequestOfflineTaskList(const CVArray<int>& cityIds) {
    begin(507);
    return issued(m_manager.RequestOfflineTaskList(reinterpret_cast<int*>(&m_serial), cityIds));
}

int CSearchControl::SetResult(void* result, int type) {
    if (isPoiList(type)) {
        auto* r = static_cast<tag_PoiSearchRst*>(result);
        // Both counts must be below 1 for the list to be skipped: a record with pageCount 0 and
        // seCount 3 still replaces the old one.
        if (r && !(r->pageCount < 1 && r->seCount < 1)) m_poiResult = *r;
        return 1;
    }
    if (type == 4) {
        m_currentCity = static_cast<tag_MapCityInfo*>(result);
        return 1;
    }
    int slot = slotOf(type);
    if (slot < 0) return 1;
    // The types listed here are copied into members of this control. Other types keep the pointer
    // as handed in, so their record must outlive its use through the slot. A null result empties
    // the slot.
    if (result) {
        switch (type) {
            case 6:
                result = copyInto(m_detail, result);
                break;
            case 14:
                result = copyInto(m_transit, result);
                break;
            case 20:
                result = copyInto(m_driving, result);
                break;
            case 31:
                result = copyInto(m_walking, result);
                break;
            case 45:
                result = copyInto(m_multi, result);
                break;
            case 506:
                result = copyInto(m_suggestion, result);
                break;
            default:
                break;
        }
    }
    m_slots[slot] = result;
    // Runs after the slot is set, so the handler already finds the new list under type 507, and it
    // runs within this call, before OnDataMessage posts the announcement.
    if (type == 507 && result && m_offlineTasks) m_offlineTasks(*static_cast<const CVArray<tag_OfflineTask>*>(result));
    return 1;
}

int CSearchControl::OnDataMessage(uint32_t msg, uint32_t client, int32_t requestId) {
    // With m_serial at 8, an event of request 7 is dropped and one of request 8 goes on. Each
    // client is compared with its own serial.
    if (client == 0 && uint32_t(requestId) < m_serial) return -1;
    if (client == 3 && uint32_t(requestId) < m_citySerial) return -1;
    if (client == 3) {
        // The current city follows the map quietly: neither its answer nor its failure is announced.
        if (msg == kMsgHttpComplete) {
            int status = 0;
            // A reply that yields no city leaves the last known one in place.
            if (tag_MapCityInfo* city = m_manager.OnCityReply(&status)) m_currentCity = city;
        }
        return 0;
    }
    if (client != 0) return 0;
    // Serial 0 means no background request was sent yet; begin raises the serial first, so the
    // first request has 1.
    const bool background = m_bkgSerial != 0 && uint32_t(requestId) == m_bkgSerial;
    // Compares by number, so any message constant lying between these two marks the background
    // request as failed.
    if (background && msg >= kMsgHttpConnectFailed && msg <= kMsgHttpDropped) m_bkgOutcome = 2;
    switch (msg) {
        case kMsgHttpComplete: {
            // A reply without bytes is reported as no result rather than as a ready one.
            int status = 11, type = m_expected;
            // Set before the reply is read. The manager may then report another type through the
            // variable, and the result is stored and announced under that one; a point reply stays
            // 33.
            m_manager.SetExpectedType(m_expected);
            void* result = nullptr;
            if (m_expected == 33)
                result = m_manager.OnPointReply(&status);
            else
                result = m_manager.OnReply(&status, &type);
            // Stored before the message is posted, so whoever handles the message finds the result
            // in place.
            if (result) SetResult(result, type);
            // Only a type 510 reply with status 0 counts as answered; every other completion makes
            // PoiBkgRequestStands return 0.
            if (background) m_bkgOutcome = type == 510 && status == 0 ? 1 : 2;
            if (type == 510)
                post(1, kMsgPoiBkgData, 510, status);
            else
                post(2, kMsgSearchResult, uint32_t(type), status);
            return 0;
        }
        case kMsgHttpConnectFailed:
        case kMsgHttpSendFailed:
        case kMsgHttpRecvFailed:
            post(2, kMsgSearchResult, uint32_t(m_expected), 2);
            return 0;
        case kMsgHttpResultError:
        case kMsgHttpDropped:
            // A failure status (404, 500, a 302 without a target) ends the search like a failed reply:
            // without it the search would never be answered.
            post(2, kMsgSearchResult, uint32_t(m_expected), 101);
            return 0;
        case kMsgHttpRedirect:
            // Type 508 asks for the target address itself, so the redirect is its answer and is
            // not followed.
            if (m_expected == 508) {
                m_manager.GetRequestUrl(1, m_redirectUrl);
                if (!m_redirectUrl.IsEmpty()) post(2, kMsgSearchResult, 508, 0);
            } else {
                // Follow a few redirects of one search; one without a target, one that cannot be sent or a
                // loop ends it as a failed reply instead of repeating for ever.
                CVString target;
                m_manager.GetRequestUrl(1, target);
                // The count belongs to one search and restarts when the serial has changed.
                if (m_redirectSerial != m_serial) m_redirects = 0;
                m_redirectSerial = m_serial;
                // The tests run in this order, so an empty target uses up no redirect. Redirects
                // one to five are sent on; the sixth ends the search.
                if (target.IsEmpty() || ++m_redirects > kMaxRedirects || !m_manager.Resend(1))
                    post(2, kMsgSearchResult, uint32_t(m_expected), 101);
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace zazengine

namespace zazengine {

int CSearchControl::RequestPoiBkgData(const CVString& keyword, const CVArray<tag_PoiBkgDataElem>& grids, int left,
                                      int bottom, int right, int top, int defaultCityCode) {
    // Checked before begin, so an empty list does not make the search in flight stale.
    if (grids.GetSize() < 1) return 0;
    begin(510);
    const int city = m_currentCity ? m_currentCity->code : defaultCityCode;
    const int sent = issued(
        m_manager.RequestPoiBkgData(reinterpret_cast<int*>(&m_serial), keyword, city, grids, left, bottom, right, top));
    if (sent) {
        // Recorded only once the request is out; a refused one leaves the state of the previous
        // background request as it was.
        m_bkgSerial = m_serial;
        m_bkgOutcome = 0;
    }
    return sent;
}

// An answered request keeps standing whatever is searched later. An unanswered one with serial 12
// stops standing once a search takes 13, because its reply would be dropped as stale.
int CSearchControl::PoiBkgRequestStands() const {
    if (m_bkgSerial == 0 || m_bkgOutcome == 2) return 0;
    // Under way only while no later request replaced it on the shared client.
    return m_bkgOutcome == 1 || m_serial == m_bkgSerial ? 1 : 0;
}

int CSearchControl::GetPoiBkgData(const CVString& keyword, CVArray<tag_PoiBkgDataElem>& wanted,
                                  CVArray<tag_PoiBkgDataElem>& missing) {
    return m_manager.GetPoiBkgData(keyword, wanted, missing);
}

}  // namespace zazengine
