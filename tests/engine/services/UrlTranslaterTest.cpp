// The service URL builder: every template, the common parameters and their caches, tile URLs, location
// payloads (expected values computed outside the engine with a standard MD5 and Base64) and route nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "engine/platform/CEnvInfo.h"
#include "engine/platform/VTick.h"
#include "engine/services/CUrlTranslater.h"
#include "tests/engine/base/EngineBaseFixture.h"

using namespace zazengine;

namespace {

// Builds service URLs from fixed hosts, device data and map facts, and compares most of them as
// whole strings, so parameter order and escaping count as much as the values. The fixture supplies
// an environment, hosts and callbacks, and each test gets a new CUrlTranslater with nothing built
// yet. That matters because the common parameters are built once and then reused, so the
// environment has to be complete before the first URL that carries them. Tile URLs further need
// SetMapDomain to have been called.
std::string text(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s[i]);
    return out;
}

// Commas, dots, hyphens and spaces are escaped in the device texts, as in "Phone5%2C2", but the
// brackets and commas of the screen and dpi pairs stay as they are.
const std::string kEncoded =
    "&mb=Phone5%2C2&os=iphone&sv=6%2E1&resid=02&ver=1&screen=(640,1136)&dpi=(326,326)&imt=1&im=DEV%2D1%202"
    "&pcn=com%2Eexample%2Etradedir";
const std::string kRaw =
    "&mb=Phone5,2&os=iphone&sv=6.1&resid=02&ver=1&screen=(640,1136)&dpi=(326,326)&imt=1&im=DEV-1 2"
    "&pcn=com.example.tradedir";
const std::string kService = "http://svc.test/";
// An empty application id is sent as -1, which is what the fixture starts with.
const std::string kCommon = kEncoded + "&appid=-1";

// The name is given as GBK bytes, the form in which route nodes hold it; the builder turns it into
// escaped UTF-8.
tag_SearchNode node(int kind, double x, double y, const char* gbkName, const char* uid = "") {
    tag_SearchNode n;
    n.kind = kind;
    n.x = x;
    n.y = y;
    std::strncpy(n.name, gbkName, sizeof n.name - 1);
    std::strncpy(n.uid, uid, sizeof n.uid - 1);
    return n;
}

// "西湖" in GBK, and its URL-encoded UTF-8 form.
const char* const kLakeGbk = "\xCE\xF7\xBA\xFE";
const std::string kLake = "%E8%A5%BF%E6%B9%96";

class UrlTranslater : public EngineBase {
  protected:
    void SetUp() override {
        EngineBase::SetUp();
        env.m_strVersion1 = "Phone5,2";
        env.m_strVersion3 = "6.1";
        env.m_strChannel = "02";
        env.m_strDeviceId = "DEV-1 2";
        env.m_strAppId = "com.example.tradedir";
        env.m_screenSize = CVSize(640, 1136);
        env.m_screenDpi = CVSize(326, 326);
        man.m_pEnvInfo = &env;
        UrlHosts hosts;
        hosts.service = kService.c_str();
        hosts.location = "http://loc.test/loc";
        hosts.web = "http://web.test";
        hosts.api = "http://api.test/";
        hosts.offline = "http://off.test";
        hosts.download = "http://dl.test";
        urls.SetHosts(hosts);
        UrlMapFacts facts;
        // Values that do not divide by 100 show the scaling in the place search: -12345 is sent as
        // -123 and 67899 as 678, so the remainder is cut off towards zero.
        facts.boundRect = [](int32_t& l, int32_t& b, int32_t& r, int32_t& t) {
            l = -12345, b = 67899, r = 98765, t = 123456;
        };
        facts.level = [] { return 15; };
        facts.cityName = [] { return CVString(u"\u676d\u5dde"); };
        // The callback reads the member at each call, so a test can change appId after SetUp and
        // the builder sees it the next time it asks.
        facts.applicationId = [this] { return appId; };
        urls.SetMapFacts(facts);
    }
    void TearDown() override {
        // The tick source is not part of the fixture, so one set by a test would otherwise stay in
        // use for the tests that follow.
        VSetTickSource(nullptr);
        EngineBase::TearDown();
    }

