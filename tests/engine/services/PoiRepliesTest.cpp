// POI lists, POI details, cities, route candidates, bus lines and the small point and URL replies, read
// from the fake map service's answers and from small inline replies.
#include <string>

#include "ReplyFixture.h"

using namespace zazengine;
using P = CJsonReplyParser;

// Reads each kind of map reply with the parser for its type and compares the filled record with
// values known from the fixture or the inline text. fixture() supplies a full answer by family and
// name, while parse() takes short replies that isolate one rule, such as a missing part or an
// entry of the wrong kind. Each test checks the parser's return value first, since later checks
// index into lists that a failed parse may leave empty. Text goes through utf8() before it is
// compared with Chinese literals; plain ASCII fields are compared directly.
TEST_F(ReplyTest, PoiListInCityFillsHeaderItemsAndCopiesSuggestionsOverAnEmptySearchEnginePart) {
    Json j = fixture("poi_lists", "list_in_city");
    tag_PoiSearchRst rst;
    ASSERT_EQ(P::ParsePoiList(j.get(), &rst), 1);
    EXPECT_EQ(rst.status, 0);
    EXPECT_EQ(rst.total, 37);
    EXPECT_EQ(utf8(rst.keyword), "文三路");
    EXPECT_EQ(rst.suggestCount, 2);
    ASSERT_EQ(rst.seCount, 2) << "SENum 0: the suggested queries take its place";
    ASSERT_EQ(rst.seResults.GetSize(), 2);
    EXPECT_EQ(utf8(rst.seResults[1]), "文三路酒店");
    // The number of POIs in this reply, not the 37 matches reported in total.
    ASSERT_EQ(rst.pageCount, 4);
    ASSERT_EQ(rst.pois.GetSize(), 4);
    const tag_PoiInfo& bus = rst.pois[1];
    EXPECT_EQ(utf8(bus.name), "文三路公交站");
    EXPECT_STREQ(bus.tel, "0571-96123");
    EXPECT_EQ(bus.poiType, 1);
    EXPECT_EQ(bus.distance, 90);
    EXPECT_EQ(bus.hasDetail, 1);
    // The kind of geometry is checked before its coordinates are read as part 0, point 0.
    EXPECT_EQ(bus.point.GetType(), CComplexPt::kPoint);
    EXPECT_EQ(bus.point.GetPoint(0, 0).x, 1337558500 - 6000);
    EXPECT_EQ(utf8(rst.pois[2].addr), "学院路;学院路口");
    EXPECT_EQ(rst.pois[2].poiType, 3);
}

