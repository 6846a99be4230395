/*
 * Composes request addresses as text. Most service builders write a "?qt=" query and hand it to
 * finishServiceUrl, which puts the host in front and the common parameters behind; suggestions and
 * reverse geocoding do the same on their own hosts. Location posts instead pack the raw parameters
 * into an encoded form field, while tile and offline addresses carry no common block. The cached
 * parameter strings are guarded by m_cacheLock, but hosts, map facts and domains are read without
 * it, so set them before other threads start building.
 */
#include "engine/services/CUrlTranslater.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/Base64.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/MD5.h"
#include "engine/base/UrlEncode.h"
#include "engine/base/VCodePage.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/VTick.h"

namespace zazengine {

namespace {

// Arguments reach Format unchecked, so each must fit its directive. Callers here pass only numbers
// and join text by concatenation, which also keeps a "%" in user text from being read as a
// directive.
template <class... A>
CVString fmt(const char16_t* format, A... args) {
    CVString s;
    s.Format(format, args...);
    return s;
}

CVString enc(const CVString& text) { return UrlEncode(text); }

// Converting a NaN or out-of-range double to int is undefined in C++, so NaN becomes 0 and large
// values stop at the int limits. Other values lose their fraction towards zero: 116.9 gives 116,
// -3.7 gives -3.
int truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int(v);
}

// Null when the global object is absent or is not a CVMainGlobalMan, as well as when it holds no
// environment yet; callers must test the result.
const CEnvInfo* envInfo() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pEnvInfo : nullptr;
}

// Kind 0 does not count as a name, even when its point is left out of the node text; the route
// builders choose their request form by this.
bool isName(const tag_SearchNode& n) { return n.kind == 2; }

}  // namespace

int EncodeLocationPayload(const CVString& payload, CVString& out) {
    int units = payload.GetLength();
    // The call without a buffer only measures; the second call below fills a buffer of that size.
    int n = units > 0 ? VWideCharToMultiByte(kCodePageGbk, payload.GetData(), units, nullptr) : 0;
    if (n <= 0) return 0;
    // The extra zero byte ends the text for Base64Encode, which is given no length.
    std::vector<char> gbk(size_t(n) + 1, 0);
    VWideCharToMultiByte(kCodePageGbk, payload.GetData(), units, gbk.data());
    char digest[33] = {};
    MD5::HexDigest(digest, reinterpret_cast<const unsigned char*>(gbk.data()), size_t(n));
    if (std::strlen(digest) != 32) return 0;
    // Four characters for every started group of three bytes, plus the terminator: 10 bytes need 4
    // * 4 + 1 = 17.
    std::vector<char> base64(4 * ((size_t(n) + 2) / 3) + 1, 0);
    Base64Encode(base64.data(), gbk.data());
    std::string text(base64.data());
    // The digest digits follow with no separator, so 10 payload bytes give 16 + 10 = 26
    // characters. The length check above keeps this slice inside the digest.
    text.append(digest + 5, 10);
    out = CVString(text.c_str());
    return 1;
}

// Hosts are joined to paths without looking at slashes: service and api must end in one, while
// web, offline and download must not, because their builders add a path that starts with "/".
void CUrlTranslater::SetHosts(const UrlHosts& hosts) { m_hosts = hosts; }

// Each callback is tested for emptiness before use. An application id that is already cached stays
// in use after the facts are replaced.
void CUrlTranslater::SetMapFacts(UrlMapFacts facts) { m_facts = std::move(facts); }

int CUrlTranslater::SetMapDomain(const CVArray<CVString, const CVString&>& domains, int mapPixelType,
                                 int satellitePixelType) {
    m_mapDomains.Copy(domains);
    static const char* const mapKinds[] = {"m128", "m256", "m256H"};
    static const char* const satelliteKinds[] = {"sate", "sateH", "rawsate", "rawsateH"};
    // The range tests come before the indexing. Map type 3 reads index 2, "m256H"; satellite type
    // 6 reads index 2, "rawsate". Until a valid satellite type arrives, that kind stays empty.
    if (mapPixelType >= 1 && mapPixelType <= 3) m_strMapKind = mapKinds[mapPixelType - 1];
    if (satellitePixelType >= 4 && satellitePixelType <= 7) m_strSatelliteKind = satelliteKinds[satellitePixelType - 4];
    return 1;
}

