/*
 * Sends search requests over two HTTP clients and turns their JSON replies into result records. A
 * request method builds its address in m_requestUrl, answers from a cache or a stored record where
 * it can, and otherwise sends; it also notes the expected type, city, keyword and page. The reply
 * step converts the body to GBK, parses it, picks a reader by result type and fills gaps from
 * those notes. Records end up in a cache under m_requestUrl, in one uncached slot or in members,
 * so callers get pointers they do not own. A reply must therefore be processed before the next
 * main request overwrites the address and notes.
 */
#include "engine/services/CSearchManager.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/services/CJsonReplyParser.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

// The name of the point picked on the map (GBK): the POI added to a box search's result.
constexpr char kMapPointName[] = "\xB5\xD8\xCD\xBC\xC9\xCF\xB5\xE3\xD1\xA1\xB5\xC4\xB5\xE3";

// The body as a GBK string; false when it is not UTF-8 or cannot be converted.
bool toGbk(const char* body, int length, std::string& out) { return ReplyBodyToGbk(body, length, out); }

// The tree is allocated by cJSON, so it has to be freed by cJSON_Delete and not by unique_ptr's
// default delete.
struct JsonFree {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonTree = std::unique_ptr<cJSON, JsonFree>;

// The body converted and parsed; false with status 102 (not UTF-8) or 3 (not JSON), or untouched for no bytes.
bool parseBody(const char* body, int length, int* status, JsonTree& root) {
    // Status keeps the caller's value here, so a caller that wants an empty body reported has to
    // set it beforehand, as ProcessPointReply does.
    if (!body || length <= 0) return false;
    std::string gbk;
    if (!toGbk(body, length, gbk)) {
        *status = 102;
        return false;
    }
    // The converted text may go away on return: cJSON copies the strings it parses, so the tree
    // does not point into it.
    root.reset(cJSON_ParseWithLength(gbk.data(), gbk.size()));
    if (!root) *status = 3;
    return root != nullptr;
}

// The text as GBK in a zero-ended field of `size` bytes, never splitting a two-byte character.
void toGbkField(const CVString& text, char* field, int size) {
    std::memset(field, 0, size_t(size));
    // The first call, without a target, only asks for the byte count; the second fills a string of
    // that size. A text that yields no bytes leaves the field all zero.
    int n = VWideCharToMultiByte(kCodePageGbk, text.GetData(), text.GetLength(), nullptr);
    if (n <= 0) return;
    std::string bytes(size_t(n), '\0');
    VWideCharToMultiByte(kCodePageGbk, text.GetData(), text.GetLength(), bytes.data());
    // Advances by whole characters and keeps one byte for the ending zero. Three two-byte
    // characters in a field of 6 stop at 4 bytes, since 4 + 2 is more than 5; the sixth byte stays
    // zero and the fifth is not half a character.
    int used = 0;
    while (used < n && bytes[size_t(used)] != 0) {
        int step = static_cast<unsigned char>(bytes[size_t(used)]) >= 0x80 ? 2 : 1;
        if (used + step > size - 1 || used + step > n) break;
        used += step;
    }
    std::memcpy(field, bytes.data(), size_t(used));
}

}  // namespace

CSearchManager::CSearchManager()
    : m_buffer(new unsigned char[kMainBufferSize]()),
      m_cityClient(std::make_unique<CHttpClient>()),
      m_cityBuffer(new unsigned char[kCityBufferSize]()) {}

// Both clients were given pointers to this object's buffers, so they are shut down while the
// buffers still exist. ClearCaches then also frees the uncached record, a plain pointer that no
// destructor would release.
CSearchManager::~CSearchManager() {
    m_cityClient->UnInit();
    UnInit();
    ClearCaches();
}

// The main client is this object's own base class; the city client is a second one with its own
// buffer and length, so a city reply does not overwrite a search reply. If the base Init fails,
// the city client is not initialised and the result is 0.
int CSearchManager::Init(CUrlTranslater* urls, CVSocketMan* manager) {
    m_urls = urls;
    SetRecvBuffer(m_buffer.get(), &m_received, kMainBufferSize);
    SetClientId(0);
    SetUseGzip(1);
    SetTimeout(kMainTimeoutMs);
    m_cityClient->SetRecvBuffer(m_cityBuffer.get(), &m_cityReceived, kCityBufferSize);
    m_cityClient->SetClientId(3);
    m_cityClient->SetUseGzip(1);
    m_poiCache.SetCapacity(5);
    m_routeCache.SetCapacity(5);
    m_detailCache.SetCapacity(5);
    m_suggestionCache.SetCapacity(50);
    return CHttpClient::Init(manager) && m_cityClient->Init(manager) ? 1 : 0;
}

