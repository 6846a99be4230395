// The parser's reply readers hand each reply to the reader of its family.
#include "engine/services/CJsonReplyParser.h"

#include "engine/services/CJsonOfflineReplies.h"
#include "engine/services/CJsonPoiReplies.h"
#include "engine/services/CJsonRouteReplies.h"
#include "engine/services/CJsonSmallReplies.h"

namespace zazengine {

// Gives callers a single class for reading replies by passing each call, arguments unchanged, to
// the method of the same name in the POI, small, offline or route reader class. Results come back
// untouched, and no argument is checked or state kept here. The class name in front of each call
// matters: without it the method would call itself without end. The POI readers also use this
// class in return, for the shared member readers and for some of their item parsers.
int CJsonReplyParser::ParsePoiItem(const cJSON* item, tag_PoiInfo* out) {
    return CJsonPoiReplies::ParsePoiItem(item, out);
}
// Of the three single-list readers, this one also reads the search keyword and marks the record
// with status 0.
int CJsonReplyParser::ParsePoiList(const cJSON* root, tag_PoiSearchRst* out) {
    return CJsonPoiReplies::ParsePoiList(root, out);
}
// Marks the record with status 2 and does not turn suggestions into search-engine results, unlike
// the two other list readers.
int CJsonReplyParser::ParsePoiListInBounds(const cJSON* root, tag_PoiSearchRst* out) {
    return CJsonPoiReplies::ParsePoiListInBounds(root, out);
}
// Marks the record with status 1 and needs the "center" POIs as well, so a reply that ParsePoiList
// accepts can be refused here.
int CJsonReplyParser::ParsePoiListWithCenter(const cJSON* root, tag_PoiSearchRst* out) {
    return CJsonPoiReplies::ParsePoiListWithCenter(root, out);
}
// One unusable entry in "result_array" makes the whole reply fail, since the totals are kept by
// position.
int CJsonReplyParser::ParseMultiPoiList(const cJSON* root, tag_MultiPoiRst* out) {
    return CJsonPoiReplies::ParseMultiPoiList(root, out);
}
// Reads the short form of a line found in a POI's "blinfo": address, name and uid.
// ParseBusLineDetail reads the full form with its stations.
int CJsonReplyParser::ParseBusLineInfo(const cJSON* item, tag_BusLineInfo* out) {
    return CJsonPoiReplies::ParseBusLineInfo(item, out);
}
int CJsonReplyParser::ParsePoiExt(const cJSON* ext, tag_PoiExtInfo* out) {
    return CJsonPoiReplies::ParsePoiExt(ext, out);
}
// The reader calls its own ParsePoiExt for the "ext" member, so a change made in the forwarder
// above would not affect detail replies.
int CJsonReplyParser::ParsePoiDetail(const cJSON* root, tag_PoiDetailRst* out) {
    return CJsonPoiReplies::ParsePoiDetail(root, out);
}
int CJsonReplyParser::ParseCityItem(const cJSON* item, tag_CityInfo* out) {
    return CJsonPoiReplies::ParseCityItem(item, out);
}
// The route-candidate reader comes through here for sides that are city lists, so this forwarder
// has callers inside the POI family too.
int CJsonReplyParser::ParseCityList(const cJSON* array, CVArray<tag_CityInfo>* out) {
    return CJsonPoiReplies::ParseCityList(array, out);
}
// Takes the whole reply and needs its "result" object, whereas ParseCityList takes the bare array.
int CJsonReplyParser::ParseCityListReply(const cJSON* root, tag_CityListRst* out) {
    return CJsonPoiReplies::ParseCityListReply(root, out);
}
// Fills the same record type as ParseCityInfo but from different member names, so the two are not
// interchangeable for one reply. The level, centre and uid are not touched here.
int CJsonReplyParser::ParseCurrentCity(const cJSON* root, tag_MapCityInfo* out) {
    return CJsonPoiReplies::ParseCurrentCity(root, out);
}
int CJsonReplyParser::ParseCityInfo(const cJSON* root, tag_MapCityInfo* out) {
    return CJsonPoiReplies::ParseCityInfo(root, out);
}
// Success does not mean candidates were found, as a reply without "content" also returns 1; the
// start and end counts tell.
int CJsonReplyParser::ParseRouteAddr(const cJSON* root, tag_RouteAddrRst* out) {
    return CJsonPoiReplies::ParseRouteAddr(root, out);
}
int CJsonReplyParser::ParseBusLineDetail(const cJSON* item, tag_BusLineDetail* out) {
    return CJsonPoiReplies::ParseBusLineDetail(item, out);
}
// Fails when either "result" or "content" is missing, while an empty "content" array is a success
// with no lines.
int CJsonReplyParser::ParseBusLineList(const cJSON* root, tag_BusLineRst* out) {
    return CJsonPoiReplies::ParseBusLineList(root, out);
}
int CJsonReplyParser::ParsePointReply(const cJSON* root, tag_PointRst* out) {
    return CJsonSmallReplies::ParsePointReply(root, out);
}
int CJsonReplyParser::ParseFirstPoiPoint(const cJSON* root, int value, tag_FirstPoiPoint* out) {
    return CJsonSmallReplies::ParseFirstPoiPoint(root, value, out);
}
int CJsonReplyParser::ParsePointTitle(const cJSON* root, tag_PoiInfo* out) {
    return CJsonSmallReplies::ParsePointTitle(root, out);
}
int CJsonReplyParser::ParseUrlReply(const cJSON* root, CVString* out) {
    return CJsonSmallReplies::ParseUrlReply(root, out);
}
int CJsonReplyParser::ParseGeocode(const cJSON* root, tag_GeocodeRst* out, int* status) {
    return CJsonSmallReplies::ParseGeocode(root, out, status);
}
int CJsonReplyParser::ParseReverseGeocode(const cJSON* root, tag_PoiSearchRst* out, int* status) {
    return CJsonSmallReplies::ParseReverseGeocode(root, out, status);
}
int CJsonReplyParser::ParseSuggestion(const cJSON* root, tag_SuggestionResult* out) {
    return CJsonSmallReplies::ParseSuggestion(root, out);
}
int CJsonReplyParser::ParsePoiBkgData(const cJSON* root, tag_PoiBkgDataRst* out) {
    return CJsonSmallReplies::ParsePoiBkgData(root, out);
}
int CJsonReplyParser::ParseLocation(const cJSON* root, tag_LocationRst* out) {
    return CJsonSmallReplies::ParseLocation(root, out);
}
int CJsonReplyParser::ParseOfflineTasks(const cJSON* root, CVArray<tag_OfflineTask>* out) {
    return CJsonOfflineReplies::ParseOfflineTasks(root, out);
}
int CJsonReplyParser::ParseVersions(const cJSON* root, tag_OfflineVersions* out) {
    return CJsonOfflineReplies::ParseVersions(root, out);
}
int CJsonReplyParser::ParseBusLine(const cJSON* item, tag_BusLine* out) {
    return CJsonRouteReplies::ParseBusLine(item, out);
}
int CJsonReplyParser::ParseBusTransStop(const cJSON* item, tag_BusTransStop* out) {
    return CJsonRouteReplies::ParseBusTransStop(item, out);
}
int CJsonReplyParser::ParseBusLines(const cJSON* array, CVArray<tag_BusLine>* out) {
    return CJsonRouteReplies::ParseBusLines(array, out);
}
int CJsonReplyParser::ParseBusTransStops(const cJSON* array, CVArray<tag_BusTransStop>* out) {
    return CJsonRouteReplies::ParseBusTransStops(array, out);
}
int CJsonReplyParser::ParseBusRoute(const cJSON* plan, tag_BusRoute* out) {
    return CJsonRouteReplies::ParseBusRoute(plan, out);
}
int CJsonReplyParser::ParseTransit(const cJSON* root, tag_BusRouteRst* out) {
    return CJsonRouteReplies::ParseTransit(root, out);
}
int CJsonReplyParser::ParseDriving(const cJSON* root, tag_CarRouteRst* out) {
    return CJsonRouteReplies::ParseDriving(root, out);
}
int CJsonReplyParser::ParseWalking(const cJSON* root, tag_CarRouteRst* out) {
    return CJsonRouteReplies::ParseWalking(root, out);
}
// The mode travels unchanged to the route reader and has to be the same one given for the rest of
// the route, as it selects the table of action texts.
int CJsonReplyParser::ParseKeyPoint(const cJSON* item, tag_CarRouteKeyPt* out, int mode) {
    return CJsonRouteReplies::ParseKeyPoint(item, out, mode);
}
int CJsonReplyParser::ParseLink(const cJSON* item, tag_Link* out) { return CJsonRouteReplies::ParseLink(item, out); }
int CJsonReplyParser::ParseCarRouteContent(const cJSON* content, tag_CarRoute* out, int mode) {
    return CJsonRouteReplies::ParseCarRouteContent(content, out, mode);
}
int CJsonReplyParser::ParseCarRoute(const cJSON* root, tag_CarRouteRst* out, int mode) {
    return CJsonRouteReplies::ParseCarRoute(root, out, mode);
}
// C++ lets a void method return a void call, which keeps this and the text formatters below in the
// same shape as the other forwarders.
void CJsonReplyParser::JoinLinks(tag_CarRoute* route) { return CJsonRouteReplies::JoinLinks(route); }
void CJsonReplyParser::SetActionText(tag_CarRouteKeyPt* keyPoint, int mode) {
    return CJsonRouteReplies::SetActionText(keyPoint, mode);
}
void CJsonReplyParser::SetRoadTypeText(tag_Link* link) { return CJsonRouteReplies::SetRoadTypeText(link); }
void CJsonReplyParser::FormatDistance(int metres, CVString* out) {
    return CJsonRouteReplies::FormatDistance(metres, out);
}
void CJsonReplyParser::FormatTransitText(int plan, tag_BusRouteRst* result) {
    return CJsonRouteReplies::FormatTransitText(plan, result);
}
void CJsonReplyParser::FormatCarRouteText(tag_CarRouteRst* result) {
    return CJsonRouteReplies::FormatCarRouteText(result);
}

}  // namespace zazengine
