// One harness per map-service reply family (REPLY_FAMILY picks it): the bytes are converted from UTF-8 to
// GBK as the request manager does, parsed by cJSON, read by the family's parsers into fresh records, and
// the records are copied, self-assigned and destroyed.
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/services/CJsonReplyParser.h"
#include "fuzz/EngineCodePages.h"

using namespace zazengine;
using P = CJsonReplyParser;

namespace {

template <class T>
void copyAround(const T& record) {
    T copy(record);
    T other;
    other = copy;
    T& alias = other;
    other = alias;
}

void run(const cJSON* root) {
#if REPLY_FAMILY == 1  // POI lists
    for (int kind = 0; kind < 3; ++kind) {
        tag_PoiSearchRst rst;
        if (kind == 0) P::ParsePoiList(root, &rst);
        if (kind == 1) P::ParsePoiListWithCenter(root, &rst);
        if (kind == 2) P::ParsePoiListInBounds(root, &rst);
        copyAround(rst);
    }
    tag_MultiPoiRst multi;
    P::ParseMultiPoiList(root, &multi);
    copyAround(multi);
#elif REPLY_FAMILY == 2   // POI detail
    tag_PoiDetailRst detail;
    P::ParsePoiDetail(root, &detail);
    copyAround(detail);
#elif REPLY_FAMILY == 3   // cities
    tag_CityListRst list;
    P::ParseCityListReply(root, &list);
    copyAround(list);
    tag_MapCityInfo current;
    P::ParseCurrentCity(root, &current);
    P::ParseCityInfo(root, &current);
    copyAround(current);
#elif REPLY_FAMILY == 4   // route addresses
    tag_RouteAddrRst addr;
    P::ParseRouteAddr(root, &addr);
    copyAround(addr);
#elif REPLY_FAMILY == 5   // bus lines
    tag_BusLineRst lines;
    P::ParseBusLineList(root, &lines);
    copyAround(lines);
#elif REPLY_FAMILY == 6   // transit
    tag_BusRouteRst transit;
    P::ParseTransit(root, &transit);
    copyAround(transit);
#elif REPLY_FAMILY == 7   // driving and walking
    for (int mode : {0, 2}) {
        tag_CarRouteRst route;
        P::ParseCarRoute(root, &route, mode);
        copyAround(route);
    }
#elif REPLY_FAMILY == 8   // suggestion
    tag_SuggestionResult suggestion;
    P::ParseSuggestion(root, &suggestion);
    copyAround(suggestion);
#elif REPLY_FAMILY == 9   // geocode and reverse geocode
    int status = -1;
    tag_GeocodeRst geocode;
    P::ParseGeocode(root, &geocode, &status);
    tag_PoiSearchRst reverse;
    P::ParseReverseGeocode(root, &reverse, &status);
    copyAround(reverse);
#elif REPLY_FAMILY == 10  // POI background data
    tag_PoiBkgDataRst bkg;
    P::ParsePoiBkgData(root, &bkg);
    copyAround(bkg);
#elif REPLY_FAMILY == 11  // small replies
    tag_PointRst point;
    P::ParsePointReply(root, &point);
    tag_FirstPoiPoint first;
    P::ParseFirstPoiPoint(root, 7, &first);
    tag_PoiInfo title;
    P::ParsePointTitle(root, &title);
    copyAround(title);
    CVString url;
    P::ParseUrlReply(root, &url);
#elif REPLY_FAMILY == 12  // location
    tag_LocationRst location;
    P::ParseLocation(root, &location);
#else
#error "REPLY_FAMILY must name a reply family"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    loadEngineCodePages();
    char* gbk = nullptr;
    int n = VUtf8ToGbk(reinterpret_cast<const char*>(data), int(size), &gbk);
    if (n < 0 || !gbk) return 0;
    cJSON* root = cJSON_ParseWithLength(gbk, size_t(n));
    if (root) run(root);
    cJSON_Delete(root);
    VFree(gbk);
    return 0;
}
