// Parsers of POI lists, POI details, cities, route candidates and bus lines.
#include <cjson/cJSON.h>

#include "engine/services/CJsonPoiReplies.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

using P = CJsonReplyParser;

// Turns the cJSON trees of POI, city, route-candidate and bus-line replies into the caller's
// records. The readers that take a whole reply look up its "result" or "content" section, return 0
// when a section they require is absent, and pass the elements of its arrays to the item readers.
// The three POI list readers share parseListHeader and parseContent and differ in their flags and
// status number. Nothing is kept between calls. Values are written as they are found, so a return
// of 0 can leave a record partly filled.
int isOne(const cJSON* object, const char* name) {
    int v = 0;
    // GetInt drops the fraction, so 1.7 counts as set, while the text "1" and the JSON value true
    // do not, because they are not numbers.
    return P::GetInt(object, name, &v) && v == 1 ? 1 : 0;
}

void appendStrings(const cJSON* array, CVStringArray* out) {
    const cJSON* item = nullptr;
    // The cJSON loop runs zero times for a null array, so callers can pass the result of
    // ArrayMember without testing it.
    cJSON_ArrayForEach(item, array) {
        if (cJSON_IsString(item)) out->SetAtGrow(out->GetSize(), CVString(item->valuestring));
    }
}

/// Fills the parts every POI list reply shares: total, keyword correction, search-engine results,
/// suggested queries and the page's POIs. Returns 0 when "result" is not an object.
int parseListHeader(const cJSON* root, tag_PoiSearchRst* out, bool keyword, bool suggestOverEmptySe) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    OptInt(result, "total", &out->total);
    // GetInt writes 0 when the member is missing, so it reads into a local and the record's flag
    // changes only when "op_gel" is a number.
    int corrected = 0;
    if (P::GetInt(result, "op_gel", &corrected)) out->keywordCorrected = corrected != 0;
    if (keyword) GetField(result, "wd", out->keyword);
    if (const cJSON* psrs = ObjectMember(root, "psrs")) {
        // This is the count the reply states; it is not derived from the strings appended below.
        OptInt(psrs, "SENum", &out->seCount);
        appendStrings(ArrayMember(psrs, "SEResult"), &out->seResults);
    }
    if (const cJSON* suggest = ArrayMember(root, "suggest_query")) {
        // The count takes in every element, while the loop keeps just those with a string "query":
        // three elements, one without it, give a count of 3 and two queries.
        out->suggestCount = cJSON_GetArraySize(suggest);
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, suggest) {
            if (const char* query = StringMember(item, "query"))
                out->suggestQueries.SetAtGrow(out->suggestQueries.GetSize(), CVString(query));
        }
    }
    // The suggestions stand in for the search-engine results when none were counted. This has to
    // come after both blocks above, since it tests the count from "psrs" and copies the finished
    // query list.
    if (suggestOverEmptySe && out->seCount == 0) {
        out->seCount = out->suggestCount;
        out->seResults.Copy(out->suggestQueries);
    }
    return 1;
}

// P::ParsePoiItem goes through the public parser and comes back to ParsePoiItem below, which
// answers 0 for an element that is not an object.
void parsePoiArray(const cJSON* array, CVArray<tag_PoiInfo>* out) { AppendEach(array, *out, P::ParsePoiItem); }

void parseContent(const cJSON* root, tag_PoiSearchRst* out) {
    const cJSON* content = ArrayMember(root, "content");
    // A reply without "content" is not a failure: the list readers ignore this step and still
    // return 1, with the page count and POIs as they were.
    if (!content) return;
    // Counts the raw elements of the array, before any of them is parsed.
    out->pageCount = cJSON_GetArraySize(content);
    parsePoiArray(content, &out->pois);
}