void CSearchManager::SetRelayOfBoth(const char* host, int port) {
    SetRelay(host, port);
    m_cityClient->SetRelay(host, port);
}

void CSearchManager::ClearCaches() {
    m_poiCache.Clear();
    m_routeCache.Clear();
    m_detailCache.Clear();
    m_suggestionCache.Clear();
    m_poiBkgCache.Clear();
    keepUncached(nullptr, 0);
}

// Takes ownership of the record and frees the one held before, so a pointer handed out earlier
// from this slot is dead after the call. The release needs the old type, which is why both members
// are replaced only afterwards.
void CSearchManager::keepUncached(void* record, int type) {
    ReleaseResultBlock(&m_uncached, m_uncachedType);
    m_uncached = record;
    m_uncachedType = type;
}

// Returns 1 both for a hit and for a request sent; the caller tells them apart by *cached, which
// is null when a reply is still to come. On a hit reqId is not written. A null cache means that
// the request goes out without a lookup.
int CSearchManager::sendOrCached(CAppDataCache* cache, int* reqId, int* cachedType, void** cached) {
    void* data = nullptr;
    int type = 0;
    if (cache && cache->Find(m_requestUrl, &data, &type)) {
        if (cachedType) *cachedType = type;
        if (cached) *cached = data;
        return 1;
    }
    if (cached) *cached = nullptr;
    return get(reqId, 1);
}

int CSearchManager::get(int* reqId, int notify) {
    m_reachedClient = true;
    return RequestGet(m_requestUrl, reqId, notify) ? 1 : 0;
}

// The current city's full record is used when the id is not positive or is the current one.
// Another id gets a fresh record with just the code and, if given, the name, so that no details of
// the current city cling to it.
void CSearchManager::setRequestCity(int cityId, const CVString* cityName) {
    if (cityId > 0 && cityId != m_currentCity.code) {
        m_requestCity = tag_MapCityInfo();
        m_requestCity.code = cityId;
        if (cityName) toGbkField(*cityName, m_requestCity.name, int(sizeof(m_requestCity.name)));
    } else {
        m_requestCity = m_currentCity;
    }
}

int CSearchManager::PoiSearchInCity(int* reqId, const CVString& keyword, int cityId, int page, int pageSize,
                                    int* cachedType, void** cached, const CVString* cityName) {
    m_expectedType = 11;
    if (!m_urls || !m_urls->GetPoiSearchUrl(m_requestUrl, keyword, cityId, page, pageSize, cityName)) return 0;
    if (!sendOrCached(&m_poiCache, reqId, cachedType, cached)) return 0;
    // Noted only after a cache hit or a sent request. applyPoiRequestState later copies them into
    // the record read from the reply; a cached record already carries its own.
    m_keyword = keyword;
    m_page = page;
    setRequestCity(cityId, cityName);
    return 1;
}

int CSearchManager::PoiSearchInBounds(int* reqId, const CVString& keyword, int x1, int y1, int x2, int y2, int page,
                                      int pageSize, int* cachedType, void** cached) {
    m_expectedType = 21;
    if (!m_urls || !m_urls->GetBoundsSearchUrl(m_requestUrl, keyword, x1, y1, x2, y2, page, pageSize)) return 0;
    if (!sendOrCached(&m_poiCache, reqId, cachedType, cached)) return 0;
    m_keyword = keyword;
    m_page = page;
    // An id of 0 makes setRequestCity take the current city, as a box search names none.
    setRequestCity(0, nullptr);
    setBox(x1, y1, x2, y2);
    return 1;
}

