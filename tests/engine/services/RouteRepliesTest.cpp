// Transit, driving and walking replies and their step texts, byte for byte.
#include <string>
#include <vector>

#include "ReplyFixture.h"

using namespace zazengine;
using P = CJsonReplyParser;

namespace {

const char* const kBold = "<font bold=\"1\">";

std::string b(const std::string& text) { return kBold + text + "</font>"; }

/// A transit reply of one plan and one alternative: rides of the given line names and stop counts, change
/// points whose get-on and get-off stops are named by `stops` and whose walks are `walks` metres.
std::string transitReply(const std::vector<std::pair<std::string, int>>& rides,
                         const std::vector<std::pair<std::string, std::string>>& stops, const std::vector<int>& walks) {
    // `walks` is indexed along with `stops` and must be at least as long. Names go into the JSON
    // unescaped, so a quote or backslash in one would break the reply.
    std::string lines, points;
    for (const auto& [name, count] : rides)
        lines += std::string(lines.empty() ? "" : ",") + R"({"name":")" + name + R"(","station_num":)" +
                 std::to_string(count) + "}";
    for (size_t i = 0; i < stops.size(); ++i)
        points += std::string(i ? "," : "") + R"({"getOff":{"name":")" + stops[i].first + R"("},"getOn":{"name":")" +
                  stops[i].second + R"("},"walk":{"distance":)" + std::to_string(walks[i]) + "}}";
    // The doubled brackets are one alternative inside the single plan. The total of 1 matters,
    // because plans beyond the total get no texts.
    return R"({"result":{"total":1},"content":[{"lines":[[)" + lines + R"(]],"stops":[[)" + points + "]]}]}";
}

}  // namespace

TEST_F(ReplyTest, TransitFixtureTextsByteForByte) {
    tag_BusRouteRst r;
    ASSERT_EQ(P::ParseTransit(fixture("transit", "three_plans").get(), &r), 1);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.planType, 5);
    EXPECT_EQ(r.hasSubway, 1);
    EXPECT_EQ(utf8(r.start.name), "文三路1号");
    EXPECT_EQ(r.end.isBusStop, 1);
    ASSERT_EQ(r.plans.GetSize(), 3);

    tag_BusRoute& plan = r.plans[0];
    ASSERT_EQ(plan.rides.GetSize(), 2);
    // Index 0 picks the first alternative; rides and stops of one alternative share that index.
    // Two rides need three stops: the start, one change and the arrival.
    CVArray<tag_BusLine>& rides = plan.rides[0];
    CVArray<tag_BusTransStop>& stops = plan.stops[0];
    ASSERT_EQ(rides.GetSize(), 2);
    ASSERT_EQ(stops.GetSize(), 3);
    struct Text {
        // The table refers to texts inside `r` and does not copy them, so it has to be built after
        // parsing and `r` must not change while it is in use.
        const CVString& got;
        std::string want;
    };
    const Text texts[] = {
        {stops[0].walkText, "步行260米,到达文三路站"},
        {stops[0].markedWalkText, b("步行") + "260米,到达" + b("文三路站")},
        {stops[0].alightingText, "步行,到达文三路站 - 260米"},
        {stops[0].boardingText, "在文三路站上车,乘坐15路 - 6站"},
        {rides[0].text, "乘坐15路, 经过6站, 到达武林广场站"},
        {rides[0].markedText, "乘坐" + b("15路") + ", 经过6站, 到达" + b("武林广场站")},
        {stops[1].walkText, ""},  // 5 metres is no walk
        {stops[1].alightingText, "在武林广场站下车"},
        {stops[1].boardingText, "在武林广场站上车,乘坐地铁1号线 - 4站"},
        {rides[1].text, "乘坐地铁1号线, 经过4站, 到达西湖文化广场站"},
        {stops[2].walkText, "步行320米,到达西湖文化广场站"},
        {stops[2].markedWalkText, b("步行") + "320米,到达" + b("西湖文化广场站")},
        {stops[2].alightingText, "在西湖文化广场站下车,步行 - 320米"},
        {stops[2].boardingText, "到达西湖文化广场站"},
        {plan.stops[1][1].walkText, "步行1.5公里,到达龙翔桥站"},
        {plan.stops[1][1].boardingText, "到达龙翔桥"},  // the arrival keeps the name as sent
        {r.plans[1].stops[0][0].alightingText, "步行,到达学院路站"},
        {r.plans[1].stops[0][0].walkText, ""},
        {r.plans[2].stops[0][1].alightingText, "在浙大玉泉站下车,步行 - 1000米"},
        {r.plans[2].stops[0][1].boardingText, "在玉泉站上车,乘坐28路 - 5站"},
    };
    for (const Text& t : texts) EXPECT_EQ(utf8(t.got), t.want);
    // One total per alternative. The first is 260 + 5 + 320 = 585, so the 5 metre walk counts here
    // although it gets no text.
    ASSERT_EQ(plan.walkTotals.GetSize(), 2);
    EXPECT_EQ(plan.walkTotals[0], 585);
    EXPECT_EQ(plan.walkTotals[1], 1710);
    EXPECT_EQ(r.plans[1].walkTotals[0], 18);
}

