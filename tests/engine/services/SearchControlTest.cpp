// The search control against the fake relay: one announcement per search, stale events dropped, failures
// reported for the search in flight (a current-city request in between changes nothing), cached answers
// announced at once, and the stored results handed out by type.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SearchRelayFixture.h"
#include "engine/services/CSearchControl.h"

using namespace zazengine;

namespace {

// Fixture in which the tests play the bridge's part: a search goes out through the control to the
// fake relay, the clients' final messages collect in the log, and the control learns of one when a
// test passes it to OnDataMessage. Announcements return through the same log as message 2000, so
// clearLog() between two searches is what separates their results.
class SearchControl : public SearchRelayTest {
  protected:
    void SetUp() override {
        // The base goes first, because the relay port, urls and sockets used below must be ready
        // before the control is pointed at them and initialised.
        SearchRelayTest::SetUp();
        ctl.Manager().SetRelayOfBoth("127.0.0.1", relayPort);
        ASSERT_EQ(ctl.Init(&urls, &sockets), 1);
    }
    void TearDown() override {
        // The reverse of SetUp: the manager is closed while the relay side still exists. The
        // control itself is a member and is destroyed later, with the fixture.
        closeManager(ctl.Manager());
        SearchRelayTest::TearDown();
    }
    // The (type, status) pairs of every message 2000 so far.
    std::vector<std::pair<int, int>> announced() {
        std::vector<std::pair<int, int>> out;
        for (const EngineMsg& m : log())
            if (m.msg == 2000) out.emplace_back(int(m.wParam), int(m.lParam));
        // The pairs keep the log's order, so one comparison with a Pairs value checks type, status
        // and number of announcements together; an empty list means that nothing was announced.
        return out;
    }
    // Waits for the main client's reply to the current search and hands it to the control as the bridge
    // would.
    int deliver() {
        // Read after the search was started, so the wait is for the latest search and a late reply
        // to an earlier one is not mistaken for it.
        const auto serial = int32_t(ctl.GetRequestSerial());
        uint32_t m = finalMessage(0, 10000, serial);
        return ctl.OnDataMessage(m, 0, serial);
    }
    using Pairs = std::vector<std::pair<int, int>>;

    // GoogleTest builds a new fixture for each test, so stored results start empty. The static
    // s_pageCapacity is outside that and has to be put back by a test that changes it.
    CSearchControl ctl;
};

// A node given by its name, kind 2. The name must fit n.name with its terminator, as strcpy does
// not check; the callers here pass single letters.
tag_SearchNode named(const char* name) {
    tag_SearchNode n;
    n.kind = 2;
    std::strcpy(n.name, name);
    return n;
}

}  // namespace

TEST_F(SearchControl, APlaceSearchIsAnnouncedOnceAndStored) {
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"tea"), -1, 0), 1);
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(announced(), (Pairs{{11, 0}}));
    auto* r = static_cast<tag_PoiSearchRst*>(ctl.GetResult(11));
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->pois.GetSize(), 0);
    // Types 11 and 12 lead to the same stored object, so a new list under one is seen under the
    // other.
    EXPECT_EQ(ctl.GetResult(12), r);

    // The same search again comes from the cache: announced at once, nothing sent.
    clearLog();
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"tea"), -1, 0), 1);
    // Checked without deliver(): a cached answer is announced inside the search call itself.
    EXPECT_EQ(announced(), (Pairs{{11, 0}}));
    // clearLog() does not reset the relay's count, so 1 is the first search's request alone.
    EXPECT_EQ(relay.requestCount(), 1u);
}

TEST_F(SearchControl, AnEventOfAnOlderSearchIsDropped) {
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"tea"), -1, 0), 1);
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"rice"), -1, 0), 1);
    // A serial below the current one is refused with -1 even though 1003 is the message of a good
    // reply.
    EXPECT_EQ(ctl.OnDataMessage(1003, 0, int32_t(ctl.GetRequestSerial() - 1)), -1);
    // Client 3 is the one that asks for the current city. Its failure is not measured against the
    // search serial, so it returns 0 and announces nothing, which the final check of a single pair
    // confirms.
    EXPECT_EQ(ctl.OnDataMessage(1004, 3, -5), 0);
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(announced(), (Pairs{{11, 0}}));
}