// Prepares what a box search adds to its reply: the box itself and, for type 21, a POI at its
// centre. The sum is taken in double, so it cannot overflow an int and a half survives the
// scaling: 100 and 301 give 200.5, stored as 20050. The copied name includes its ending zero.
void CSearchManager::setBox(int x1, int y1, int x2, int y2) {
    m_mapPointPoi = tag_PoiInfo();
    m_mapPointPoi.point = CComplexPt(int((double(x1) + x2) / 2 * 100), int((double(y1) + y2) / 2 * 100));
    std::memcpy(m_mapPointPoi.name, kMapPointName, sizeof(kMapPointName));
    m_mapPointPoi.reserved = 2;
    m_mapPointPoi.hasDetail = 0;
    m_box[0] = x1;
    m_box[1] = y1;
    m_box[2] = x2;
    m_box[3] = y2;
}

int CSearchManager::PoiMultiSearchInBounds(int* reqId, const CVString& keywords, int keywordCount, int x1, int y1,
                                           int x2, int y2, int page, int pageSize, int* cachedType, void** cached) {
    m_expectedType = 45;
    if (!m_urls ||
        !m_urls->GetMultiBoundsSearchUrl(m_requestUrl, keywords, keywordCount, x1, y1, x2, y2, page, pageSize))
        return 0;
    // Shares the cache of the other POI searches. Entries are found by address and carry their
    // type, so the caller must look at *cachedType before using the record.
    if (!sendOrCached(&m_poiCache, reqId, cachedType, cached)) return 0;
    m_keyword = keywords;
    m_page = page;
    setRequestCity(0, nullptr);
    setBox(x1, y1, x2, y2);
    return 1;
}

int CSearchManager::BusLineSearch(int* reqId, int cityId, const CVString& uid, const CVString* cityName) {
    m_expectedType = 18;
    if (!m_urls || !m_urls->GetBusLineUrl(m_requestUrl, cityId, uid, cityName)) return 0;
    // Bus lines are not looked up in a cache; their reply is kept in m_busLines, which the next
    // one replaces.
    if (!sendOrCached(nullptr, reqId, nullptr, nullptr)) return 0;
    setRequestCity(cityId, cityName);
    return 1;
}

int CSearchManager::TransitSearch(int* reqId, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                                  int cityId, int* cachedType, void** cached, const CVString* cityName) {
    m_expectedType = 14;
    if (!m_urls || !m_urls->GetTransitUrl(m_requestUrl, start, end, policy, cityId, cityName)) return 0;
    if (!sendOrCached(&m_routeCache, reqId, cachedType, cached)) return 0;
    setRequestCity(cityId, cityName);
    // Remembered for a type 23 reply, which carries this kind on in its record: 1 for transit, 0
    // for driving, 2 for walking.
    m_routeKind = 1;
    return 1;
}

int CSearchManager::DrivingSearch(int* reqId, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                                  int cityId, int* cachedType, void** cached, const CVString* cityName,
                                  const CVString* startCityName, const CVString* endCityName) {
    m_expectedType = 20;
    // The one city id serves as the request's, the start's and the end's. A missing start or end
    // city name falls back to cityName, which may itself be null.
    if (!m_urls ||
        !m_urls->GetDrivingUrl(m_requestUrl, cityId, cityId, cityId, start, end, policy, cityName,
                               startCityName ? startCityName : cityName, endCityName ? endCityName : cityName))
        return 0;
    if (!sendOrCached(&m_routeCache, reqId, cachedType, cached)) return 0;
    setRequestCity(cityId, cityName);
    m_routeKind = 0;
    return 1;
}

int CSearchManager::WalkingSearch(int* reqId, const tag_SearchNode& start, const tag_SearchNode& end, int cityId,
                                  int* cachedType, void** cached, const CVString* cityName,
                                  const CVString* startCityName, const CVString* endCityName) {
    m_expectedType = 31;
    if (!m_urls ||
        !m_urls->GetWalkingUrl(m_requestUrl, cityId, cityId, cityId, start, end, cityName,
                               startCityName ? startCityName : cityName, endCityName ? endCityName : cityName))
        return 0;
    if (!sendOrCached(&m_routeCache, reqId, cachedType, cached)) return 0;
    setRequestCity(cityId, cityName);
    m_routeKind = 2;
    return 1;
}

int CSearchManager::SuggestionSearch(int* reqId, const CVString& keyword, int type, int cityId, int* cachedType,
                                     void** cached) {
    m_expectedType = 506;
    if (!m_urls || !m_urls->GetSuggestionUrl(m_requestUrl, keyword, type, cityId)) return 0;
    return sendOrCached(&m_suggestionCache, reqId, cachedType, cached);
}