TEST_F(ReplyTest, TransitShapesStationAndLineNames) {
    struct Case {
        std::string line;
        std::string stop;
        std::string boarding;
    };
    // A bracketed part is cut from the line name, and a bare number gains 路: "1(东站-西站)" becomes
    // 1路, while 地铁1号线 and K1路 stay as they are. A stop gains 站 unless it already ends in it, so an
    // empty name turns into 站 alone. "(环线)" has nothing left after the cut and still gets 路.
    const Case cases[] = {
        {"地铁1号线(苹果园-四惠东)", "西单", "在西单站上车,乘坐地铁1号线 - 3站"},
        {"1(东站-西站)", "西单站", "在西单站上车,乘坐1路 - 3站"},
        {"2", "站", "在站上车,乘坐2路 - 3站"},
        {"K1路(甲-乙)", "", "在站上车,乘坐K1路 - 3站"},
        {"(环线)", "东站", "在东站上车,乘坐路 - 3站"},
    };
    for (const Case& c : cases) {
        tag_BusRouteRst r;
        // One ride with two stops satisfies the rule of one stop more than rides; otherwise the
        // texts would stay empty.
        ASSERT_EQ(P::ParseTransit(parse(transitReply({{c.line, 3}}, {{"", c.stop}, {"终", "终"}}, {0, 0})).get(), &r),
                  1);
        EXPECT_EQ(utf8(r.plans[0].stops[0][0].boardingText), c.boarding) << c.line;
    }
    struct Walk {
        int metres;
        std::string first;
        std::string last;
    };
    // Walks up to 10 metres show no distance; 11 is rounded to 10 and 16 to 20. The start names
    // the walk even at 0 metres, whereas the arrival mentions one only from 11 metres on.
    const Walk walks[] = {{0, "步行,到达A站", "在B站下车"},
                          {10, "步行,到达A站", "在B站下车"},
                          {11, "步行,到达A站 - 10米", "在B站下车,步行 - 10米"},
                          {16, "步行,到达A站 - 20米", "在B站下车,步行 - 20米"}};
    for (const Walk& w : walks) {
        tag_BusRouteRst r;
        ASSERT_EQ(
            P::ParseTransit(parse(transitReply({{"9", 1}}, {{"", "A"}, {"B", "B"}}, {w.metres, w.metres})).get(), &r),
            1);
        const CVArray<tag_BusTransStop>& stops = r.plans[0].stops[0];
        EXPECT_EQ(utf8(stops[0].alightingText), w.first) << w.metres;
        EXPECT_EQ(utf8(stops[1].alightingText), w.last) << w.metres;
        EXPECT_EQ(stops[0].walkText.IsEmpty(), w.metres < 11) << w.metres;
        EXPECT_EQ(utf8(stops[1].boardingText), "到达B");
        // Totals add the metres as sent, without rounding and with short walks included: two walks
        // of 11 metres give 22 although each text says 10.
        EXPECT_EQ(r.plans[0].walkTotals[0], 2 * w.metres);
    }
}

