// Parsers of the small replies: points, URL, geocode, reverse geocode, suggestions, POI background data and
// the location service's answer.
#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "engine/services/CJsonSmallReplies.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

using P = CJsonReplyParser;

/// The "x" and "y" texts of a point object; 0 when either is missing or not a string.
int pointTexts(const cJSON* point, const char** x, const char** y) {
    *x = StringMember(point, "x");
    *y = StringMember(point, "y");
    // On 0 either pointer may be null, so callers must test the result before converting the
    // texts.
    return *x && *y ? 1 : 0;
}

/// One surrounding POI of a reverse geocode: every member is required.
int parseSurroundPoi(const cJSON* item, tag_PoiInfo* poi) {
    if (!cJSON_IsObject(item)) return 0;
    const char* x = nullptr;
    const char* y = nullptr;
    const char* distance = StringMember(item, "distance");
    // The tests stop at the first missing member, so on failure the record may be partly filled.
    if (!GetField(item, "name", poi->name) || !GetField(item, "addr", poi->addr) || !GetField(item, "tel", poi->tel) ||
        !GetField(item, "zip", poi->zip) || !GetField(item, "uid", poi->uid) || !distance ||
        !pointTexts(ObjectMember(item, "point"), &x, &y))
        return 0;
    P::CutAtNonAscii(poi->tel);
    poi->distance = TextToInt(distance);
    // Points are stored in hundredths: the text "12.5" becomes 1250. The scaling is done in double
    // and limited on conversion to int.
    poi->point = CComplexPt(SaturateToInt(TextToDouble(x) * 100), SaturateToInt(TextToDouble(y) * 100));
    poi->poiTypeSent = 10;
    poi->poiType = 0;
    poi->hasDetail = 0;
    return 1;
}

}  // namespace

// The first element holds both coordinates as one text and the second a number, also sent as text:
// "116.5,39.25" gives x 116.5 and y 39.25.
int CJsonSmallReplies::ParsePointReply(const cJSON* root, tag_PointRst* out) {
    const cJSON* content = ArrayMember(root, "content");
    if (!content || cJSON_GetArraySize(content) < 2) return 0;
    const cJSON* first = cJSON_GetArrayItem(content, 0);
    const cJSON* second = cJSON_GetArrayItem(content, 1);
    if (!cJSON_IsString(first) || !cJSON_IsString(second)) return 0;
    const char* text = first->valuestring;
    const char* comma = std::strchr(text, ',');
    // The x text may have at most 15 characters; a comma at offset 16 or later makes the whole
    // reply fail.
    if (!comma || comma - text > 15) return 0;
    out->x = TextToDouble(std::string(text, size_t(comma - text)).c_str());
    out->y = TextToDouble(comma + 1);
    out->value = TextToInt(second->valuestring);
    return 1;
}

// Reads only the first item of "content" and fails if that one does not parse. The value argument
// is not looked at, just handed on in the result.
int CJsonSmallReplies::ParseFirstPoiPoint(const cJSON* root, int value, tag_FirstPoiPoint* out) {
    const cJSON* content = ArrayMember(root, "content");
    if (!ObjectMember(root, "result") || !content || cJSON_GetArraySize(content) < 1) return 0;
    tag_PoiInfo poi;
    if (!ParsePoiItem(cJSON_GetArrayItem(content, 0), &poi)) return 0;
    for (int part = 0; part < poi.point.GetPartCount(); ++part) {
        // Empty parts are passed over, and the first point of the first filled part is the answer.
        // A POI without any point makes the call return 0.
        if (poi.point.GetPartPointCount(part) < 1) continue;
        _VPoint p = poi.point.GetPoint(part, 0);
        // Divides out the hundredfold scale in which points are stored.
        out->x = p.x / 100;
        out->y = p.y / 100;
        out->value = value;
        return 1;
    }
    return 0;
}

int CJsonSmallReplies::ParsePointTitle(const cJSON* root, tag_PoiInfo* out) {
    const cJSON* content = ObjectMember(root, "content");
    const char* point = StringMember(content, "point");
    if (!point) return 0;
    // Here the coordinates are one text split by a bar, as in "1200|3400", which gives the stored
    // point 120000, 340000.
    const char* bar = std::strchr(point, '|');
    if (!bar) return 0;
    int x = SaturateToInt(TextToDouble(std::string(point, size_t(bar - point)).c_str()));
    int y = SaturateToInt(TextToDouble(bar + 1));
    // Multiplied as double because the int product could overflow: 30000000 times 100 is beyond
    // the int range and is limited instead.
    out->point = CComplexPt(SaturateToInt(double(x) * 100), SaturateToInt(double(y) * 100));
    // The body reaches the parser already converted to GBK; converting these texts from UTF-8 once more
    // would garble every character past ASCII, so they are stored as they are.
    GetField(content, "title", out->name);
    // This inner "content" is a text member of the outer object of the same name, and it goes into
    // the address field.
    GetField(content, "content", out->addr);
    return 1;
}