CVString CUrlTranslater::applicationIdSuffix() {
    // Under m_cacheLock. An empty id is asked for again next time, so a later one is picked up.
    if (m_strAppIdSuffix.IsEmpty()) {
        // The callback runs with m_cacheLock held, and the mutex is not recursive, so it must not
        // call AppendCommonParams or GetTileSuffix on this object.
        CVString id = m_facts.applicationId ? m_facts.applicationId() : CVString();
        if (id.IsEmpty()) return CVString();
        m_strAppIdSuffix = CVString("&appid=") + id;
    }
    return m_strAppIdSuffix;
}

// Adds to the end of out, so the text already there must have its "?" if it is an address: the
// block starts with "&".
int CUrlTranslater::AppendCommonParams(CVString& out, int encoded) {
    const CEnvInfo* env = envInfo();
    if (!env) return 0;
    std::lock_guard<std::mutex> hold(m_cacheLock);
    // One test serves both forms, since they are filled together and the raw one is never empty
    // once built. Later changes to the environment values are not picked up.
    if (m_strRawParams.IsEmpty()) {
        CVString screen = CVString("&ver=1") + fmt(u"&screen=(%d,%d)&dpi=(%d,%d)", env->m_screenSize.cx,
                                                   env->m_screenSize.cy, env->m_screenDpi.cx, env->m_screenDpi.cy);
        // One builder makes both forms, so field order cannot drift apart. The screen part
        // bypasses the value function and keeps its parentheses and commas in both.
        auto build = [&](CVString (*value)(const CVString&)) {
            return CVString("&mb=") + value(env->m_strVersion1) + "&os=" + value(CVString("iphone")) +
                   "&sv=" + value(env->m_strVersion3) + "&resid=" + value(env->m_strChannel) + screen +
                   "&imt=1&im=" + value(env->m_strDeviceId) + "&pcn=" + value(env->m_strAppId);
        };
        m_strEncodedParams = build([](const CVString& v) { return UrlEncode(v); });
        m_strRawParams = build([](const CVString& v) { return v; });
    }
    CVString id = applicationIdSuffix();
    out += encoded == 1 ? m_strEncodedParams : m_strRawParams;
    out += id.IsEmpty() ? CVString("&appid=-1") : id;
    return 1;
}

// Works on a local string so that a failure for lack of environment information leaves out alone.
int CUrlTranslater::finishServiceUrl(CVString& out, const CVString& query) {
    CVString url = m_hosts.service + query;
    if (!AppendCommonParams(url, 1)) return 0;
    out = url;
    return 1;
}

// The pointer decides, not the text: an empty name still wins over the id and yields "&c=" with no
// value.
CVString CUrlTranslater::cityPart(int cityId, const CVString* cityName) const {
    return cityName ? CVString("&c=") + enc(*cityName) : fmt(u"&c=%d", cityId);
}

int CUrlTranslater::GetPoiSearchUrl(CVString& out, const CVString& keyword, int cityId, int pageNumber, int pageSize,
                                    const CVString* cityName) {
    if (pageSize < 0) return 0;
    // Bounds arrive multiplied by 100 and are divided back below, so 1295012345 is sent as
    // 12950123. Without the callbacks, zeros are sent.
    int32_t l = 0, b = 0, r = 0, t = 0;
    if (m_facts.boundRect) m_facts.boundRect(l, b, r, t);
    int level = m_facts.level ? m_facts.level() : 0;
    // Shared by both city forms. It ends in "wd=" so that the encoded keyword can be appended
    // last, outside the formatting.
    const char16_t* tail = u"&l=%d&b=(%d,%d;%d,%d)&ie=utf-8&pn=%d&rn=%d&lc=0&oue=0&wd=";
    CVString query = cityName ? CVString("?qt=con&c=") + enc(*cityName) +
                                    fmt(tail, level, l / 100, b / 100, r / 100, t / 100, pageNumber, pageSize)
                              : fmt(u"?qt=con&c=%d", cityId) +
                                    fmt(tail, level, l / 100, b / 100, r / 100, t / 100, pageNumber, pageSize);
    return finishServiceUrl(out, query + enc(keyword));
}