// Parsing still returns 1 in all these cases: counts that disagree cost the texts, not the reply.
TEST_F(ReplyTest, TransitAlternativesThatDoNotAddUpGetNoTexts) {
    tag_BusRouteRst r;
    ASSERT_EQ(P::ParseTransit(fixture("transit", "three_plans-stops_not_rides_plus_one").get(), &r), 1);
    EXPECT_TRUE(r.plans[0].rides[0][0].text.IsEmpty());
    EXPECT_TRUE(r.plans[0].stops[0][0].boardingText.IsEmpty());
    // Totals are appended only for alternatives that add up, so their index can differ from that
    // of rides and stops: here entry 0 belongs to alternative 1.
    ASSERT_EQ(r.plans[0].walkTotals.GetSize(), 1) << "only the second alternative counts";
    EXPECT_EQ(r.plans[0].walkTotals[0], 1710);

    tag_BusRouteRst past;
    ASSERT_EQ(P::ParseTransit(fixture("transit", "three_plans-total_past_plans").get(), &past), 1);
    // A total larger than the number of plans must not drive the loop past the array; the last
    // plan still gets its texts.
    EXPECT_EQ(past.plans.GetSize(), 3);
    EXPECT_FALSE(past.plans[2].rides[0][1].text.IsEmpty());

    tag_BusRouteRst fewer;
    Json one = parse(transitReply({{"9", 1}}, {{"", "A"}, {"B", "B"}}, {20, 20}));
    // The replaced item is freed and the new number belongs to the tree, so `one` still releases
    // everything. With total at 0 the single plan already lies past it.
    cJSON_ReplaceItemInObject(cJSON_GetObjectItem(one.get(), "result"), "total", cJSON_CreateNumber(0));
    ASSERT_EQ(P::ParseTransit(one.get(), &fewer), 1);
    EXPECT_TRUE(fewer.plans[0].rides[0][0].text.IsEmpty()) << "plans past total get no texts";
}

TEST_F(ReplyTest, DrivingAndWalkingTextsByteForByte) {
    // Only the driving reply names the side of the arrival; the walking variant below stops at
    // 到达终点.
    const char* end = "到达终点(在右侧)";
    std::string markedEnd = "到达" + b("终点") + "(在" + b("右侧") + ")";
    // Mode 0 is driving and mode 2 walking. The two fixtures share route, roads and distances, so
    // one table serves both, with the verb and the arrival swapped.
    for (int mode : {0, 2}) {
        tag_CarRouteRst r;
        ASSERT_EQ(P::ParseCarRoute(fixture("car_routes", mode == 0 ? "driving" : "walking").get(), &r, mode), 1);
        EXPECT_EQ(r.route.distance, 7086);
        EXPECT_EQ(r.policy, mode == 0 ? 3 : 0);
        EXPECT_EQ(r.startCity.code, 179);
        EXPECT_EQ(utf8(r.endCity.name), "杭州市");
        EXPECT_EQ(utf8(r.end.name), "西湖文化广场");
        ASSERT_EQ(r.route.keyPoints.GetSize(), 7);
        ASSERT_EQ(r.route.links.GetSize(), 7);
        const std::string go = mode == 0 ? "行驶" : "步行";
        const std::string arrive = mode == 0 ? end : "到达终点";
        const std::string markedArrive = mode == 0 ? markedEnd : "到达" + b("终点");
        CVArray<tag_CarRouteKeyPt>& k = r.route.keyPoints;
        CVArray<tag_Link>& l = r.route.links;
        struct Text {
            const CVString& got;
            std::string want;
        };
        // Link i leads up to key point i, and the road entered at key point i is link i + 1. So
        // k[4] takes its name and 4.3公里 from l[5]. The start shows no distance, and a key point
        // right before the arrival names the arrival in place of a road, also without a distance.
        // The first and last links get no text.
        const Text texts[] = {
            {k[0].instruction, "从起点向正东方向出发"},
            {k[0].instructionWithDistance, "从起点向正东方向出发"},
            {k[0].markedInstruction, "从" + b("起点") + "向正东方向出发"},
            {l[0].text, ""},
            {l[1].text, "沿文三路" + go + "1.2公里,"},
            {l[1].markedText, "沿" + b("文三路") + go + "1.2公里,"},
            {k[1].instruction, "右转上桥"},
            {k[1].instructionWithDistance, "右转上桥 - 380米"},
            {k[1].markedInstruction, b("右转") + "上" + b("桥")},
            {l[2].text, "沿桥" + go + "380米,"},
            {k[2].instructionWithDistance, "左转进入环岛 - 150米"},
            {k[3].instructionWithDistance, "直行上匝道 - 1000米"},
            {k[4].instruction, "右前方转弯进入中河高架"},
            {k[4].instructionWithDistance, "右前方转弯进入中河高架 - 4.3公里"},
            {k[4].markedInstruction, b("右前方转弯") + "进入" + b("中河高架")},
            {l[5].text, "沿中河高架" + go + "4.3公里,"},
            {k[5].instruction, "左前方转弯" + arrive},
            {k[5].instructionWithDistance, "左前方转弯" + arrive},
            {k[5].markedInstruction, b("左前方转弯") + markedArrive},
            {k[6].instruction, arrive},
            {k[6].markedInstruction, markedArrive},
            {l[6].text, ""},
        };
        for (const Text& t : texts) EXPECT_EQ(utf8(t.got), t.want) << mode;
        // Consecutive links meet: each starts at the last point of the one before.
        for (int i = 1; i < l.GetSize(); ++i) {
            const CComplexPt& prev = l[i - 1].line;
            // A part with n points ends at index n - 1, so a link with 4 points ends at index 3.
            _VPoint last = prev.GetPoint(0, prev.GetPartPointCount(0) - 1);
            EXPECT_EQ(l[i].line.GetPartPointCount(0), 4) << i;
            EXPECT_EQ(l[i].line.GetPoint(0, 0).x, last.x) << i;
            EXPECT_EQ(l[i].line.GetPoint(0, 0).y, last.y) << i;
        }
    }
}

