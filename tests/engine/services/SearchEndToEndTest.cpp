// Every search kind end to end: the search control asks, the fake relay's search routes answer from the
// request's own parameters, and the control announces exactly one result or failure, whatever the route
// was switched to (hostile answers, a stall, an oversize or non-UTF-8 body, redirects).
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SearchRelayFixture.h"
#include "engine/services/CSearchControl.h"
#include "fakes/maprelay/SearchService.h"

using namespace zazengine;
using fakes::SearchService;
using fakes::SearchVariant;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Map units of the demo places (the service's own table).
void placeUnits(int index, double& x, double& y) { SearchService::PlaceMapUnits(SearchService::Places()[index], x, y); }

// A node given by its coordinates, kind 1, at one of the demo places; the name is a mere label, in
// contrast to nameNode, where the service has to look the name up.
tag_SearchNode pointNode(int place) {
    tag_SearchNode n;
    n.kind = 1;
    placeUnits(place, n.x, n.y);
    std::strcpy(n.name, "m");
    return n;
}

tag_SearchNode nameNode(const char* utf8Gbk) {
    tag_SearchNode n;
    n.kind = 2;
    // A shorter name is padded with zeros, a longer one is cut to one byte less than the array.
    std::strncpy(n.name, utf8Gbk, sizeof n.name - 1);
    return n;
}

// Fixture with the search service installed on the relay, so replies are computed from the
// request's parameters instead of being set by the test. run() does the bridge's work in a loop,
// and setVariant() makes a chosen route misbehave.
class SearchEndToEnd : public SearchRelayTest {
  protected:
    void SetUp() override {
        SearchRelayTest::SetUp();
        // Installed before the control is initialised, so the routes are in place for its first
        // request.
        service = fakes::InstallSearchService(relay);
        ctl.Manager().SetRelayOfBoth("127.0.0.1", relayPort);
        ASSERT_EQ(ctl.Init(&urls, &sockets), 1);
    }
    void TearDown() override {
        closeManager(ctl.Manager());
        SearchRelayTest::TearDown();
    }

    Pairs announced() {
        Pairs out;
        for (const EngineMsg& m : log())
            if (m.msg == 2000) out.emplace_back(int(m.wParam), int(m.lParam));
        return out;
    }

    // Hands the main client's events to the control as the bridge does, until a search is announced (or the
    // time passes); a redirect's repeat is followed like any other request.
    Pairs run(int timeoutMs = 10000) {
        // The events are collected anew from the whole log in each round, and this index marks
        // those already handed over. It holds as long as the log only grows, so the log must not
        // be cleared while run() is working.
        std::size_t handled = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<EngineMsg> events;
            // Just the main client's final messages on ring 1; replies of the current-city client
            // are left for the test to hand over itself.
            for (const EngineMsg& m : log())
                if (m.ring == 1 && m.wParam == 0 && isFinal(m.msg)) events.push_back(m);
            for (; handled < events.size(); ++handled)
                ctl.OnDataMessage(events[handled].msg, 0, events[handled].lParam);
            // Looked at before any waiting, so an answer announced from the cache returns at once,
            // without a single event.
            Pairs a = announced();
            if (!a.empty()) return a;
            // Counted from the same snapshot that was handed over. An event that arrives between
            // the snapshot and the wait already makes the count larger, so the wait ends at once
            // and nothing is missed.
            const std::size_t seen = events.size();
            waitFor(
                [&](const std::vector<EngineMsg>& l) {
                    std::size_t n = 0;
                    // Each message adds 1 or 0, the value of the condition, which must stay the
                    // same as the filter above or the two counts could not be compared.
                    for (const EngineMsg& m : l) n += m.ring == 1 && m.wParam == 0 && isFinal(m.msg);
                    return n > seen;
                },
                200);
        }
        // Reached when the time has passed, normally with an empty list, which then fails the
        // caller's comparison instead of hanging the test.
        return announced();
    }

    // The last request the relay received for a route, as parameters.
    std::map<std::string, std::string> lastParams(const std::string& route) {
        std::map<std::string, std::string> out;
        for (const fakes::RelayRequest& r : relay.requests())
            if (service->routeOf(r) == route) out = r.params;
        return out;
    }

    std::shared_ptr<SearchService> service;
    CSearchControl ctl;
};

