// The reply readers of one family (transit, driving and walking routes and their step texts), reached through
// CJsonReplyParser, whose header says what each answers. Stateless; the shared member readers come from the parser.
// Main thread (or any one thread at a time).
#pragma once

#include "engine/services/CJsonReplyParser.h"

namespace zazengine {

class CJsonRouteReplies : private CJsonReplyParser {
  public:
    static int ParseBusLine(const cJSON* item, tag_BusLine* out);
    static int ParseBusTransStop(const cJSON* item, tag_BusTransStop* out);
    static int ParseBusLines(const cJSON* array, CVArray<tag_BusLine>* out);
    static int ParseBusTransStops(const cJSON* array, CVArray<tag_BusTransStop>* out);
    static int ParseBusRoute(const cJSON* plan, tag_BusRoute* out);
    static int ParseTransit(const cJSON* root, tag_BusRouteRst* out);
    static int ParseDriving(const cJSON* root, tag_CarRouteRst* out);
    static int ParseWalking(const cJSON* root, tag_CarRouteRst* out);
    static int ParseKeyPoint(const cJSON* item, tag_CarRouteKeyPt* out, int mode);
    static int ParseLink(const cJSON* item, tag_Link* out);
    static int ParseCarRouteContent(const cJSON* content, tag_CarRoute* out, int mode);
    static int ParseCarRoute(const cJSON* root, tag_CarRouteRst* out, int mode);
    static void JoinLinks(tag_CarRoute* route);
    static void SetActionText(tag_CarRouteKeyPt* keyPoint, int mode);
    static void SetRoadTypeText(tag_Link* link);
    static void FormatDistance(int metres, CVString* out);
    static void FormatTransitText(int plan, tag_BusRouteRst* result);
    static void FormatCarRouteText(tag_CarRouteRst* result);
};

}  // namespace zazengine