    CEnvInfo env;
    CUrlTranslater urls;
    CVString appId;
};

}  // namespace

TEST_F(UrlTranslater, SearchAndRouteTemplates) {
    const CVString kw(u"\u4e2dB -x");  // a letter after a lead byte, a space and a hyphen
    // "B" directly after the Chinese character is escaped as %42, while the "x" after the hyphen
    // stays plain.
    const std::string kwEnc = "%E4%B8%AD%42%20%2Dx";
    const CVString city(u"\u676d\u5dde");
    const std::string cityEnc = "%E6%9D%AD%E5%B7%9E";
    const tag_SearchNode pointA = node(1, 13375000.9, 3533000.2, "A", "u1");
    const tag_SearchNode pointB = node(0, 13376000.0, 3534000.7, kLakeGbk);
    const tag_SearchNode named = node(2, 0, 0, kLakeGbk, "u9");
    const tag_SearchNode named2 = node(2, 0, 0, "B");
    // The fields are kind, uid, point and name, with "$$" between them. An empty field keeps its
    // separators, so a node without a point has "$$$$" between uid and name. The 13375000.9 is cut
    // to 13375000.
    const std::string snA = "1$$u1$$13375000,3533000$$A$$$$$$";
    const std::string snB = "0$$$$13376000,3534000$$" + kLake + "$$$$$$";
    const std::string snNamed = "2$$u9$$$$" + kLake + "$$$$$$";
    const std::string snNamed2 = "2$$$$$$B$$$$$$";
    struct Case {
        const char* name;
        std::function<int(CVString&)> build;
        // Only the middle of the URL: the loop puts the service host in front and the encoded
        // common parameters behind.
        std::string query;
    };
    // When one end is a point and the other only a name, the name goes into "wd", the point into
    // "sn" or "en", and the request kind changes, for example from "bt" to "bse". For driving and
    // walking, "c" is then the city of the named end: 3 for the end, 2 for the start. Transit
    // policies 4, 5 and 6 become "sy" 2, 3 and 4, and 9 becomes 0; driving sends 1 and 2 unchanged
    // and 3 as 0.
    const Case cases[] = {
        {"poi by id", [&](CVString& o) { return urls.GetPoiSearchUrl(o, kw, 179, 2, 10); },
         "?qt=con&c=179&l=15&b=(-123,678;987,1234)&ie=utf-8&pn=2&rn=10&lc=0&oue=0&wd=" + kwEnc},
        {"poi by name", [&](CVString& o) { return urls.GetPoiSearchUrl(o, kw, 179, 0, 0, &city); },
         "?qt=con&c=" + cityEnc + "&l=15&b=(-123,678;987,1234)&ie=utf-8&pn=0&rn=0&lc=0&oue=0&wd=" + kwEnc},
        {"bounds", [&](CVString& o) { return urls.GetBoundsSearchUrl(o, kw, 1.9, -2.9, 3.5, 4.0, 1, 20); },
         "?qt=bd2&ie=utf-8&pn=1&rn=20&oue=0&ar=(1,-2;3,4)&b=(1,-2;3,4)&l=12&wd=" + kwEnc},
        {"multi bounds",
         [&](CVString& o) { return urls.GetMultiBoundsSearchUrl(o, CVString("a$b"), 2, 1, 2, 3, 4, 0, 5); },
         "?qt=bda&ie=utf-8&pn=0&rn=5&oue=0&ar=(1,2;3,4)&b=(1,2;3,4)&l=12&wdn=2&wd=a%24b"},
        {"city centre", [&](CVString& o) { return urls.GetCityCenterUrl(o, 10.7, 20, 30, 40.2, 11); },
         "?qt=cen&b=10,20;30,40&l=11&ie=utf-8&tn=wl01&oue=0"},
        {"bus line by id", [&](CVString& o) { return urls.GetBusLineUrl(o, 179, CVString("ab-1")); },
         "?qt=bsl&ie=utf-8&oue=0&c=179&uid=ab-1"},
        {"bus line by name", [&](CVString& o) { return urls.GetBusLineUrl(o, 179, CVString("ab"), &city); },
         "?qt=bsl&ie=utf-8&oue=0&c=" + cityEnc + "&uid=ab"},
        {"geocode by id", [&](CVString& o) { return urls.GetGeocodeUrl(o, kw, 179); },
         "?qt=gc&c=179&ie=utf-8&oue=0&wd=" + kwEnc},
        {"geocode, empty name is the map's city",
         [&](CVString& o) {
             // An empty name is not the same as no name: without the pointer the city id 179 is
             // sent as "c", while an empty text makes the builder ask the map for its city and
             // send that as "cn".
             CVString empty;
             return urls.GetGeocodeUrl(o, CVString("x"), 179, &empty);
         },
         "?qt=gc&cn=" + cityEnc + "&ie=utf-8&oue=0&wd=x"},
        {"poi background",
         [&](CVString& o) {
             CVArray<CVString> keys;
             keys.SetAtGrow(0, CVString("1_2"));
             keys.SetAtGrow(1, CVString("3_4"));
             // The number of keys is passed separately and also sent as "rn". The bounds are
             // divided by 100 and cut, so -250 becomes -2 and 399 becomes 3.
             return urls.GetPoiBkgDataUrl(o, 179, CVString("k"), 14, keys, 2, 150, -250, 399, 1000);
         },
         "?qt=bkg_data_ex&wd=k&c=179&rn=2&l=14&xy=1_2,3_4&b=(1,-2;3,10)"},
        // Route nodes: a point, a kind-0 point, names (GBK), and the policy to "sy".
        {"transit, two points, policy 4", [&](CVString& o) { return urls.GetTransitUrl(o, pointA, pointB, 4, 179); },
         "?qt=bt&sy=2&ie=utf-8&ex=1&oue=0&lrn=20&c=179&sn=" + snA + "&en=" + snB},
        {"transit, end named, policy 5",
         [&](CVString& o) { return urls.GetTransitUrl(o, pointA, named, 5, 179, &city); },
         "?qt=bse&sy=3&ie=utf-8&oue=0&lrn=20&c=" + cityEnc + "&wd=" + kLake + "&sn=" + snA},
        {"transit, start named, policy 6", [&](CVString& o) { return urls.GetTransitUrl(o, named, pointA, 6, 179); },
         "?qt=bse&sy=4&ie=utf-8&oue=0&lrn=20&c=179&wd=" + kLake + "&en=" + snA + "&f=[0,2,4,7,5,8,9,10,11]"},
        {"transit, both named, policy 9", [&](CVString& o) { return urls.GetTransitUrl(o, named, named2, 9, 179); },
         "?qt=bt&sy=0&ie=utf-8&ex=1&oue=0&lrn=20&c=179&sn=" + snNamed + "&en=" + snNamed2},
        {"driving, both named",
         [&](CVString& o) { return urls.GetDrivingUrl(o, 1, 2, 3, named, named2, 2, nullptr, &city); },
         "?qt=nav&sy=2&ie=utf-8&oue=0&lrn=20&c=1&sc=" + cityEnc + "&ec=3&sn=" + snNamed + "&en=" + snNamed2},
        {"driving, end named, policy 3", [&](CVString& o) { return urls.GetDrivingUrl(o, 1, 2, 3, pointA, named, 3); },
         "?qt=nse&sy=0&ie=utf-8&oue=0&lrn=20&c=3&wd=" + kLake + "&sn=" + snA},
        {"driving, start named", [&](CVString& o) { return urls.GetDrivingUrl(o, 1, 2, 3, named, pointB, 1); },
         "?qt=nse&sy=1&ie=utf-8&oue=0&lrn=20&c=2&wd=" + kLake + "&en=" + snB},
        {"walking, both named", [&](CVString& o) { return urls.GetWalkingUrl(o, 1, 2, 3, named, named2); },
         "?qt=walk&ie=utf-8&oue=0&lrn=20&c=1&sc=2&ec=3&sn=" + snNamed + "&en=" + snNamed2},
        {"walking, end named", [&](CVString& o) { return urls.GetWalkingUrl(o, 1, 2, 3, pointB, named2); },
         "?qt=wse&ie=utf-8&oue=0&lrn=20&c=3&wd=B&sn=" + snB},
    };
    for (const Case& c : cases) {
        CVString out;
        ASSERT_EQ(c.build(out), 1) << c.name;
        EXPECT_EQ(text(out), kService + c.query + kCommon) << c.name;
    }
    CVString out;
    // These two stand outside the table because they go to the web and API hosts, not to the
    // service host that the loop expects.
    ASSERT_EQ(urls.GetSuggestionUrl(out, kw, 3, 179), 1);
    EXPECT_EQ(text(out), "http://web.test/su?wd=" + kwEnc + "&cid=179&type=3" + kCommon);
    ASSERT_EQ(urls.GetReverseGeocodeUrl(out, -5, 7), 1);
    EXPECT_EQ(text(out), "http://api.test/api?x=-5&y=7&qt=rgc" + kCommon);
}

