// The request manager: replies turned into a record, a status and a type (the checked-in answers of the
// fake map service and broken bodies), and requests through the fake relay answered once and then from the
// cache.
#include <cstring>
#include <string>
#include <vector>

#include "ReplyFixture.h"
#include "SearchRelayFixture.h"
#include "engine/services/CSearchManager.h"
#include "fakes/maprelay/SearchAnswers.h"

using namespace zazengine;

namespace {

// Feeds a CSearchManager reply bodies and checks the record pointer, status and type that come
// back. The first fixture sends no request: its helper sets the awaited type and calls
// ProcessReply, while the city and point tests call entry points of their own. The second fixture
// sets up a network and a manager, so a test sends a search, checks the final message and only
// then calls OnReply. Records are reached through pointers that the manager hands out, and no test
// frees one.
class SearchReplies : public ReplyTest {
  protected:
    // The awaited type is set first because ProcessReply has no parameter for it. Both outputs
    // start at -1, so one that ProcessReply leaves alone shows as -1.
    void* reply(const std::string& body, int expected, int* status, int* type) {
        mgr.SetExpectedType(expected);
        *status = -1;
        *type = -1;
        return mgr.ProcessReply(body.data(), int(body.size()), status, type);
    }
    // GoogleTest builds a new fixture for each test, not for each table row, so the rows of one
    // table go through the same manager in turn.
    CSearchManager mgr;
};

struct ReplyCase {
    const char* name;
    std::string body;
    int expected;  // the type the search control waits for
    // Zero comes with a record in these tables, but a record does not imply zero: the empty POI
    // list has status 11 and a record.
    int status;
    int type;
    bool record;
};

}  // namespace

// Error numbers are read by reply type: error 6 gives status 13 for transit but 11 for walking.
// Broken JSON gets status 3 and keeps the awaited type, whereas bad UTF-8 gets 102 and no type.
// City replies report their own type, 2, 4 or 7, even when 0 or 11 was awaited.
TEST_F(SearchReplies, StatusAndTypeOfEachKindOfReply) {
    const std::vector<ReplyCase> cases = {
        {"not UTF-8", "{\"result\":{\"type\":11}}\xff\xfe", 11, 102, -1, false},
        {"cut UTF-8", "{\"result\":{\"type\":11,\"x\":\"\xe8\xa5\"}}", 11, 102, -1, false},
        {"bad JSON keeps the expected type", "{\"result\":", 20, 3, 20, false},
        {"unknown type", R"({"result":{"type":36}})", 11, 11, 11, false},
        {"transit error 1", R"({"result":{"type":14,"error":1}})", 14, 14, 14, false},
        {"transit error 6", R"({"result":{"type":14,"error":6}})", 14, 13, 14, false},
        {"transit other error", R"({"result":{"type":14,"error":2}})", 14, 11, 14, false},
        {"driving error 4", R"({"result":{"type":20,"error":4}})", 20, 14, 20, false},
        {"walking other error", R"({"result":{"type":31,"error":6}})", 31, 11, 31, false},
        {"POI list", fixtureText("poi_lists", "list_in_city"), 11, 0, 11, true},
        {"POI list without type", fixtureText("poi_lists", "list_in_city"), 11, 0, 11, true},
        {"transit", fixtureText("transit", "three_plans"), 14, 0, 14, true},
        {"driving", fixtureText("car_routes", "driving"), 20, 0, 20, true},
        {"city info", fixtureText("cities", "city_info"), 0, 0, 2, true},
        {"current city", fixtureText("cities", "current_city"), 0, 0, 4, true},
        {"city list", fixtureText("cities", "city_list"), 11, 0, 7, true},
        {"bus lines", fixtureText("bus_lines", "line_15"), 18, 0, 18, true},
        {"several keywords", fixtureText("poi_lists", "multi_keyword"), 45, 0, 45, true},
        {"JSON array", fixtureText("poi_lists", "root_array"), 11, 3, 11, false},
    };
    for (const ReplyCase& c : cases) {
        int status, type;
        void* r = reply(c.body, c.expected, &status, &type);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(r != nullptr, c.record) << c.name;
    }
}

// A POI list awaited as 505 is reported as 505 instead of 11, even when it is empty. City info
// still comes through as type 2. Other kinds, or a reply without a type, give no record and status
// 11.
TEST_F(SearchReplies, AReplyAwaitedAsKind505IsReportedAs505) {
    const std::vector<ReplyCase> cases = {
        {"POI list", fixtureText("poi_lists", "list_in_city"), 505, 0, 505, true},
        {"empty POI list", R"({"result":{"type":11,"total":0},"content":[]})", 505, 11, 505, true},
        {"city info stays city info", fixtureText("cities", "city_info"), 505, 0, 2, true},
        {"another kind of list", fixtureText("poi_lists", "multi_keyword"), 505, 11, 505, false},
        {"a route", fixtureText("transit", "three_plans"), 505, 11, 505, false},
        {"no type", R"({"result":{}})", 505, 11, 505, false},
        {"bad JSON", "{\"result\":", 505, 3, 505, false},
    };
    for (const ReplyCase& c : cases) {
        int status, type;
        void* r = reply(c.body, c.expected, &status, &type);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(r != nullptr, c.record) << c.name;
    }
    int status, type;
    auto* kept = static_cast<tag_PoiSearchRst*>(reply(fixtureText("poi_lists", "list_in_city"), 505, &status, &type));
    ASSERT_NE(kept, nullptr);
    // Copied now, because reading it later through the pointer would show whatever the second
    // reply had done to the record.
    const int count = kept->pois.GetSize();
    EXPECT_GT(count, 0);
    // An ordinary search of the same list gets its own record: the 505 one is kept in place, not cached.
    auto* list = static_cast<tag_PoiSearchRst*>(reply(fixtureText("poi_lists", "list_in_city"), 11, &status, &type));
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list, kept);
    EXPECT_EQ(type, 11);
    EXPECT_EQ(kept->pois.GetSize(), count);
}

