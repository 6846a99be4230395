// The engine's one search control: turns each search the interface asks for into a request of its search
// manager, keeps the newest result of each result type and announces it (or the failure) with one UI
// message 2000 (wParam result type, lParam 0 ready, 11 empty list, 2 network failure, 101 failed reply);
// POI background data is announced with data message 8010. An event of an older request than the newest
// of its client is stale and dropped. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/base/GeoElement.h"
#include "engine/base/VTypes.h"
#include "engine/services/CSearchManager.h"

namespace zazengine {

class CSearchControl {
  public:
    enum { kMsgSearchResult = 2000, kMsgPoiBkgData = 8010 };
    /// Page capacity of every page-wise search; one setting for the whole process.
    static int s_pageCapacity;

    CSearchControl() = default;
    virtual ~CSearchControl() = default;

    /// Sets up the search manager's clients on the socket manager (the global one when null). 1 or 0.
    int Init(CUrlTranslater* urls, CVSocketMan* sockets = nullptr);
    CSearchManager& Manager() { return m_manager; }

    /// Network events of the search clients (0 and 3). -1 for a stale event, else 0.
    virtual int OnDataMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Empties the reply caches (engine teardown).
    virtual void ClearCache();
    /// Asks which city the square (map units) at that level lies in; 1 when the request was taken.
    virtual int RequestCurrentCity(const CVRect& square, int level) {
        return RequestCurrentCity(square.left, square.top, square.right, square.bottom, level);
    }

    // Searches: 1 when sent or answered from the cache (then announced at once), 0 when refused. Virtual so that
    // the interface's argument tables can be checked against a recording stand-in.
    virtual int PoiSearchInCity(const CVString& keyword, int cityId, int page, const CVString* cityName = nullptr);
    virtual int PoiSearchInBounds(const CVString& keyword, int x1, int y1, int x2, int y2, int page);
    /// `keywords`: 2 to 10 keywords joined with "$$".
    virtual int PoiMultiSearchInBounds(const CVString& keywords, int keywordCount, int x1, int y1, int x2, int y2,
                                       int page);
    virtual int TransitSearch(int cityId, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                              const CVString* cityName = nullptr);
    /// The start and end city names belong to nodes given by name; null when the node counts by its point.
    virtual int DrivingSearch(int cityId, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                              const CVString* startCityName = nullptr, const CVString* endCityName = nullptr);
    virtual int WalkingSearch(int cityId, const tag_SearchNode& start, const tag_SearchNode& end,
                              const CVString* startCityName = nullptr, const CVString* endCityName = nullptr);
    /// The detail of the line with that uid; never answered from a cache.
    virtual int BusLineSearch(int cityId, const CVString& uid, const CVString* cityName = nullptr);
    virtual int SuggestionSearch(const CVString& keyword, int type, int cityId);
    /// An empty city name means the current map city's.
    virtual int Geocode(const CVString& address, int cityId, const CVString& cityName);
    virtual int ReverseGeocode(int x, int y);
    /// Makes the next reply of the main client read as a point and title (type 33).
    void ExpectPointTitle() { begin(33); }
    /// The offline task list of those cities; its reply is handed to the offline task handler.
    virtual int RequestOfflineTaskList(const CVArray<int>& cityIds);
    /// Receives every offline task list that arrives (the offline data manager, wired by whoever owns
    /// both; an empty handler: none). The search knows nothing of the offline data it feeds.
    using OfflineTaskHandler = std::function<void(const CVArray<tag_OfflineTask>&)>;
    void SetOfflineTaskHandler(OfflineTaskHandler handler) { m_offlineTasks = std::move(handler); }
    /// On the second client; announces nothing, failures included.
    int RequestCurrentCity(double x1, double y1, double x2, double y2, int level);