// Tells whether a coordinate lies on one of the model's streets, by turning it back from the
// spherical Mercator projection into degrees and measuring it in street spacings.
bool onStreet(double units, bool longitude) {
    // The model's streets lie every 0.0025 degrees from 120.10 east and 30.22 north.
    constexpr double kPi = 3.14159265358979323846, kR = 6378137.0;
    // Units are hundredths of a projected metre. Longitude is linear in them, while latitude needs
    // the inverse Mercator formula, so the caller has to say which axis the value belongs to.
    double deg =
        longitude ? units / 100 / kR * 180 / kPi : (2 * std::atan(std::exp(units / 100 / kR)) - kPi / 2) * 180 / kPi;
    // The distance from the first street in spacings: longitude 120.1050 gives 0.0050 / 0.0025 =
    // 2, on a street, and 120.1062 gives 2.48, between two.
    double steps = (deg - (longitude ? 120.10 : 30.22)) / 0.0025;
    // Allows for rounding to whole units: 0.002 of a spacing is 0.000005 degrees, roughly half a
    // metre. Rounding to the nearest whole number also works for streets west or south of the
    // start.
    return std::abs(steps - std::round(steps)) < 0.002;
}

}  // namespace

TEST_F(SearchEndToEnd, PlaceSearchesAnswerTheKeywordNearTheMerchants) {
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"丝绸"), -1, 0), 1);
    EXPECT_EQ(run(), (Pairs{{11, 0}}));
    // The keyword reaches the relay as UTF-8 and whole, though the control was given UTF-16.
    EXPECT_EQ(lastParams("con")["wd"], "丝绸");
    auto* r = static_cast<tag_PoiSearchRst*>(ctl.GetResult(11));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pois.GetSize(), 2);  // the merchant and the museum

    clearLog();
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"没有这个地方"), -1, 0), 1);
    EXPECT_EQ(run(), (Pairs{{11, 11}}));
    // Still the two places of the first search: a search that finds nothing leaves the stored
    // list.
    EXPECT_EQ(static_cast<tag_PoiSearchRst*>(ctl.GetResult(11))->pois.GetSize(), 2);

    // Nearby: only the merchants within 800 map units of the first, and the picked point added.
    clearLog();
    double x, y;
    placeUnits(0, x, y);
    ASSERT_EQ(ctl.PoiSearchInBounds(CVString(u"公司"), int(x) - 800, int(y) - 800, int(x) + 800, int(y) + 800, 0), 1);
    EXPECT_EQ(run(), (Pairs{{21, 0}}));
    r = static_cast<tag_PoiSearchRst*>(ctl.GetResult(21));
    ASSERT_EQ(r->pois.GetSize(), 3);  // merchants 1 and 2, the map point
    // The result carries the box that was asked for, its first value being the smaller x.
    EXPECT_EQ(r->box[0], int(x) - 800);

    // Two keywords in the region: one list each.
    clearLog();
    // The keywords are joined by $$ and their number is passed separately, which the relay sees as
    // wdn.
    ASSERT_EQ(ctl.PoiMultiSearchInBounds(CVString(u"丝绸$$青瓷"), 2, int(x) - 20000, int(y) - 20000, int(x) + 20000,
                                         int(y) + 20000, 0),
              1);
    EXPECT_EQ(run(), (Pairs{{45, 0}}));
    EXPECT_EQ(lastParams("bda")["wdn"], "2");
    auto* multi = static_cast<tag_MultiPoiRst*>(ctl.GetResult(45));
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->lists.GetSize(), 2);
    // The lists come in the order of the keywords: two places for the first, one for the second.
    EXPECT_EQ(multi->lists[0].GetSize(), 2);
    EXPECT_EQ(multi->lists[1].GetSize(), 1);
    // The same multi-keyword search again is answered from the cache.
    clearLog();
    const std::size_t sent = relay.requestCount();
    ASSERT_EQ(ctl.PoiMultiSearchInBounds(CVString(u"丝绸$$青瓷"), 2, int(x) - 20000, int(y) - 20000, int(x) + 20000,
                                         int(y) + 20000, 0),
              1);
    // Asked of the log directly, without run(), since no event is handed over for a cached answer.
    EXPECT_EQ(announced(), (Pairs{{45, 0}}));
    EXPECT_EQ(relay.requestCount(), sent);
}