TEST_F(ReplyTest, CarRouteTextEdgeCases) {
    // An arrival ends the texts; a tunnel without a name is named by its type; a start without a next link.
    Json j = parse(R"({"result":{},"content":{"kps":[{"rt":4,"tt":4},{"rt":2,"tt":0},{"rt":4,"tt":10}],)"
                   R"("rss":[{"n":"","t":16,"d":200},{"d":0},{"n":"环城北路","t":3,"d":300}]}})");
    // In these key points `rt` is the action and `tt` the turn: action 4 drives on, action 2
    // arrives, turn 4 is 右转 and turn 10 is 左转.
    tag_CarRouteRst r;
    ASSERT_EQ(P::ParseCarRoute(j.get(), &r, 0), 1);
    CVArray<tag_CarRouteKeyPt>& k = r.route.keyPoints;
    // The link has no name but road type 16, which is 隧道 in the road table, so that word stands in
    // for the name.
    EXPECT_EQ(utf8(r.route.links[0].text), "沿隧道行驶200米,");
    // The next key point is an arrival, so its text is joined to the turn and the link between
    // them, with distance 0, is not mentioned.
    EXPECT_EQ(utf8(k[0].instruction), "右转到达终点");
    EXPECT_EQ(utf8(k[1].instruction), "到达终点");
    EXPECT_TRUE(k[2].instruction.IsEmpty()) << "key points after an arrival keep empty texts";
    // This link has a name and 300 metres, yet stays empty because the arrival at key point 1 has
    // already ended the texts.
    EXPECT_TRUE(r.route.links[2].text.IsEmpty());

    tag_CarRouteRst more;
    ASSERT_EQ(P::ParseCarRoute(fixture("car_routes", "driving-more_key_points_than_links").get(), &more, 0), 1);
    ASSERT_EQ(more.route.links.GetSize(), 3);
    // Key point 2 still has link 2 but no link 3 to enter, so only the turn remains. In the full
    // reply the same key point reads 左转进入环岛. From index 3 on even the own link is missing, and
    // with it the text.
    EXPECT_EQ(utf8(more.route.keyPoints[2].instruction), "左转");
    for (int i = 3; i < more.route.keyPoints.GetSize(); ++i)
        EXPECT_TRUE(more.route.keyPoints[i].instruction.IsEmpty()) << "key point " << i << " has no link";

    tag_CarRouteRst codes;
    ASSERT_EQ(P::ParseCarRoute(fixture("car_routes", "driving-codes_past_tables").get(), &codes, 0), 1);
    // Codes outside the tables give empty texts instead of an index past the end.
    EXPECT_STREQ(codes.route.keyPoints[1].actionText, "");
    EXPECT_STREQ(codes.route.keyPoints[1].turnText, "");
    EXPECT_STREQ(codes.route.links[1].roadTypeText, "");
    // The verb is missing between road and distance, where the full driving reply has 行驶; this
    // goes with the empty action text of key point 1.
    EXPECT_EQ(utf8(codes.route.links[1].text), "沿文三路1.2公里,");

    tag_CarRouteRst other;
    // Mode 1 parses the same reply successfully but is neither of the two modes that have action
    // texts, so the records are filled and the instructions stay empty.
    ASSERT_EQ(P::ParseCarRoute(fixture("car_routes", "driving").get(), &other, 1), 1);
    EXPECT_STREQ(other.route.keyPoints[1].actionText, "") << "mode 1 has no action table";
    EXPECT_TRUE(other.route.keyPoints[1].instruction.IsEmpty()) << "and no texts";
}