// The box is in whole map units, not multiplied by 100, and goes out twice, as "ar" and as "b".
// The level is fixed at 12 whatever the map shows.
int CUrlTranslater::GetBoundsSearchUrl(CVString& out, const CVString& keyword, double x1, double y1, double x2,
                                       double y2, int pageNumber, int pageSize) {
    if (pageSize < 0) return 0;
    int a = truncated(x1), b = truncated(y1), c = truncated(x2), d = truncated(y2);
    return finishServiceUrl(out, fmt(u"?qt=bd2&ie=utf-8&pn=%d&rn=%d&oue=0&ar=(%d,%d;%d,%d)&b=(%d,%d;%d,%d)&l=12&wd=",
                                     pageNumber, pageSize, a, b, c, d, a, b, c, d) +
                                     enc(keyword));
}

// The joined keywords are encoded as one string, and keywordCount is sent unchecked, so the caller
// must keep the two in step.
int CUrlTranslater::GetMultiBoundsSearchUrl(CVString& out, const CVString& keywords, int keywordCount, double x1,
                                            double y1, double x2, double y2, int pageNumber, int pageSize) {
    if (pageSize < 0) return 0;
    int a = truncated(x1), b = truncated(y1), c = truncated(x2), d = truncated(y2);
    return finishServiceUrl(
        out, fmt(u"?qt=bda&ie=utf-8&pn=%d&rn=%d&oue=0&ar=(%d,%d;%d,%d)&b=(%d,%d;%d,%d)&l=12&wdn=%d&wd=", pageNumber,
                 pageSize, a, b, c, d, a, b, c, d, keywordCount) +
                 enc(keywords));
}

// Fields keep their positions even when empty. Kind 1 at (100.7, 200.2) named "A" without a uid
// gives "1$$$$100,200$$A$$$$$$"; kind 2 leaves the point field blank. The name is URL-encoded, the
// uid is not.
int CUrlTranslater::EncodeRouteNode(CVString& out, const tag_SearchNode& node) {
    CVString uid(node.uid);
    CVString name = enc(CVString(node.name));
    // x and y are doubles sent as whole map units.
    CVString point = fmt(u"$$%d,%d$$", truncated(node.x), truncated(node.y));
    switch (node.kind) {
        case 2:
            out = CVString("2$$") + uid + "$$$$" + name + "$$$$$$";
            return 1;
        case 1:
            out = CVString("1$$") + uid + point + name + "$$$$$$";
            return 1;
        case 0:
            // A kind 0 point counts only when both coordinates exceed 1; a node left at (0, 0) is
            // sent by uid and name alone.
            if (node.x > 1.0 && node.y > 1.0)
                out = CVString("0$$") + uid + point + name + "$$$$$$";
            else
                out = CVString("0$$") + uid + "$$$$" + name + "$$$$$$";
            return 1;
        default:
            return 0;
    }
}