int CSearchManager::RequestOfflineTaskList(int* reqId, const CVArray<int>& cityIds) {
    m_expectedType = 507;
    if (!m_urls || !m_urls->GetOfflineTaskUrl(m_requestUrl, cityIds)) return 0;
    return get(reqId, 1);
}

// Uses a local address and the second client, so a search still waiting for its reply keeps
// m_requestUrl and m_expectedType. The reply is read by OnCityReply.
int CSearchManager::RequestCurrentCity(int* reqId, double x1, double y1, double x2, double y2, int level) {
    CVString url;
    if (!m_urls || !m_urls->GetCityCenterUrl(url, x1, y1, x2, y2, level)) return 0;
    return m_cityClient->RequestGet(url, reqId, 1) ? 1 : 0;
}

int CSearchManager::Geocode(int* reqId, const CVString& address, int cityId, const CVString& cityName, int* cachedType,
                            void** cached) {
    m_expectedType = 35;
    // The last answer is reused only for the same address in the same named city. An empty city
    // name does not match, even when the stored one is empty too, so such a question goes to the
    // service.
    if (m_hasGeocode && !cityName.IsEmpty() && cityName.Compare(m_geocodeCity) == 0 &&
        address.Compare(m_geocodeAddress) == 0) {
        if (cachedType) *cachedType = 35;
        if (cached) *cached = &m_geocode;
        return 1;
    }
    if (!m_urls || !m_urls->GetGeocodeUrl(m_requestUrl, address, cityId, &cityName)) return 0;
    if (!sendOrCached(nullptr, reqId, cachedType, cached)) return 0;
    m_geocodeCity = cityName;
    m_geocodeAddress = address;
    m_hasGeocode = false;  // the stored answer is for the new question only once it has come
    return 1;
}

int CSearchManager::ReverseGeocode(int* reqId, int x, int y, int* cachedType, void** cached) {
    m_expectedType = 44;
    // Only exactly the same coordinates reuse the last answer; a point one unit away is asked
    // anew.
    if (m_hasReverse && m_reversePoint[0] == x && m_reversePoint[1] == y) {
        if (cachedType) *cachedType = 44;
        if (cached) *cached = &m_reverse;
        return 1;
    }
    if (!m_urls || !m_urls->GetReverseGeocodeUrl(m_requestUrl, x, y)) return 0;
    if (!sendOrCached(nullptr, reqId, cachedType, cached)) return 0;
    m_reversePoint[0] = x;
    m_reversePoint[1] = y;
    // Cleared as soon as the new point is noted. Otherwise a second call before the reply would
    // find the new coordinates and return the old place for them.
    m_hasReverse = false;
    return 1;
}

int CSearchManager::RequestPoiBkgData(int* reqId, const CVString& keyword, int cityCode,
                                      const CVArray<tag_PoiBkgDataElem>& grids, int left, int bottom, int right,
                                      int top) {
    if (grids.GetSize() < 1 || !m_urls) return 0;
    CVArray<CVString> keys;
    for (int i = 0; i < grids.GetSize(); ++i) {
        CVString key;
        // Tile values 12 and 7 become the key 12_7. The first value is not part of the key: it is
        // sent once, taken from the first grid, so the grids of one call have to share it.
        key.Format(u"%d_%d", grids[i].tile[1], grids[i].tile[2]);
        keys.SetAtGrow(i, key);
    }
    if (!m_urls->GetPoiBkgDataUrl(m_requestUrl, cityCode, keyword, grids[0].tile[0], keys, 20, left, bottom, right,
                                  top))
        return 0;
    m_expectedType = 510;
    return get(reqId, 0);
}

template <class T>
T* CSearchManager::newRecord() {
    return VNew<T>(1);
}

// Whoever ends up holding the record, the returned pointer is owned here: by the cache under the
// current address or, if the cache refuses it, by the uncached slot. The caller must not free it
// in either case.
template <class T>
void* CSearchManager::keep(CAppDataCache& cache, T* record, int type) {
    void* data = record;
    if (!cache.Add(m_requestUrl, data, type, ReleaseResultBlockFn)) keepUncached(data, type);
    return data;
}

void* CSearchManager::OnReply(int* status, int* type) {
    return ProcessReply(reinterpret_cast<const char*>(m_buffer.get()), m_received, status, type);
}