TEST_F(ReplyTest, CodeTablesAndDistances) {
    const char* driving[] = {"",     "从起点出发",       "到达终点",        "到达途经点",
                             "行驶", "到达终点(在左侧)", "到达终点(在右侧)"};
    // Entries 1 to 12 are turns and 13 to 20 compass directions. The start uses the latter: 正东方向
    // is entry 15 and appears in 从起点向正东方向出发.
    const char* turns[] = {"",           "直行",     "稍向右转",   "右前方转弯",   "右转",     "稍向右后转弯",
                           "右后方转弯", "调头",     "左后方转弯", "稍向左后转弯", "左转",     "左前方转弯",
                           "稍向左转",   "正北方向", "东北方向",   "正东方向",     "东南方向", "正南方向",
                           "西南方向",   "正西方向", "西北方向"};
    const char* roads[] = {"",           "环岛",           "无属性道路",     "主路",      "高速连接路", "交叉点内路段",
                           "连接道路",   "停车场内部道路", "服务区内部道路", "桥",        "步行街",     "辅路",
                           "匝道",       "全封闭道路",     "未定义交通区域", "POI连接路", "隧道",       "步行道",
                           "公交专用道", "提前右转道"};
    // The range runs from below zero to beyond the longest table. The limits 7, 21 and 20 used in
    // the loop are the lengths of the three arrays above and must change with them, or the test
    // itself would read past an array.
    for (int code = -1; code <= 25; ++code) {
        tag_CarRouteKeyPt kp;
        kp.action = code;
        kp.turn = code;
        P::SetActionText(&kp, 0);
        std::string action = code >= 0 && code < 7 ? driving[code] : "";
        std::string turn = code >= 0 && code < 21 ? turns[code] : "";
        EXPECT_EQ(utf8(kp.actionText), action) << code;
        EXPECT_EQ(utf8(kp.turnText), turn) << code;
        // The same key point is filled again to show that a second call overwrites the first. The
        // walking table differs from the driving one only at code 4.
        P::SetActionText(&kp, 2);
        EXPECT_EQ(utf8(kp.actionText), code == 4 ? "步行" : action) << code;
        tag_Link link;
        link.roadType = code;
        P::SetRoadTypeText(&link);
        EXPECT_EQ(utf8(link.roadTypeText), code >= 0 && code < 20 ? roads[code] : "") << code;
    }
    // Below 1000 metres the value is rounded to tens with 10 as the least, so 1 gives 10米 and 15
    // gives 20米. The unit is chosen before rounding, which is why 995 reads 1000米 and not 1.0公里.
    // From 1000 on it is kilometres with one decimal. INT32_MAX shows the float precision:
    // 2147483.647 becomes 2147483.75 and prints as .8, where a double would give .6.
    const std::pair<int, const char*> distances[] = {
        {1, "10米"},       {5, "10米"},           {10, "10米"},
        {11, "10米"},      {15, "20米"},          {995, "1000米"},
        {999, "1000米"},   {1000, "1.0公里"},     {1049, "1.0公里"},
        {1050, "1.0公里"},  // 1.05f is below 1.05
        {1051, "1.1公里"}, {123456, "123.5公里"}, {INT32_MAX, "2147483.8公里"},
    };
    for (const auto& [metres, want] : distances) {
        CVString out;
        P::FormatDistance(metres, &out);
        EXPECT_EQ(utf8(out), want) << metres;
    }
    for (int metres : {0, -5}) {
        // The output is not cleared for 0 or negative metres, so a caller that reuses a string
        // keeps its old text.
        CVString out(u"kept");
        P::FormatDistance(metres, &out);
        EXPECT_EQ(utf8(out), "kept") << "below 1 metre the output is left alone";
    }
}