TEST_F(SearchControl, AnEmptyListIsAnnouncedAsNoResultAndKeepsThePreviousOne) {
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"tea"), -1, 0), 1);
    deliver();
    auto* r = static_cast<tag_PoiSearchRst*>(ctl.GetResult(11));
    // Kept as a number, not read through r later: the next search may write to the very object r
    // points to, and the comparison would then hold trivially.
    const int before = r->pois.GetSize();
    clearLog();
    answer(R"({"result":{"type":11,"total":0},"content":[]})");
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"nothing"), -1, 0), 1);
    deliver();
    // Type 11 and status 11 happen to share a number; the second is the "no result" status, which
    // a box search reports as 21 and 11.
    EXPECT_EQ(announced(), (Pairs{{11, 11}}));
    EXPECT_EQ(static_cast<tag_PoiSearchRst*>(ctl.GetResult(11))->pois.GetSize(), before);
}

TEST_F(SearchControl, FailuresAreAnnouncedForTheSearchInFlightEvenAfterACurrentCityRequest) {
    ASSERT_EQ(ctl.DrivingSearch(179, named("a"), named("b"), 0), 1);
    // The reply is awaited but not handed over, so for the control this search is still in flight
    // when the city request starts.
    ASSERT_EQ(finalMessage(0), 1003u);
    ASSERT_EQ(ctl.RequestCurrentCity(0, 0, 100, 100, 12), 1);
    ASSERT_EQ(finalMessage(3), 1003u);
    // Two serials are kept side by side: the city request has its own and must not move the
    // search's, or the failures below would be dropped as stale.
    const int32_t id = int32_t(ctl.GetRequestSerial());
    const int32_t cityId = int32_t(ctl.GetCityRequestSerial());
    struct Case {
        uint32_t msg;
        uint32_t client;
        Pairs expected;
    } cases[] = {
        {1004, 0, {{20, 2}}}, {1005, 0, {{20, 2}}}, {1006, 0, {{20, 2}}}, {1007, 0, {{20, 101}}},
        {1004, 3, {}},        {1006, 3, {}},        {1002, 0, {}},
    };
    for (const Case& c : cases) {
        clearLog();
        // The same search serial is used case after case, so a failure must not retire it: after
        // 1004 gave status 2, 1007 still gives 101. The client 3 failures and message 1002 are
        // accepted with 0 and announce nothing.
        EXPECT_EQ(ctl.OnDataMessage(c.msg, c.client, c.client == 3 ? cityId : id), 0);
        EXPECT_EQ(announced(), c.expected) << c.msg << " client " << c.client;
    }
}

TEST_F(SearchControl, ResultsHandedOutByType) {
    // Types without a stored result and numbers that are no type at all both give null, so a
    // caller has to check before casting.
    for (int type : {501, 502, 503, 504, 508, 510, 0, 99, 12345}) EXPECT_EQ(ctl.GetResult(type), nullptr) << type;
    EXPECT_EQ(ctl.GetResult(20), nullptr);
    tag_CarRouteRst route;
    route.total = 7;
    // The pointer is untyped, so the type number alone tells the control what it points to; a
    // mismatch would not be caught by the compiler.
    EXPECT_EQ(ctl.SetResult(&route, 20), 1);
    ASSERT_NE(ctl.GetResult(20), nullptr);
    EXPECT_EQ(static_cast<tag_CarRouteRst*>(ctl.GetResult(20))->total, 7);
    // The return value is 1 for an unknown type too, so it does not show that anything was stored;
    // GetResult does.
    EXPECT_EQ(ctl.SetResult(&route, 9999), 1);
    EXPECT_EQ(ctl.GetResult(9999), nullptr);
}

