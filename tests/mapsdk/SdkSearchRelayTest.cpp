// Searches end to end: the search object, the engine's search control and request manager, the fake relay
// answering with the map service's answers, the engine's message rings and bridge, the notifier and the
// delegate. Every method ends in its one delegate call; every hostile answer of the service ends in one call
// too, with the engine's status (3 unreadable, 102 not UTF-8), 100 or 310.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MapSdkFixture.h"
#include "SearchDelegateRecorder.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "fakes/maprelay/SearchService.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZSearch.h"
#include "tests/support/ActivityPending.h"

using Text = ZAZSearch::Text;

namespace {

// Demo merchant i (from 1) where the relay's search service has it, in the SDK's coordinates; a nudge north
// makes a request unlike the one before.
ZAZCoordinate merchant(int i, double nudge = 0) {
    double x, y;
    fakes::SearchService::PlaceMapUnits(fakes::SearchService::Places()[size_t(i - 1)], x, y);
    ZAZCoordinate c = CoordinateForMapPoint(EnginePointToMapPoint({int32_t(x), int32_t(y)}));
    c.latitude += nudge;
    return c;
}

ns::Ref<ZAZPlanNode> at(ZAZCoordinate c, const Text& name = std::nullopt) {
    auto n = std::make_shared<ZAZPlanNode>();
    n->setPt(c);
    if (name) n->setName(ns::str(*name));
    return n;
}

std::string hostile(const std::string& family, const std::string& name) {
    for (const fakes::search::Answer& a : fakes::search::HostileAnswers())
        if (a.family == family && a.name == name) return a.body;
    ADD_FAILURE() << "no answer " << family << "/" << name;
    return {};
}

class SdkSearchRelay : public MapSdk {
  protected:
    void SetUp() override {
        MapSdk::SetUp();
        relay.start();
        service = fakes::InstallSearchService(relay);
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(relay.port()), "http://maps.relay.test/tiles/");
        buildAndStart();
        search = ZAZSearch::create();
        delegate = std::make_shared<SearchDelegateRecorder>();
        search->setDelegate(delegate);
    }
    void TearDown() override {
        search.reset();
        MapSdk::TearDown();
        SetMapEngineConfiguration("", "");
        relay.stop();
    }
    // The delegate's calls once the first has come (none when the search was refused).
    std::vector<std::string> answer(const std::function<bool()>& start, double seconds = 20) {
        delegate->take();
        if (!start()) return {"refused"};
        spin([this] { return !delegate->calls.empty(); }, seconds);
        return delegate->take();
    }

    fakes::MapRelay relay;
    std::shared_ptr<fakes::SearchService> service;
    ns::Ref<ZAZSearch> search;
    ns::Ref<SearchDelegateRecorder> delegate;
};

}  // namespace