// The list parsers share most of their header but differ in what they require and fill in, so a
// change to the common reading has to hold for all the cases here.
TEST_F(ReplyTest, PoiListVariantsByType) {
    tag_PoiSearchRst bounds;
    ASSERT_EQ(P::ParsePoiListInBounds(fixture("poi_lists", "list_in_bounds").get(), &bounds), 1);
    EXPECT_EQ(bounds.status, 2);
    EXPECT_STREQ(bounds.keyword, "") << "type 21 reads no keyword";
    EXPECT_EQ(bounds.seCount, 2);
    EXPECT_EQ(utf8(bounds.seResults[0]), "文三路商圈");

    // SENum is 0 and one query is suggested, the state in which ParsePoiList copies the
    // suggestions over. The reply also has no "center", so it serves again below as the refused
    // case for ParsePoiListWithCenter.
    Json emptySe = parse(R"({"result":{"total":3},"psrs":{"SENum":0},"suggest_query":[{"query":"q"}],"content":[]})");
    tag_PoiSearchRst inBounds;
    ASSERT_EQ(P::ParsePoiListInBounds(emptySe.get(), &inBounds), 1);
    EXPECT_EQ(inBounds.seCount, 0) << "type 21 keeps an empty search-engine part";
    EXPECT_EQ(inBounds.suggestCount, 1);

    tag_PoiSearchRst centre;
    ASSERT_EQ(P::ParsePoiListWithCenter(fixture("poi_lists", "list_with_centre").get(), &centre), 1);
    EXPECT_EQ(centre.status, 1);
    EXPECT_EQ(centre.pois.GetSize(), 4);
    ASSERT_EQ(centre.centrePois.GetSize(), 1);
    EXPECT_EQ(utf8(centre.centrePois[0].name), "文三路");
    tag_PoiSearchRst noCentre;
    EXPECT_EQ(P::ParsePoiListWithCenter(emptySe.get(), &noCentre), 0) << "type 12 requires center.poi";

    // The 3 in SEResult is not text and is skipped, which leaves one result.
    Json headerOnly = parse(R"({"result":{"total":8,"wd":"茶","op_gel":2},"psrs":{"SENum":1,"SEResult":["龙井",3]}})");
    tag_PoiSearchRst header;
    ASSERT_EQ(P::ParsePoiList(headerOnly.get(), &header), 1) << "no content still fills the header";
    EXPECT_EQ(header.total, 8);
    EXPECT_EQ(utf8(header.keyword), "茶");
    // op_gel is 2 in the reply and the field is 1, so the number is not copied as it stands.
    EXPECT_EQ(header.keywordCorrected, 1);
    ASSERT_EQ(header.seResults.GetSize(), 1);
    EXPECT_EQ(utf8(header.seResults[0]), "龙井");
    EXPECT_EQ(header.pageCount, 0);

    tag_MultiPoiRst multi;
    ASSERT_EQ(P::ParseMultiPoiList(fixture("poi_lists", "multi_keyword").get(), &multi), 1);
    EXPECT_EQ(multi.status, 5);
    // totals, lists and pageCounts run in parallel, one entry for each keyword. lists[1][1] is the
    // second POI of the second keyword, within the 2 that pageCounts[1] gives.
    ASSERT_EQ(multi.totals.GetSize(), 2);
    EXPECT_EQ(multi.totals[0], 12);
    ASSERT_EQ(multi.lists.GetSize(), 2);
    EXPECT_EQ(multi.pageCounts[1], 2);
    EXPECT_EQ(utf8(multi.lists[1][1].name), "竹制品仓库");
}

TEST_F(ReplyTest, PoiDetailReadsEachExtensionSource) {
    // The position of a name is the sourceType expected for it, as the loop compares the two
    // directly. Reordering this table breaks the test.
    const char* sources[] = {"ctrip_hotel",  "ctrip_site", "dianping",    "house_new",
                             "house_ershou", "dt_stop",    "general_ext", "biaozhu_data"};
    for (int type = 0; type < 8; ++type) {
        tag_PoiDetailRst d;
        ASSERT_EQ(P::ParsePoiDetail(fixture("poi_detail", sources[type]).get(), &d), 1) << sources[type];
        EXPECT_EQ(d.ext.sourceType, type);
        EXPECT_EQ(utf8(d.poi.addr), "杭州市西湖区文三路1号");
        EXPECT_STREQ(d.poi.tel, "0571-88000001");
        EXPECT_STREQ(d.poi.zip, "310012");
        ASSERT_EQ(d.ext.details.GetSize(), 1);
        EXPECT_EQ(utf8(d.ext.details[0].title), "营业时间");
        EXPECT_EQ(utf8(d.ext.links[0].text), "http://example.invalid/shop");
        EXPECT_EQ(d.ext.pictures.GetSize(), 2) << "the number among the pictures is skipped";
        EXPECT_EQ(utf8(d.ext.price), "88");
        // Position 5 is "dt_stop", the one source here with subway lines and exits. It has no
        // surroundings, and the other seven have those instead.
        bool subway = type == 5;
        EXPECT_EQ(d.ext.subwayLines.GetSize(), subway ? 1 : 0);
        EXPECT_EQ(d.ext.subwayExits.GetSize(), subway ? 1 : 0);
        EXPECT_EQ(d.ext.surroundings.GetSize(), subway ? 0 : 1);
        if (subway) {
            EXPECT_EQ(utf8(d.ext.subwayLines[0].lineName), "地铁2号线");
            EXPECT_STREQ(d.ext.subwayLines[0].lastTime, "23:00");
            EXPECT_EQ(utf8(d.ext.subwayExits[0].busInfo), "15路,7路");
        }
    }
}