TEST_F(UrlTranslater, RouteNodesAndRefusals) {
    struct Case {
        tag_SearchNode n;
        std::string text;
    };
    // Kind decides whether the point is sent. Kind 0 sends it only if both coordinates are above
    // 1.0, so (3.0, 1.0) is left out but (2.99, 1.01) goes as "2,1". Kind 1 sends it even when
    // negative or below one, and kind 2 leaves it out even for (9, 9).
    const Case cases[] = {
        {node(0, 0.5, 3.0, kLakeGbk, "u"), "0$$u$$$$" + kLake + "$$$$$$"},  // a point needs both above 1.0
        {node(0, 3.0, 1.0, "a"), "0$$$$$$a$$$$$$"},
        {node(0, 1.5, -7.0, "a"), "0$$$$$$a$$$$$$"},
        {node(0, 2.99, 1.01, "a"), "0$$$$2,1$$a$$$$$$"},
        {node(1, -3.7, 0.5, ""), "1$$$$-3,0$$$$$$$$"},  // truncated, not rounded
        {node(2, 9, 9, "a b", "id"), "2$$id$$$$a%20b$$$$$$"},
    };
    for (const Case& c : cases) {
        CVString out;
        ASSERT_EQ(urls.EncodeRouteNode(out, c.n), 1) << c.text;
        EXPECT_EQ(text(out), c.text);
    }
    // Refusals leave the out string as it was.
    CVString out("kept");
    // Kind 3 is not accepted, and one such node at either end is enough to refuse the whole route
    // URL.
    const tag_SearchNode bad = node(3, 5, 5, "x");
    const tag_SearchNode good = node(2, 0, 0, "y");
    EXPECT_EQ(urls.EncodeRouteNode(out, bad), 0);
    EXPECT_EQ(urls.GetTransitUrl(out, bad, good, 0, 1), 0);
    EXPECT_EQ(urls.GetDrivingUrl(out, 1, 1, 1, good, bad, 0), 0);
    EXPECT_EQ(urls.GetWalkingUrl(out, 1, 1, 1, bad, good), 0);
    EXPECT_EQ(urls.GetPoiSearchUrl(out, CVString("k"), 1, 0, -1), 0);
    EXPECT_EQ(urls.GetBoundsSearchUrl(out, CVString("k"), 0, 0, 1, 1, 0, -1), 0);
    EXPECT_EQ(urls.GetMultiBoundsSearchUrl(out, CVString("k"), 1, 0, 0, 1, 1, 0, -1), 0);
    EXPECT_EQ(urls.GetSuggestionUrl(out, CVString(), 0, 1), 0);
    EXPECT_EQ(urls.GetPoiBkgDataUrl(out, 1, CVString("k"), 1, CVArray<CVString>(), 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(urls.GetOfflineTaskUrl(out, CVArray<int>()), 0);
    // The request itself is valid, with one key and a matching count, so the missing tile domain
    // is the only reason left for the refusal.
    tagTileRequest tiles;
    tiles.keys.SetAtGrow(0, CVString("1_2"));
    tiles.count = 1;
    EXPECT_EQ(urls.GetTrafficUrl(out, tiles, 1), 0) << "no domain yet";
    // This has to come after the other refusals: without an environment, URLs with common
    // parameters are refused anyway, and the checks above could pass for the wrong reason.
    man.m_pEnvInfo = nullptr;
    EXPECT_EQ(urls.AppendCommonParams(out, 1), 0);
    EXPECT_EQ(urls.GetCityCenterUrl(out, 0, 0, 1, 1, 3), 0);
    // The same string went through each call above, so this one check covers them all.
    EXPECT_EQ(text(out), "kept");
}

TEST_F(UrlTranslater, CommonParametersAndApplicationId) {
    CVString enc, raw;
    ASSERT_EQ(urls.AppendCommonParams(enc, 1), 1);
    ASSERT_EQ(urls.AppendCommonParams(raw, 0), 1);
    // The -1 is not remembered as the id: once the callback returns "77", the later calls send
    // that.
    EXPECT_EQ(text(enc), kEncoded + "&appid=-1");
    EXPECT_EQ(text(raw), kRaw + "&appid=-1");
    // Built once: later changes to the environment are not picked up; an empty id is asked again.
    env.m_strDeviceId = "other";
    appId = "77";
    CVString again("x");
    ASSERT_EQ(urls.AppendCommonParams(again, 1), 1);
    // The parameters are appended, so the "x" already in the string stays in front.
    EXPECT_EQ(text(again), "x" + kEncoded + "&appid=77");
    // Once a non-empty id has been read it is kept, for the plain form as well as the encoded one,
    // so "88" is not picked up below.
    appId = "88";
    again.Empty();
    urls.AppendCommonParams(again, 0);
    EXPECT_EQ(text(again), kRaw + "&appid=77");
}

TEST_F(UrlTranslater, TileUrls) {
    CVArray<CVString, const CVString&> domains;
    // Only the first domain ends up in the URLs; the second is there to show that it is not used.
    domains.SetAtGrow(0, CVString("http://tiles.test/t/"));
    domains.SetAtGrow(1, CVString("http://never.test/"));
    struct Kinds {
        int map, satellite;
        const char *mapKind, *satelliteKind;
    };
    // Map and satellite numbers are looked up separately: 0 means "m256" as a map number but
    // "sateH" as a satellite number.
    for (Kinds k : {Kinds{1, 6, "m128", "rawsate"}, Kinds{3, 5, "m256H", "sateH"}, Kinds{9, 0, "m256H", "sateH"},
                    Kinds{2, 4, "m256", "sate"}, Kinds{0, 7, "m256", "rawsateH"}}) {
        urls.SetMapDomain(domains, k.map, k.satellite);
        EXPECT_EQ(text(urls.GetMapTileKind()), k.mapKind);
        EXPECT_EQ(text(urls.GetSatelliteTileKind()), k.satelliteKind);
    }
    // The loop ended with 0 and 7, so the kinds are set again to the "m256H" and "sateH" that the
    // URLs below expect.
    urls.SetMapDomain(domains, 3, 5);
    tagTileRequest r;
    r.level = 15;
    r.day = 3;
    r.time = 1730;
    r.keys.SetAtGrow(0, CVString("12_-3"));
    r.keys.SetAtGrow(1, CVString("13_-3"));
    r.keys.SetAtGrow(2, CVString("ignored"));
    // The count decides how many keys are sent, not the size of the array, so the third key is
    // left out.
    r.count = 2;
    struct Case {
        int kind;
        std::string head;
    };
    const std::string base = "http://tiles.test/t/";
    // Kinds 0 and 3 give the same map tile URL, and only kind 2 sends the day and time. A kind
    // without a template, 7, is not refused: the keys then follow the domain directly.
    for (const Case& c :
         {Case{0, "?type=m256H&l=15&c="}, Case{3, "?type=m256H&l=15&c="}, Case{1, "?type=tra&l=15&c="},
          Case{2, "?type=trahis&day=3&time=1730&l=15&c="}, Case{4, "?type=sateH&l=15&c="}, Case{7, ""}}) {
        r.kind = c.kind;
        CVString out;
        ASSERT_EQ(urls.GetTrafficUrl(out, r, 1), 1);
        EXPECT_EQ(text(out), base + c.head + "12_-3,13_-3&os=iphone") << c.kind;  // no appid without an id
    }
    // Static, so the lambda can read it without a capture.
    static uint32_t now = 0xFFFFFFF0u;  // the tick is sent as a signed 32-bit number
    VSetTickSource([] { return now; });
    r.kind = 1;
    CVString out;
    // With 0 as the last argument the URL ends in the tick; with 1 it ends in the application id,
    // if there is one.
    ASSERT_EQ(urls.GetTrafficUrl(out, r, 0), 1);
    EXPECT_EQ(text(out), base + "?type=tra&l=15&c=12_-3,13_-3&os=iphone&tick=-16");
    appId = "42";
    ASSERT_EQ(urls.GetTrafficUrl(out, r, 1), 1);
    EXPECT_EQ(text(out), base + "?type=tra&l=15&c=12_-3,13_-3&os=iphone&appid=42");
    // The keys are still in the array, so the count alone causes the refusal.
    r.count = 0;
    EXPECT_EQ(urls.GetTrafficUrl(out, r, 1), 0);
}

TEST_F(UrlTranslater, LocationPayloadsAndForms) {
    struct Case {
        const char16_t* payload;
        const char* encoded;
    };
    // The result is the Base64 of the GBK bytes followed by ten hex digits of the MD5 of those
    // same bytes, starting at the sixth. For "a" that is "YQ==", then "5b9c0f1b6a" out of
    // "0cc175b9c0f1b6a8...".
    for (const Case& c : {Case{u"a", "YQ==5b9c0f1b6a"}, Case{u"abc", "YWJj0983cd24fb"},
                          Case{u"\u897f\u6e56 tea", "zve6/iB0ZWE=d1737c3e5e"}}) {
        CVString out;
        ASSERT_EQ(EncodeLocationPayload(CVString(c.payload), out), 1);
        EXPECT_EQ(text(out), c.encoded);
    }
    CVString out("kept");
    EXPECT_EQ(EncodeLocationPayload(CVString(), out), 0);
    // Neither the emoji nor the lone surrogate exists in GBK, so nothing is left to encode and the
    // call fails as it does for an empty payload.
    EXPECT_EQ(EncodeLocationPayload(CVString(u"\U0001F600\xD800"), out), 0) << "no GBK form at all";
    EXPECT_EQ(text(out), "kept");

    CVArray<CVString> names, values;
    // The address stays bare and the data goes into the name and value arrays, which are filled in
    // step: one index, one form field.
    ASSERT_EQ(urls.GetLocationUrl(out, names, values, CVString("460,0,1,2"), CVString("aa:bb"), 1), 1);
    EXPECT_EQ(text(out), "http://loc.test/loc");
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(text(names[0]), "bloc");
    EXPECT_EQ(text(values[0]),
              "JmNsPTQ2MCwwLDEsMiZ3Zj1hYTpiYiZtYj1QaG9uZTUsMiZvcz1pcGhvbmUmc3Y9Ni4xJnJlc2lkPTAyJnZlcj0xJnNjcmVlbj0oNjQw"
              "LDExMzYpJmRwaT0oMzI2LDMyNikmaW10PTEmaW09REVWLTEgMiZwY249Y29tLmV4YW1wbGUudHJhZGVkaXImYXBwaWQ9LTEmcHJvZD16"
              "YXptYXBTREsmY29vcj1nY2owMg==202ae88208");

    CVArray<CVString> records;
    // Five more than one form takes: records 0 to 19 are sent and the rest are left out without an
    // error.
    for (int i = 0; i < 25; ++i) records.SetAtGrow(i, CVString(("rec" + std::to_string(i)).c_str()));
    // Emptied so that the size checked below counts only the fields of this call, not the "bloc"
    // field from before.
    names.SetSize(0);
    values.SetSize(0);
    ASSERT_EQ(urls.GetCldcPostParams(out, names, values, records), 1);
    ASSERT_EQ(names.GetSize(), 20);
    EXPECT_EQ(text(names[0]), "cldc[0]");
    EXPECT_EQ(text(names[19]), "cldc[19]");
    EXPECT_EQ(text(values[0]),
              "cmVjMCZtYj1QaG9uZTUsMiZvcz1pcGhvbmUmc3Y9Ni4xJnJlc2lkPTAyJnZlcj0xJnNjcmVlbj0oNjQwLDExMzYpJmRwaT0oMzI2LDMy"
              "NikmaW10PTEmaW09REVWLTEgMiZwY249Y29tLmV4YW1wbGUudHJhZGVkaXImYXBwaWQ9LTE=2f8f040d0e");
    EXPECT_EQ(text(values[19]),
              "cmVjMTkmbWI9UGhvbmU1LDImb3M9aXBob25lJnN2PTYuMSZyZXNpZD0wMiZ2ZXI9MSZzY3JlZW49KDY0MCwxMTM2KSZkcGk9KDMyNiwz"
              "MjYpJmltdD0xJmltPURFVi0xIDImcGNuPWNvbS5leGFtcGxlLnRyYWRlZGlyJmFwcGlkPS0x"
              "f84742ef8c");
}

TEST_F(UrlTranslater, OfflineAndDownloadUrlsByScreenClass) {
    CVArray<int> cities;
    cities.SetAtGrow(0, 179);
    cities.SetAtGrow(1, -2);
    struct Case {
        int dpiX, dpiY;
        const char* cls;
    };
    // One direction above 180 is enough for "hdpi"; exactly 180 in both is still "ldpi". The
    // density is read anew for each URL, unlike the common parameters, so changing it between rows
    // takes effect. These URLs carry no common parameters.
    for (Case c : {Case{181, 100, "hdpi"}, Case{100, 181, "hdpi"}, Case{180, 180, "ldpi"}}) {
        env.m_screenDpi = CVSize(c.dpiX, c.dpiY);
        CVString out;
        ASSERT_EQ(urls.GetOfflineTaskUrl(out, cities), 1);
        EXPECT_EQ(text(out), std::string("http://off.test/offlinemap/?qt=taskcity&c=179,-2&dpi=") + c.cls);
        ASSERT_EQ(urls.GetOfflineCityListUrl(out), 1);
        EXPECT_EQ(text(out), std::string("http://off.test/offlinemap/?qt=taskcity&dpi=") + c.cls);
    }
    CVString out;
    ASSERT_EQ(urls.GetDataFileUrl(out, CVString("v1.dat")), 1);
    EXPECT_EQ(text(out), "http://dl.test/update/v1.dat");
}

TEST_F(UrlTranslater, HostileKeywordsAreEncodedWhole) {
    // Each of these characters takes three bytes in UTF-8 and each byte three characters once
    // escaped, so the word alone comes to 90000 characters. A buffer of fixed size in the builder
    // would show up here as a cut.
    std::u16string longWord(10000, u'\u4e2d');
    longWord += u'\xDC00';  // a lone surrogate at the end
    CVString out;
    ASSERT_EQ(urls.GetSuggestionUrl(out, CVString(longWord.c_str()), 0, 1), 1);
    std::string url = text(out);
    size_t start = url.find("wd=") + 3, end = url.find("&cid=");
    std::string word = url.substr(start, end - start);
    // Nothing in this word may stay plain, so it consists of "%XX" groups: the length must divide
    // by three and each group must start with "%".
    ASSERT_EQ(word.size() % 3, 0u);
    for (size_t i = 0; i < word.size(); i += 3) ASSERT_EQ(word[i], '%') << i;  // never a cut sequence
    EXPECT_EQ(word.substr(0, 27), "%E4%B8%AD%E4%B8%AD%E4%B8%AD");
}

// Both threads may find the common parameters not yet built, and each asks for a different form.
// Each writes to its own string, so the builder is the only thing they share, and each result must
// be complete. The strings are read only after both joins.
TEST_F(UrlTranslater, FirstCommonParametersFromTwoThreads) {
    CVString a, b;
    std::thread t1([&] { urls.AppendCommonParams(a, 1); });
    std::thread t2([&] { urls.AppendCommonParams(b, 0); });
    t1.join();
    t2.join();
    EXPECT_EQ(text(a), kEncoded + "&appid=-1");
    EXPECT_EQ(text(b), kRaw + "&appid=-1");
}
