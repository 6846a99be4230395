// The search object's checks and engine calls, against a recording search control in the map app's slot:
// each (method, arguments) gives YES or NO and, on YES, one engine call whose arguments (GBK texts as bytes)
// are compared with the expected ones. Also the policies, the page capacity, and several search objects
// sharing the one search control and the notifier's one search slot.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MapSdkFixture.h"
#include "SearchDelegateRecorder.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VCoordTransform.h"
#include "engine/base/VMem.h"
#include "mapsdk/ZAZNotifier.h"
#include "mapsdk/ZAZSearch.h"
#include "platform/ns/Log.h"

using namespace zazengine;

namespace {

// Printable ASCII as is, every other byte as \xHH.
std::string bytes(const std::string& s) {
    std::string out;
    // Read as unsigned char, because a plain char may be negative from 0x80 up and would then
    // print as more than two hex digits. The GBK bytes BA BC come out as \xBA\xBC.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string gbk(const CVString& s) {
    // The first call has no buffer and only returns the byte count; the second fills a string of
    // that size. A count of zero or less gives an empty text instead of a negative size.
    int n = VWideCharToMultiByte(kCodePageGbk, s.GetData(), s.GetLength(), nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) VWideCharToMultiByte(kCodePageGbk, s.GetData(), s.GetLength(), out.data());
    return bytes(out);
}

std::string units(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        char16_t u = s.GetData()[i];
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            char hex[10];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(u));
            out += hex;
        }
    }
    return out;
}

// A null pointer and an empty string stay distinct: "none" means no city was passed, "city=" that
// an empty one was.
std::string city(const CVString* c) { return c ? "city=" + gbk(*c) : std::string("none"); }

std::string node(const tag_SearchNode& n) {
    // Coordinates are cut toward zero to whole numbers, so expected texts must use the same cast,
    // as pointNode() does. The name is already in bytes and only needs escaping.
    return "node(" + std::to_string(n.kind) + "," + std::to_string(long(n.x)) + "," + std::to_string(long(n.y)) + "," +
           bytes(n.name) + ")";
}

std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// Records each engine call as one line; answers `result`.
class RecordingControl : public CSearchControl {
  public:
    int PoiSearchInCity(const CVString& key, int cityId, int page, const CVString* name) override {
        // The page capacity is not an argument of the call, so the line reads it from the
        // control's shared setting at that moment. This is how the tests see which page size was
        // in force.
        return add(join({"PoiSearchInCity", units(key), std::to_string(cityId), std::to_string(page),
                         std::to_string(s_pageCapacity), city(name)}));
    }
    int PoiSearchInBounds(const CVString& key, int x1, int y1, int x2, int y2, int page) override {
        return add(join({"PoiSearchInBounds", units(key), box(x1, y1, x2, y2), std::to_string(page),
                         std::to_string(s_pageCapacity)}));
    }
    int PoiMultiSearchInBounds(const CVString& keys, int count, int x1, int y1, int x2, int y2, int page) override {
        return add(join(
            {"PoiMultiSearchInBounds", units(keys), std::to_string(count), box(x1, y1, x2, y2), std::to_string(page)}));
    }
    int TransitSearch(int cityId, const tag_SearchNode& s, const tag_SearchNode& e, int policy,
                      const CVString* name) override {
        // The line puts the policy before the city id, although the parameters come in the other
        // order; expected texts such as "3 -1 city=hz" depend on it.
        return add(
            join({"TransitSearch", node(s), node(e), std::to_string(policy), std::to_string(cityId), city(name)}));
    }
    int DrivingSearch(int cityId, const tag_SearchNode& s, const tag_SearchNode& e, int policy, const CVString* sc,
                      const CVString* ec) override {
        // Both cities are printed even when empty, so "city= city=" shows that non-null empty
        // strings were passed for the start and the end.
        return add(join(
            {"DrivingSearch", std::to_string(cityId), node(s), node(e), std::to_string(policy), city(sc), city(ec)}));
    }
    int WalkingSearch(int cityId, const tag_SearchNode& s, const tag_SearchNode& e, const CVString* sc,
                      const CVString* ec) override {
        return add(join({"WalkingSearch", std::to_string(cityId), node(s), node(e), city(sc), city(ec)}));
    }
    int BusLineSearch(int cityId, const CVString& uid, const CVString* name) override {
        return add(join({"BusLineSearch", std::to_string(cityId), units(uid), city(name)}));
    }
    int SuggestionSearch(const CVString& key, int type, int cityId) override {
        return add(join({"SuggestionSearch", units(key), std::to_string(type), std::to_string(cityId)}));
    }
    int Geocode(const CVString& address, int cityId, const CVString& name) override {
        return add(join({"Geocode", units(address), std::to_string(cityId), "city=" + gbk(name)}));
    }
    int ReverseGeocode(int x, int y) override {
        return add(join({"ReverseGeocode", std::to_string(x), std::to_string(y)}));
    }

