// Every hostile variant of the fake map service's answers through its family's parser: the expected 0 or 1,
// and what a failed parse leaves. Also keeps the checked-in answers equal to what the fake builds.
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ReplyFixture.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;
using P = CJsonReplyParser;

namespace {

/// Runs the parser of an answer (named by the answer the variant was made from) on a fresh record; the
/// record is copied and destroyed afterwards, as the request manager's cache would.
int parseAs(const std::string& answer, const cJSON* root) {
    int status = -1;
    if (answer == "list_in_city") return P::ParsePoiList(root, std::make_unique<tag_PoiSearchRst>().get());
    if (answer == "list_with_centre")
        return P::ParsePoiListWithCenter(root, std::make_unique<tag_PoiSearchRst>().get());
    if (answer == "list_in_bounds") return P::ParsePoiListInBounds(root, std::make_unique<tag_PoiSearchRst>().get());
    if (answer == "multi_keyword") return P::ParseMultiPoiList(root, std::make_unique<tag_MultiPoiRst>().get());
    if (answer == "city_list") return P::ParseCityListReply(root, std::make_unique<tag_CityListRst>().get());
    if (answer == "current_city") return P::ParseCurrentCity(root, std::make_unique<tag_MapCityInfo>().get());
    if (answer == "city_info") return P::ParseCityInfo(root, std::make_unique<tag_MapCityInfo>().get());
    if (answer == "candidates") return P::ParseRouteAddr(root, std::make_unique<tag_RouteAddrRst>().get());
    if (answer == "line_15") return P::ParseBusLineList(root, std::make_unique<tag_BusLineRst>().get());
    if (answer == "three_plans") return P::ParseTransit(root, std::make_unique<tag_BusRouteRst>().get());
    if (answer == "driving") return P::ParseDriving(root, std::make_unique<tag_CarRouteRst>().get());
    if (answer == "walking") return P::ParseWalking(root, std::make_unique<tag_CarRouteRst>().get());
    if (answer == "wensan") return P::ParseSuggestion(root, std::make_unique<tag_SuggestionResult>().get());
    if (answer == "geocode") return P::ParseGeocode(root, std::make_unique<tag_GeocodeRst>().get(), &status);
    if (answer == "reverse_geocode")
        return P::ParseReverseGeocode(root, std::make_unique<tag_PoiSearchRst>().get(), &status);
    if (answer == "one_grid") return P::ParsePoiBkgData(root, std::make_unique<tag_PoiBkgDataRst>().get());
    if (answer == "point") return P::ParsePointReply(root, std::make_unique<tag_PointRst>().get());
    if (answer == "first_poi") return P::ParseFirstPoiPoint(root, 1, std::make_unique<tag_FirstPoiPoint>().get());
    if (answer == "point_title") return P::ParsePointTitle(root, std::make_unique<tag_PoiInfo>().get());
    if (answer == "url") return P::ParseUrlReply(root, std::make_unique<CVString>().get());
    if (answer == "fix") return P::ParseLocation(root, std::make_unique<tag_LocationRst>().get());
    if (answer.rfind("ctrip", 0) == 0 || answer.rfind("house", 0) == 0 || answer == "dianping" || answer == "dt_stop" ||
        answer == "general_ext" || answer == "biaozhu_data" || answer.find("station") != std::string::npos)
        return P::ParsePoiDetail(root, std::make_unique<tag_PoiDetailRst>().get());
    ADD_FAILURE() << "no parser for " << answer;
    return -1;
}

// Variants that still parse: damage to a list item leaves that item out, optional parts stay as built.
const std::set<std::string> kStillParse = {
    // POI lists: odd geometry and items are skipped or decoded as far as they go; one entry of the
    // multi-keyword totals gone still leaves objects.
    "list_in_city-geo_14", "list_in_city-geo_15", "list_in_city-geo_16", "list_in_city-geo_32", "list_in_city-geo_33",
    "list_in_city-geo_33_polygon", "list_in_city-empty_content", "list_in_city-content_items_not_objects",
    "multi_keyword-missing_result.result_array.0",
    // A bus line without stations, a plan without rides or change points, a change point without a part:
    // left out of their lists.
    "line_15-missing_content.0.stations", "line_15-null_content.0.stations", "line_15-wrong_kind_content.0.stations",
    "three_plans-missing_content.0.lines", "three_plans-null_content.0.lines", "three_plans-wrong_kind_content.0.lines",
    "three_plans-missing_content.0.stops", "three_plans-null_content.0.stops", "three_plans-wrong_kind_content.0.stops",
    "three_plans-missing_content.0.stops.0.0.getOn", "three_plans-null_content.0.stops.0.0.getOn",
    "three_plans-wrong_kind_content.0.stops.0.0.getOn", "three_plans-missing_content.0.stops.0.0.getOff",
    "three_plans-null_content.0.stops.0.0.getOff", "three_plans-wrong_kind_content.0.stops.0.0.getOff",
    "three_plans-missing_content.0.stops.0.0.walk", "three_plans-null_content.0.stops.0.0.walk",
    "three_plans-wrong_kind_content.0.stops.0.0.walk", "three_plans-stops_not_rides_plus_one",
    "three_plans-total_past_plans", "three_plans-lines_not_arrays",
    // Route texts with odd key points or codes.
    "driving-more_key_points_than_links", "driving-codes_past_tables", "walking-more_key_points_than_links",
    "walking-codes_past_tables",
    // A suggestion reply without "q" or "s" is an empty result, not a failure.
    "wensan-missing_q", "wensan-null_q", "wensan-wrong_kind_q", "wensan-missing_s", "wensan-null_s",
    "wensan-wrong_kind_s", "wensan-few_dollars",
    // POI background: a grid without "_" in its tileid is left out; "uids" not an array ends the parse.
    "one_grid-tileid_without_underscore", "one_grid-missing_content.0.uids", "one_grid-null_content.0.uids",
    "one_grid-wrong_kind_content.0.uids"};

// Generic damage made from each family's first answer: which of it still parses.
const std::map<std::string, std::set<std::string>> kGenericFailures = {
    {"texts_100k", {"small_replies"}},      // the point text loses its comma
    {"texts_100k_cjk", {"small_replies"}},  //
    {"numbers_1e308", {}},
    {"numbers_minus_1e308", {}},
    {"root_array",
     {"poi_lists", "poi_detail", "cities", "route_addr", "bus_lines", "transit", "car_routes", "suggestion", "geocode",
      "poi_bkg", "small_replies", "location"}},
};

}  // namespace

