// The network half of the search control: one method per service request builds the address, answers at
// once from a result cache when the same address was answered before, else sends one GET; the reply
// methods convert and parse the body by its result type, store the record and report a status:
// 0 result, 3 parse failure, 11 no result, 13 and 14 route answers needing another request, 102 a body that
// is not UTF-8. Records of the cached kinds are counted one-element blocks owned by their cache; a route
// record with no route is kept by the manager until the next reply. Main thread (or the thread delivering
// the data messages); no lock of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/net/CHttpClient.h"
#include "engine/services/CAppDataCache.h"
#include "engine/services/CPoiBkgCache.h"
#include "engine/services/CUrlTranslater.h"
#include "engine/services/CityPoiRecords.h"
#include "engine/services/RouteRecords.h"
#include "engine/services/SmallResultRecords.h"

struct cJSON;

namespace zazengine {

class CSearchManager : public CHttpClient {
  public:
    static constexpr int kMainBufferSize = 256000;
    static constexpr int kCityBufferSize = 15360;
    static constexpr int kMainTimeoutMs = 20000;

    CSearchManager();
    ~CSearchManager() override;

    /// Sets up both clients (ids 0 and 3) on the socket manager and the cache capacities; 1, or 0 when a
    /// client cannot be added. The URL builder is the caller's and must outlive the manager.
    int Init(CUrlTranslater* urls, CVSocketMan* manager = nullptr);
    void SetRelayOfBoth(const char* host, int port);
    CHttpClient& CityClient() { return *m_cityClient; }
    void ClearCaches();

    /// The search control's expected type (also kept here; the reply methods fall back to it).
    int GetExpectedType() const { return m_expectedType; }
    void SetExpectedType(int type) { m_expectedType = type; }
    const CVString& GetLastUrl() const { return m_requestUrl; }
    /// Whether a request of the main client was handed to it since the last reset: a refused one that was
    /// (the same request still in flight, a connection that failed and says so) differs from one whose
    /// address could not be built.
    bool ReachedClient() const { return m_reachedClient; }
    void ResetReachedClient() { m_reachedClient = false; }
    tag_MapCityInfo& CurrentCity() { return m_currentCity; }

    // Requests: 1 when sent or answered from a cache (then *cachedType and *cached are set), 0 when the
    // address cannot be built or the GET is refused (nothing sent).
    int PoiSearchInCity(int* reqId, const CVString& keyword, int cityId, int page, int pageSize, int* cachedType,
                        void** cached, const CVString* cityName = nullptr);
    int PoiSearchInBounds(int* reqId, const CVString& keyword, int x1, int y1, int x2, int y2, int page, int pageSize,
                          int* cachedType, void** cached);
    int TransitSearch(int* reqId, const tag_SearchNode& start, const tag_SearchNode& end, int policy, int cityId,
                      int* cachedType, void** cached, const CVString* cityName = nullptr);
    /// The start and end city names, when given, stand for their nodes' cities (else the city name does).
    int DrivingSearch(int* reqId, const tag_SearchNode& start, const tag_SearchNode& end, int policy, int cityId,
                      int* cachedType, void** cached, const CVString* cityName = nullptr,
                      const CVString* startCityName = nullptr, const CVString* endCityName = nullptr);
    int WalkingSearch(int* reqId, const tag_SearchNode& start, const tag_SearchNode& end, int cityId, int* cachedType,
                      void** cached, const CVString* cityName = nullptr, const CVString* startCityName = nullptr,
                      const CVString* endCityName = nullptr);
    /// Keywords joined with "$$"; cached with the POI lists, with the map-point POI and the box recorded.
    int PoiMultiSearchInBounds(int* reqId, const CVString& keywords, int keywordCount, int x1, int y1, int x2, int y2,
                               int page, int pageSize, int* cachedType, void** cached);
    int SuggestionSearch(int* reqId, const CVString& keyword, int type, int cityId, int* cachedType, void** cached);
    /// A bus line's stations and shape by its uid; never cached (1 when sent).
    int BusLineSearch(int* reqId, int cityId, const CVString& uid, const CVString* cityName = nullptr);
    /// Sent on the second client; never cached.
    int RequestCurrentCity(int* reqId, double x1, double y1, double x2, double y2, int level);
    /// Answered from the last geocode when the city name (non-empty) and the address are the same.
    int Geocode(int* reqId, const CVString& address, int cityId, const CVString& cityName, int* cachedType,
                void** cached);
    /// Answered from the last reverse geocode when the point is the same.
    int ReverseGeocode(int* reqId, int x, int y, int* cachedType, void** cached);