tag_MapCityInfo* CSearchManager::OnCityReply(int* status) {
    return ProcessCityReply(reinterpret_cast<const char*>(m_cityBuffer.get()), m_cityReceived, status);
}

void CSearchManager::applyPoiRequestState(tag_PoiSearchRst* r, int type) {
    toGbkField(m_keyword, r->keyword, int(sizeof(r->keyword)));
    r->pageIndex = m_page;
    // The reply's own city wins; the one noted with the request fills in when the code is below 1.
    if (r->city.code < 1) r->city = m_requestCity;
    if (type == 21) {
        // The centre point goes to the end, so the indexes of the entries the service sent do not
        // move.
        r->pois.SetAtGrow(r->pois.GetSize(), m_mapPointPoi);
        for (int i = 0; i < 4; ++i) r->box[i] = m_box[i];
    }
}

void* CSearchManager::ProcessReply(const char* body, int length, int* status, int* type) {
    int dummyStatus = 0, dummyType = 0;
    if (!status) status = &dummyStatus;
    if (!type) type = &dummyType;
    JsonTree root;
    if (!parseBody(body, length, status, root)) {
        // A body that is not JSON is reported under the type that was asked for, so that the
        // waiting search learns of the failure. For status 102 or an empty body the type is left
        // as passed in.
        if (*status == 3) *type = m_expectedType;
        return nullptr;
    }
    // Preset with the expected type, which stands when the parser writes no other.
    int resultType = m_expectedType;
    CJsonReplyParser::ParseResultType(root.get(), &resultType);
    int error = 0;
    CJsonReplyParser::ParseError(root.get(), &error);
    // A city reply, type 2, still goes through dispatch even while 505 is expected, since it
    // updates the city.
    if (m_expectedType == 505 && resultType != 2) return kind505(root.get(), resultType, status, type);
    return dispatch(root.get(), resultType, error, status, type);
}

void* CSearchManager::kind505(const cJSON* root, int t, int* status, int* type) {
    // Whatever the service answers, the search control waits for a 505: only a POI list fills it.
    *type = 505;
    *status = 11;
    // Status 11 was set beforehand and covers both a reply of another type and a list without
    // entries. The empty list is nevertheless stored and returned, so here a pointer alone does
    // not mean that something was found.
    if (t != 11) return nullptr;
    tag_PoiSearchRst list;
    if (!CJsonReplyParser::ParsePoiList(root, &list)) {
        *status = 3;
        return nullptr;
    }
    m_result505 = list;
    *status = m_result505.pois.GetSize() < 1 ? 11 : 0;
    return &m_result505;
}