// Shared by the lists of a POI extension, whose second text is named "info" or "link"; textName
// says which to read.
void parseExtItems(const cJSON* array, const char* textName, CVArray<tag_PoiExtItem>* out) {
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
        const char* title = StringMember(item, "title");
        const char* text = StringMember(item, textName);
        // Both texts are required, so an entry with a title alone is dropped. Elements that are
        // not objects end here too, because StringMember gives null for them.
        if (!title || !text) continue;
        tag_PoiExtItem e;
        e.title = title;
        e.text = text;
        out->SetAtGrow(out->GetSize(), e);
    }
}

void parseRpAddrPois(const cJSON* array, CVArray<tag_RPAddrPoi>* out) {
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
        if (!cJSON_IsObject(item)) continue;
        AppendParsed(*out, [&](tag_RPAddrPoi& poi) {
            GetField(item, "uid", poi.uid);
            GetField(item, "name", poi.name);
            GetField(item, "addr", poi.addr, true);
            // The result is ignored, so a candidate whose position is missing or unreadable is
            // still listed, with its point as the new record had it.
            P::GetGeo(item, "geo", &poi.point);
            return 1;
        });
    }
}

/// One side ("start" or "end") of the candidates: a city list or candidate points.
void parseRouteAddrSide(const cJSON* side, bool cityList, CVArray<tag_CityInfo>* cities, CVArray<tag_RPAddrPoi>* points,
                        int* count, int* settled) {
    if (cityList) {
        // ParseCityList answers 0 when the side is missing or not an array, and the count then
        // keeps its earlier value.
        if (P::ParseCityList(side, cities)) *count = cities->GetSize();
        return;
    }
    parseRpAddrPois(side, points);
    *count = points->GetSize();
    // A single candidate leaves nothing to choose, so the side counts as settled even if
    // "prio_flag" did not say so. With two candidates the flag keeps what ParseRouteAddr read.
    if (*count == 1) *settled = 1;
}

}  // namespace

// Fails only for an element that is not an object; a POI lacking some of its members is still
// accepted.
int CJsonPoiReplies::ParsePoiItem(const cJSON* item, tag_PoiInfo* out) {
    if (!cJSON_IsObject(item)) return 0;
    GetGeo(item, "geo", &out->point);
    OptInt(item, "poiType", &out->poiTypeSent);
    GetField(item, "name", out->name);
    GetField(item, "uid", out->uid);
    // A local takes the number because GetNumberAsInt writes 0 on failure, which would overwrite
    // the record's distance.
    int dis = 0;
    if (GetNumberAsInt(item, "dis", &dis)) out->distance = dis;
    GetField(item, "addr", out->addr, true);
    // The number ends at the first non-ASCII byte, so a phone number followed by Chinese text
    // keeps just the digits and signs before it.
    if (GetField(item, "tel", out->tel)) CutAtNonAscii(out->tel);
    if (isOne(item, "detail")) out->hasDetail = 1;
    // The number as sent stays in poiTypeSent, while poiType is held to 0 to 4: a sent 7 leaves
    // poiTypeSent at 7 and poiType at 0.
    out->poiType = out->poiTypeSent >= 0 && out->poiTypeSent <= 4 ? out->poiTypeSent : 0;
    return 1;
}

// The variant that reads the keyword "wd" and lets suggestions replace empty search-engine
// results. Status is set before the check, so it is present even when 0 is returned.
int CJsonPoiReplies::ParsePoiList(const cJSON* root, tag_PoiSearchRst* out) {
    out->status = 0;
    if (!parseListHeader(root, out, true, true)) return 0;
    parseContent(root, out);
    return 1;
}

// Reads neither the keyword nor the fallback: with no search-engine results the count stays 0,
// though the suggestions themselves are still stored.
int CJsonPoiReplies::ParsePoiListInBounds(const cJSON* root, tag_PoiSearchRst* out) {
    out->status = 2;
    if (!parseListHeader(root, out, false, false)) return 0;
    parseContent(root, out);
    return 1;
}