TEST_F(SdkSearchRelay, EveryMethodEndsInItsDelegateCall) {
    ns::Ref<ns::Array> keys = ns::Array::withObjects({ns::str("丝绸"), ns::str("竹")});
    struct Case {
        const char* what;
        std::function<bool()> start;
        std::string call;
    } cases[] = {
        {"place", [&] { return search->poiSearchInCity(Text("杭州"), Text("丝绸"), 0); }, "poi(n=1,11,0)"},
        {"nearby", [&] { return search->poiSearchNearBy(Text("竹"), merchant(1), 1000, 0); }, "poi(n=1,21,0)"},
        {"multi-key", [&] { return search->poiMultiSearchNearBy(keys, merchant(1), 1000, 0); }, "poi(n=2,45,0)"},
        {"transit", [&] { return search->transitSearch(Text("杭州"), at(merchant(1)), at(merchant(5))); },
         "transit(obj,0)"},
        {"driving", [&] { return search->drivingSearch({}, at(merchant(1)), {}, at(merchant(5))); }, "driving(obj,0)"},
        {"walking", [&] { return search->walkingSearch({}, at(merchant(1)), {}, at(merchant(5))); }, "walking(obj,0)"},
        {"ambiguous end",
         [&] {
             return search->drivingSearch({}, at(merchant(1)), Text("杭州"), at({0, 0}, Text("无名之地")));
         },
         "driving(obj,4)"},
        {"geocode", [&] { return search->geocode(Text("杭州市西湖区文三路3号"), Text("杭州")); }, "addr(obj,0)"},
        {"reverse geocode", [&] { return search->reverseGeocode(merchant(2)); }, "addr(obj,0)"},
        {"suggestion", [&] { return search->suggestionSearch(Text("文三")); }, "suggestion(obj,0)"},
        {"bus line", [&] { return search->busLineSearch(Text("杭州"), Text("bl15")); }, "bus(obj,0)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer(c.start), std::vector<std::string>{c.call}) << c.what;
        // The address found stands where the place is.
        if (std::string(c.what) == "geocode" && delegate->lastAddr) {
            EXPECT_NEAR(delegate->lastAddr->geoPt().latitude, merchant(3).latitude, 1e-4);
            EXPECT_NEAR(delegate->lastAddr->geoPt().longitude, merchant(3).longitude, 1e-4);
        }
    }

    ASSERT_NE(delegate->lastBus, nullptr);
    EXPECT_GT(delegate->lastBus->mBusRoute()->pointsCount(), 0);
    // The ambiguous answer's candidates came with it (for the end: the start stands on the map).
    answer([&] { return search->drivingSearch({}, at(merchant(1)), Text("杭州"), at({0, 0}, Text("别处"))); });
    ASSERT_NE(delegate->lastPlan, nullptr);
    ASSERT_NE(delegate->lastPlan->routeAddrResult(), nullptr);
    EXPECT_NE(delegate->lastPlan->routeAddrResult()->endPoiList(), nullptr);
}

// A search that has answered is over: a network change sends nothing again and the delegate hears nothing
// more of it (the next search's answer is the only call).
TEST_F(SdkSearchRelay, ANetworkChangeDoesNotRepeatAFinishedSearch) {
    auto searches = [this] {
        std::vector<std::string> urls;
        for (const fakes::RelayRequest& r : relay.requests())
            if (r.params.count("qt") && r.params.at("qt") == "con") urls.push_back(r.url);
        return urls;
    };
    ASSERT_EQ(answer([&] { return search->poiSearchInCity(Text("杭州"), Text("丝绸"), 0); }),
              std::vector<std::string>{"poi(n=1,11,0)"});
    const std::vector<std::string> first = searches();
    ASSERT_EQ(first.size(), 1u);
    relay.clearRequests();

    // The change is handled here and now: nothing goes on the wire for the search that ended.
    const auto onTheWire = [] { return td::activityPending("map requests on the wire"); };
    ASSERT_TRUE(spin([&] { return !onTheWire(); }, 5));
    zazengine::GetMapApp()->m_msgMan.SendMessage(1, zazengine::kMsgNetChange, 0, 0);
    EXPECT_FALSE(onTheWire());
    EXPECT_EQ(answer([&] { return search->poiSearchInCity(Text("杭州"), Text("竹"), 0); }),
              std::vector<std::string>{"poi(n=1,11,0)"});
    const std::vector<std::string> sent = searches();
    ASSERT_EQ(sent.size(), 1u) << "only the new search went out";
    EXPECT_NE(sent[0], first[0]);
}

TEST_F(SdkSearchRelay, FailuresReachTheDelegateAsOneCallWithTheirCode) {
    struct Case {
        const char* what;
        const char* qt;
        fakes::RelayAnswer reply;
        std::function<bool(int)> start;
        std::string call;
    } cases[] = {
        {"place, not JSON", "con", fakes::RelayAnswer::text("{\"result\":"),
         [&](int i) { return search->poiSearchInCity({}, Text("k" + std::to_string(i)), 0); }, "poi(nil,0,3)"},
        {"place, not UTF-8", "con", fakes::RelayAnswer::text("{\"a\":\"\xff\xfe\"}"),
         [&](int i) { return search->poiSearchInCity({}, Text("k" + std::to_string(i)), 0); }, "poi(nil,0,102)"},
        {"place, nothing found", "con", fakes::RelayAnswer::text(hostile("poi_lists", "list_in_city-empty_content")),
         [&](int i) { return search->poiSearchInCity({}, Text("k" + std::to_string(i)), 0); }, "poi(nil,0,100)"},
        {"transit, no route", "bt", fakes::RelayAnswer::text("{\"result\":{\"type\":14,\"error\":1}}"),
         [&](int i) { return search->transitSearch(Text("hz"), at(merchant(1, i * 1e-4)), at(merchant(5))); },
         "transit(nil,100)"},
        {"geocode, unreadable", "gc", fakes::RelayAnswer::text("[1,2]"),
         [&](int i) { return search->geocode(Text("a" + std::to_string(i)), {}); }, "addr(nil,3)"},
    };
    int i = 0;
    for (const Case& c : cases) {
        service->clearVariants();
        service->setVariant(c.qt, fakes::SearchVariant::withAnswer(c.reply));
        ++i;
        EXPECT_EQ(answer([&] { return c.start(i); }), std::vector<std::string>{c.call}) << c.what;
    }
}

TEST_F(SdkSearchRelay, EveryHostileAnswerEndsInOneCall) {
    int i = 0;
    for (const fakes::search::Answer& a : fakes::search::HostileAnswers()) {
        const std::string& f = a.family;
        auto starts = [&](const char* prefix) { return a.name.rfind(prefix, 0) == 0; };
        std::string k = "k" + std::to_string(++i);
        double nudge = i * 1e-5;
        const char* qt = nullptr;
        std::function<bool()> start;
        if (f == "poi_lists" && starts("list_in_bounds")) {
            qt = "bd2";
            start = [&] { return search->poiSearchNearBy(Text(k), merchant(1), 500, 0); };
        } else if (f == "poi_lists" && starts("multi_keyword")) {
            qt = "bda";
            start = [&] {
                return search->poiMultiSearchNearBy(ns::Array::withObjects({ns::str(k), ns::str("x")}), merchant(1),
                                                    500, 0);
            };
        } else if (f == "poi_lists" || (f == "cities" && starts("city_list"))) {
            qt = "con";
            start = [&] { return search->poiSearchInCity({}, Text(k), 0); };
        } else if (f == "transit") {
            qt = "bt";
            start = [&] { return search->transitSearch(Text("hz"), at(merchant(1, nudge)), at(merchant(5))); };
        } else if (f == "car_routes" && starts("walking")) {
            qt = "walk";
            start = [&] { return search->walkingSearch({}, at(merchant(1, nudge)), {}, at(merchant(5))); };
        } else if (f == "car_routes") {
            qt = "nav";
            start = [&] { return search->drivingSearch({}, at(merchant(1, nudge)), {}, at(merchant(5))); };
        } else if (f == "route_addr") {
            qt = "nse";
            start = [&] { return search->drivingSearch({}, at(merchant(1, nudge)), Text("hz"), at({}, Text(k))); };
        } else if (f == "bus_lines") {
            qt = "bsl";
            start = [&] { return search->busLineSearch(Text("hz"), Text(k)); };
        } else if (f == "geocode" && starts("reverse")) {
            qt = "rgc";
            start = [&] { return search->reverseGeocode(merchant(2, nudge)); };
        } else if (f == "geocode") {
            qt = "gc";
            start = [&] { return search->geocode(Text(k), {}); };
        } else if (f == "suggestion") {
            qt = "su";
            start = [&] { return search->suggestionSearch(Text(k)); };
        } else {
            continue;
        }
        service->clearVariants();
        service->setVariant(qt, fakes::SearchVariant::withBody(a.body));
        std::vector<std::string> calls = answer(start, 5);
        EXPECT_EQ(calls.size(), 1u) << f << "/" << a.name;
    }
    EXPECT_GT(i, 20);
}

// Searches started one after the other without waiting: only the newest one's answer reaches the delegate.
TEST_F(SdkSearchRelay, OnlyTheNewestOfSearchesStartedTogetherIsAnswered) {
    const auto onTheWire = [] { return td::activityPending("map requests on the wire"); };
    delegate->take();
    ASSERT_TRUE(search->poiSearchInCity(Text("杭州"), Text("丝绸"), 0));
    ASSERT_TRUE(search->reverseGeocode(merchant(2)));
    ASSERT_TRUE(spin([this] { return !delegate->calls.empty(); }, 20));
    ASSERT_TRUE(spin([&] { return !onTheWire(); }, 5));
    drainMain();  // the deliveries of whatever came back
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"addr(obj,0)"});
}