TEST_F(SearchControl, ARedirectWithoutATargetEndsTheSearchOnce) {
    ASSERT_EQ(ctl.DrivingSearch(179, named("a"), named("b"), 0), 1);
    // Waits so that the real reply is logged before clearLog(). It is not handed over; a 1120
    // takes its place, with no target address received, and ends the search with 101.
    finalMessage(0);
    clearLog();
    EXPECT_EQ(ctl.OnDataMessage(1120, 0, int32_t(ctl.GetRequestSerial())), 0);
    EXPECT_EQ(announced(), (Pairs{{20, 101}}));
}

TEST_F(SearchControl, ADrivingResultStaysReadableAfterLaterRoutesEvictedIt) {
    answer(fakes::search::AnswerBody("car_routes", "driving"));
    ASSERT_EQ(ctl.DrivingSearch(179, named("a"), named("b"), 0), 1);
    ASSERT_EQ(deliver(), 0);
    auto* first = static_cast<tag_CarRouteRst*>(ctl.GetResult(20));
    ASSERT_NE(first, nullptr);
    const int links = first->route.links.GetSize();
    ASSERT_GT(links, 0);
    answer(fakes::search::AnswerBody("car_routes", "walking"));
    // Five different end names make five different requests, so none is answered from the cache
    // and each brings one more route in after the driving one.
    for (const char* end : {"c", "d", "e", "f", "g"}) {
        clearLog();
        ASSERT_EQ(ctl.WalkingSearch(179, named("a"), named(end)), 1);
        ASSERT_EQ(deliver(), 0);
        ASSERT_EQ(announced(), (Pairs{{31, 0}}));
    }
    EXPECT_EQ(ctl.GetResult(20), first);
    // An unchanged pointer would not prove much, as freed memory keeps its address; reading the
    // links through it shows that the content is still there.
    EXPECT_EQ(first->route.links.GetSize(), links);
}

TEST_F(SearchControl, AReplyAwaitedAsAPointAndTitleIsReadAsOne) {
    answer(fakes::search::AnswerBody("small_replies", "point_title"));
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"tea"), -1, 0), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    // The body is in the main client's buffer; the control now waits for a point and title.
    ctl.ExpectPointTitle();
    // What the control is waiting for at this moment decides how the body is read, not the place
    // search that fetched it: the announcement is type 33 instead of 11.
    EXPECT_EQ(ctl.OnDataMessage(1003, 0, int32_t(ctl.GetRequestSerial())), 0);
    EXPECT_EQ(announced(), (Pairs{{33, 0}}));
    auto* p = static_cast<tag_PoiInfo*>(ctl.GetResult(33));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point.GetPoint(0, 0).x, 1337558500);
}

TEST_F(SearchControl, EveryPlaceSearchForgetsTheLastCityListAndOtherSearchesKeepIt) {
    answer(R"({"result":{"type":7},"content":[{"code":179,"name":"hz","num":3},{"code":180,"name":"nb","num":1}]})");
    ASSERT_EQ(ctl.PoiSearchInCity(CVString(u"tea"), -1, 0), 1);
    ASSERT_EQ(deliver(), 0);
    // The reply's own type decides what is announced: the place search was answered with cities,
    // hence 7.
    ASSERT_EQ(announced(), (Pairs{{7, 0}}));
    ASSERT_NE(ctl.GetResult(7), nullptr);
    EXPECT_EQ(static_cast<tag_CityListRst*>(ctl.GetResult(7))->cityCount, 2);

    // A city list stays for the interface to offer until the next place search starts.
    ASSERT_EQ(ctl.DrivingSearch(179, named("a"), named("b"), 0), 1);
    EXPECT_NE(ctl.GetResult(7), nullptr) << "a route search keeps it";
    ASSERT_EQ(ctl.SuggestionSearch(CVString(u"te"), 0, 179), 1);
    EXPECT_NE(ctl.GetResult(7), nullptr) << "a suggestion keeps it";

    struct Case {
        const char* name;
        std::function<int()> search;
    } cases[] = {
        {"in a city", [&] { return ctl.PoiSearchInCity(CVString(u"tea"), -1, 1); }},
        {"in a box", [&] { return ctl.PoiSearchInBounds(CVString(u"tea"), 0, 0, 1000, 1000, 0); }},
        {"several keywords",
         [&] { return ctl.PoiMultiSearchInBounds(CVString(u"tea$$rice"), 2, 0, 0, 1000, 1000, 0); }},
    };
    // An empty list set by hand stands in for an earlier answer, so each case starts with
    // something to forget without another round trip.
    tag_CityListRst earlier;
    for (const Case& c : cases) {
        ASSERT_EQ(ctl.SetResult(&earlier, 7), 1);
        ASSERT_NE(ctl.GetResult(7), nullptr) << c.name;
        ASSERT_EQ(c.search(), 1) << c.name;
        // No reply has been handed over yet, so the list must go when the search starts, not when
        // its answer arrives.
        EXPECT_EQ(ctl.GetResult(7), nullptr) << c.name;
    }
}