// A zero length or a null pointer is enough for a null result, even when 5 bytes are claimed. The
// status is not written, so callers have to test the pointer too.
TEST_F(SearchReplies, NoBytesGiveNothing) {
    int status = -1, type = -1;
    EXPECT_EQ(mgr.ProcessReply("", 0, &status, &type), nullptr);
    EXPECT_EQ(mgr.ProcessReply(nullptr, 5, &status, &type), nullptr);
    EXPECT_EQ(status, -1);
}

// Each body is tried under four awaited types on one manager, so state left by one reply is there
// for the next. A null result must carry a known failure code; a status still at -1 fails.
TEST_F(SearchReplies, EveryHostileVariantEndsInAFailureStatusOrARecord) {
    for (const fakes::search::Answer& a : fakes::search::HostileAnswers()) {
        for (int expected : {11, 14, 20, 506}) {
            int status, type;
            void* r = reply(a.body, expected, &status, &type);
            if (r) continue;
            EXPECT_TRUE(status == 3 || status == 11 || status == 13 || status == 14 || status == 102)
                << a.family << "/" << a.name << " " << status;
        }
    }
}

// The reply says error 0, so only the empty content can cause the failure. Both a record with a
// total of 0 and no record at all are accepted, each with its own status.
TEST_F(SearchReplies, RouteWithoutRoutesIsNoResultAndStaysReadable) {
    int status, type;
    auto* r =
        static_cast<tag_CarRouteRst*>(reply(R"({"result":{"type":20,"error":0},"content":{}})", 20, &status, &type));
    if (r) {
        EXPECT_EQ(status, 11);
        EXPECT_EQ(r->total, 0);
    } else {
        EXPECT_EQ(status, 3);
    }
}

// City info is a good reply for ProcessReply, but here it gives null and leaves the status at -1.
// Broken JSON also gives null but does set a status, 3.
TEST_F(SearchReplies, CityClientTakesOnlyTheCurrentCity) {
    int status = -1;
    const std::string current = fixtureText("cities", "current_city");
    tag_MapCityInfo* city = mgr.ProcessCityReply(current.data(), int(current.size()), &status);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(status, 0);
    // The pointer leads to the manager's own current city, not to a copy, so a caller must not
    // free it.
    EXPECT_EQ(&mgr.CurrentCity(), city);
    const int code = city->code;
    status = -1;
    const std::string info = fixtureText("cities", "city_info");
    EXPECT_EQ(mgr.ProcessCityReply(info.data(), int(info.size()), &status), nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(mgr.CurrentCity().code, code);
    EXPECT_EQ(mgr.ProcessCityReply("{", 1, &status), nullptr);
    EXPECT_EQ(status, 3);
}

// Here a record comes exactly with status 0, unlike ProcessReply, which can return one with status
// 11. A title is not enough: the point must be there, with a bar in its text.
TEST_F(SearchReplies, PointRepliesGiveThePointAndTitle) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"point and title", fixtureText("small_replies", "point_title"), 0},
        {"not UTF-8", "{\"content\":{\"point\":\"1|2\"}}\xff", 102},
        {"not JSON", "{\"content\":", 3},
        {"no point", R"({"result":{"type":33},"content":{"title":"x"}})", 3},
        {"a point without its bar", R"({"result":{"type":33},"content":{"point":"13375585.7"}})", 3},
    };
    for (const Case& c : cases) {
        int status = -1;
        tag_PoiInfo* p = mgr.ProcessPointReply(c.body.data(), int(c.body.size()), &status);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(p != nullptr, c.status == 0) << c.name;
    }
    int status = -1;
    const std::string body = fixtureText("small_replies", "point_title");
    tag_PoiInfo* p = mgr.ProcessPointReply(body.data(), int(body.size()), &status);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point.GetPoint(0, 0).x, 1337558500);
    EXPECT_GT(std::strlen(p->name), 0u);
}