int CUrlTranslater::GetTransitUrl(CVString& out, const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                                  int cityId, const CVString* cityName) {
    // Policies 4, 5 and 6 become 2, 3 and 4; any other value becomes 0.
    int sy = policy == 4 ? 2 : policy == 5 ? 3 : policy == 6 ? 4 : 0;
    CVString sn, en;
    // Both nodes are encoded before the form is chosen, so an unknown kind at either end refuses
    // the request.
    if (!EncodeRouteNode(sn, start) || !EncodeRouteNode(en, end)) return 0;
    CVString city = cityPart(cityId, cityName);
    CVString query;
    // When exactly one end is a name, it becomes the search word and only the other end is sent as
    // a node. Two names, or none, send both nodes.
    if (!isName(start) && isName(end))
        query = fmt(u"?qt=bse&sy=%d&ie=utf-8&oue=0&lrn=20", sy) + city + "&wd=" + enc(CVString(end.name)) + "&sn=" + sn;
    else if (isName(start) && !isName(end))
        query =
            fmt(u"?qt=bse&sy=%d&ie=utf-8&oue=0&lrn=20", sy) + city + "&wd=" + enc(CVString(start.name)) + "&en=" + en;
    else
        query = fmt(u"?qt=bt&sy=%d&ie=utf-8&ex=1&oue=0&lrn=20", sy) + city + "&sn=" + sn + "&en=" + en;
    if (sy == 4) query += "&f=[0,2,4,7,5,8,9,10,11]";
    return finishServiceUrl(out, query);
}

// Shared by driving and walking: nse is the query start when exactly one end is a name, nav
// otherwise. In the first case "&c=" carries the named end's own city; in the second it carries
// the general city, with both end cities beside it.
int CUrlTranslater::routeUrl(CVString& out, const char* nse, const char* nav, int sy, bool withSy, int cityId,
                             int startCityId, int endCityId, const tag_SearchNode& start, const tag_SearchNode& end,
                             const CVString* cityName, const CVString* startCityName, const CVString* endCityName) {
    CVString sn, en;
    if (!EncodeRouteNode(sn, start) || !EncodeRouteNode(en, end)) return 0;
    auto city = [](int id, const CVString* name) { return name ? enc(*name) : fmt(u"%d", id); };
    CVString c = city(cityId, cityName), sc = city(startCityId, startCityName), ec = city(endCityId, endCityName);
    // Driving sends "&sy=" even when it is 0; walking leaves the field out.
    CVString head = withSy ? fmt(u"&sy=%d", sy) : CVString();
    head += "&ie=utf-8&oue=0&lrn=20";
    CVString query;
    if (isName(end) && !isName(start))
        query = CVString(nse) + head + "&c=" + ec + "&wd=" + enc(CVString(end.name)) + "&sn=" + sn;
    else if (isName(start) && !isName(end))
        query = CVString(nse) + head + "&c=" + sc + "&wd=" + enc(CVString(start.name)) + "&en=" + en;
    else
        query = CVString(nav) + head + "&c=" + c + "&sc=" + sc + "&ec=" + ec + "&sn=" + sn + "&en=" + en;
    return finishServiceUrl(out, query);
}

int CUrlTranslater::GetDrivingUrl(CVString& out, int cityId, int startCityId, int endCityId,
                                  const tag_SearchNode& start, const tag_SearchNode& end, int policy,
                                  const CVString* cityName, const CVString* startCityName,
                                  const CVString* endCityName) {
    // Only policies 1 and 2 pass through; the rest are sent as 0.
    int sy = policy == 1 || policy == 2 ? policy : 0;
    return routeUrl(out, "?qt=nse", "?qt=nav", sy, true, cityId, startCityId, endCityId, start, end, cityName,
                    startCityName, endCityName);
}

int CUrlTranslater::GetWalkingUrl(CVString& out, int cityId, int startCityId, int endCityId,
                                  const tag_SearchNode& start, const tag_SearchNode& end, const CVString* cityName,
                                  const CVString* startCityName, const CVString* endCityName) {
    return routeUrl(out, "?qt=wse", "?qt=walk", 0, false, cityId, startCityId, endCityId, start, end, cityName,
                    startCityName, endCityName);
}

int CUrlTranslater::GetCityCenterUrl(CVString& out, double x1, double y1, double x2, double y2, int level) {
    return finishServiceUrl(out, fmt(u"?qt=cen&b=%d,%d;%d,%d&l=%d&ie=utf-8&tn=wl01&oue=0", truncated(x1), truncated(y1),
                                     truncated(x2), truncated(y2), level));
}