void* CSearchManager::dispatch(const cJSON* root, int t, int error, int* status, int* type) {
    *type = t;
    *status = 0;
    // Leaving the switch by break means the reply could not be read and ends in status 3 with no
    // record. A case that succeeds, or that reports a status of its own, has to return by itself.
    switch (t) {
        // The records kept in place are read into a fresh record first and replaced only by one that was
        // read: the search control hands the last one out until a result of its type replaces it, and a
        // failed reply is no result.
        case 2: {
            tag_MapCityInfo city;
            if (!CJsonReplyParser::ParseCityInfo(root, &city)) break;
            m_cityInfo = city;
            // A city record's assignment keeps the target's uid; this reply's is the city's own.
            std::memcpy(m_cityInfo.uid, city.uid, sizeof(city.uid));
            m_currentCity = m_cityInfo;
            return &m_cityInfo;
        }
        case 4: {
            tag_MapCityInfo city;
            if (!CJsonReplyParser::ParseCurrentCity(root, &city)) break;
            m_currentCity = city;
            return &m_currentCity;
        }
        case 6: {
            auto* r = newRecord<tag_PoiDetailRst>();
            // No cache owns the record yet, so a failed read has to delete it here. The same holds
            // for the other cases that start with newRecord.
            if (!r || !CJsonReplyParser::ParsePoiDetail(root, r)) {
                VDelete(r);
                break;
            }
            return keep(m_detailCache, r, 6);
        }
        case 11:
        case 12:
        case 21: {
            auto* r = newRecord<tag_PoiSearchRst>();
            int ok = !r        ? 0
                     : t == 11 ? CJsonReplyParser::ParsePoiList(root, r)
                     : t == 12 ? CJsonReplyParser::ParsePoiListWithCenter(root, r)
                               : CJsonReplyParser::ParsePoiListInBounds(root, r);
            if (!ok) {
                VDelete(r);
                break;
            }
            // Must be asked before applyPoiRequestState: for type 21 that call appends the centre
            // point, after which the list would not be empty and status 11 would be lost.
            bool empty = r->pois.GetSize() < 1;
            applyPoiRequestState(r, t);
            if (empty) *status = 11;
            return keep(m_poiCache, r, t);
        }
        case 14:
        case 20:
        case 31: {
            // The service's error codes mean different things by route type: error 6 gives status
            // 13 for transit but 11 for driving and walking, and status 14 comes from error 1 for
            // transit and from error 4 for the other two.
            if (error != 0) {
                *status = t == 14 ? (error == 1 ? 14 : error == 6 ? 13 : 11) : (error == 4 ? 14 : 11);
                return nullptr;
            }
            void* data = nullptr;
            bool routes = false;
            if (t == 14) {
                auto* r = newRecord<tag_BusRouteRst>();
                if (!r || !CJsonReplyParser::ParseTransit(root, r)) {
                    VDelete(r);
                    break;
                }
                if (r->city.code < 1) r->city = m_requestCity;
                routes = r->plans.GetSize() > 0;
                data = r;
            } else {
                auto* r = newRecord<tag_CarRouteRst>();
                int ok =
                    r && (t == 20 ? CJsonReplyParser::ParseDriving(root, r) : CJsonReplyParser::ParseWalking(root, r));
                if (!ok) {
                    VDelete(r);
                    break;
                }
                if (r->city.code < 1) r->city = m_requestCity;
                routes = r->total > 0 || r->route.links.GetSize() > 0;
                data = r;
            }
            // A reply without routes is returned but kept out of the cache, so that the same
            // search asks the service again instead of finding the empty answer.
            if (!routes) {
                *status = 11;
                keepUncached(data, t);
                return data;
            }
            // The cast merely gives the template a pointer type; what the record really is travels
            // in t, which is stored with it for its release.
            return keep(m_routeCache, static_cast<char*>(data), t);
        }
        case 7: {
            tag_CityListRst list;
            if (!CJsonReplyParser::ParseCityListReply(root, &list)) break;
            if (list.city.code < 1) list.city = m_requestCity;
            m_cityList = list;
            return &m_cityList;
        }
        case 18: {
            tag_BusLineRst lines;
            if (!CJsonReplyParser::ParseBusLineList(root, &lines)) break;
            m_busLines = lines;
            return &m_busLines;
        }
        case 26: {
            tag_PointRst point;
            if (!CJsonReplyParser::ParsePointReply(root, &point)) break;
            m_point = point;
            return &m_point;
        }
        case 28: {
            tag_FirstPoiPoint first;
            // Answered as type 26, with the point put into the record that type uses, so the
            // receiver needs no handling of 28.
            if (!CJsonReplyParser::ParseFirstPoiPoint(root, 0, &first)) break;
            m_point.x = first.x;
            m_point.y = first.y;
            m_point.value = first.value;
            // The place stands in the city the request asked for.
            m_currentCity = m_requestCity;
            *type = 26;
            return &m_point;
        }
        case 45: {
            auto* r = newRecord<tag_MultiPoiRst>();
            if (!r || !CJsonReplyParser::ParseMultiPoiList(root, r)) {
                VDelete(r);
                break;
            }
            // Filled in here because this record is of another type than the one
            // applyPoiRequestState takes. The box is copied, but no centre point is added.
            toGbkField(m_keyword, r->keyword, int(sizeof(r->keyword)));
            r->pageIndex = m_page;
            if (r->city.code < 1) r->city = m_requestCity;
            for (int i = 0; i < 4; ++i) r->box[i] = m_box[i];
            return keep(m_poiCache, r, 45);
        }
        case 500: {
            CVString url;
            if (!CJsonReplyParser::ParseUrlReply(root, &url)) break;
            m_urlText = url;
            return &m_urlText;
        }
        case 23: {
            tag_RouteAddrRst r;
            if (!CJsonReplyParser::ParseRouteAddr(root, &r)) break;
            int kind = m_routeKind;
            // Kind 3 is settled by the reply: 1 if neither end is a list of cities, otherwise 0.
            // If the result is 1 and the reply can be navigated, it is reported as type 14 with
            // status 13, yet the pointer still leads to the address record, not to a
            // tag_BusRouteRst.
            if (kind == 3) kind = !r.startIsCityList && !r.endIsCityList ? 1 : 0;
            r.routeKind = kind;
            if (r.city.code < 1) r.city = m_requestCity;
            m_routeAddr = r;
            if (r.canNavigate && kind == 1) {
                *type = 14;
                *status = 13;
            }
            return &m_routeAddr;
        }
        case 35: {
            int st = 0;
            tag_GeocodeRst geocode;
            if (!CJsonReplyParser::ParseGeocode(root, &geocode, &st)) break;
            *status = st;
            // A status from the service other than 0 returns no record and leaves the flag alone,
            // so Geocode does not take this reply for a stored answer. Only the successful path
            // sets the flag again.
            if (st != 0) return nullptr;
            m_geocode = geocode;
            m_hasGeocode = true;
            return &m_geocode;
        }
        case 44: {
            int st = 0;
            tag_PoiSearchRst reverse;
            if (!CJsonReplyParser::ParseReverseGeocode(root, &reverse, &st)) break;
            *status = st;
            if (st != 0) return nullptr;
            m_reverse = reverse;
            m_hasReverse = true;
            return &m_reverse;
        }
        case 510: {
            tag_PoiBkgDataRst data;
            if (!CJsonReplyParser::ParsePoiBkgData(root, &data)) break;
            // Unlike the cached types, this record lives in a member: the returned pointer stays
            // the same and its content changes with the next reply of this type.
            m_poiBkg = data;
            // Kept under the keyword the answer carries: the layer looks its grids up by that keyword.
            m_poiBkgCache.Store(m_poiBkg.keyword, m_poiBkg.grids);
            return &m_poiBkg;
        }
        case 507: {
            CVArray<tag_OfflineTask> tasks;
            if (!CJsonReplyParser::ParseOfflineTasks(root, &tasks)) break;
            m_offlineTasks.Copy(tasks);
            return &m_offlineTasks;
        }
        case 506: {
            auto* r = newRecord<tag_SuggestionResult>();
            if (!r || !CJsonReplyParser::ParseSuggestion(root, r)) {
                VDelete(r);
                break;
            }
            return keep(m_suggestionCache, r, 506);
        }
        default:
            *type = m_expectedType;
            *status = 11;
            return nullptr;
    }
    *status = 3;
    return nullptr;
}