// A manager that has sent no route search yet reads an ambiguous route answer by its ends (route kind 3):
// neither end a city list makes it a transit answer, which may go on to a transit search.
TEST_F(SearchReplies, ARouteAnswerBeforeAnyRouteSearchIsReadByItsEnds) {
    const std::string candidates = fakes::search::AnswerBody("route_addr", "candidates");
    std::string places = candidates;
    const std::string endList = "\"city_list\":[0,1]";
    // If the text were not found, find() would return npos and the replace() below would throw
    // std::out_of_range.
    ASSERT_NE(places.find(endList), std::string::npos);
    places.replace(places.find(endList), endList.size(), "\"city_list\":[0,0]");
    struct Case {
        const char* name;
        std::string body;
        // The kind is read after the reply. With 0 the awaited type 23 is kept; with 1 the type
        // becomes 14 and the status 13.
        int kind, type, status;
    } cases[] = {
        {"the end a city list", candidates, 0, 23, 0},
        {"places at both ends", places, 1, 14, 13},
    };
    for (const Case& c : cases) {
        // Each case has its own manager, so nothing settled by the first answer can affect how the
        // second is read.
        CSearchManager fresh;
        fresh.SetExpectedType(23);
        int status = -1, type = -1;
        ASSERT_NE(fresh.ProcessReply(c.body.data(), int(c.body.size()), &status, &type), nullptr) << c.name;
        EXPECT_EQ(fresh.GetRouteAddr().routeKind, c.kind) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

namespace {

class SearchThroughRelay : public SearchRelayTest {
  protected:
    // The base goes first because initManager uses the relay port, URL builder and sockets that
    // the base provides.
    void SetUp() override {
        SearchRelayTest::SetUp();
        initManager(mgr);
    }
    void TearDown() override {
        closeManager(mgr);
        SearchRelayTest::TearDown();
    }
    CSearchManager mgr;
};

}  // namespace

TEST_F(SearchThroughRelay, TheSamePlaceSearchTwiceIsSentOnce) {
    int reqId = 0, cachedType = -1;
    void* cached = nullptr;
    // The result is 1 whether a request goes out or the cache answers. The cached pointer tells
    // them apart: null here, the earlier record on the second call.
    ASSERT_EQ(mgr.PoiSearchInCity(&reqId, CVString(u"tea"), 179, 0, 10, &cachedType, &cached), 1);
    EXPECT_EQ(cached, nullptr);
    ASSERT_EQ(finalMessage(0), 1003u);
    ASSERT_EQ(relay.requestCount(), 1u);
    EXPECT_EQ(relay.requests()[0].params.at("wd"), "tea");
    int status = -1, type = -1;
    auto* r = static_cast<tag_PoiSearchRst*>(mgr.OnReply(&status, &type));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(type, 11);
    EXPECT_STREQ(r->keyword, "tea");

    ASSERT_EQ(mgr.PoiSearchInCity(&reqId, CVString(u"tea"), 179, 0, 10, &cachedType, &cached), 1);
    EXPECT_EQ(cached, r);
    EXPECT_EQ(cachedType, 11);
    EXPECT_EQ(relay.requestCount(), 1u);
}

TEST_F(SearchThroughRelay, AnAddressTheBuilderRefusesSendsNothing) {
    int reqId = 0, cachedType = -1;
    void* cached = nullptr;
    EXPECT_EQ(mgr.PoiSearchInCity(&reqId, CVString(u"tea"), 179, 0, -1, &cachedType, &cached), 0);
    EXPECT_EQ(relay.requestCount(), 0u);
}

// On a manager without a route search the same body gives route kind 0 and type 23. Here a transit
// search went out first, so it is read as kind 1 and reported as type 14.
TEST_F(SearchThroughRelay, AnAmbiguousTransitAnswerThatCanNavigateAsksForATransitSearch) {
    answer(fakes::search::AnswerBody("route_addr", "candidates"));
    tag_SearchNode start, end;
    start.kind = end.kind = 2;
    std::strcpy(start.name, "a");
    std::strcpy(end.name, "b");
    int reqId = 0, cachedType = -1;
    void* cached = nullptr;
    ASSERT_EQ(mgr.TransitSearch(&reqId, start, end, 0, 179, &cachedType, &cached), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    EXPECT_EQ(relay.requests()[0].params.at("qt"), "bt");
    int status = -1, type = -1;
    ASSERT_NE(mgr.OnReply(&status, &type), nullptr);
    EXPECT_EQ(type, 14);
    EXPECT_EQ(status, 13);
    EXPECT_EQ(mgr.GetRouteAddr().routeKind, 1);
}

// The first place of a type-28 answer stands in the city the request asked for: that city becomes the
// current one.
TEST_F(SearchThroughRelay, AFirstPlaceAnswerMakesTheRequestCityCurrent) {
    answer(fakes::search::AnswerBody("small_replies", "first_poi"));
    // If 179 were already current, the last check would pass without the reply having changed
    // anything.
    ASSERT_NE(mgr.CurrentCity().code, 179);
    int reqId = 0, cachedType = -1;
    void* cached = nullptr;
    ASSERT_EQ(mgr.PoiSearchInCity(&reqId, CVString(u"tea"), 179, 0, 10, &cachedType, &cached), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    int status = -1, type = -1;
    ASSERT_NE(mgr.OnReply(&status, &type), nullptr);
    EXPECT_EQ(type, 26);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mgr.CurrentCity().code, 179);
}
