// Parsers of the transit, driving and walking replies; their step texts are in CJsonRouteTexts.cpp.
#include <cjson/cJSON.h>

#include "engine/services/CJsonRouteReplies.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

using P = CJsonReplyParser;

// A node that is no object leaves *out untouched, so a reply without "start" or "end" still parses
// and the record keeps what it held.
void parseRouteNode(const cJSON* node, tag_RouteNode* out) {
    if (!cJSON_IsObject(node)) return;
    int busStop = 0;
    // Only the value 1 marks a bus stop; 0 or 2 clears the flag, and an unreadable member leaves
    // it as it was.
    if (P::GetInt(node, "bus_stop", &busStop)) out->isBusStop = busStop == 1;
    GetField(node, "uid", out->uid);
    GetField(node, "wd", out->name);
    P::GetGeo(node, "pt", &out->point);
}

/// The end of a transit ride or change point, read from one of the change point's parts.
int parseStopSide(const cJSON* side, char (&name)[100], char (&uid)[32], CComplexPt* point) {
    if (!cJSON_IsObject(side)) return 0;
    GetField(side, "name", name);
    GetField(side, "uid", uid);
    P::GetGeo(side, "geo", point);
    return 1;
}

}  // namespace

int CJsonRouteReplies::ParseBusLine(const cJSON* item, tag_BusLine* out) {
    if (!cJSON_IsObject(item)) return 0;
    OptInt(item, "distance", &out->distance);
    GetField(item, "ed_uid", out->getOffUid);
    GetField(item, "st_uid", out->getOnUid);
    GetField(item, "name", out->name);
    OptInt(item, "station_num", &out->stopCount);
    OptInt(item, "type", &out->lineType);
    GetGeo(item, "geo", &out->line);
    return 1;
}

int CJsonRouteReplies::ParseBusTransStop(const cJSON* item, tag_BusTransStop* out) {
    if (!cJSON_IsObject(item)) return 0;
    // "getOn", "getOff" and "walk" are all required. A failure at the second or third returns 0
    // with the earlier fields already written, so callers must go by the return value and not by
    // the record.
    if (!parseStopSide(Member(item, "getOn"), out->getOnName, out->getOnUid, &out->getOnPoint)) return 0;
    if (!parseStopSide(Member(item, "getOff"), out->getOffName, out->getOffUid, &out->getOffPoint)) return 0;
    const cJSON* walk = ObjectMember(item, "walk");
    if (!walk) return 0;
    OptInt(walk, "direction", &out->walkDirection);
    OptInt(walk, "distance", &out->walkDistance);
    GetGeo(walk, "geo", &out->walkLine);
    return 1;
}

int CJsonRouteReplies::ParseBusLines(const cJSON* array, CVArray<tag_BusLine>* out) {
    if (!cJSON_IsArray(array)) return 0;
    AppendEach(array, *out, ParseBusLine);
    return 1;
}

int CJsonRouteReplies::ParseBusTransStops(const cJSON* array, CVArray<tag_BusTransStop>* out) {
    if (!cJSON_IsArray(array)) return 0;
    AppendEach(array, *out, ParseBusTransStop);
    return 1;
}

// Both members are arrays of arrays. Entry k of "lines" is one list of rides and entry k of
// "stops" holds its change points; formatPlan pairs the two by index.
int CJsonRouteReplies::ParseBusRoute(const cJSON* plan, tag_BusRoute* out) {
    const cJSON* lines = ArrayMember(plan, "lines");
    if (!lines) return 0;
    AppendEach(lines, out->rides, ParseBusLines);
    const cJSON* stops = ArrayMember(plan, "stops");
    if (!stops) return 0;
    AppendEach(stops, out->stops, ParseBusTransStops);
    return 1;
}

int CJsonRouteReplies::ParseTransit(const cJSON* root, tag_BusRouteRst* out) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    OptInt(result, "total", &out->total);
    OptInt(result, "sy", &out->sySent);
    // The values 2, 3 and 4 map to themselves plus two, so sy 3 gives planType 5; anything else,
    // such as 0 or 7, gives 3.
    switch (out->sySent) {
        case 4:
            out->planType = 6;
            break;
        case 3:
            out->planType = 5;
            break;
        case 2:
            out->planType = 4;
            break;
        default:
            out->planType = 3;
            break;
    }
    parseRouteNode(Member(result, "start"), &out->start);
    parseRouteNode(Member(result, "end"), &out->end);
    // "content" stands beside "result" in the root, not inside it. Without it the call fails,
    // although the header fields above are already filled.
    const cJSON* content = ArrayMember(root, "content");
    if (!content) return 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, content) {
        // A plan that fails to parse is skipped and the rest go on. The continue is needed because
        // the last element of out->plans would then be an earlier plan, or none.
        if (!AppendParsed(out->plans, [&](tag_BusRoute& plan) { return ParseBusRoute(item, &plan); })) continue;
        const tag_BusRoute& plan = out->plans[out->plans.GetSize() - 1];
        // Only the first alternative of each plan is looked at. One ride of line type 1 sets the
        // flag for the whole reply, and later plans do not clear it.
        if (!out->hasSubway && plan.rides.GetSize() > 0) {
            const CVArray<tag_BusLine>& first = plan.rides[0];
            for (int i = 0; i < first.GetSize(); ++i)
                if (first[i].lineType == 1) out->hasSubway = 1;
        }
    }
    // Runs after all plans are in; -1 means every plan, up to the "total" read above.
    FormatTransitText(-1, out);
    return 1;
}