    static std::string box(int x1, int y1, int x2, int y2) {
        return "(" + std::to_string(x1) + "," + std::to_string(y1) + ";" + std::to_string(x2) + "," +
               std::to_string(y2) + ")";
    }
    int add(std::string call) {
        // The call is recorded before the answer is given, so a call answered with 0 is in the
        // list too.
        calls.push_back(std::move(call));
        return result;
    }
    std::vector<std::string> calls;
    int result = 1;
};

// Fixture that puts a RecordingControl into the map app's slot before its search object exists.
// ctl is a plain pointer to the object in that slot, so it must not be used once the app is gone.
class SearchInterface : public MapSdk {
  protected:
    void SetUp() override {
        MapSdk::SetUp();
        app = build();
        ASSERT_NE(app, nullptr);
        // Must come before ZAZSearch::create(), which keeps a control that is already in the slot
        // but fills an empty slot with the engine's own.
        ctl = VNew<RecordingControl>(1);
        app->m_pSearchControl = ctl;
        // create() also puts the page capacity back to 10, the value the expected texts carry,
        // whatever an earlier test left behind.
        search = ZAZSearch::create();
    }
    void TearDown() override {
        search.reset();
        MapSdk::TearDown();
    }

    CMapApp* app = nullptr;
    RecordingControl* ctl = nullptr;
    ns::Ref<ZAZSearch> search;
};

using Text = ZAZSearch::Text;

std::string chars(size_t n, const std::string& c = "a") {
    // n counts copies of c, not bytes: chars(50, "杭") is 50 characters, which are 150 bytes in
    // UTF-8 and 100 in GBK. The length cases use this to show the unit a limit is counted in.
    std::string s;
    for (size_t i = 0; i < n; ++i) s += c;
    return s;
}

ns::Ref<ns::Array> keys(std::initializer_list<std::string> k) {
    std::vector<ns::Id> v;
    for (const std::string& s : k) v.push_back(ns::str(s));
    return ns::Array::withVector(v);
}

ns::Ref<ns::Array> keyCount(size_t n) {
    std::vector<ns::Id> v;
    // The keys are k0, k1 and so on, short enough that only their number matters: eleven of them
    // joined with $$ take 43 characters, well below the 100 at which a joined text is refused.
    for (size_t i = 0; i < n; ++i) v.push_back(ns::str("k" + std::to_string(i)));
    return ns::Array::withVector(v);
}

ns::Ref<ZAZPlanNode> planNode(const Text& name, double lat = 0, double lon = 0) {
    auto n = std::make_shared<ZAZPlanNode>();
    // An absent name is left unset instead of being set to an empty string. With the point left at
    // 0,0 as well, the node goes by name: planNode(Text("b")) is expected as node(2,0,0,b).
    if (name) n->setName(ns::str(*name));
    n->setPt({lat, lon});
    return n;
}

// A coordinate's map point as the engine gets it.
std::pair<int, int> mp(double lat, double lon) {
    _VDPoint m{};
    // The point is built as x, y, so longitude comes first here although this function takes
    // latitude first.
    LatLonToMercator(m, {lon, lat});
    return {int(m.x), int(m.y)};
}