// The uid is appended unencoded, so it must already be fit for a query string.
int CUrlTranslater::GetBusLineUrl(CVString& out, int cityId, const CVString& uid, const CVString* cityName) {
    return finishServiceUrl(out, CVString("?qt=bsl&ie=utf-8&oue=0") + cityPart(cityId, cityName) + "&uid=" + uid);
}

int CUrlTranslater::GetPoiBkgDataUrl(CVString& out, int cityCode, const CVString& keyword, int level,
                                     const CVArray<CVString>& gridKeys, int count, int left, int bottom, int right,
                                     int top) {
    if (gridKeys.GetSize() < 1) return 0;
    // Keys "A" and "B" become "xy=A,B". The bounds are multiplied by 100, as in the city search,
    // and are divided back below.
    CVString keys;
    for (int i = 0; i < gridKeys.GetSize(); ++i) {
        if (i) keys += ",";
        keys += gridKeys[i];
    }
    return finishServiceUrl(out, CVString("?qt=bkg_data_ex&wd=") + enc(keyword) +
                                     fmt(u"&c=%d&rn=%d&l=%d&xy=", cityCode, count, level) + keys +
                                     fmt(u"&b=(%d,%d;%d,%d)", left / 100, bottom / 100, right / 100, top / 100));
}

int CUrlTranslater::GetSuggestionUrl(CVString& out, const CVString& keyword, int type, int cityId) {
    if (keyword.IsEmpty()) return 0;
    CVString url = m_hosts.web + "/su?wd=" + enc(keyword) + fmt(u"&cid=%d&type=%d", cityId, type);
    if (!AppendCommonParams(url, 1)) return 0;
    out = url;
    return 1;
}

int CUrlTranslater::GetGeocodeUrl(CVString& out, const CVString& address, int cityId, const CVString* cityName) {
    if (!cityName) return finishServiceUrl(out, fmt(u"?qt=gc&c=%d&ie=utf-8&oue=0&wd=", cityId) + enc(address));
    // With a name pointer given, cityId is ignored. If the name is empty and the map supplies none
    // either, "cn" goes out empty.
    CVString name = *cityName;
    if (name.IsEmpty() && m_facts.cityName) name = m_facts.cityName();
    return finishServiceUrl(out, CVString("?qt=gc&cn=") + enc(name) + "&ie=utf-8&oue=0&wd=" + enc(address));
}

int CUrlTranslater::GetReverseGeocodeUrl(CVString& out, int x, int y) {
    CVString url = m_hosts.api + fmt(u"api?x=%d&y=%d&qt=rgc", x, y);
    if (!AppendCommonParams(url, 1)) return 0;
    out = url;
    return 1;
}

// Takes m_cacheLock itself, so it must not be called with the lock held. It needs no environment
// information, and without an application id it leaves "&appid=" out instead of sending -1.
int CUrlTranslater::GetTileSuffix(CVString& out) {
    std::lock_guard<std::mutex> hold(m_cacheLock);
    if (m_strOsSuffix.IsEmpty()) m_strOsSuffix = CVString("&os=") + "iphone";
    out = m_strOsSuffix + applicationIdSuffix();
    return 1;
}

int CUrlTranslater::GetTrafficUrl(CVString& out, const tagTileRequest& request, int noTick) {
    // The smaller of the stated count and the real key count wins: count 9 with 4 keys sends 4.
    int count = request.count < request.keys.GetSize() ? request.count : request.keys.GetSize();
    if (count < 1 || m_mapDomains.GetSize() < 1) return 0;
    CVString url = m_mapDomains[0];
    // Each case ends its part with "&c=" so that the key list can follow directly.
    switch (request.kind) {
        case 0:
        case 3:
            url += CVString("?type=") + m_strMapKind + fmt(u"&l=%d&c=", request.level);
            break;
        case 1:
            url += fmt(u"?type=tra&l=%d&c=", request.level);
            break;
        case 2:
            url += fmt(u"?type=trahis&day=%d&time=%d&l=%d&c=", request.day, request.time, request.level);
            break;
        case 4:
            url += CVString("?type=") + m_strSatelliteKind + fmt(u"&l=%d&c=", request.level);
            break;
        default:
            break;
    }
    for (int i = 0; i < count; ++i) {
        if (i) url += ",";
        url += request.keys[i];
    }
    CVString suffix;
    GetTileSuffix(suffix);
    url += suffix;
    // The tick makes the address change over time, so a cache keyed by address will not match it;
    // a nonzero noTick keeps the address stable.
    if (!noTick) url += fmt(u"&tick=%d", int(VGetTickCount()));
    out = url;
    return 1;
}