// Types 1 and 3 need "blinfo" to be an array, while type 2 parses without it.
TEST_F(ReplyTest, PoiDetailStationsNeedTheirLines) {
    for (const char* name : {"bus_station", "subway_station"}) {
        tag_PoiDetailRst d;
        ASSERT_EQ(P::ParsePoiDetail(fixture("poi_detail", name).get(), &d), 1);
        ASSERT_EQ(d.poi.busLines.GetSize(), 2);
        EXPECT_EQ(utf8(d.poi.busLines[0].addr), "文三路");
        EXPECT_EQ(utf8(d.poi.busLines[0].name), "15路");
    }
    struct Case {
        const char* json;
        int ok;
        int type;
    };
    // Types 7 and -1 are stored as 0, and then a "blinfo" of the wrong kind does no harm. A
    // refused reply still leaves its type in the record, as the first two cases show. The last
    // case has a number among the lines, which does not fail the parse.
    const Case cases[] = {
        {R"({"content":{"poiType":1}})", 0, 1},  {R"({"content":{"poiType":3,"blinfo":{}}})", 0, 3},
        {R"({"content":{"poiType":2}})", 1, 2},  {R"({"content":{"poiType":7,"blinfo":5}})", 1, 0},
        {R"({"content":{"poiType":-1}})", 1, 0}, {R"({"content":{"poiType":1,"blinfo":[5,{"name":"K1"}]}})", 1, 1},
    };
    for (const Case& c : cases) {
        tag_PoiDetailRst d;
        // The parsed tree is a temporary that lasts only to the end of this statement, so the
        // record must not depend on it in the check that follows.
        EXPECT_EQ(P::ParsePoiDetail(parse(c.json).get(), &d), c.ok) << c.json;
        EXPECT_EQ(d.poi.poiType, c.type) << c.json;
    }
}

TEST_F(ReplyTest, CityReplies) {
    tag_CityListRst list;
    ASSERT_EQ(P::ParseCityListReply(fixture("cities", "city_list").get(), &list), 1);
    EXPECT_EQ(list.cityCount, 3);
    EXPECT_EQ(list.noCurrentCity, 1);
    EXPECT_EQ(utf8(list.cities[1].name), "宁波市");
    EXPECT_EQ(list.cities[2].num, 4);

    tag_MapCityInfo current;
    ASSERT_EQ(P::ParseCurrentCity(fixture("cities", "current_city").get(), &current), 1);
    EXPECT_EQ(current.code, 179) << "the current-city reply gives the code as uid";
    EXPECT_EQ(current.type, 2);
    EXPECT_EQ(utf8(current.name), "杭州市");
    // Packs three flags into one number: 3 is 1 for bus plus 2 for subway, with no 4 for traffic.
    EXPECT_EQ(current.hasBus + current.hasSubway * 2 + current.hasTraffic * 4, 3);
    // The reply's uid went into code, so the text field of that name stays as built.
    EXPECT_STREQ(current.uid, "");

    tag_MapCityInfo info;
    ASSERT_EQ(P::ParseCityInfo(fixture("cities", "city_info").get(), &info), 1);
    EXPECT_EQ(info.level, 12) << "level 0 comes from the city type";
    EXPECT_STREQ(info.uid, "c179");
    EXPECT_EQ(info.centre.GetType(), CComplexPt::kPoint);
    EXPECT_EQ(info.hasTraffic, 1);
    // Pairs of city type and the level it stands for when the reply gives level 0. A type outside
    // 0 to 3 has no level of its own and leaves 0.
    const std::pair<int, int> levels[] = {{0, 4}, {1, 11}, {2, 12}, {3, 13}, {4, 0}, {-1, 0}};
    for (auto [type, level] : levels) {
        tag_MapCityInfo c;
        std::string json = R"({"content":{"city_type":)" + std::to_string(type) + R"(,"level":0}})";
        ASSERT_EQ(P::ParseCityInfo(parse(json).get(), &c), 1);
        EXPECT_EQ(c.level, level) << type;
    }
    // Type 1 alone would give 11; a level other than 0 in the reply wins over the type.
    tag_MapCityInfo keeps;
    ASSERT_EQ(P::ParseCityInfo(parse(R"({"content":{"city_type":1,"level":9}})").get(), &keeps), 1);
    EXPECT_EQ(keeps.level, 9);
}

