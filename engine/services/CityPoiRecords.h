// Result records of city and POI replies: cities, POIs with their details and extensions, POI lists, city
// lists and bus lines. Filled by CJsonReplyParser, kept by the search control, read by the SDK's notifier.
// Fixed texts are zero-ended GBK byte fields; geometry is in hundredths of map units. Plain values, one
// thread at a time.
#pragma once

#include "engine/base/CComplexPt.h"
#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

using CVStringArray = CVArray<CVString, const CVString&>;

/// City of a current-city, city or search reply. Assignment copies every field but the uid, which keeps the
/// target's value; a copy therefore starts with an empty uid.
struct tag_MapCityInfo {
    int type = 0;
    int code = 0;
    char name[100] = {};
    CComplexPt centre;
    int level = 0;
    char uid[32] = {};
    int hasBus = 0;
    int hasSubway = 0;
    int hasTraffic = 0;

    tag_MapCityInfo() = default;
    tag_MapCityInfo(const tag_MapCityInfo& other) { *this = other; }
    tag_MapCityInfo& operator=(const tag_MapCityInfo& other);
};

/// One city of a city list.
struct tag_CityInfo {
    int code = 0;
    int num = 0;
    char name[100] = {};
};

/// A POI classification; no reply fills it.
struct tag_PoiClaInfo {
    int code = 0;
    char name[32] = {};
};

/// A line serving a bus or subway station.
struct tag_BusLineInfo {
    char addr[100] = {};
    char name[100] = {};
    char uid[32] = {};
};

struct tag_PoiInfo {
    CComplexPt point;
    char name[100] = {};
    int poiTypeSent = 0;
    /// 0 ordinary, 1 bus station, 2 bus line, 3 subway station, 4 subway line.
    int poiType = 0;
    int reserved = 0;
    char uid[32] = {};
    CVArray<tag_PoiClaInfo> classifications;
    char addr[100] = {};
    char tel[80] = {};
    char zip[8] = {};
    int hasDetail = 0;
    CVArray<tag_BusLineInfo> busLines;
    /// Metres from the search centre; -1 when the reply gives none.
    int distance = -1;
};

/// A labelled extension item: title and info (or link).
struct tag_PoiExtItem {
    CVString title;
    CVString text;
};

struct tag_SubWayLineInfo {
    char firstTime[12] = {};
    char lastTime[12] = {};
    char lineName[100] = {};
    char terminals[100] = {};
    char uid[32] = {};
};

struct tag_SubWayAroundInfo {
    CVString exitName;
    CVString exitRound;
    CVString busInfo;
};

struct tag_PoiExtInfo {
    /// Number of "src_name" (see GetExtSourceType); -1 when missing or unknown.
    int sourceType = -1;
    CVArray<tag_PoiExtItem> details;
    CVArray<tag_PoiExtItem> links;
    CVStringArray pictures;
    CVString price;
    CVArray<tag_SubWayLineInfo> subwayLines;
    CVArray<tag_SubWayAroundInfo> subwayExits;
    CVArray<tag_PoiExtItem> surroundings;
};

/// Result type 6.
struct tag_PoiDetailRst {
    tag_PoiInfo poi;
    tag_PoiExtInfo ext;
};

/// Result types 11, 12, 21 (POI lists) and 44 (reverse geocode).
struct tag_PoiSearchRst {
    /// 0 for type 11, 1 for type 12, 2 for type 21.
    int status = 0;
    int total = 0;
    int pageCount = 0;
    int pageIndex = 0;
    int spare1 = 0;
    int keywordCorrected = 0;
    char keyword[60] = {};
    char spare2[8] = {};
    tag_MapCityInfo city;
    char address[100] = {};
    char streetNumber[40] = {};
    char street[40] = {};
    char district[40] = {};
    char cityName[40] = {};
    char province[40] = {};
    char business[40] = {};
    int pointX = 0;
    int pointY = 0;
    CVArray<tag_PoiInfo> pois;
    int seCount = 0;
    CVStringArray seResults;
    int suggestCount = 0;
    CVStringArray suggestQueries;
    int spare3 = 0;
    CVArray<tag_PoiInfo> centrePois;
    double box[4] = {};
    CVString clientTag;
};

/// Result type 45: one POI list per keyword.
struct tag_MultiPoiRst {
    int status = 0;
    int pageIndex = 0;
    char keyword[60] = {};
    tag_MapCityInfo city;
    CVArray<CVArray<tag_PoiInfo>> lists;
    CVArray<int, int> totals;
    CVArray<int, int> pageCounts;
    double box[4] = {};
};

/// Result type 7: the keyword was found in several cities.
struct tag_CityListRst {
    int cityCount = 0;
    int spare = 0;
    char spareText1[60] = {};
    char spareText2[60] = {};
    int noCurrentCity = 0;
    CVArray<tag_CityInfo> cities;
    tag_MapCityInfo city;
};

struct tag_BusStationInfo {
    char name[100] = {};
    char uid[32] = {};
    CComplexPt point;
};

struct tag_BusLineDetail {
    /// No reply fills it: it stays empty.
    char company[100] = {};
    char endTime[12] = {};
    CComplexPt line;
    int monthlyTicket = 0;
    int maxPrice = 0;
    char name[100] = {};
    char startTime[12] = {};
    char uid[32] = {};
    CVArray<tag_BusStationInfo> stations;
};

/// Result type 18.
struct tag_BusLineRst {
    int total = 0;
    int count = 0;
    CVArray<tag_BusLineDetail> lines;
};

}  // namespace zazengine