int CUrlTranslater::GetLocationUrl(CVString& out, CVArray<CVString>& formNames, CVArray<CVString>& formValues,
                                   const CVString& cellPayload, const CVString& wifiPayload, int coordType) {
    CVString payload = CVString("&cl=") + cellPayload + "&wf=" + wifiPayload;
    // Raw values are used because the whole payload is encoded afterwards.
    if (!AppendCommonParams(payload, 0)) return 0;
    payload += "&prod=zazmapSDK";
    if (coordType == 1)
        payload += "&coor=gcj02";
    else if (coordType == 0)
        payload += "&coor=wgs84";
    CVString encoded;
    // Encoding comes before the arrays are touched, so a failure adds no half-finished field. The
    // address itself carries no parameters.
    if (!EncodeLocationPayload(payload, encoded)) return 0;
    formNames.SetAtGrow(formNames.GetSize(), CVString("bloc"));
    formValues.SetAtGrow(formValues.GetSize(), encoded);
    out = m_hosts.location;
    return 1;
}

int CUrlTranslater::GetCldcPostParams(CVString& out, CVArray<CVString>& formNames, CVArray<CVString>& formValues,
                                      const CVArray<CVString>& records) {
    for (int i = 0; i < records.GetSize() && i < 20; ++i) {
        CVString value = records[i];
        CVString encoded;
        // A record that fails is skipped but keeps its number: if the second of three fails, the
        // fields are "cldc[0]" and "cldc[2]". The result is 1 even when no field was added.
        if (!AppendCommonParams(value, 0) || !EncodeLocationPayload(value, encoded)) continue;
        formNames.SetAtGrow(formNames.GetSize(), fmt(u"cldc[%d]", i));
        formValues.SetAtGrow(formValues.GetSize(), encoded);
    }
    out = m_hosts.location;
    return 1;
}

CVString CUrlTranslater::screenClass() const {
    const CEnvInfo* env = envInfo();
    // Either axis reaching 181 is enough for "hdpi"; 180 by 180, or no environment information,
    // gives "ldpi".
    bool sharp = env && (env->m_screenDpi.cx >= 181 || env->m_screenDpi.cy >= 181);
    return CVString(sharp ? "hdpi" : "ldpi");
}

int CUrlTranslater::GetOfflineTaskUrl(CVString& out, const CVArray<int>& cityIds) {
    if (cityIds.GetSize() < 1) return 0;
    CVString url = m_hosts.offline + "/offlinemap/?qt=taskcity" + "&c=";
    // Only the first id goes without a comma: 5 and 7 give "&c=5,7".
    for (int i = 0; i < cityIds.GetSize(); ++i) url += fmt(i ? u",%d" : u"%d", cityIds[i]);
    out = url + "&dpi=" + screenClass();
    return 1;
}

// The same query as the task list but without "&c=", so no city is singled out.
int CUrlTranslater::GetOfflineCityListUrl(CVString& out) {
    out = m_hosts.offline + "/offlinemap/?qt=taskcity" + "&dpi=" + screenClass();
    return 1;
}

// The file name is appended unencoded and must not start with "/".
int CUrlTranslater::GetDataFileUrl(CVString& out, const CVString& fileName) {
    out = m_hosts.download + "/update/" + fileName;
    return 1;
}

}  // namespace zazengine