// Each end of the route is either a list of candidate points or a list of cities, and the flag for
// that end says which list to read. Here the start has points and the end has cities, so endPoints
// stays empty although endCount is 2.
TEST_F(ReplyTest, RouteCandidatesAndCityLists) {
    tag_RouteAddrRst addr;
    ASSERT_EQ(P::ParseRouteAddr(fixture("route_addr", "candidates").get(), &addr), 1);
    EXPECT_EQ(addr.startIsCityList, 0);
    EXPECT_EQ(addr.endIsCityList, 1);
    EXPECT_EQ(addr.startCount, 2);
    // Two candidates and nothing to prefer one of them: the start is still open.
    EXPECT_EQ(addr.startSettled, 0);
    ASSERT_EQ(addr.startPoints.GetSize(), 2);
    EXPECT_EQ(utf8(addr.startPoints[0].addr), "文三路");
    EXPECT_EQ(addr.endCount, 2);
    ASSERT_EQ(addr.endCities.GetSize(), 2);
    EXPECT_EQ(addr.endCities[1].code, 180);
    EXPECT_EQ(addr.endPoints.GetSize(), 0);
    EXPECT_EQ(utf8(addr.startKeyword), "文三路");
    EXPECT_EQ(utf8(addr.endCityName), "杭州市");
    EXPECT_EQ(addr.startCityCode, 179);
    EXPECT_EQ(addr.canNavigate, 1);
    EXPECT_EQ(addr.routeKind, 3) << "the request manager sets the kind";

    Json one = parse(R"({"result":{"city_list":[0,0],"prio_flag":[0,1]},)"
                     R"("content":{"start":[{"name":"A","geo":5}],"end":[{"name":"B"},{"name":"C"}]}})");
    // In both arrays of "result" the first entry is for the start and the second for the end. The
    // start has flag 0 but a single candidate, the end has two candidates but flag 1, so each is
    // settled for a different reason. The start's "geo" of 5 is no geometry, and the parse still
    // succeeds.
    tag_RouteAddrRst settled;
    ASSERT_EQ(P::ParseRouteAddr(one.get(), &settled), 1);
    EXPECT_EQ(settled.startSettled, 1) << "one candidate settles the start";
    EXPECT_EQ(settled.endSettled, 1) << "prio_flag settles the end";
    EXPECT_EQ(settled.endCount, 2);

    // The keywords come from "result", so they are filled even when there is no "content" to list
    // candidates from.
    tag_RouteAddrRst noContent;
    EXPECT_EQ(P::ParseRouteAddr(parse(R"({"result":{"s_wd":"x"}})").get(), &noContent), 1);
    EXPECT_STREQ(noContent.startKeyword, "x");
}