TEST_F(SearchControl, AnEmptyPlaceSearchRepeatedFromTheCacheIsAgainNoResult) {
    struct Case {
        const char* name;
        int type;
        const char* found;
        std::function<int(const char16_t*)> search;
    } cases[] = {
        {"in a city", 11, "list_in_city", [&](const char16_t* k) { return ctl.PoiSearchInCity(CVString(k), -1, 0); }},
        // A box answer also carries the box's own point, which is no place found.
        {"in a box", 21, "list_in_bounds",
         [&](const char16_t* k) { return ctl.PoiSearchInBounds(CVString(k), 0, 0, 1000, 1000, 0); }},
    };
    for (const Case& c : cases) {
        answer(fakes::search::AnswerBody("poi_lists", c.found));
        clearLog();
        ASSERT_EQ(c.search(u"tea"), 1) << c.name;
        deliver();
        ASSERT_EQ(announced(), (Pairs{{c.type, 0}})) << c.name;
        const int places = static_cast<tag_PoiSearchRst*>(ctl.GetResult(c.type))->pois.GetSize();

        answer("{\"result\":{\"type\":" + std::to_string(c.type) + ",\"total\":0},\"content\":[]}");
        clearLog();
        ASSERT_EQ(c.search(u"nothing"), 1) << c.name;
        deliver();
        EXPECT_EQ(announced(), (Pairs{{c.type, 11}})) << c.name;

        clearLog();
        // Taken afresh in each round, because the relay's count runs on over both cases.
        const auto sent = relay.requestCount();
        ASSERT_EQ(c.search(u"nothing"), 1) << c.name;
        EXPECT_EQ(relay.requestCount(), sent) << c.name << ": from the cache";
        EXPECT_EQ(announced(), (Pairs{{c.type, 11}})) << c.name << ": the earlier list is no answer to it";
        // The repeated empty answer must not clear the stored list either: the count is still that
        // of the "tea" search.
        EXPECT_EQ(static_cast<tag_PoiSearchRst*>(ctl.GetResult(c.type))->pois.GetSize(), places) << c.name;
    }
}

TEST_F(SearchControl, ASearchRefusedBeforeItWentOutLeavesTheSearchInFlightToBeAnswered) {
    struct Case {
        const char* name;
        std::function<int()> refused;
    } cases[] = {
        {"a suggestion without a keyword", [&] { return ctl.SuggestionSearch(CVString(), 0, 179); }},
        {"a place search with a negative page size",
         [&] {
             // Static, hence shared by later tests; it is restored before returning, whatever the
             // search answered.
             CSearchControl::s_pageCapacity = -1;
             const int r = ctl.PoiSearchInCity(CVString(u"tea"), -1, 0);
             CSearchControl::s_pageCapacity = 10;
             return r;
         }},
        {"an offline task list of no city", [&] { return ctl.RequestOfflineTaskList(CVArray<int>()); }},
    };
    answer(fakes::search::AnswerBody("car_routes", "driving"));
    int end = 0;
    for (const Case& c : cases) {
        // Gives "b", "c" and "d" in turn, so each driving search is a new request and not a cached
        // answer.
        const char name[2] = {char('b' + end++), 0};
        clearLog();
        ASSERT_EQ(ctl.DrivingSearch(179, named("a"), named(name), 0), 1) << c.name;
        // Taken before the refused call. If that call advanced the serial, the reply carrying this
        // one would be dropped with -1 and the driving search would never be announced.
        const auto sent = int32_t(ctl.GetRequestSerial());
        ASSERT_EQ(c.refused(), 0) << c.name;
        const uint32_t m = finalMessage(0, 10000, sent);
        EXPECT_EQ(ctl.OnDataMessage(m, 0, sent), 0) << c.name;
        EXPECT_EQ(announced(), (Pairs{{20, 0}})) << c.name << ": the driving search still ends";
    }
}