TEST_F(SearchEndToEnd, RoutesRunBetweenTheRequestedNodesAlongTheStreets) {
    // Driving is announced as 20 and walking as 31, but both are read as the same result type, so
    // one set of checks serves both.
    for (int type : {20, 31}) {
        clearLog();
        ASSERT_EQ(type == 20 ? ctl.DrivingSearch(179, pointNode(0), pointNode(4), 0)
                             : ctl.WalkingSearch(179, pointNode(0), pointNode(4)),
                  1);
        ASSERT_EQ(run(), (Pairs{{type, 0}}));
        auto* r = static_cast<tag_CarRouteRst*>(ctl.GetResult(type));
        ASSERT_NE(r, nullptr);
        ASSERT_GT(r->route.links.GetSize(), 1);
        int legs = 0;
        for (int i = 0; i < r->route.links.GetSize(); ++i) {
            const CComplexPt& line = r->route.links[i].line;
            if (line.GetPartCount() < 1) continue;
            for (int k = 1; k < line.GetPartPointCount(0); ++k) {
                _VPoint a = line.GetPoint(0, k - 1), b = line.GetPoint(0, k);
                // A repeated point would count as northward, as its x does not change, and would
                // raise the number of legs without any length.
                if (a.x == b.x && a.y == b.y) continue;
                // Each leg runs north-south on a street's longitude or east-west on a street's latitude.
                bool northward = a.x == b.x;
                ASSERT_TRUE(northward || a.y == b.y) << type << " link " << i;
                // A northward leg keeps its longitude, so its x must be a street's; an east-west
                // leg keeps its latitude, so its y is tested instead.
                EXPECT_TRUE(onStreet(northward ? a.x : a.y, northward)) << type << " link " << i;
                ++legs;
            }
        }
        // Guards against a result whose lines are missing or empty, for which the loop would have
        // checked nothing.
        EXPECT_GE(legs, 2);
    }
}

TEST_F(SearchEndToEnd, TransitAnswersARideOrTheServicesErrors) {
    ASSERT_EQ(ctl.TransitSearch(179, pointNode(0), pointNode(4), 0), 1);
    EXPECT_EQ(run(), (Pairs{{14, 0}}));
    auto* r = static_cast<tag_BusRouteRst*>(ctl.GetResult(14));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->plans.GetSize(), 1);

    struct Case {
        const char* what;
        tag_SearchNode end;
        int status;
    };
    // By the scale onStreet uses, the far end is 500000 / 100 = 5000 projected metres to the east
    // and the near one a single metre to the north, one beyond the service's city and one hardly
    // away from the start.
    tag_SearchNode far = pointNode(0);
    far.x += 500000;  // far east of the city
    tag_SearchNode near = pointNode(0);
    near.y += 100;
    for (const Case& c : {Case{"outside the city", far, 14}, Case{"too close", near, 13}}) {
        clearLog();
        ASSERT_EQ(ctl.TransitSearch(179, pointNode(0), c.end, 0), 1);
        EXPECT_EQ(run(), (Pairs{{14, c.status}})) << c.what;
        // The same object as after the good search: neither error status replaces the stored ride.
        EXPECT_EQ(ctl.GetResult(14), r) << c.what;
    }
}

TEST_F(SearchEndToEnd, AnUnknownNodeNameAnswersTheCandidates) {
    ASSERT_EQ(ctl.DrivingSearch(179, pointNode(0), nameNode("nowhere"), 0), 1);
    // An unknown name turns the driving search into a question: the announced type is 23, a list
    // of candidates, and not 20 with a failure status.
    EXPECT_EQ(run(), (Pairs{{23, 0}}));
    auto* r = static_cast<tag_RouteAddrRst*>(ctl.GetResult(23));
    ASSERT_NE(r, nullptr);
    // The start was given as a point, so it is the end that needs candidates.
    EXPECT_GT(r->endPoints.GetSize(), 0);
    EXPECT_EQ(r->routeKind, 0);
}