tag_MapCityInfo* CSearchManager::ProcessCityReply(const char* body, int length, int* status) {
    int dummy = 0;
    if (!status) status = &dummy;
    JsonTree root;
    if (!parseBody(body, length, status, root)) return nullptr;
    int t = 0;
    // Only type 4 is accepted from the city client. Another type returns null without writing a
    // status, so the caller has to test the pointer.
    if (!CJsonReplyParser::ParseResultType(root.get(), &t) || t != 4) return nullptr;
    tag_MapCityInfo city;
    if (!CJsonReplyParser::ParseCurrentCity(root.get(), &city)) {
        *status = 3;
        return nullptr;
    }
    // The same member that setRequestCity reads, so searches made from now on fall back to this
    // city.
    m_currentCity = city;
    *status = 0;
    return &m_currentCity;
}

tag_PoiInfo* CSearchManager::OnPointReply(int* status) {
    return ProcessPointReply(reinterpret_cast<const char*>(m_buffer.get()), m_received, status);
}

tag_PoiInfo* CSearchManager::ProcessPointReply(const char* body, int length, int* status) {
    int dummy = 0;
    if (!status) status = &dummy;
    *status = 3;
    JsonTree root;
    // Status 3 is already set, which covers an empty body and one that is not JSON; a body that is
    // not UTF-8 changes it to 102.
    if (!parseBody(body, length, status, root)) return nullptr;
    tag_PoiInfo point;
    if (!CJsonReplyParser::ParsePointTitle(root.get(), &point)) return nullptr;
    // Replaced only after a successful read, so a failed reply leaves the last point as it was.
    // The next good one overwrites it behind the same pointer.
    m_pointTitle = point;
    *status = 0;
    return &m_pointTitle;
}

}  // namespace zazengine