std::string pointNode(double lat, double lon, const std::string& name = "") {
    _VDPoint m{};
    LatLonToMercator(m, {lon, lat});
    // Kind 1 is a node sent with a point; nodes sent by name alone are written out in the cases as
    // kind 2. The name must already be in the escaped form that bytes() produces.
    return "node(1," + std::to_string(long(m.x)) + "," + std::to_string(long(m.y)) + "," + name + ")";
}

const std::string kHangzhou = "\\xBA\\xBC\\xD6\\xDD";  // "杭州" in GBK

}  // namespace

TEST_F(SearchInterface, ArgumentsAreCheckedAndHandedOnInTheEnginesForm) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    ZAZCoordinate lb{30.2, 120.1}, rt{30.3, 120.2};
    auto [lbx, lby] = mp(30.2, 120.1);
    auto [rtx, rty] = mp(30.3, 120.2);
    std::string bounds = RecordingControl::box(lbx, lby, rtx, rty);
    const int cx = mp(30.25, 120.15).first, cy = mp(30.25, 120.15).second;
    _VDPoint centre{};
    // Kept as doubles because with a huge radius the cut to a whole number must come after the
    // subtraction: 10.5 - 2147483647 is -2147483636.5 and cuts to -2147483636, whereas 10 -
    // 2147483647 is -2147483637.
    LatLonToMercator(centre, {120.15, 30.25});
    // Works in int, so it suits small radii only: with kMax, cx + r would overflow.
    auto square = [&](int r) { return RecordingControl::box(cx - r, cy - r, cx + r, cy + r); };
    const int kMax = std::numeric_limits<int>::max();
    const std::string none;

    // The cases for plan nodes differ by search. A transit node is sent with both its point and
    // its name, while a driving node that has a point but no city loses its name, and one given
    // only by name is refused without a city. A name of 49 characters passes, and a NaN or
    // infinite point without a name is refused.
    struct Case {
        std::string what;
        std::function<bool()> call;
        std::string engine;  // empty: refused, nothing sent
    };
    // Limits are tried from both sides: a city of 16 characters passes and 17 is refused, except
    // by geocode, which sends an empty city instead; a key of 99 passes and 100 is refused.
    // Lengths do not count GBK bytes, as a key of 50 CJK characters, 100 bytes in GBK, still
    // passes. The -1 in the expected texts is the city id, sent whether the city is given by name
    // or left out, and the 10 after the page is the page capacity.
    std::vector<Case> cases = {
        {"in city", [&] { return search->poiSearchInCity(Text("杭州"), Text("tea"), 2); },
         "PoiSearchInCity tea -1 2 10 city=" + kHangzhou},
        {"in city, no city", [&] { return search->poiSearchInCity(std::nullopt, Text("tea"), 0); },
         "PoiSearchInCity tea -1 0 10 none"},
        {"in city, empty city", [&] { return search->poiSearchInCity(Text(""), Text("tea"), 0); },
         "PoiSearchInCity tea -1 0 10 none"},
        {"in city, city of 16", [&] { return search->poiSearchInCity(Text(chars(16)), Text("t"), 0); },
         "PoiSearchInCity t -1 0 10 city=" + chars(16)},
        {"in city, city of 17", [&] { return search->poiSearchInCity(Text(chars(17)), Text("t"), 0); }, none},
        {"in city, key of 99", [&] { return search->poiSearchInCity(std::nullopt, Text(chars(99, "k")), 0); },
         "PoiSearchInCity " + chars(99, "k") + " -1 0 10 none"},
        {"in city, key of 100", [&] { return search->poiSearchInCity(std::nullopt, Text(chars(100)), 0); }, none},
        {"in city, key of 50 CJK", [&] { return search->poiSearchInCity(std::nullopt, Text(chars(50, "杭")), 0); },
         "PoiSearchInCity " + chars(50, "\\u676D") + " -1 0 10 none"},
        {"in city, nil key", [&] { return search->poiSearchInCity(Text("x"), std::nullopt, 0); }, none},
        {"in city, page -1", [&] { return search->poiSearchInCity(Text("x"), Text("t"), -1); }, none},
        {"in city, city without GBK form", [&] { return search->poiSearchInCity(Text("😀"), Text("t"), 0); },
         "PoiSearchInCity t -1 0 10 city="},
        {"in city, key with a lone surrogate", [&] { return search->poiSearchInCity({}, Text("a\xED\xA0\x80"), 0); },
         "PoiSearchInCity a\\uD800 -1 0 10 none"},
        {"in city, key with a NUL", [&] { return search->poiSearchInCity({}, Text(std::string("ab\0cd", 5)), 0); },
         "PoiSearchInCity ab -1 0 10 none"},
        {"bounds", [&] { return search->poiSearchInbounds(Text("tea"), lb, rt, 1); },
         "PoiSearchInBounds tea " + bounds + " 1 10"},
        {"bounds, NaN corners",
         [&] {
             // A NaN component becomes 0 by itself, not the whole corner: the second corner keeps
             // the x of longitude 1 while its y is 0.
             return search->poiSearchInbounds(Text("t"), {kNaN, kNaN}, {kNaN, 1}, 0);
         },
         "PoiSearchInBounds t (0,0;" + std::to_string(mp(0, 1).first) + ",0) 0 10"},
        {"bounds, key of 100", [&] { return search->poiSearchInbounds(Text(chars(100)), lb, rt, 0); }, none},
        {"nearby, radius 1000",
         [&] {
             // The circle is sent as the square around it: the radius is taken from and added to
             // both map coordinates of the centre.
             return search->poiSearchNearBy(Text("t"), {30.25, 120.15}, 1000, 0);
         },
         "PoiSearchInBounds t " + square(1000) + " 0 10"},
        {"nearby, radius 0",
         [&] {
             return search->poiSearchNearBy(Text("t"), {30.25, 120.15}, 0, 0);
         },
         none},
        {"nearby, radius 2^31-1",
         [&] {
             // The far corner would pass the largest int, so both its coordinates are expected to
             // stop at kMax; the near corner still fits and is only cut to a whole number.
             return search->poiSearchNearBy(Text("t"), {30.25, 120.15}, kMax, 0);
         },
         "PoiSearchInBounds t (" + std::to_string(int64_t(centre.x - kMax)) + "," +
             std::to_string(int64_t(centre.y - kMax)) + ";" + std::to_string(kMax) + "," + std::to_string(kMax) +
             ") 0 10"},
        {"multi, 2 keys",
         [&] {
             return search->poiMultiSearchInbounds(keys({"tea", "rice"}), lb, rt, 0);
         },
         "PoiMultiSearchInBounds tea$$rice 2 " + bounds + " 0"},
        {"multi, 1 key", [&] { return search->poiMultiSearchInbounds(keyCount(1), lb, rt, 0); }, none},
        {"multi, 10 keys", [&] { return search->poiMultiSearchInbounds(keyCount(10), lb, rt, 0); },
         "PoiMultiSearchInBounds k0$$k1$$k2$$k3$$k4$$k5$$k6$$k7$$k8$$k9 10 " + bounds + " 0"},
        {"multi, 11 keys", [&] { return search->poiMultiSearchInbounds(keyCount(11), lb, rt, 0); }, none},
        {"multi, $$ inside",
         [&] {
             // Joined, these would read a$$b$$c, three keys against a count of two, so a key
             // containing the separator is refused.
             return search->poiMultiSearchInbounds(keys({"a$$b", "c"}), lb, rt, 0);
         },
         none},
        {"multi, joined 100",
         [&] {
             // The limit covers the joined text, separators included: 49 + 2 + 49 = 100 is one too
             // many.
             return search->poiMultiSearchInbounds(keys({chars(49), chars(49)}), lb, rt, 0);
         },
         none},
        {"multi, joined 99",
         [&] {
             // 48 + 2 + 49 = 99, the longest joined text that passes.
             return search->poiMultiSearchInbounds(keys({chars(48), chars(49)}), lb, rt, 0);
         },
         "PoiMultiSearchInBounds " + chars(48) + "$$" + chars(49) + " 2 " + bounds + " 0"},
        {"multi, nil array", [&] { return search->poiMultiSearchInbounds(nullptr, lb, rt, 0); }, none},
        {"multi, not a string",
         [&] {
             // One element that is not a string refuses the whole call; the string beside it is
             // not sent on its own.
             return search->poiMultiSearchInbounds(ns::Array::withObjects({ns::str("a"), keys({})}), lb, rt, 0);
         },
         none},
        {"multi nearby",
         [&] {
             return search->poiMultiSearchNearBy(keys({"a", "b"}), {30.25, 120.15}, 1000, 3);
         },
         "PoiMultiSearchInBounds a$$b 2 " + square(1000) + " 3"},
        {"multi nearby, radius 0",
         [&] {
             return search->poiMultiSearchNearBy(keys({"a", "b"}), {1, 1}, 0, 0);
         },
         none},
        {"transit by points",
         [&] { return search->transitSearch(Text("杭州"), planNode({}, 30.2, 120.1), planNode({}, 30.3, 120.2)); },
         "TransitSearch " + pointNode(30.2, 120.1) + " " + pointNode(30.3, 120.2) + " 3 -1 city=" + kHangzhou},
        {"transit, point and name both sent",
         [&] { return search->transitSearch(Text("hz"), planNode(Text("a"), 30.2, 120.1), planNode(Text("b"))); },
         "TransitSearch " + pointNode(30.2, 120.1, "a") + " node(2,0,0,b) 3 -1 city=hz"},
        {"transit, latitude 0 and a name of 50",
         [&] { return search->transitSearch(Text("hz"), planNode(Text(chars(50)), 0, 120.1), planNode(Text("b"))); },
         none},
        {"transit, name of 49 CJK",
         [&] { return search->transitSearch(Text("hz"), planNode(Text(chars(49, "杭"))), planNode(Text("b"))); },
         "TransitSearch node(2,0,0," + chars(49, "\\xBA\\xBC") + ") node(2,0,0,b) 3 -1 city=hz"},
        {"transit, NaN point",
         [&] { return search->transitSearch(Text("hz"), planNode({}, kNaN, kNaN), planNode(Text("b"))); }, none},
        {"transit, infinite point",
         [&] { return search->transitSearch(Text("hz"), planNode({}, kInf, kInf), planNode(Text("b"))); }, none},
        {"transit, nil node", [&] { return search->transitSearch(Text("hz"), nullptr, planNode(Text("b"))); }, none},
        {"transit, city of 17",
         [&] { return search->transitSearch(Text(chars(17)), planNode(Text("a")), planNode(Text("b"))); }, none},
        {"transit, empty city",
         [&] { return search->transitSearch(Text(""), planNode(Text("a")), planNode(Text("b"))); }, none},
        {"driving by points",
         [&] { return search->drivingSearch({}, planNode({}, 30.2, 120.1), {}, planNode({}, 30.3, 120.2)); },
         "DrivingSearch -1 " + pointNode(30.2, 120.1) + " " + pointNode(30.3, 120.2) + " 0 city= city="},
        {"driving, end by name with its city",
         [&] { return search->drivingSearch({}, planNode({}, 30.2, 120.1), Text("杭州"), planNode(Text("b"))); },
         "DrivingSearch -1 " + pointNode(30.2, 120.1) + " node(2,0,0,b) 0 city= city=" + kHangzhou},
        {"driving, end by name, nil end city",
         [&] { return search->drivingSearch(Text("hz"), planNode({}, 30.2, 120.1), {}, planNode(Text("b"))); }, none},
        {"driving, point with a name but no city: the point alone",
         [&] { return search->drivingSearch({}, planNode(Text("a"), 30.2, 120.1), {}, planNode({}, 30.3, 120.2)); },
         "DrivingSearch -1 " + pointNode(30.2, 120.1) + " " + pointNode(30.3, 120.2) + " 0 city= city="},
        {"driving, city of 17",
         [&] { return search->drivingSearch(Text(chars(17)), planNode(Text("a")), Text("x"), planNode(Text("b"))); },
         none},
        {"walking by names",
         [&] { return search->walkingSearch(Text("hz"), planNode(Text("a")), Text("nb"), planNode(Text("b"))); },
         "WalkingSearch -1 node(2,0,0,a) node(2,0,0,b) city=hz city=nb"},
        {"reverse geocode",
         [&] {
             return search->reverseGeocode({30.25, 120.15});
         },
         "ReverseGeocode " + std::to_string(cx) + " " + std::to_string(cy)},
        {"reverse geocode, NaN",
         [&] {
             // NaN is not refused here: both components become 0 and the call goes out, unlike for
             // a transit node.
             return search->reverseGeocode({kNaN, kNaN});
         },
         "ReverseGeocode 0 0"},
        {"geocode", [&] { return search->geocode(Text("wensan 1"), Text("杭州")); },
         "Geocode wensan 1 -1 city=" + kHangzhou},
        {"geocode, city of 17 dropped", [&] { return search->geocode(Text("w"), Text(chars(17))); },
         "Geocode w -1 city="},
        {"geocode, empty address", [&] { return search->geocode(Text(""), Text("hz")); }, none},
        {"geocode, address of 100", [&] { return search->geocode(Text(chars(100)), {}); }, none},
        {"suggestion before a current city", [&] { return search->suggestionSearch(Text("wen")); },
         "SuggestionSearch wen 0 131"},
        {"suggestion, empty", [&] { return search->suggestionSearch(Text("")); }, none},
        {"bus line", [&] { return search->busLineSearch(Text("杭州"), Text("bl15")); },
         "BusLineSearch -1 bl15 city=" + kHangzhou},
        {"bus line, city of 17", [&] { return search->busLineSearch(Text(chars(17)), Text("bl15")); }, none},
        {"bus line, key of 100", [&] { return search->busLineSearch(Text("hz"), Text(chars(100))); }, none},
        {"bus line, nil key", [&] { return search->busLineSearch(Text("hz"), {}); }, none},
    };
    // Each call hands over the lines logged since the previous one and starts afresh, so this one
    // discards whatever came before the cases.
    ns::captureLogForTesting();
    for (const Case& c : cases) {
        ctl->calls.clear();
        bool yes = c.call();
        EXPECT_EQ(yes, !c.engine.empty()) << c.what;
        if (c.engine.empty()) {
            // Answering NO is not enough: nothing may have reached the engine either. An accepted
            // case must give exactly one call.
            EXPECT_TRUE(ctl->calls.empty()) << c.what;
        } else
            EXPECT_EQ(ctl->calls, std::vector<std::string>{c.engine}) << c.what;
    }
    // One line for the whole table, from the nil key of the bus-line case. The nil key and nil
    // node cases of the other searches add none.
    EXPECT_EQ(ns::captureLogForTesting(), std::vector<std::string>{"nil"})
        << "only a missing bus-line city or key logs";
}

