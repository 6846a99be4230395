// The engine's stateless reader of the map service's JSON replies (cJSON trees of GBK text): member
// readers shared by every parser, and one parser per result type filling the records of CityPoiRecords.h,
// RouteRecords.h and SmallResultRecords.h. Every parser returns 1 on success and 0 when a required member
// is missing or of the wrong kind; a record left by a failed parse is partly filled and destroys cleanly.
// Member lookup ignores case. Main thread (or any one thread at a time).
#pragma once

#include "engine/services/CityPoiRecords.h"
#include "engine/services/RouteRecords.h"
#include "engine/services/SmallResultRecords.h"

struct cJSON;

namespace zazengine {

class CJsonReplyParser {
  public:
    // Member readers. A null or non-object argument, or a missing name, gives the failure result.

    /// 1 and the number's value toward zero, saturated at the 32-bit limits; else 0 and 0.
    static int GetInt(const cJSON* object, const char* name, int* out);
    /// The same reading through the number's double value.
    static int GetNumberAsInt(const cJSON* object, const char* name, int* out);
    /// 1 and the magnitude of the number without its fraction, saturated at 4,294,967,295; else 0 and 0.
    static int GetNumberAsDouble(const cJSON* object, const char* name, double* out);
    /// 1 and the item's integer when it is a number; else 0 and the output untouched.
    static int GetArrayInt(const cJSON* array, int index, int* out);
    /// Copies a string member into a field of `size` bytes: at most size - 1 bytes, never splitting a
    /// two-byte GBK character, always followed by a zero. With dropRepeats the text first goes through
    /// DropRepeatedParts. 0 (buffer untouched) when the member is not a string or size is below 2.
    static int GetString(const cJSON* object, const char* name, char* buffer, int size, bool dropRepeats = false);
    /// A compressed point string: exactly 15 characters is a point; longer texts are a polygon or a
    /// polyline by the character at index 32 (when the text has one), else a point when they start with
    /// "." and hold ";" at index 14. Anything else gives 0 and leaves the geometry as it was.
    static int GetGeo(const cJSON* object, const char* name, CComplexPt* out);
    /// "result"."error" (0 first).
    static int ParseError(const cJSON* root, int* out);
    /// "result"."type"; the output is written only on success.
    static int ParseResultType(const cJSON* root, int* out);
    /// Ends the text at its first byte of 0x80 or above.
    static void CutAtNonAscii(char* text);
    /// Drops every ";"-separated part equal to the last part kept (the first compared with the empty text).
    static void DropRepeatedParts(char* text);
    /// Number of a POI extension source; -1 for null or an unknown name.
    static int GetExtSourceType(const char* name);

    // POI, city and small replies.
    static int ParseLocation(const cJSON* root, tag_LocationRst* out);
    static int ParseCurrentCity(const cJSON* root, tag_MapCityInfo* out);
    static int ParseCityInfo(const cJSON* root, tag_MapCityInfo* out);
    static int ParsePoiDetail(const cJSON* root, tag_PoiDetailRst* out);
    static int ParsePoiExt(const cJSON* ext, tag_PoiExtInfo* out);
    static int ParseBusLineInfo(const cJSON* item, tag_BusLineInfo* out);
    static int ParseCityListReply(const cJSON* root, tag_CityListRst* out);
    /// Appends every object item that parses; 0 when the argument is not an array.
    static int ParseCityList(const cJSON* array, CVArray<tag_CityInfo>* out);
    static int ParseCityItem(const cJSON* item, tag_CityInfo* out);
    static int ParsePoiList(const cJSON* root, tag_PoiSearchRst* out);
    static int ParsePoiListWithCenter(const cJSON* root, tag_PoiSearchRst* out);
    static int ParsePoiListInBounds(const cJSON* root, tag_PoiSearchRst* out);
    static int ParseMultiPoiList(const cJSON* root, tag_MultiPoiRst* out);
    static int ParsePoiItem(const cJSON* item, tag_PoiInfo* out);
    static int ParseRouteAddr(const cJSON* root, tag_RouteAddrRst* out);
    static int ParseBusLineList(const cJSON* root, tag_BusLineRst* out);
    static int ParseBusLineDetail(const cJSON* item, tag_BusLineDetail* out);
    static int ParsePointReply(const cJSON* root, tag_PointRst* out);
    static int ParseFirstPoiPoint(const cJSON* root, int value, tag_FirstPoiPoint* out);
    static int ParsePointTitle(const cJSON* root, tag_PoiInfo* out);
    static int ParseUrlReply(const cJSON* root, CVString* out);
    /// Zeroes the record first; a non-zero "result"."error" gives status 11 and 1.
    static int ParseGeocode(const cJSON* root, tag_GeocodeRst* out, int* status);
    /// The record is assigned only when the whole reply parsed; status 0 then.
    static int ParseReverseGeocode(const cJSON* root, tag_PoiSearchRst* out, int* status);
    static int ParseSuggestion(const cJSON* root, tag_SuggestionResult* out);
    static int ParsePoiBkgData(const cJSON* root, tag_PoiBkgDataRst* out);

    // Offline replies.
    /// The offline task list (type 507): 1 when "result"."error" is 0 (or missing) and "content" is an
    /// array; items lacking a member are left out. The list is emptied first.
    static int ParseOfflineTasks(const cJSON* root, CVArray<tag_OfflineTask>* out);
    /// The version triple: 1 when all three were read; stops at the first missing one (those before it
    /// stay), in the order picture, task, city.
    static int ParseVersions(const cJSON* root, tag_OfflineVersions* out);

    // Route replies, with their step texts.
    static int ParseTransit(const cJSON* root, tag_BusRouteRst* out);
    static int ParseBusRoute(const cJSON* plan, tag_BusRoute* out);
    static int ParseBusLines(const cJSON* array, CVArray<tag_BusLine>* out);
    static int ParseBusTransStops(const cJSON* array, CVArray<tag_BusTransStop>* out);
    static int ParseBusLine(const cJSON* item, tag_BusLine* out);
    static int ParseBusTransStop(const cJSON* item, tag_BusTransStop* out);
    /// Texts of plan `plan`, or of every plan for -1.
    static void FormatTransitText(int plan, tag_BusRouteRst* result);
    static int ParseDriving(const cJSON* root, tag_CarRouteRst* out);
    static int ParseWalking(const cJSON* root, tag_CarRouteRst* out);
    /// Mode 0 driving, 2 walking.
    static int ParseCarRoute(const cJSON* root, tag_CarRouteRst* out, int mode);
    static int ParseCarRouteContent(const cJSON* content, tag_CarRoute* out, int mode);
    static int ParseKeyPoint(const cJSON* item, tag_CarRouteKeyPt* out, int mode);
    static int ParseLink(const cJSON* item, tag_Link* out);
    static void FormatCarRouteText(tag_CarRouteRst* result);
    /// The action text of the key point's code (driving table for mode 0, walking for 2) and its turn text;
    /// codes past the tables leave the fields empty.
    static void SetActionText(tag_CarRouteKeyPt* keyPoint, int mode);
    static void SetRoadTypeText(tag_Link* link);
    /// Puts the last point of each link before the first point of the next, so consecutive links meet.
    static void JoinLinks(tag_CarRoute* route);
    /// Below 1 metre the output is left as it is; up to 999 "%d米" to the nearest ten (10 at least);
    /// from 1000 "%.1f公里" in single precision.
    static void FormatDistance(int metres, CVString* out);
};

}  // namespace zazengine