TEST_F(ReplyTest, BusLinesLeaveTheCompanyEmpty) {
    tag_BusLineRst rst;
    ASSERT_EQ(P::ParseBusLineList(fixture("bus_lines", "line_15").get(), &rst), 1);
    EXPECT_EQ(rst.total, 1);
    ASSERT_EQ(rst.count, 1);
    const tag_BusLineDetail& line = rst.lines[0];
    EXPECT_EQ(utf8(line.name), "15路(灵隐-火车东站)");
    EXPECT_STREQ(line.startTime, "05:30");
    EXPECT_STREQ(line.endTime, "22:30");
    EXPECT_EQ(line.monthlyTicket, 1);
    EXPECT_EQ(line.maxPrice, 2);
    EXPECT_EQ(line.line.GetType(), CComplexPt::kPolyline);
    // The line's shape has its own points, 3 here, independent of the 5 stations.
    EXPECT_EQ(line.line.GetPartPointCount(0), 3);
    ASSERT_EQ(line.stations.GetSize(), 5);
    EXPECT_EQ(utf8(line.stations[2].name), "文三路");
    EXPECT_STREQ(line.company, "");

    Json withCompany =
        parse(R"({"result":{},"content":[{"company":"公交集团","stations":[]},{"name":"no stations"}]})");
    tag_BusLineRst other;
    ASSERT_EQ(P::ParseBusLineList(withCompany.get(), &other), 1);
    // count covers both entries of the reply while lines holds only the one kept, so a loop over
    // the lines must go by GetSize(). An empty "stations" array is enough to keep a line; only the
    // entry without that member goes.
    EXPECT_EQ(other.count, 2);
    ASSERT_EQ(other.lines.GetSize(), 1) << "a line without stations is left out";
    // The reply does name a company here, and the field stays empty all the same.
    EXPECT_STREQ(other.lines[0].company, "");
}

TEST_F(ReplyTest, SmallPointAndUrlReplies) {
    tag_PointRst point;
    ASSERT_EQ(P::ParsePointReply(fixture("small_replies", "point").get(), &point), 1);
    EXPECT_EQ(point.x, 13375585.5);
    EXPECT_EQ(point.y, 3538000.25);
    EXPECT_EQ(point.value, 3);
    // The first text holds both coordinates around a comma. This one has 16 digits before it, one
    // more than is accepted.
    EXPECT_EQ(P::ParsePointReply(parse(R"({"content":["1234567890123456,1","2"]})").get(), &point), 0)
        << "more than 15 characters before the comma";
    // No comma to split at, and no second entry either.
    EXPECT_EQ(P::ParsePointReply(parse(R"({"content":["12"]})").get(), &point), 0);

    tag_FirstPoiPoint first;
    // The 7 is passed in by the caller and comes back unchanged in value; it is not read from the
    // reply.
    ASSERT_EQ(P::ParseFirstPoiPoint(fixture("small_replies", "first_poi").get(), 7, &first), 1);
    // The POI's integer coordinates are divided by 100 here: 1337570500 becomes 13375705. Both
    // sums divide evenly, so the integer division loses nothing.
    EXPECT_EQ(first.x, double((1337558500 + 12000) / 100));
    EXPECT_EQ(first.y, double((353800000 + 8000) / 100));
    EXPECT_EQ(first.value, 7);
    EXPECT_EQ(P::ParseFirstPoiPoint(parse(R"({"result":{},"content":[{"name":"no point"}]})").get(), 7, &first), 0);

    tag_PoiInfo title;
    ASSERT_EQ(P::ParsePointTitle(fixture("small_replies", "point_title").get(), &title), 1);
    // Unlike the first-POI reply, this one keeps the geometry's own integers, undivided.
    EXPECT_EQ(title.point.GetPoint(0, 0).x, 1337558500);
    EXPECT_EQ(title.point.GetPoint(0, 0).y, 353800000);
    EXPECT_EQ(utf8(title.name), "杭州丝绸公司");
    EXPECT_EQ(utf8(title.addr), "文三路1号");

    CVString url;
    ASSERT_EQ(P::ParseUrlReply(fixture("small_replies", "url").get(), &url), 1);
    EXPECT_EQ(utf8(url), "http://example.invalid/share/abc");
    // A "url" is present, but the "fail" state refuses the reply regardless.
    EXPECT_EQ(P::ParseUrlReply(parse(R"({"state":"fail","url":"x"})").get(), &url), 0);
}