int CJsonSmallReplies::ParseUrlReply(const cJSON* root, CVString* out) {
    const char* state = StringMember(root, "state");
    if (!state || std::strcmp(state, "success") != 0) return 0;
    // A successful reply without "url" still returns 1 and leaves *out as it was, so the return
    // value alone does not show that a URL was read.
    if (const char* url = StringMember(root, "url")) *out = url;
    return 1;
}

int CJsonSmallReplies::ParseGeocode(const cJSON* root, tag_GeocodeRst* out, int* status) {
    *out = tag_GeocodeRst();
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    int error = 0;
    GetInt(result, "error", &error);
    // A reported error counts as a reply that was understood: the call returns 1, and the outcome
    // is in *status, with *out at its defaults. A return of 0 means the reply could not be read,
    // and *status is then not written.
    if (error != 0) {
        *status = 11;
        return 1;
    }
    const cJSON* content = ObjectMember(root, "content");
    const char* x = nullptr;
    const char* y = nullptr;
    if (!content || !pointTexts(ObjectMember(content, "coord"), &x, &y)) return 0;
    GetField(content, "cn", out->cityName);
    GetField(content, "wd", out->address);
    out->x = TextToInt(x);
    out->y = TextToInt(y);
    *status = 0;
    return 1;
}

int CJsonSmallReplies::ParseReverseGeocode(const cJSON* root, tag_PoiSearchRst* out, int* status) {
    const cJSON* result = ObjectMember(root, "result");
    int error = 0;
    // The comma expression ignores whether "error" was found; a missing one leaves 0 and passes.
    // Unlike in ParseGeocode, a reported error returns 0 here.
    if (!result || (GetInt(result, "error", &error), error != 0)) return 0;
    const cJSON* content = ObjectMember(root, "content");
    if (!content) return 0;
    // Everything is gathered in a local record and copied to *out only at the end, so a failure
    // halfway changes neither *out nor *status.
    tag_PoiSearchRst rst;
    if (!GetField(content, "address", rst.address) || !GetField(content, "business", rst.business)) return 0;
    // The address parts are optional, whereas the address, business, point and surrounding list
    // are required.
    if (const cJSON* detail = ObjectMember(content, "address_detail")) {
        GetField(detail, "street_number", rst.streetNumber);
        GetField(detail, "street", rst.street);
        GetField(detail, "district", rst.district);
        GetField(detail, "city", rst.cityName);
        GetField(detail, "province", rst.province);
    }
    const char* x = nullptr;
    const char* y = nullptr;
    if (!pointTexts(ObjectMember(content, "point"), &x, &y)) return 0;
    rst.pointX = TextToInt(x);
    rst.pointY = TextToInt(y);
    const cJSON* surround = ArrayMember(content, "surround_poi");
    if (!surround) return 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, surround) {
        // One POI that does not parse rejects the whole reply; an empty list is accepted.
        if (!AppendParsed(rst.pois, [&](tag_PoiInfo& poi) { return parseSurroundPoi(item, &poi); })) return 0;
    }
    *out = rst;
    *status = 0;
    return 1;
}

int CJsonSmallReplies::ParseSuggestion(const cJSON* root, tag_SuggestionResult* out) {
    if (!cJSON_IsObject(root)) return 0;
    const char* q = StringMember(root, "q");
    // An object without "q" is accepted as a reply with no suggestions, and *out keeps what it
    // held.
    if (!q) return 1;
    out->query = q;
    GetInt(root, "p", &out->p);
    GetInt(root, "t", &out->t);
    const cJSON* entries = ArrayMember(root, "s");
    const cJSON* entry = nullptr;
    // cJSON's loop macro accepts a null array, so a missing "s" simply gives no entries.
    cJSON_ArrayForEach(entry, entries) {
        if (!cJSON_IsString(entry)) continue;
        const std::string text = entry->valuestring;
        size_t marks[4];
        size_t from = 0;
        bool complete = true;
        // Finds the first four "$", each of which closes one part; an entry with fewer is skipped.
        // A plain byte search works on GBK text because the second byte of a character is never as
        // low as "$".
        for (size_t& m : marks) {
            m = text.find('$', from);
            if (m == std::string::npos) {
                complete = false;
                break;
            }
            from = m + 1;
        }
        if (!complete) continue;
        CVString part[4];
        // Each start is one past the previous mark. The entry "北京$海淀$$中关村$131$" gives the parts
        // 北京, 海淀, an empty one and 中关村; what follows the fourth mark is in no part.
        for (int i = 0, start = 0; i < 4; start = int(marks[i]) + 1, ++i)
            part[i] = text.substr(size_t(start), marks[i] - size_t(start)).c_str();
        size_t last = text.rfind('$');
        size_t before = last == 0 ? std::string::npos : text.rfind('$', last - 1);
        // Takes the text between the last two marks, which in the example above is 131.
        int number = before == std::string::npos ? 0 : TextToInt(text.substr(before + 1, last - before - 1).c_str());
        // Empty parts never match, so they cannot become the start of a suggestion.
        auto holds = [&](const CVString& s) { return !s.IsEmpty() && s.Find(out->query.GetData()) >= 0; };
        CVString suggestion;
        CVString prefix;
        // Searches from the last part back to the first. The suggestion begins at the latest part
        // that contains the query, and the parts before it form the prefix. With the parts above,
        // the query 海淀 gives the suggestion 海淀中关村 and the prefix 北京, while 中关村 gives 中关村 and 北京海淀.
        if (holds(part[3])) {
            prefix = part[0] + part[1] + part[2];
            suggestion = part[3];
        } else if (holds(part[2])) {
            suggestion = part[2] + part[3];
            prefix = part[0] + part[1];
        } else if (holds(part[1])) {
            suggestion = part[1] + part[2] + part[3];
            prefix = part[0];
        } else if (holds(part[0])) {
            suggestion = part[0] + part[1] + part[2] + part[3];
        } else {
            // When no part contains the query, the fourth part serves as the suggestion; if that
            // is empty too, the entry is dropped.
            if (part[3].IsEmpty()) continue;
            prefix = part[0] + part[1] + part[2];
            suggestion = part[3];
        }
        // The number goes with the entry: appended only for entries that are kept, so the lists stay aligned.
        out->numbers.SetAtGrow(out->numbers.GetSize(), number);
        out->suggestions.SetAtGrow(out->suggestions.GetSize(), suggestion);
        out->prefixes.SetAtGrow(out->prefixes.GetSize(), prefix);
        out->firstParts.SetAtGrow(out->firstParts.GetSize(), part[0]);
        out->secondParts.SetAtGrow(out->secondParts.GetSize(), part[1]);
        out->thirdParts.SetAtGrow(out->thirdParts.GetSize(), part[2]);
    }
    return 1;
}