TEST_F(SearchEndToEnd, SmallSearchesAnswerTheirOwnParameters) {
    // Asks by the line's own identifier, with -1 in the place of the city code; the relay sees it
    // as uid.
    ASSERT_EQ(ctl.BusLineSearch(-1, CVString(u"bl15"), nullptr), 1);
    EXPECT_EQ(run(), (Pairs{{18, 0}}));
    EXPECT_EQ(lastParams("bsl")["uid"], "bl15");
    auto* line = static_cast<tag_BusLineRst*>(ctl.GetResult(18));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->lines.GetSize(), 1);
    EXPECT_EQ(line->lines[0].stations.GetSize(), 5);

    clearLog();
    ASSERT_EQ(ctl.SuggestionSearch(CVString(u"公司"), 0, 179), 1);
    EXPECT_EQ(run(), (Pairs{{506, 0}}));
    EXPECT_EQ(static_cast<tag_SuggestionResult*>(ctl.GetResult(506))->suggestions.GetSize(), 6);

    // The third merchant's address is found where the merchant is.
    clearLog();
    ASSERT_EQ(ctl.Geocode(CVString(u"杭州市西湖区文三路3号"), 179, CVString(u"杭州市")), 1);
    EXPECT_EQ(run(), (Pairs{{35, 0}}));
    auto* g = static_cast<tag_GeocodeRst*>(ctl.GetResult(35));
    ASSERT_NE(g, nullptr);
    double x, y;
    placeUnits(2, x, y);
    // In whole map units, as the map reads them (the other answers carry hundredths).
    EXPECT_NEAR(g->x, x, 2);
    EXPECT_NEAR(g->y, y, 2);
    clearLog();
    ASSERT_EQ(ctl.Geocode(CVString(u"月球路1号"), 179, CVString(u"杭州市")), 1);
    // An address the service does not know is "no result", status 11, not a failure.
    EXPECT_EQ(run(), (Pairs{{35, 11}}));

    // At the second merchant the address is the second merchant's.
    clearLog();
    placeUnits(1, x, y);
    ASSERT_EQ(ctl.ReverseGeocode(int(x), int(y)), 1);
    EXPECT_EQ(run(), (Pairs{{44, 0}}));
    // The request carries whole units, so the fraction of x is cut off in the expectation too.
    EXPECT_EQ(lastParams("rgc")["x"], std::to_string(int(x)));
    auto* rg = static_cast<tag_PoiSearchRst*>(ctl.GetResult(44));
    ASSERT_NE(rg, nullptr);
    EXPECT_GT(rg->pois.GetSize(), 0);

    // The current city is taken quietly.
    clearLog();
    ASSERT_EQ(ctl.RequestCurrentCity(x - 100, y - 100, x + 100, y + 100, 15), 1);
    // The current city is asked by client 3, which run() does not watch, so its reply is awaited
    // and handed over by hand with the city request's own serial.
    ASSERT_EQ(finalMessage(3), 1003u);
    EXPECT_EQ(ctl.OnDataMessage(1003, 3, int32_t(ctl.GetCityRequestSerial())), 0);
    tag_MapCityInfo city;
    ASSERT_EQ(ctl.GetCurrentCity(&city), 1);
    EXPECT_EQ(city.code, 179);
    EXPECT_TRUE(announced().empty());
}