// Mode 0 selects the driving action texts in SetActionText.
int CJsonRouteReplies::ParseDriving(const cJSON* root, tag_CarRouteRst* out) { return ParseCarRoute(root, out, 0); }

// Mode 2 selects the walking action texts; the reply's shape is otherwise read as for driving.
int CJsonRouteReplies::ParseWalking(const cJSON* root, tag_CarRouteRst* out) { return ParseCarRoute(root, out, 2); }

int CJsonRouteReplies::ParseKeyPoint(const cJSON* item, tag_CarRouteKeyPt* out, int mode) {
    if (!cJSON_IsObject(item)) return 0;
    OptInt(item, "a", &out->angle);
    GetGeo(item, "pt", &out->point);
    OptInt(item, "rt", &out->action);
    OptInt(item, "tt", &out->turn);
    // Must follow the reads of "rt" and "tt", whose values it uses as table indexes.
    SetActionText(out, mode);
    return 1;
}

int CJsonRouteReplies::ParseLink(const cJSON* item, tag_Link* out) {
    if (!cJSON_IsObject(item)) return 0;
    GetField(item, "n", out->roadName);
    OptInt(item, "t", &out->roadType);
    // Must follow the read of "t": the text is looked up from roadType, and roadName later falls
    // back on it for unnamed roads.
    SetRoadTypeText(out);
    OptInt(item, "d", &out->distance);
    GetGeo(item, "g", &out->line);
    return 1;
}

int CJsonRouteReplies::ParseCarRouteContent(const cJSON* content, tag_CarRoute* out, int mode) {
    if (!cJSON_IsObject(content)) return 0;
    OptInt(content, "dis", &out->distance);
    OptInt(content, "time", &out->time);
    // Both arrays must be present, but either may be empty; distance and time stay written when
    // one is missing.
    const cJSON* kps = ArrayMember(content, "kps");
    if (!kps) return 0;
    AppendEach(kps, out->keyPoints,
               [mode](const cJSON* item, tag_CarRouteKeyPt* kp) { return ParseKeyPoint(item, kp, mode); });
    const cJSON* rss = ArrayMember(content, "rss");
    if (!rss) return 0;
    AppendEach(rss, out->links, ParseLink);
    return 1;
}

int CJsonRouteReplies::ParseCarRoute(const cJSON* root, tag_CarRouteRst* out, int mode) {
    // The reply's header members stand in "result", as in the transit reply.
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    OptInt(result, "total", &out->total);
    if (const cJSON* city = ObjectMember(result, "start_city")) ParseCityItem(city, &out->startCity);
    if (const cJSON* cities = ArrayMember(result, "end_city"))
        ParseCityItem(cJSON_GetArrayItem(cities, 0), &out->endCity);
    int sy = 0;
    // sySent keeps the value as sent while policy is capped at 3: sy 5 gives 5 and 3, sy 2 gives 2
    // and 2. Without "sy" both keep their values.
    if (GetInt(result, "sy", &sy)) {
        out->sySent = sy;
        out->policy = sy > 3 ? 3 : sy;
    }
    parseRouteNode(Member(result, "start"), &out->start);
    // Here "end" is an array, unlike the single object of the transit reply, and its last element
    // is taken as the destination. An empty array leaves out->end unchanged.
    if (const cJSON* ends = ArrayMember(result, "end")) {
        int n = cJSON_GetArraySize(ends);
        if (n > 0) parseRouteNode(cJSON_GetArrayItem(ends, n - 1), &out->end);
    }
    if (!ParseCarRouteContent(ObjectMember(root, "content"), &out->route, mode)) return 0;
    // The texts need the key points, links and their table texts, so this comes after the content
    // is parsed. Any other mode would yield a route without step texts.
    if (mode == 0 || mode == 2) FormatCarRouteText(out);
    JoinLinks(&out->route);
    return 1;
}

// Puts the last point of each link in front of the next link's first part, so that neighbouring
// lines meet. With one link ending at (5,5) and the next running (7,7), (9,9), the latter becomes
// (5,5), (7,7), (9,9). Call it once per route: a second call would insert the points again.
void CJsonRouteReplies::JoinLinks(tag_CarRoute* route) {
    CVArray<tag_Link>& links = route->links;
    for (int i = 1; i < links.GetSize(); ++i) {
        const CComplexPt& prev = links[i - 1].line;
        int parts = prev.GetPartCount();
        if (parts < 1) continue;
        int count = prev.GetPartPointCount(parts - 1);
        CVPointArray* first = links[i].line.GetPart(0);
        // Nothing is inserted when the previous link's last part is empty or this link has no
        // part; the loop then goes on with the next pair.
        if (count < 1 || !first) continue;
        first->InsertAt(0, prev.GetPoint(parts - 1, count - 1));
    }
}

}  // namespace zazengine
