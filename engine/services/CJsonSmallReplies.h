// The reply readers of one family (the small replies: points, URL, geocode, reverse geocode, suggestions, POI
// background data and the location answer), reached through CJsonReplyParser, whose header says what each answers.
// Stateless; the shared member readers come from the parser. Main thread (or any one thread at a time).
#pragma once

#include "engine/services/CJsonReplyParser.h"

namespace zazengine {

class CJsonSmallReplies : private CJsonReplyParser {
  public:
    static int ParsePointReply(const cJSON* root, tag_PointRst* out);
    static int ParseFirstPoiPoint(const cJSON* root, int value, tag_FirstPoiPoint* out);
    static int ParsePointTitle(const cJSON* root, tag_PoiInfo* out);
    static int ParseUrlReply(const cJSON* root, CVString* out);
    static int ParseGeocode(const cJSON* root, tag_GeocodeRst* out, int* status);
    static int ParseReverseGeocode(const cJSON* root, tag_PoiSearchRst* out, int* status);
    static int ParseSuggestion(const cJSON* root, tag_SuggestionResult* out);
    static int ParsePoiBkgData(const cJSON* root, tag_PoiBkgDataRst* out);
    static int ParseLocation(const cJSON* root, tag_LocationRst* out);
};

}  // namespace zazengine