namespace {

// Issues the search a route answers; `n` makes each address new, so that no answer comes from a cache.
int searchOn(CSearchControl& ctl, const std::string& route, int n) {
    double x, y;
    placeUnits(0, x, y);
    CVString tag(std::to_string(n).c_str());
    tag_SearchNode from = pointNode(0), to = pointNode(4), named = nameNode("nowhere");
    // Shifts the start by n units, a few hundredths of a metre for small n: enough for a new
    // address, too little to change the route's streets.
    from.x += n;
    if (route == "con") return ctl.PoiSearchInCity(CVString(u"公司") + tag, -1, 0);
    if (route == "bd2")
        return ctl.PoiSearchInBounds(CVString(u"公司") + tag, int(x) - 800, int(y) - 800, int(x) + 800, int(y) + 800,
                                     0);
    // The number becomes the second keyword, so there are always two, as the count passed after
    // them says.
    if (route == "bda")
        return ctl.PoiMultiSearchInBounds(CVString(u"公司$$") + tag, 2, int(x) - 800, int(y) - 800, int(x), int(y), 0);
    if (route == "bsl") return ctl.BusLineSearch(-1, CVString("bl") + tag, nullptr);
    if (route == "gc") return ctl.Geocode(CVString(u"文三路") + tag, 179, CVString(u"杭州市"));
    if (route == "rgc") return ctl.ReverseGeocode(int(x) + n, int(y));
    if (route == "su") return ctl.SuggestionSearch(CVString(u"公司") + tag, 0, 179);
    // The end node selects the route: an unknown name leads to the one that answers candidates
    // (bse, nse, wse), a point to the one that answers a way (bt, nav, walk).
    if (route == "bse") return ctl.TransitSearch(179, from, named, 0);
    if (route == "bt") return ctl.TransitSearch(179, from, to, 0);
    if (route == "nse") return ctl.DrivingSearch(179, from, named, 0);
    if (route == "nav") return ctl.DrivingSearch(179, from, to, 0);
    if (route == "wse") return ctl.WalkingSearch(179, from, named);
    if (route == "walk") return ctl.WalkingSearch(179, from, to);
    // An unknown route starts nothing, and the 0 fails the callers' check for 1.
    return 0;
}

// The routes a search of the control takes (the city centre is asked quietly, the background data by the
// background layer).
const std::vector<std::string> kSearchRoutes{"con", "bd2", "bda", "bsl", "gc",  "rgc", "su",
                                             "bse", "bt",  "nse", "nav", "wse", "walk"};

}  // namespace

TEST_F(SearchEndToEnd, EveryRouteAnswersOnceWhateverHostileAnswerItGives) {
    const auto hostile = fakes::search::HostileAnswers();
    int n = 0;
    for (const std::string& route : kSearchRoutes) {
        // A good answer first: what a failed one must leave in place.
        clearLog();
        // The variant of the last hostile answer would otherwise still be set when the next route
        // asks for its good one.
        service->clearVariants();
        ASSERT_EQ(searchOn(ctl, route, ++n), 1) << route;
        Pairs good = run();
        ASSERT_EQ(good.size(), 1u) << route;
        // Taken from the good answer, since it depends on the route: the candidate routes announce
        // another type than the way itself.
        const int type = good[0].first;
        // The stored list is compared for place searches alone; for other types the cast to a
        // place list below is skipped and -1 switches the comparison off.
        const bool list = type == 11 || type == 21;
        for (const auto& a : hostile) {
            if (a.family != SearchService::FamilyOf(route)) continue;
            // Counted anew before each hostile answer, because one that is accepted with status 0
            // may rightly have replaced the list.
            const int keptPois = list ? static_cast<tag_PoiSearchRst*>(ctl.GetResult(type))->pois.GetSize() : -1;
            clearLog();
            service->setVariant(route, SearchVariant::withBody(a.body));
            ASSERT_EQ(searchOn(ctl, route, ++n), 1) << route << " " << a.name;
            Pairs got = run();
            ASSERT_EQ(got.size(), 1u) << route << " " << a.name;
            // A failed answer (not one of "no result") stores nothing.
            const int status = got[0].second;
            // Besides 0, the statuses 11, 13 and 14 are answers of the service: nothing found, too
            // close, outside the city. The remaining ones are failures, after which the list must
            // have kept its size.
            if (status != 0 && status != 11 && status != 13 && status != 14 && keptPois >= 0) {
                EXPECT_EQ(static_cast<tag_PoiSearchRst*>(ctl.GetResult(type))->pois.GetSize(), keptPois)
                    << route << " " << a.name;
            }
        }
    }
}