TEST_F(SearchInterface, TheEnginesRefusalIsNo) {
    // The arguments below are valid, so the NO comes from the engine's answer; the two recorded
    // calls show that it was asked.
    ctl->result = 0;
    EXPECT_FALSE(search->poiSearchInCity({}, Text("tea"), 0));
    EXPECT_FALSE(search->reverseGeocode({30, 120}));
    EXPECT_EQ(ctl->calls.size(), 2u);
}

TEST_F(SearchInterface, SuggestionsGoToTheCurrentCityOnceOneIsKnown) {
    tag_MapCityInfo city;
    city.code = 179;
    // The control keeps the address and not a copy, so changing city.code below takes effect
    // without a second SetResult().
    ctl->SetResult(&city, 4);
    search->suggestionSearch(Text("wen"));
    city.code = 0;  // a current city of code 0 counts as none
    search->suggestionSearch(Text("wen"));
    // city is a local, so the control must let go of its address before the test returns.
    ctl->SetResult(nullptr, 4);
    EXPECT_EQ(ctl->calls, (std::vector<std::string>{"SuggestionSearch wen 0 179", "SuggestionSearch wen 0 131"}));
}

TEST_F(SearchInterface, PoliciesAndThePageCapacityTakeOnlyTheirValues) {
    EXPECT_EQ(search->transitPolicy(), 3);
    EXPECT_EQ(search->drivingPolicy(), 0);
    for (int p : {2, 7, 5}) search->setTransitPolicy(p);
    for (int p : {-1, 3, 2}) search->setDrivingPolicy(p);
    EXPECT_EQ(search->transitPolicy(), 5);
    EXPECT_EQ(search->drivingPolicy(), 2);
    for (int c : {0, 51, 50}) ZAZSearch::setPageCapacity(c);
    EXPECT_EQ(ZAZSearch::getPageCapacity(), 50);
    // The capacity is set on the class, not on one search object, and shows up as the 1 after the
    // page in the first recorded line.
    ZAZSearch::setPageCapacity(1);
    search->poiSearchInCity({}, Text("t"), 0);
    search->drivingSearch({}, planNode({}, 1, 1), {}, planNode({}, 2, 2));
    search->transitSearch(Text("hz"), planNode(Text("a")), planNode(Text("b")));
    ASSERT_EQ(ctl->calls.size(), 3u);
    EXPECT_EQ(ctl->calls[0], "PoiSearchInCity t -1 0 1 none");
    // Only the part around the policy is compared, so no map coordinates have to be worked out:
    // the 2 stands between the end node and the two empty cities.
    EXPECT_NE(ctl->calls[1].find(" 2 city= city="), std::string::npos) << ctl->calls[1];
    EXPECT_NE(ctl->calls[2].find(" 5 -1 city=hz"), std::string::npos) << ctl->calls[2];
    auto another = ZAZSearch::create();
    EXPECT_EQ(ZAZSearch::getPageCapacity(), 10) << "every init puts the page capacity back to 10";
}