    /// 1 and a copy of the current city; 0 when none is known.
    int GetCurrentCity(tag_MapCityInfo* out) const;
    /// The stored result of a type; null for 501-504, 508, 510 and types it does not keep.
    void* GetResult(int type);
    /// Stores a result in the slot of its type; an empty POI page without search-engine results keeps the
    /// previous list. Always 1.
    int SetResult(void* result, int type);
    const CVString& GetRedirectUrl() const { return m_redirectUrl; }
    int GetExpectedType() const { return m_expected; }

    // POI background data: the request for the grids the cache lacks (announced with 8010 when its
    // reply is in) and the cache lookup that fills the grids it holds.
    /// 0 for an empty grid list or a request that cannot go out.
    int RequestPoiBkgData(const CVString& keyword, const CVArray<tag_PoiBkgDataElem>& grids, int left, int bottom,
                          int right, int top, int defaultCityCode = 0);
    /// Fills the wanted grids the cache holds under the keyword and lists the others as missing.
    int GetPoiBkgData(const CVString& keyword, CVArray<tag_PoiBkgDataElem>& wanted,
                      CVArray<tag_PoiBkgDataElem>& missing);
    /// 1 while the last POI background request is under way or after it was answered; 0 when it failed or
    /// another request took its place unanswered (its grids should be asked for again).
    int PoiBkgRequestStands() const;

    // Geometry of the stored results for the vector layers (points in hundredths of map units). Each
    // appends to `out`; 1 on success, 0 when the result or the item asked for is missing.
    int BuildPoiMarkers(tagVectorData& out);
    int BuildPoiMarkerAt(tagVectorData& out, int index);
    int BuildSinglePoiMarker(const tag_PoiInfo& poi, int group, tagVectorData& out);
    int BuildBusLineElements(tagVectorData& out);
    int BuildDrivingRouteElements(tagVectorData& out);
    int BuildTransitRouteElements(tagVectorData& out, int plan, int alternative);
    int BuildWalkingRouteElements(tagVectorData& out);
    int BuildDetailMarker(tagVectorData& out, int index);
    int BuildDrivingStepElements(tagVectorData& out, int step);
    /// Step kind 0 a ride, 1 a walk at a change point.
    int BuildTransitStepElements(tagVectorData& out, int plan, int alternative, int stepKind, int step);
    int BuildWalkingStepElements(tagVectorData& out, int step);
    uint32_t GetRequestSerial() const { return m_serial; }
    uint32_t GetCityRequestSerial() const { return m_citySerial; }

  private:
    int begin(int type);
    // The search's outcome; a refused one that never reached the client gives back the serial and the
    // expected type it took.
    int issued(int sent);
    // Announces a cached answer; `emptyTypes` lists the types whose empty POI list reports 11.
    int finishCached(int sent, int cachedType, void* cached, bool poi);
    void post(int target, uint32_t msg, uint32_t w, int32_t l);

    CSearchManager m_manager;
    OfflineTaskHandler m_offlineTasks;
    tag_PoiSearchRst m_poiResult;
    // Records of the cached kinds are copied here: the manager's caches free them on eviction while the
    // interface may still read the last one.
    tag_PoiDetailRst m_detail;
    tag_BusRouteRst m_transit;
    tag_CarRouteRst m_driving;
    tag_CarRouteRst m_walking;
    tag_MultiPoiRst m_multi;
    tag_SuggestionResult m_suggestion;
    tag_MapCityInfo* m_currentCity = nullptr;
    void* m_slots[20] = {};
    CVString m_redirectUrl;
    uint32_t m_serial = 0;
    uint32_t m_citySerial = 0;
    uint32_t m_serialBefore = 0;
    int m_expectedBefore = 0;
    // One expected type per client, so a current-city request never changes how a search ends.
    int m_expected = 0;
    // Redirects followed for the search of that serial.
    static constexpr int kMaxRedirects = 5;
    uint32_t m_redirectSerial = 0;
    int m_redirects = 0;
    // The last POI background request: its serial and how it ended (0 under way, 1 answered, 2 failed).
    uint32_t m_bkgSerial = 0;
    int m_bkgOutcome = 0;
};

}  // namespace zazengine