TEST_F(SearchEndToEnd, TransportFaultsEndEachSearchOnce) {
    // Nothing else answers: a relative target is followed on the same host, where nothing is found.
    relay.fallback([](const fakes::RelayRequest&) { return fakes::RelayAnswer::text("not here", 404); });
    // Another host that answers a place search: the target of a good redirect.
    relay.route("other.maps.relay.test", "/", [this](const fakes::RelayRequest& r) {
        return fakes::RelayAnswer::text(service->body("con", r.params));
    });
    struct Case {
        const char* what;
        SearchVariant variant;
        std::vector<int> statuses;  // any of these
    } cases[] = {
        {"non-UTF-8 bytes", {SearchVariant::Kind::NonUtf8, {}, {}}, {102}},
        {"a body past the buffer", {SearchVariant::Kind::Oversize, {}, {}}, {2, 101}},
        {"a 302 without a target", SearchVariant::redirect(""), {101}},
        {"a 302 to a relative address", SearchVariant::redirect("/elsewhere"), {101}},
        {"a 302 to itself", SearchVariant::redirect("http://client.maps.relay.test/?qt=con&wd=loop"), {101}},
        {"a 302 to another host",
         SearchVariant::redirect("http://other.maps.relay.test/?qt=con&wd=%E4%B8%9D%E7%BB%B8"),
         {0}},
    };
    int n = 100;
    for (const Case& c : cases) {
        clearLog();
        service->clearVariants();
        // Stays set for the whole case, so the address that redirects to the same route is
        // redirected again each time it is followed.
        service->setVariant("con", c.variant);
        // The service's count runs on over the cases, so the limit below is put on the difference.
        const int before = service->answered("con");
        ASSERT_EQ(searchOn(ctl, "con", ++n), 1) << c.what;
        Pairs got = run();
        ASSERT_EQ(got.size(), 1u) << c.what;
        // A failure is announced under the type of the search that was asked, as no reply told
        // another.
        EXPECT_EQ(got[0].first, 11) << c.what;
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), got[0].second), c.statuses.end())
            << c.what << ": status " << got[0].second;
        // A loop is followed a few times, then given up.
        EXPECT_LE(service->answered("con") - before, 6) << c.what;
    }
}

TEST_F(SearchEndToEnd, ASearchAfterAStalledOneIsAnsweredAlone) {
    service->setVariant("nav", {SearchVariant::Kind::Stall, {}, {}});
    ASSERT_EQ(searchOn(ctl, "nav", 1), 1);
    // The route must have reached the relay before the variants are cleared; cleared earlier, it
    // would be answered normally and nothing would be stalled.
    ASSERT_TRUE(relay.waitForRequests(1, std::chrono::seconds(5)));
    service->clearVariants();
    ASSERT_EQ(searchOn(ctl, "con", 2), 1);
    EXPECT_EQ(run(), (Pairs{{11, 0}}));
    // Nothing of the stalled route comes after it.
    waitFor([](const std::vector<EngineMsg>&) { return false; }, 300);
    // The same single pair after a further 300 ms: the replaced driving search adds no
    // announcement, neither a result nor a failure.
    EXPECT_EQ(announced(), (Pairs{{11, 0}}));
}