TEST_F(SearchInterface, SearchObjectsShareOneControlAndOneDelegateSlot) {
    auto a = ZAZSearch::create();
    auto b = ZAZSearch::create();
    EXPECT_EQ(app->m_pSearchControl, ctl) << "an existing search control is kept";
    auto first = std::make_shared<SearchDelegateRecorder>();
    auto second = std::make_shared<SearchDelegateRecorder>();
    a->setDelegate(first);
    // The notifier has one slot for all search objects, so this replaces first, although a and
    // first are both still alive.
    b->setDelegate(second);
    EXPECT_EQ(ZAZNotifier::searchDelegate(), second) << "the last delegate set receives every answer";
    // A search object empties the slot only if its own delegate is in it. The delegate of a is
    // first, while the slot now holds second.
    a.reset();
    EXPECT_EQ(ZAZNotifier::searchDelegate(), second) << "an earlier search object going away keeps the slot";
    std::weak_ptr<SearchDelegateRecorder> watch = second;
    // This was the test's only strong reference, so watch expires only if neither b nor the
    // notifier holds another.
    second.reset();
    EXPECT_TRUE(watch.expired()) << "the delegate is not retained";
    EXPECT_EQ(b->delegate(), nullptr);
    second = std::make_shared<SearchDelegateRecorder>();
    b->setDelegate(second);
    // second is still alive here, so the empty slot afterwards shows that b cleared it, not that
    // the delegate expired.
    b.reset();
    EXPECT_EQ(ZAZNotifier::searchDelegate(), nullptr) << "the search object whose delegate it held clears it";
}

TEST_F(MapSdk, TheFirstSearchObjectMakesTheEnginesSearchControl) {
    CMapApp* app = build();
    ASSERT_EQ(app->m_pSearchControl, nullptr);
    auto search = ZAZSearch::create();
    CSearchControl* made = app->m_pSearchControl;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(VCountOf(made), 1u) << "a counted engine object";
    auto other = ZAZSearch::create();
    EXPECT_EQ(app->m_pSearchControl, made);
    // Dropping both search objects must not empty the slot, since the control belongs to the map
    // app and not to them.
    search.reset();
    other.reset();
    EXPECT_EQ(app->m_pSearchControl, made) << "it lives as long as the map app";
}

TEST(SearchWithoutEngine, EverySearchIsRefused) {
    // No fixture is used, so this test builds no map app. The same arguments reach the engine in
    // TheEnginesRefusalIsNo, so the NO here is due to the missing engine and not to the arguments.
    auto search = ZAZSearch::create();
    EXPECT_FALSE(search->poiSearchInCity({}, Text("tea"), 0));
    EXPECT_FALSE(search->reverseGeocode({30, 120}));
}