int CJsonPoiReplies::ParsePoiListWithCenter(const cJSON* root, tag_PoiSearchRst* out) {
    out->status = 1;
    if (!parseListHeader(root, out, false, true)) return 0;
    parseContent(root, out);
    // A missing "center" passes through as null and makes ArrayMember return null, so one test
    // covers both levels.
    const cJSON* poi = ArrayMember(ObjectMember(root, "center"), "poi");
    // The centre's POIs are required here. By this point the header and the page's POIs are
    // already in the record, and they stay there when 0 is returned.
    if (!poi) return 0;
    parsePoiArray(poi, &out->centrePois);
    return 1;
}

// Reads several searches answered in one reply: "result_array" gives the totals and "content" an
// array of POIs per search. Status is set only once "result_array" is found.
int CJsonPoiReplies::ParseMultiPoiList(const cJSON* root, tag_MultiPoiRst* out) {
    const cJSON* entries = ArrayMember(ObjectMember(root, "result"), "result_array");
    if (!entries) return 0;
    out->status = 5;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, entries) {
        if (!cJSON_IsObject(entry)) return 0;
        int total = 0;
        // An entry without "total" still adds a 0, so the totals keep one number per entry and
        // their positions match the entries.
        GetInt(entry, "total", &total);
        out->totals.SetAtGrow(out->totals.GetSize(), total);
    }
    const cJSON* content = ArrayMember(root, "content");
    const cJSON* list = nullptr;
    cJSON_ArrayForEach(list, content) {
        if (!cJSON_IsArray(list)) continue;
        AppendParsed(out->lists, [&](CVArray<tag_PoiInfo>& pois) {
            parsePoiArray(list, &pois);
            // Appended together with its list, and counts the POIs actually stored in it rather
            // than the raw elements.
            out->pageCounts.SetAtGrow(out->pageCounts.GetSize(), pois.GetSize());
            return 1;
        });
    }
    return 1;
}

int CJsonPoiReplies::ParseBusLineInfo(const cJSON* item, tag_BusLineInfo* out) {
    if (!cJSON_IsObject(item)) return 0;
    GetField(item, "addr", out->addr, true);
    GetField(item, "name", out->name);
    GetField(item, "uid", out->uid);
    return 1;
}

int CJsonPoiReplies::ParsePoiExt(const cJSON* ext, tag_PoiExtInfo* out) {
    if (!cJSON_IsObject(ext)) return 0;
    // A missing or unknown "src_name" gives -1, which takes the ordinary branch below.
    out->sourceType = GetExtSourceType(StringMember(ext, "src_name"));
    parseExtItems(ArrayMember(ext, "detail_info"), "info", &out->details);
    parseExtItems(ArrayMember(ext, "title_link"), "link", &out->links);
    appendStrings(ArrayMember(ext, "pic"), &out->pictures);
    if (const char* price = StringMember(ext, "price")) out->price = price;
    const cJSON* around = ArrayMember(ext, "around_info");
    // Type 5 is "dt_stop" in the table of GetExtSourceType. For it "around_info" describes exits
    // and "line_info" is read as well; for other sources "around_info" is a plain list of titles
    // and texts.
    if (out->sourceType != 5) {
        parseExtItems(around, "info", &out->surroundings);
        return 1;
    }
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, ArrayMember(ext, "line_info")) {
        if (!cJSON_IsObject(item)) continue;
        tag_SubWayLineInfo line;
        GetField(item, "line_name", line.lineName);
        GetField(item, "terminals", line.terminals);
        GetField(item, "first_time", line.firstTime);
        GetField(item, "last_time", line.lastTime);
        GetField(item, "uid", line.uid);
        out->subwayLines.SetAtGrow(out->subwayLines.GetSize(), line);
    }
    cJSON_ArrayForEach(item, around) {
        if (!cJSON_IsObject(item)) continue;
        tag_SubWayAroundInfo exit;
        if (const char* s = StringMember(item, "exit_name")) exit.exitName = s;
        if (const char* s = StringMember(item, "exit_round")) exit.exitRound = s;
        if (const char* s = StringMember(item, "bs_info")) exit.busInfo = s;
        out->subwayExits.SetAtGrow(out->subwayExits.GetSize(), exit);
    }
    return 1;
}

