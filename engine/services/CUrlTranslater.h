// Builds every map-service address: searches, routes, geocoding, suggestions, tiles, location posts and
// offline lists. One instance per engine, held by the map app; nothing here sends anything. Each builder
// writes its result into `out` and returns 1, or returns 0 and leaves `out` as it was.
//
// The common parameters and the two tile suffixes are built once on first use; they are filled under a lock
// because the location timer thread and the main thread may ask first at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

/// The service addresses other than the tile host (which comes with SetMapDomain).
struct UrlHosts {
    CVString service = "http://client.maps.relay.test/";    // searches, routes, geocoding, bus lines, city centres
    CVString location = "http://loc.maps.relay.test/loc";   // location form posts
    CVString web = "http://web.maps.relay.test";            // suggestions
    CVString api = "http://api.maps.relay.test/";           // reverse geocoding
    CVString offline = "http://offline.maps.relay.test";    // offline task lists
    CVString download = "http://download.maps.relay.test";  // data files
};

/// What the builder reads from the map: each may be left empty (zero bounds and level, no city name, no
/// application id). Called on the builder's caller's thread.
struct UrlMapFacts {
    std::function<void(int32_t& left, int32_t& bottom, int32_t& right, int32_t& top)> boundRect;  // x 100
    std::function<int()> level;
    std::function<CVString()> cityName;
    std::function<CVString()> applicationId;
};

/// A route's start or end: a point in map units and/or a name (8-bit GBK text).
struct tag_SearchNode {
    double x = 0;
    double y = 0;
    int kind = 0;  // 0 point or name, 1 point, 2 name
    char name[101] = {};
    char uid[97] = {};
};

/// One tile or traffic request: kind 0/3 map, 1 traffic, 2 traffic history, 4 satellite.
struct tagTileRequest {
    int kind = 0;
    int level = 0;
    int day = 0;
    int time = 0;
    CVArray<CVString> keys;  // "x_y"
    int count = 0;
};

/// Base64 of the payload's GBK bytes followed by characters 5 to 14 of their MD5 digest; 0 when the text
/// has no GBK bytes.
int EncodeLocationPayload(const CVString& payload, CVString& out);

class CUrlTranslater {
  public:
    CUrlTranslater() = default;
    CUrlTranslater(const CUrlTranslater&) = delete;
    CUrlTranslater& operator=(const CUrlTranslater&) = delete;

    void SetHosts(const UrlHosts& hosts);
    void SetMapFacts(UrlMapFacts facts);

    /// Copies the domain list; map pixel type 1/2/3 chooses "m128"/"m256"/"m256H", satellite type 4..7
    /// "sate"/"sateH"/"rawsate"/"rawsateH"; other values keep the kind. Returns 1.
    int SetMapDomain(const CVArray<CVString, const CVString&>& domains, int mapPixelType, int satellitePixelType);

    /// Appends the common parameters (values URL-encoded when `encoded` is 1); 0 before the environment
    /// information exists.
    int AppendCommonParams(CVString& out, int encoded);

    int GetPoiSearchUrl(CVString& out, const CVString& keyword, int cityId, int pageNumber, int pageSize,
                        const CVString* cityName = nullptr);
    int GetBoundsSearchUrl(CVString& out, const CVString& keyword, double x1, double y1, double x2, double y2,
                           int pageNumber, int pageSize);
    int GetMultiBoundsSearchUrl(CVString& out, const CVString& keywords, int keywordCount, double x1, double y1,
                                double x2, double y2, int pageNumber, int pageSize);
    int GetTransitUrl(CVString& out, const tag_SearchNode& start, const tag_SearchNode& end, int policy, int cityId,
                      const CVString* cityName = nullptr);
    int GetDrivingUrl(CVString& out, int cityId, int startCityId, int endCityId, const tag_SearchNode& start,
                      const tag_SearchNode& end, int policy, const CVString* cityName = nullptr,
                      const CVString* startCityName = nullptr, const CVString* endCityName = nullptr);
    int GetWalkingUrl(CVString& out, int cityId, int startCityId, int endCityId, const tag_SearchNode& start,
                      const tag_SearchNode& end, const CVString* cityName = nullptr,
                      const CVString* startCityName = nullptr, const CVString* endCityName = nullptr);
    /// The "$$"-joined node text; 0 for a kind other than 0, 1 and 2.
    int EncodeRouteNode(CVString& out, const tag_SearchNode& node);
    int GetCityCenterUrl(CVString& out, double x1, double y1, double x2, double y2, int level);
    int GetBusLineUrl(CVString& out, int cityId, const CVString& uid, const CVString* cityName = nullptr);
    int GetPoiBkgDataUrl(CVString& out, int cityCode, const CVString& keyword, int level,
                         const CVArray<CVString>& gridKeys, int count, int left, int bottom, int right, int top);
    int GetSuggestionUrl(CVString& out, const CVString& keyword, int type, int cityId);
    /// An empty city name given means the current map city's.
    int GetGeocodeUrl(CVString& out, const CVString& address, int cityId, const CVString* cityName = nullptr);
    int GetReverseGeocodeUrl(CVString& out, int x, int y);
    /// The tile URL on the first domain, with "&tick=" unless noTick; 0 without keys or a domain.
    int GetTrafficUrl(CVString& out, const tagTileRequest& request, int noTick);
    int GetTileSuffix(CVString& out);
    int GetLocationUrl(CVString& out, CVArray<CVString>& formNames, CVArray<CVString>& formValues,
                       const CVString& cellPayload, const CVString& wifiPayload, int coordType);
    /// At most 20 "cldc[i]" fields.
    int GetCldcPostParams(CVString& out, CVArray<CVString>& formNames, CVArray<CVString>& formValues,
                          const CVArray<CVString>& records);
    int GetOfflineTaskUrl(CVString& out, const CVArray<int>& cityIds);
    int GetOfflineCityListUrl(CVString& out);
    int GetDataFileUrl(CVString& out, const CVString& fileName);

    const CVString& GetMapTileKind() const { return m_strMapKind; }
    const CVString& GetSatelliteTileKind() const { return m_strSatelliteKind; }
    const CVArray<CVString, const CVString&>& GetMapDomains() const { return m_mapDomains; }

  private:
    CVString applicationIdSuffix();
    CVString screenClass() const;
    CVString cityPart(int cityId, const CVString* cityName) const;
    // base URL + query + encoded common parameters
    int finishServiceUrl(CVString& out, const CVString& query);
    int routeUrl(CVString& out, const char* nse, const char* nav, int sy, bool withSy, int cityId, int startCityId,
                 int endCityId, const tag_SearchNode& start, const tag_SearchNode& end, const CVString* cityName,
                 const CVString* startCityName, const CVString* endCityName);

    UrlHosts m_hosts;
    UrlMapFacts m_facts;
    CVString m_strMapKind = "m256";
    CVString m_strSatelliteKind;
    CVArray<CVString, const CVString&> m_mapDomains;
    std::mutex m_cacheLock;  // the four caches below
    CVString m_strEncodedParams;
    CVString m_strRawParams;
    CVString m_strOsSuffix;
    CVString m_strAppIdSuffix;
};

}  // namespace zazengine