int CJsonSmallReplies::ParsePoiBkgData(const cJSON* root, tag_PoiBkgDataRst* out) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    // Emptied so that a reused record does not keep the grids of an earlier reply. The keyword, in
    // contrast, is replaced only when "wd" is sent.
    out->grids.SetSize(0);
    GetInt(result, "count", &out->count);
    GetInt(result, "error", &out->error);
    if (const char* wd = StringMember(result, "wd")) out->keyword = wd;
    const cJSON* entry = nullptr;
    // Without "content" the loop does not run, and the reply counts as parsed with no grids.
    cJSON_ArrayForEach(entry, ArrayMember(root, "content")) {
        if (!cJSON_IsObject(entry)) continue;
        const char* tileid = StringMember(entry, "tileid");
        const char* first = tileid ? std::strchr(tileid, '_') : nullptr;
        const char* second = first ? std::strchr(first + 1, '_') : nullptr;
        // The id must have two underscores: "12_345_17" gives 12, 345 and 17, while "12_345" is
        // skipped.
        if (!second) continue;
        tag_PoiBkgDataElem grid;
        grid.tile[0] = TextToInt(std::string(tileid, size_t(first - tileid)).c_str());
        grid.tile[1] = TextToInt(std::string(first + 1, size_t(second - first - 1)).c_str());
        grid.tile[2] = TextToInt(second + 1);
        const cJSON* uids = ArrayMember(entry, "uids");
        if (!uids) return 1;
        const cJSON* u = nullptr;
        cJSON_ArrayForEach(u, uids) {
            if (!cJSON_IsObject(u)) continue;
            tag_PoiBkgBaseData data;
            // Starting at 0 gives the entry defined coordinates even when "x" or "y" cannot be
            // read.
            double x = 0;
            double y = 0;
            GetNumberAsDouble(u, "x", &x);
            GetNumberAsDouble(u, "y", &y);
            data.x = x;
            data.y = y;
            GetField(u, "uid", data.uid);
            GetField(u, "name", data.name);
            grid.entries.SetAtGrow(grid.entries.GetSize(), data);
        }
        // Also reached for an empty "uids" array, so a tile without entries still gets its grid.
        out->grids.SetAtGrow(out->grids.GetSize(), grid);
    }
    return 1;
}

int CJsonSmallReplies::ParseLocation(const cJSON* root, tag_LocationRst* out) {
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return 0;
    // The error is sent as text here, not as a number. It is only recorded and does not end the
    // parse, so callers must look at out->error even when the call returns 1.
    if (const char* error = StringMember(result, "error")) out->error = TextToInt(error);
    const cJSON* content = ObjectMember(root, "content");
    if (!content) return 0;
    if (const char* radius = StringMember(content, "radius")) out->radius = TextToInt(radius);
    const char* x = nullptr;
    const char* y = nullptr;
    // The point is required while the radius is optional. A failure here returns 0 with any error
    // and radius already stored.
    if (!pointTexts(ObjectMember(content, "point"), &x, &y)) return 0;
    out->x = TextToDouble(x);
    out->y = TextToDouble(y);
    return 1;
}

}  // namespace zazengine