int CJsonPoiReplies::ParsePoiDetail(const cJSON* root, tag_PoiDetailRst* out) {
    const cJSON* content = ObjectMember(root, "content");
    if (!content) return 0;
    tag_PoiInfo& poi = out->poi;
    // Stays 0 when "poiType" is missing, so such a POI is handled as type 0 while poiTypeSent
    // keeps its earlier value.
    int type = 0;
    if (GetInt(content, "poiType", &type)) poi.poiTypeSent = type;
    GetField(content, "uid", poi.uid);
    GetField(content, "name", poi.name);
    GetField(content, "addr", poi.addr, true);
    if (GetField(content, "tel", poi.tel)) CutAtNonAscii(poi.tel);
    GetField(content, "zip", poi.zip);
    GetGeo(content, "geo", &poi.point);
    // The extension is optional and its result is ignored, so it cannot fail the detail reply.
    if (const cJSON* ext = ObjectMember(content, "ext")) ParsePoiExt(ext, &out->ext);
    if (type < 0 || type > 4) {
        poi.poiType = 0;
        return 1;
    }
    poi.poiType = type;
    // Only types 1 and 3 carry bus lines, and for them "blinfo" is required: type 3 without it
    // returns 0, whereas type 2 returns 1 without looking for it.
    if (type != 1 && type != 3) return 1;
    const cJSON* lines = ArrayMember(content, "blinfo");
    if (!lines) return 0;
    AppendEach(lines, poi.busLines, ParseBusLineInfo);
    return 1;
}

int CJsonPoiReplies::ParseCityItem(const cJSON* item, tag_CityInfo* out) {
    if (!cJSON_IsObject(item)) return 0;
    OptInt(item, "code", &out->code);
    GetField(item, "name", out->name);
    OptInt(item, "num", &out->num);
    return 1;
}

int CJsonPoiReplies::ParseCityList(const cJSON* array, CVArray<tag_CityInfo>* out) {
    // An empty array is a success that adds nothing; 0 means the argument was null or not an
    // array.
    if (!cJSON_IsArray(array)) return 0;
    AppendEach(array, *out, ParseCityItem);
    return 1;
}

int CJsonPoiReplies::ParseCityListReply(const cJSON* root, tag_CityListRst* out) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    if (isOne(result, "current_null")) out->noCurrentCity = 1;
    // The size beforehand makes cityCount cover this reply alone: with 4 cities already held and 3
    // added, it becomes 3.
    int before = out->cities.GetSize();
    // The result is ignored, so a reply without "content" succeeds with a count of 0.
    ParseCityList(ArrayMember(root, "content"), &out->cities);
    out->cityCount = out->cities.GetSize() - before;
    return 1;
}

int CJsonPoiReplies::ParseCurrentCity(const cJSON* root, tag_MapCityInfo* out) {
    const cJSON* content = ObjectMember(root, "content");
    if (!content) return 0;
    GetField(content, "name", out->name);
    if (isOne(content, "sup_bus")) out->hasBus = 1;
    if (isOne(content, "sup_subway")) out->hasSubway = 1;
    if (isOne(content, "sup_lukuang")) out->hasTraffic = 1;
    OptInt(content, "type", &out->type);
    // Here the city code arrives as a number named "uid"; ParseCityInfo takes it from "code" and
    // reads "uid" as text.
    OptInt(content, "uid", &out->code);
    return 1;
}

int CJsonPoiReplies::ParseCityInfo(const cJSON* root, tag_MapCityInfo* out) {
    const cJSON* content = ObjectMember(root, "content");
    if (!content) return 0;
    GetField(content, "cname", out->name);
    OptInt(content, "city_type", &out->type);
    OptInt(content, "code", &out->code);
    OptInt(content, "level", &out->level);
    GetField(content, "uid", out->uid);
    GetGeo(content, "geo", &out->centre);
    if (isOne(content, "sup_bus")) out->hasBus = 1;
    if (isOne(content, "sup_subway")) out->hasSubway = 1;
    if (isOne(content, "sup_lukuang")) out->hasTraffic = 1;
    static const int kLevelOfType[] = {4, 11, 12, 13};
    // A level of 0 is replaced by one chosen from the city type, so type 2 without a level gets
    // 12. The range test keeps the index inside the four entries.
    if (out->level == 0 && out->type >= 0 && out->type <= 3) out->level = kLevelOfType[out->type];
    return 1;
}