TEST_F(ReplyTest, HostileVariantsGiveTheExpectedResult) {
    std::map<std::string, std::string> firstAnswer;
    for (const auto& a : fakes::search::Answers()) firstAnswer.emplace(a.family, a.name);
    for (const auto& h : fakes::search::HostileAnswers()) {
        Json root = parse(h.body);
        size_t dash = h.name.find('-');
        bool generic = dash == std::string::npos;
        if (h.name == "nesting_10000" || h.name == "truncated") {
            EXPECT_FALSE(root) << h.family << "/" << h.name << ": cJSON refuses it";
            continue;
        }
        ASSERT_TRUE(root) << h.family << "/" << h.name;
        std::string answer = generic ? firstAnswer[h.family] : h.name.substr(0, dash);
        int want = 1;
        if (generic)
            want = kGenericFailures.at(h.name).count(h.family) ? 0 : 1;
        else if (h.name.find("-missing_") != std::string::npos || h.name.find("-null_") != std::string::npos ||
                 h.name.find("-wrong_kind_") != std::string::npos)
            want = kStillParse.count(h.name) ? 1 : 0;
        EXPECT_EQ(parseAs(answer, root.get()), want) << h.family << "/" << h.name;
    }
}

TEST_F(ReplyTest, FailedParsesLeaveConstructedFields) {
    tag_PoiSearchRst centre;
    ASSERT_EQ(P::ParsePoiListWithCenter(fixture("poi_lists", "list_with_centre-missing_center.poi").get(), &centre), 0);
    EXPECT_EQ(centre.total, 37) << "the header is read before the missing part";
    EXPECT_EQ(centre.centrePois.GetSize(), 0);

    tag_CarRouteRst car;
    ASSERT_EQ(P::ParseDriving(fixture("car_routes", "driving-missing_content.rss").get(), &car), 0);
    EXPECT_EQ(car.route.links.GetSize(), 0);
    EXPECT_EQ(car.route.keyPoints.GetSize(), 7);
    EXPECT_TRUE(car.route.keyPoints[0].instruction.IsEmpty()) << "no texts for a failed route";

    tag_BusRouteRst transit;
    ASSERT_EQ(P::ParseTransit(fixture("transit", "three_plans-missing_content").get(), &transit), 0);
    EXPECT_EQ(transit.total, 3);
    EXPECT_EQ(transit.plans.GetSize(), 0);

    tag_BusRouteRst lessPlans;
    ASSERT_EQ(P::ParseTransit(fixture("transit", "three_plans-missing_content.0.lines").get(), &lessPlans), 1);
    EXPECT_EQ(lessPlans.plans.GetSize(), 2) << "the plan without rides is left out";

    tag_MapCityInfo city;
    std::strcpy(city.name, "kept");
    EXPECT_EQ(P::ParseCurrentCity(fixture("cities", "current_city-wrong_kind_content").get(), &city), 0);
    EXPECT_STREQ(city.name, "kept");

    tag_PoiSearchRst huge;
    ASSERT_EQ(P::ParsePoiList(fixture("poi_lists", "texts_100k_cjk").get(), &huge), 1);
    EXPECT_EQ(std::strlen(huge.keyword), 58u) << "cut at a character boundary: 29 two-byte characters";

    tag_PoiSearchRst numbers;
    ASSERT_EQ(P::ParsePoiList(fixture("poi_lists", "numbers_minus_1e308").get(), &numbers), 1);
    EXPECT_EQ(numbers.total, INT32_MIN);
    EXPECT_EQ(numbers.pois[0].distance, INT32_MIN);
}

TEST(SearchAnswerFixtures, CheckedInCopiesMatchTheFake) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(td::sourceDir()) / "tests/fixtures/map_replies";
    for (const auto& list : {fakes::search::Answers(), fakes::search::HostileAnswers()}) {
        for (const auto& a : list) {
            std::ifstream in(dir / a.family / (a.name + ".json"), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            EXPECT_TRUE(ss.str() == a.body) << a.family << "/" << a.name << ": run scripts/make-reply-fixtures";
        }
    }
}
