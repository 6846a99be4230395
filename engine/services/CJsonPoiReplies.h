// The reply readers of one family (POI lists and details, cities, route candidates and bus lines), reached through
// CJsonReplyParser, whose header says what each answers. Stateless; the shared member readers come from the parser.
// Main thread (or any one thread at a time).
#pragma once

#include "engine/services/CJsonReplyParser.h"

namespace zazengine {

class CJsonPoiReplies : private CJsonReplyParser {
  public:
    static int ParsePoiItem(const cJSON* item, tag_PoiInfo* out);
    static int ParsePoiList(const cJSON* root, tag_PoiSearchRst* out);
    static int ParsePoiListInBounds(const cJSON* root, tag_PoiSearchRst* out);
    static int ParsePoiListWithCenter(const cJSON* root, tag_PoiSearchRst* out);
    static int ParseMultiPoiList(const cJSON* root, tag_MultiPoiRst* out);
    static int ParseBusLineInfo(const cJSON* item, tag_BusLineInfo* out);
    static int ParsePoiExt(const cJSON* ext, tag_PoiExtInfo* out);
    static int ParsePoiDetail(const cJSON* root, tag_PoiDetailRst* out);
    static int ParseCityItem(const cJSON* item, tag_CityInfo* out);
    static int ParseCityList(const cJSON* array, CVArray<tag_CityInfo>* out);
    static int ParseCityListReply(const cJSON* root, tag_CityListRst* out);
    static int ParseCurrentCity(const cJSON* root, tag_MapCityInfo* out);
    static int ParseCityInfo(const cJSON* root, tag_MapCityInfo* out);
    static int ParseRouteAddr(const cJSON* root, tag_RouteAddrRst* out);
    static int ParseBusLineDetail(const cJSON* item, tag_BusLineDetail* out);
    static int ParseBusLineList(const cJSON* root, tag_BusLineRst* out);
};

}  // namespace zazengine