int CJsonPoiReplies::ParseRouteAddr(const cJSON* root, tag_RouteAddrRst* out) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    const cJSON* cityList = ArrayMember(result, "city_list");
    const cJSON* prio = ArrayMember(result, "prio_flag");
    int v = 0;
    // In both arrays index 0 belongs to the start and index 1 to the end. These flags must be read
    // before the sides below, because they decide whether a side is parsed as cities or as points.
    if (GetArrayInt(cityList, 0, &v) && v == 1) out->startIsCityList = 1;
    if (GetArrayInt(cityList, 1, &(v = 0)) && v == 1) out->endIsCityList = 1;
    if (GetArrayInt(prio, 0, &(v = 0)) && v == 1) out->startSettled = 1;
    if (GetArrayInt(prio, 1, &(v = 0)) && v == 1) out->endSettled = 1;
    GetField(result, "s_wd", out->startKeyword);
    GetField(result, "e_wd", out->endKeyword);
    if (isOne(result, "if_nav")) out->canNavigate = 1;
    const cJSON* startCity = ObjectMember(result, "start_city");
    GetField(startCity, "cname", out->startCityName);
    OptInt(startCity, "code", &out->startCityCode);
    const cJSON* endCity = ObjectMember(result, "end_city");
    GetField(endCity, "cname", out->endCityName);
    OptInt(endCity, "code", &out->endCityCode);

    const cJSON* content = ObjectMember(root, "content");
    // A reply without candidates still succeeds with the flags, keywords and cities read so far.
    if (!content) return 1;
    parseRouteAddrSide(Member(content, "start"), out->startIsCityList, &out->startCities, &out->startPoints,
                       &out->startCount, &out->startSettled);
    parseRouteAddrSide(Member(content, "end"), out->endIsCityList, &out->endCities, &out->endPoints, &out->endCount,
                       &out->endSettled);
    return 1;
}

int CJsonPoiReplies::ParseBusLineDetail(const cJSON* item, tag_BusLineDetail* out) {
    if (!cJSON_IsObject(item)) return 0;
    GetField(item, "endTime", out->endTime);
    GetGeo(item, "geo", &out->line);
    if (isOne(item, "isMonTicket")) out->monthlyTicket = 1;
    OptInt(item, "maxPrice", &out->maxPrice);
    GetField(item, "name", out->name);
    GetField(item, "startTime", out->startTime);
    GetField(item, "uid", out->uid);
    const cJSON* stations = ArrayMember(item, "stations");
    // A line without a station array is refused, although its other members have already been
    // written.
    if (!stations) return 0;
    const cJSON* s = nullptr;
    cJSON_ArrayForEach(s, stations) {
        if (!cJSON_IsObject(s)) continue;
        AppendParsed(out->stations, [&](tag_BusStationInfo& station) {
            GetField(s, "name", station.name);
            GetField(s, "uid", station.uid);
            GetGeo(s, "geo", &station.point);
            return 1;
        });
    }
    return 1;
}

int CJsonPoiReplies::ParseBusLineList(const cJSON* root, tag_BusLineRst* out) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    OptInt(result, "total", &out->total);
    const cJSON* content = ArrayMember(root, "content");
    if (!content) return 0;
    // Counts every element of the array, including any that ParseBusLineDetail refuses for lacking
    // stations, so it can exceed the number of parsed lines.
    out->count = cJSON_GetArraySize(content);
    AppendEach(content, out->lines, ParseBusLineDetail);
    return 1;
}

}  // namespace zazengine
