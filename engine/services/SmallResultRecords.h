// Result records of the small replies: suggestions, POI background data, offline tasks, geocode, the point,
// URL and location replies, and the request-side records the search manager keeps. Plain values.
#pragma once

#include "engine/services/CityPoiRecords.h"

namespace zazengine {

/// Result type 506.
struct tag_SuggestionResult {
    CVString query;
    /// The part of each entry holding the query, with what follows it.
    CVStringArray suggestions;
    /// The parts before it, joined.
    CVStringArray prefixes;
    CVStringArray firstParts;
    CVStringArray secondParts;
    CVStringArray thirdParts;
    CVArray<int, int> numbers;
    int t = 0;
    int p = 0;
};

/// One POI background entry; also the record of the POI background cache's files, hence packed to 148 bytes.
/// The doubles are only 4-byte aligned: read and write them by value, never through a reference.
#pragma pack(push, 4)
struct tag_PoiBkgBaseData {
    char name[100] = {};
    char uid[32] = {};
    double x = 0;
    double y = 0;
};
#pragma pack(pop)
static_assert(sizeof(tag_PoiBkgBaseData) == 148);

/// POI background data of one grid: the three numbers of its "tileid" and its entries.
struct tag_PoiBkgDataElem {
    int tile[3] = {};
    CVArray<tag_PoiBkgBaseData> entries;
};

/// Result type 510.
struct tag_PoiBkgDataRst {
    CVString keyword;
    int count = 0;
    int error = 0;
    CVArray<tag_PoiBkgDataElem> grids;
};

/// One offline city package; result type 507 is a list of them.
struct tag_OfflineTask {
    int cityId = -1;
    CVString name;
    int size = 0;
    int centreX = 0;
    int centreY = 0;
    int level = 0;
    int firstLevel = 0;
    int lastLevel = 0;
    CVString cityVersion;
    CVStringArray files;
};

/// The offline service's version reply: three decimal texts.
struct tag_OfflineVersions {
    CVString cityVersion;
    CVString pictureVersion;
    CVString taskVersion;
};

/// Result type 35.
struct tag_GeocodeRst {
    char address[100] = {};
    char cityName[40] = {};
    int x = 0;
    int y = 0;
};

/// Result type 26.
struct tag_PointRst {
    double x = 0;
    double y = 0;
    int value = 0;
};

/// Reply type 28: the first POI's point in map units and a value taken from the request.
struct tag_FirstPoiPoint {
    double x = 0;
    double y = 0;
    int value = 0;
};

/// The location service's reply: error code, accuracy radius and position.
struct tag_LocationRst {
    int error = 0;
    int radius = 0;
    double x = 0;
    double y = 0;
};

/// The request state that follows the HTTP client part of the engine's downloading clients.
struct tag_RequestInfo {
    int requestType = 0;
    int indices[3] = {-1, -1, -1};
    CVStringArray texts;
};

}  // namespace zazengine