    /// POI background data of the grids listed (level, x, y; the first grid's level is the request's),
    /// 20 items per grid, without connection-state reports. 0 for an empty list or a refused request.
    int RequestPoiBkgData(int* reqId, const CVString& keyword, int cityCode, const CVArray<tag_PoiBkgDataElem>& grids,
                          int left, int bottom, int right, int top);
    /// The POI background cache's lookup under the keyword.
    int GetPoiBkgData(const CVString& keyword, CVArray<tag_PoiBkgDataElem>& wanted,
                      CVArray<tag_PoiBkgDataElem>& missing) {
        return m_poiBkgCache.Lookup(keyword, wanted, missing);
    }
    CPoiBkgCache& PoiBkgCache() { return m_poiBkgCache; }
    /// The offline task list of those cities (type 507); never cached.
    int RequestOfflineTaskList(int* reqId, const CVArray<int>& cityIds);

    /// The main client's reply: the record (null on failure) with its status and type.
    void* OnReply(int* status, int* type);
    /// The same for a body given directly.
    void* ProcessReply(const char* body, int length, int* status, int* type);
    /// The second client's reply: only a current-city answer (type 4) is taken.
    tag_MapCityInfo* OnCityReply(int* status);
    tag_MapCityInfo* ProcessCityReply(const char* body, int length, int* status);
    /// The main client's reply read as a point and title (type 33): status 0 and the record, 102, or 3 and null.
    tag_PoiInfo* OnPointReply(int* status);
    tag_PoiInfo* ProcessPointReply(const char* body, int length, int* status);

    const tag_RouteAddrRst& GetRouteAddr() const { return m_routeAddr; }
    const tag_GeocodeRst& GetGeocode() const { return m_geocode; }

  private:
    // Sends m_requestUrl on the main client.
    int get(int* reqId, int notify);
    // Sends url (already built into m_requestUrl) unless the cache holds it.
    int sendOrCached(CAppDataCache* cache, int* reqId, int* cachedType, void** cached);
    void setRequestCity(int cityId, const CVString* cityName);
    void setBox(int x1, int y1, int x2, int y2);
    template <class T>
    T* newRecord();
    template <class T>
    void* keep(CAppDataCache& cache, T* record, int type);
    void keepUncached(void* record, int type);
    void applyPoiRequestState(tag_PoiSearchRst* r, int type);
    void* dispatch(const cJSON* root, int type, int error, int* status, int* outType);
    // The reply awaited as kind 505 (a city-info answer excepted): reported as 505 whatever it holds.
    void* kind505(const cJSON* root, int type, int* status, int* outType);

    CUrlTranslater* m_urls = nullptr;
    std::unique_ptr<unsigned char[]> m_buffer;
    int m_received = 0;
    std::unique_ptr<CHttpClient> m_cityClient;
    std::unique_ptr<unsigned char[]> m_cityBuffer;
    int m_cityReceived = 0;

    int m_expectedType = 0;
    bool m_reachedClient = false;
    CVString m_requestUrl;
    CVString m_keyword;
    int m_page = 0;
    tag_MapCityInfo m_requestCity;
    int m_routeKind = 3;  // until a route search sets it: a type-23 answer is read by its ends
    tag_PoiInfo m_mapPointPoi;
    int m_box[4] = {};

    CAppDataCache m_poiCache;
    CAppDataCache m_routeCache;
    CAppDataCache m_detailCache;
    CAppDataCache m_suggestionCache;
    // A route record with no route is not cached; kept here until the next reply so it is neither lost
    // nor freed while handed out.
    void* m_uncached = nullptr;
    int m_uncachedType = 0;

    tag_PoiSearchRst m_result505;
    tag_MapCityInfo m_currentCity;
    tag_MapCityInfo m_cityInfo;
    tag_RouteAddrRst m_routeAddr;
    tag_CityListRst m_cityList;
    tag_BusLineRst m_busLines;
    tag_PointRst m_point;
    tag_PoiInfo m_pointTitle;
    CVString m_urlText;
    tag_GeocodeRst m_geocode;
    CVString m_geocodeCity;
    CVString m_geocodeAddress;
    bool m_hasGeocode = false;
    CVArray<tag_OfflineTask> m_offlineTasks;
    tag_PoiSearchRst m_reverse;
    CPoiBkgCache m_poiBkgCache;
    tag_PoiBkgDataRst m_poiBkg;
    int m_reversePoint[2] = {};
    bool m_hasReverse = false;
};

}  // namespace zazengine