TEST_F(SearchEndToEnd, BackgroundPlacesAskForTheCurrentCityAndAreAnnouncedAsData) {
    double x, y;
    placeUnits(0, x, y);
    CVArray<tag_PoiBkgDataElem> grids;
    grids.SetSize(1);
    grids[0].tile[0] = 15;
    // Units over 100, then 256 * 8 = 2048 to a tile, cut to a whole number: 1337558500 units would
    // give column 6531.
    grids[0].tile[1] = int(x / 100 / 256 / 8);
    grids[0].tile[2] = int(y / 100 / 256 / 8);
    auto ask = [&](const char16_t* keyword) {
        clearLog();
        EXPECT_EQ(ctl.RequestPoiBkgData(CVString(keyword), grids, 0, 0, 100, 100, 131), 1);
        // Background places go through the main client under the search serial, so their reply is
        // awaited like that of a search.
        const auto serial = int32_t(ctl.GetRequestSerial());
        EXPECT_EQ(finalMessage(0, 10000, serial), 1003u);
        EXPECT_EQ(ctl.OnDataMessage(1003, 0, serial), 0);
        // Collected by their own message number, since announced() looks at message 2000, which
        // the interface listens to.
        std::vector<std::pair<int, int>> data;
        for (const EngineMsg& m : log())
            if (m.msg == CSearchControl::kMsgPoiBkgData) data.emplace_back(int(m.wParam), int(m.lParam));
        EXPECT_EQ(data, (Pairs{{510, 0}})) << "announced once as data";
        EXPECT_TRUE(announced().empty()) << "the interface hears nothing of it";
        return lastParams("bkg_data_ex")["c"];
    };
    EXPECT_EQ(ask(u"shop"), "131") << "no current city yet: the caller's";

    ASSERT_EQ(ctl.RequestCurrentCity(x - 500, y + 500, x + 500, y - 500, 15), 1);
    ASSERT_EQ(finalMessage(3), 1003u);
    ASSERT_EQ(ctl.OnDataMessage(1003, 3, int32_t(ctl.GetCityRequestSerial())), 0);
    tag_MapCityInfo city;
    ASSERT_EQ(ctl.GetCurrentCity(&city), 1);
    // The caller passes 131 both times. Were the current city 131 as well, the next check could
    // not tell which of the two was sent.
    ASSERT_NE(city.code, 131);
    EXPECT_EQ(ask(u"tea"), std::to_string(city.code)) << "then the current city's";
}

TEST_F(SearchEndToEnd, ARepeatedSearchOfACachedKindIsAnsweredAtOnceAndTheOthersAskAgain) {
    struct Case {
        const char* route;
        int type;
        bool cached;
    } cases[] = {
        {"con", 11, true},  {"bda", 45, true}, {"bt", 14, true},  {"nav", 20, true},
        {"walk", 31, true}, {"su", 506, true}, {"rgc", 44, true}, {"bsl", 18, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Changes between cases but not between the two searches of one case, so the second has
        // exactly the first's address.
        ++n;
        clearLog();
        ASSERT_EQ(searchOn(ctl, c.route, n), 1) << c.route;
        const Pairs first = run();
        ASSERT_EQ(first.size(), 1u) << c.route;
        ASSERT_EQ(first[0].first, c.type) << c.route;
        clearLog();
        const std::size_t sent = relay.requestCount();
        ASSERT_EQ(searchOn(ctl, c.route, n), 1) << c.route;
        if (c.cached) {
            // Compared with the first announcement, so a cached answer must repeat its status as
            // well as its type.
            EXPECT_EQ(announced(), first) << c.route << ": announced before any reply";
            EXPECT_EQ(relay.requestCount(), sent) << c.route;
        } else {
            // The search has started, but without a cache nothing is announced until a reply is
            // handed over by run().
            EXPECT_TRUE(announced().empty()) << c.route;
            EXPECT_EQ(run(), first) << c.route;
            EXPECT_EQ(relay.requestCount(), sent + 1) << c.route;
        }
    }

    // A geocode is answered again from its last answer only when that answer found the address.
    struct Address {
        const char16_t* text;
        Pairs answer;
    } addresses[] = {{u"杭州市西湖区文三路3号", {{35, 0}}}, {u"月球路1号", {{35, 11}}}};
    for (const Address& a : addresses) {
        clearLog();
        ASSERT_EQ(ctl.Geocode(CVString(a.text), 179, CVString(u"杭州市")), 1);
        ASSERT_EQ(run(), a.answer);
        clearLog();
        const std::size_t sent = relay.requestCount();
        // Status 0 means that the address was found; the one with 11 is the counterexample that
        // has to go to the relay a second time.
        const bool found = a.answer == Pairs{{35, 0}};
        ASSERT_EQ(ctl.Geocode(CVString(a.text), 179, CVString(u"杭州市")), 1);
        // A found address is already in the log when the call returns, while the other needs run()
        // to bring its reply in.
        EXPECT_EQ(found ? announced() : run(), a.answer);
        EXPECT_EQ(relay.requestCount(), found ? sent : sent + 1);
    }
}