// An answer the engine gives from its cache is on its way to the delegate as the search returns; a search
// started before it is delivered makes it an earlier search's answer, which must not reach the delegate.
TEST_F(SdkSearchRelay, ACachedAnswerOvertakenByANewerSearchIsNotDelivered) {
    struct Case {
        const char* what;
        std::function<bool()> cached;  // asked once before, so answered from the engine's cache
        std::function<bool()> newer;
        std::string call;
        ZAZCoordinate end;  // of the newer search
    } cases[] = {
        {"driving, then walking", [&] { return search->drivingSearch({}, at(merchant(1)), {}, at(merchant(5))); },
         [&] { return search->walkingSearch({}, at(merchant(1)), {}, at(merchant(4))); }, "walking(obj,0)",
         merchant(4)},
        {"driving, then driving elsewhere",
         [&] { return search->drivingSearch({}, at(merchant(2)), {}, at(merchant(5))); },
         [&] { return search->drivingSearch({}, at(merchant(2)), {}, at(merchant(3))); }, "driving(obj,0)",
         merchant(3)},
        {"reverse geocode, then transit", [&] { return search->reverseGeocode(merchant(3)); },
         [&] { return search->transitSearch(Text("杭州"), at(merchant(1)), at(merchant(3))); }, "transit(obj,0)",
         merchant(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(answer(c.cached).size(), 1u);
        drainMain();
        delegate->take();
        ASSERT_TRUE(c.cached());
        ASSERT_TRUE(c.newer());
        ASSERT_TRUE(spin([this] { return !delegate->calls.empty(); }, 20));
        ASSERT_TRUE(spin([] { return !td::activityPending("map requests on the wire"); }, 5));
        drainMain();
        EXPECT_EQ(delegate->take(), std::vector<std::string>{c.call});
        // The answer is the newer search's own: its end.
        ASSERT_TRUE(delegate->lastPlan && delegate->lastPlan->endNode());
        EXPECT_NEAR(delegate->lastPlan->endNode()->pt().latitude, c.end.latitude, 1e-4);
    }
}