TEST_F(SearchControl, AFailedReplyLeavesTheStoredResultOfItsType) {
    struct Case {
        const char* name;
        int type;
        std::string good;
        // A reply that names the right type but cannot be used: a string where a list belongs, an
        // error code, no content, or a failed state.
        std::string bad;
        std::function<int(int)> search;  // the argument makes each search's address its own
        // Reduces a result to one number, so that results of different types can be compared
        // before and after.
        std::function<int(void*)> value;
    } cases[] = {
        {"bus line", 18, fakes::search::AnswerBody("bus_lines", "line_15"),
         R"({"result":{"type":18,"total":4},"content":"none"})",
         [&](int i) { return ctl.BusLineSearch(179, CVString(std::to_string(i).c_str())); },
         [](void* r) { return static_cast<tag_BusLineRst*>(r)->lines.GetSize(); }},
        {"geocode", 35, fakes::search::AnswerBody("geocode", "geocode"), R"({"result":{"type":35,"error":2}})",
         [&](int i) { return ctl.Geocode(CVString(std::to_string(i).c_str()), 179, CVString(u"hz")); },
         [](void* r) { return static_cast<tag_GeocodeRst*>(r)->x; }},
        {"city information", 2, fakes::search::AnswerBody("cities", "city_info"), R"({"result":{"type":2}})",
         [&](int i) { return ctl.PoiSearchInCity(CVString(std::to_string(i).c_str()), -1, 0); },
         [](void* r) { return int(std::strlen(static_cast<tag_MapCityInfo*>(r)->uid)); }},
        {"address", 500, R"({"result":{"type":500},"state":"success","url":"http://example.invalid/a"})",
         R"({"result":{"type":500},"state":"failed"})",
         [&](int i) { return ctl.PoiSearchInCity(CVString(std::to_string(i).c_str()), -1, 0); },
         [](void* r) { return static_cast<CVString*>(r)->GetLength(); }},
    };
    // Runs on over the cases, giving 1 and 2 to the first, 3 and 4 to the second, so the bad reply
    // is really fetched and not replaced by a cached good one.
    int n = 0;
    for (const Case& c : cases) {
        answer(c.good);
        ASSERT_EQ(c.search(++n), 1) << c.name;
        ASSERT_EQ(deliver(), 0) << c.name;
        ASSERT_NE(ctl.GetResult(c.type), nullptr) << c.name;
        const int before = c.value(ctl.GetResult(c.type));
        // Zero is also what an emptied result would give, so the comparison at the end needs a
        // nonzero start.
        ASSERT_NE(before, 0) << c.name;

        answer(c.bad);
        clearLog();
        ASSERT_EQ(c.search(++n), 1) << c.name;
        ASSERT_EQ(deliver(), 0) << c.name;
        ASSERT_EQ(announced().size(), 1u) << c.name;
        // The failure status differs by kind and is left open; it just must not be 0.
        EXPECT_NE(announced()[0].second, 0) << c.name;
        ASSERT_NE(ctl.GetResult(c.type), nullptr) << c.name;
        EXPECT_EQ(c.value(ctl.GetResult(c.type)), before) << c.name << ": a failed reply is no result";
    }
}
