/*
 * Builds a catalogue of JSON search answers around one place and derives damaged copies of them.
 * Small builders make the pieces, named() gathers the finished bodies with the members a parser
 * needs, and Answers() dumps them as they are. HostileAnswers() walks the same catalogue, breaks
 * each required member in three ways, adds cases peculiar to some families, then applies generic
 * damage to the first body of each family. AnswerBody() looks one body up among the intact ones.
 * No state is kept between calls: the catalogue is built anew each time, from fixed inputs.
 */
#include "fakes/maprelay/SearchAnswers.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

namespace fakes::search {

namespace {

using json = nlohmann::ordered_json;

// A digit's value is its position, 0 to 63: 'A' is 0, 'a' is 26, '0' is 52 and '/' is 63. The
// order is part of the encoding, so moving a character changes every coordinate string.
const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The first merchant's place in hundredths of map units; everything else stands around it.
constexpr int32_t kX0 = 1337558500;
// Divided by 100, kX0 and kY0 give 13375585 and 3538000, the point that geocode() and
// reverseGeocode() spell out as text. Moving one without the other would set the encoded and the
// plain coordinates apart.
constexpr int32_t kY0 = 353800000;

// Offsets are whole map units, scaled by 100 to match the origin: at(120, 80) is {1337570500,
// 353808000}.
Point at(int dx, int dy) { return {kX0 + dx * 100, kY0 + dy * 100}; }

// Six digits of 6 bits each, lowest first, hold the 32-bit value, so 64 becomes "ABAAAA". The last
// digit carries only the top two bits. The unsigned copy keeps the shifts free of sign extension.
std::string absDigits(int32_t v) {
    std::string s;
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 6; ++i) s += kDigits[(u >> (6 * i)) & 63];
    return s;
}

// A step takes four digits, 24 bits in all, lowest first: bit 23 is the sign and the rest the
// magnitude, not two's complement. So 1 gives "BAAA" and -1, as 0x800001, gives "BAAg". The
// magnitude must stay below 0x800000 hundredths, about 83,886 map units, or it runs into the sign
// bit.
std::string deltaDigits(int32_t d) {
    uint32_t v = d >= 0 ? uint32_t(d) : uint32_t(0x800000 - int64_t(d));
    std::string s;
    for (int i = 0; i < 4; ++i) s += kDigits[(v >> (6 * i)) & 63];
    return s;
}

// Fixed at 15 characters: two of prefix, twelve digits and the closing semicolon. geoOfLength
// counts on that length.
std::string corner(Point p) { return ".=" + absDigits(p.first) + absDigits(p.second) + ";"; }

}  // namespace

std::string PointString(Point p) { return corner(p); }

// Writes the bounding box as two corners, a kind mark, the first point in full and every later
// point as a step from the one before. No points give an empty string; a single point gives a line
// with no steps and a box of equal corners.
std::string LineString(const std::vector<Point>& points, bool polygon) {
    if (points.empty()) return {};
    Point lo = points[0];
    Point hi = points[0];
    for (const Point& p : points) {
        lo = {std::min(lo.first, p.first), std::min(lo.second, p.second)};
        hi = {std::max(hi.first, p.first), std::max(hi.second, p.second)};
    }
    // Corner, bar, corner, bar take 15 + 1 + 15 + 1 = 32 characters, so the kind mark is the 33rd.
    // The hostile "geo" lengths in addSpecific are set around these two boundaries, 15 and 32.
    std::string s = corner(lo) + "|" + corner(hi) + "|" + (polygon ? "*" : "-");
    s += "=" + absDigits(points[0].first) + absDigits(points[0].second);
    // Steps are taken between neighbours, not from the first point, so a reader has to add them up
    // in order.
    for (size_t i = 1; i < points.size(); ++i)
        s += deltaDigits(points[i].first - points[i - 1].first) + deltaDigits(points[i].second - points[i - 1].second);
    return s + ";";
}

namespace {

// The distance is |dx| + |dy| from the origin, not the straight line: an offset of (-60, 30) gives
// 90. The uid comes from the name alone, so two places of one name share it.
json poi(const char* name, const char* addr, int dx, int dy, int type = 0, const char* tel = "0571-88001234") {
    return json{{"name", name},
                {"addr", addr},
                {"tel", tel},
                {"uid", std::string("u") + name},
                {"poiType", type},
                {"geo", PointString(at(dx, dy))},
                {"dis", std::abs(dx) + std::abs(dy)},
                {"detail", 1}};
}

// The entries differ on purpose in what a parser has to cope with: addresses repeated after a
// semicolon, a phone number with a note in full-width brackets, an empty phone number, and types
// 0, 1 and 3.
json poiContent() {
    return json::array({poi("文三路电子市场", "杭州市西湖区文三路1号;文三路1号", 120, 80),
                        poi("文三路公交站", "文三路", -60, 30, 1, "0571-96123（总机）"),
                        poi("学院路地铁站", "学院路;学院路;学院路口", 400, -200, 3),
                        poi("西湖文化广场", "下城区中山北路", 900, 700, 0, "")});
}

// One base body serves three list types; 12 and 21 then add what is special to them. The total of
// 37 exceeds the four entries sent, as on one page of a longer result.
json poiList(int type) {
    json j{{"result", {{"type", type}, {"total", 37}, {"op_gel", 0}, {"wd", "文三路"}, {"error", 0}}},
           {"psrs", {{"SENum", 0}, {"SEResult", json::array()}}},
           {"suggest_query", json::array({json{{"query", "文三路美食"}}, json{{"query", "文三路酒店"}}})},
           {"content", poiContent()}};
    // The count has to match the array: two suggestions here, none in the base body.
    if (type == 21) j["psrs"] = {{"SENum", 2}, {"SEResult", json::array({"文三路商圈", "文三路地铁"})}};
    if (type == 12) j["center"] = {{"poi", json::array({poi("文三路", "西湖区", 0, 0)})}};
    return j;
}

// The two arrays run in parallel: result_array[i] holds the total for the list content[i]. The
// totals 12 and 5 are again larger than the lists, which have one and two entries.
json multiPoiList() {
    return json{{"result", {{"type", 45}, {"result_array", json::array({json{{"total", 12}}, json{{"total", 5}}})}}},
                {"content", json::array({json::array({poi("杭州丝绸公司", "文三路1号", 10, 10)}),
                                         json::array({poi("竹制品商店", "文三路9号", 50, -10),
                                                      poi("竹制品仓库", "文二路3号", 300, 200)})})}};
}

// The source name is written into "ext" and otherwise matters only for "dt_stop". The picture list
// holds a number between two strings, so even the intact answer makes a reader check each item's
// kind.
json poiDetail(const char* source) {
    json ext{{"src_name", source},
             {"detail_info", json::array({json{{"title", "营业时间"}, {"info", "9:00-21:00"}}})},
             {"title_link", json::array({json{{"title", "官网"}, {"link", "http://example.invalid/shop"}}})},
             {"pic", json::array({"http://example.invalid/p1.jpg", 5, "http://example.invalid/p2.jpg"})},
             {"price", "88"},
             {"around_info", json::array({json{{"title", "附近"}, {"info", "文三路电子市场"}}})}};
    // The comparison needs std::string, since comparing two char pointers would compare addresses.
    // This source gains "line_info", and its "around_info" is replaced by entries with other keys:
    // exits in place of title and info.
    if (std::string(source) == "dt_stop") {
        ext["line_info"] = json::array({json{{"line_name", "地铁2号线"},
                                             {"terminals", "朝阳-良渚"},
                                             {"first_time", "06:00"},
                                             {"last_time", "23:00"},
                                             {"uid", "line2"}}});
        ext["around_info"] =
            json::array({json{{"exit_name", "A口"}, {"exit_round", "学院路"}, {"bs_info", "15路,7路"}}});
    }
    return json{{"result", {{"type", 6}}},
                {"content",
                 {{"poiType", 0},
                  {"uid", "shop1"},
                  {"name", "杭州丝绸公司"},
                  {"addr", "杭州市西湖区文三路1号;杭州市西湖区文三路1号"},
                  {"tel", "0571-88000001（总机）"},
                  {"zip", "310012"},
                  {"geo", PointString(at(0, 0))},
                  {"ext", ext}}}};
}

// Reuses the general detail and overwrites type and name, so the uid, address and position stay
// those of the shop. Type 1 gets the bus stop's name; any other value gets the subway station's.
json stationDetail(int type) {
    json j = poiDetail("general_ext");
    j["content"]["poiType"] = type;
    j["content"]["name"] = type == 1 ? "文三路公交站" : "学院路地铁站";
    j["content"]["blinfo"] = json::array({json{{"addr", "文三路;文三路"}, {"name", "15路"}, {"uid", "bl15"}},
                                          json{{"addr", "文三路"}, {"name", "7路"}, {"uid", "bl7"}}});
    return j;
}

json city(int code, const char* name, int num) { return json{{"code", code}, {"name", name}, {"num", num}}; }

json cityList() {
    return json{{"result", {{"type", 7}, {"current_null", 1}}},
                {"content", json::array({city(179, "杭州市", 30), city(180, "宁波市", 12), city(178, "温州市", 4)})}};
}

// The uid is the number 179 here, while cityInfo() gives the text "c179" under the same key.
json currentCity() {
    return json{
        {"result", {{"type", 4}}},
        {"content",
         {{"name", "杭州市"}, {"sup_bus", 1}, {"sup_subway", 1}, {"sup_lukuang", 0}, {"type", 2}, {"uid", 179}}}};
}

json cityInfo() {
    return json{{"result", {{"type", 2}}},
                {"content",
                 {{"cname", "杭州市"},
                  {"city_type", 2},
                  {"code", 179},
                  {"level", 0},
                  {"uid", "c179"},
                  {"geo", PointString(at(0, 0))},
                  {"sup_bus", 1},
                  {"sup_subway", 1},
                  {"sup_lukuang", 1}}}};
}

json candidate(const char* name, const char* addr, int dx, int dy) {
    return json{{"uid", std::string("c") + name}, {"name", name}, {"addr", addr}, {"geo", PointString(at(dx, dy))}};
}

// An ambiguous route in which the ends differ in shape: "start" lists places and "end" lists
// cities with counts. The flags in "city_list" go with them in the same order, 0 for the start and
// 1 for the end.
json routeAddr() {
    return json{{"result",
                 {{"type", 23},
                  {"city_list", json::array({0, 1})},
                  {"prio_flag", json::array({0, 0})},
                  {"s_wd", "文三路"},
                  {"e_wd", "西湖"},
                  {"if_nav", 1},
                  {"start_city", {{"cname", "杭州市"}, {"code", 179}}},
                  {"end_city", {{"cname", "杭州市"}, {"code", 179}}}}},
                {"content",
                 {{"start", json::array({candidate("文三路电子市场", "文三路;文三路", 120, 80),
                                         candidate("文三路公交站", "文三路", -60, 30)})},
                  {"end", json::array({city(179, "杭州市", 8), city(180, "宁波市", 2)})}}}};
}

// Stations stand at x = i * 800 - 1600 and y = i * 100, so they run from (-1600, 0) to (1600,
// 400). The first, third and last fall exactly on the three points of the line's own geometry.
json busLines() {
    json stations = json::array();
    const char* names[] = {"灵隐", "浙大玉泉", "文三路", "武林广场", "火车东站"};
    for (int i = 0; i < 5; ++i)
        stations.push_back(json{
            {"name", names[i]}, {"uid", "s" + std::to_string(i)}, {"geo", PointString(at(i * 800 - 1600, i * 100))}});
    return json{{"result", {{"type", 18}, {"total", 1}}},
                {"content", json::array({json{{"endTime", "22:30"},
                                              {"geo", LineString({at(-1600, 0), at(0, 200), at(1600, 400)})},
                                              {"isMonTicket", 1},
                                              {"maxPrice", 2},
                                              {"name", "15路(灵隐-火车东站)"},
                                              {"startTime", "05:30"},
                                              {"uid", "bl15"},
                                              {"stations", stations}}})}};
}

json side(const char* name, int dx, int dy) {
    return json{{"name", name}, {"uid", std::string("st") + name}, {"geo", PointString(at(dx, dy))}};
}

// Boarding is set 10 units beyond alighting on both axes, and the walk's line joins the two. The
// walk distance is passed in and not derived from that line, so a caller can pick any length for a
// test.
json changePoint(const char* off, const char* on, int walk, int dx, int dy) {
    return json{
        {"getOff", side(off, dx, dy)},
        {"getOn", side(on, dx + 10, dy + 10)},
        {"walk", {{"direction", 2}, {"distance", walk}, {"geo", LineString({at(dx, dy), at(dx + 10, dy + 10)})}}}};
}

// The line ends at (dx + 1800, dy + 500), which is why transit() starts a second ride at (1800,
// 500) and puts the last change of a two-ride plan at (3600, 1000).
json ride(const char* name, int stops, int type, int distance, int dx, int dy) {
    return json{{"distance", distance},
                {"st_uid", "on" + std::to_string(dx)},
                {"ed_uid", "off" + std::to_string(dy)},
                {"name", name},
                {"station_num", stops},
                {"type", type},
                {"geo", LineString({at(dx, dy), at(dx + 900, dy + 300), at(dx + 1800, dy + 500)})}};
}

// "lines" and "stops" are parallel lists of alternatives. An alternative with n rides has n + 1
// change points, the first before boarding and the last after the final ride: two rides in plan 1
// go with three changes. addSpecific breaks this rule on purpose, so the intact plans must keep
// it.
json transit() {
    // Plan 1: a long walk, a bus, a short change, the subway, a long walk to the end; a second alternative
    // rides a single bus. Plan 2: the subway with short walks. Plan 3: two buses with a long change.
    json plan1{{"lines", json::array({json::array({ride("15(灵隐-火车东站)", 6, 0, 3200, 0, 0),
                                                   ride("地铁1号线(湘湖-临平)", 4, 1, 5400, 1800, 500)}),
                                      json::array({ride("7", 9, 0, 6100, 0, 0)})})},
               {"stops", json::array({json::array({changePoint("起点", "文三路", 260, -100, -100),
                                                   changePoint("武林广场", "武林广场站", 5, 1800, 500),
                                                   changePoint("西湖文化广场站", "西湖文化广场站", 320, 3600, 1000)}),
                                      json::array({changePoint("起点", "文三路", 260, -100, -100),
                                                   changePoint("龙翔桥", "龙翔桥", 1450, 1800, 500)})})}};
    json plan2{{"lines", json::array({json::array({ride("地铁2号线", 7, 1, 7200, 0, 0)})})},
               {"stops", json::array({json::array({changePoint("起点", "学院路", 8, -50, -50),
                                                   changePoint("凤起路", "凤起路", 10, 1800, 500)})})}};
    json plan3{{"lines", json::array({json::array({ride("15(灵隐-火车东站)", 3, 0, 1500, 0, 0),
                                                   ride("28路(龙井-火车东站)", 5, 0, 2600, 1800, 500)})})},
               {"stops", json::array({json::array({changePoint("起点", "文三路", 260, -100, -100),
                                                   changePoint("浙大玉泉", "玉泉", 995, 1800, 500),
                                                   changePoint("龙井路口", "龙井路口", 0, 3600, 1000)})})}};
    return json{
        {"result",
         {{"type", 14},
          {"total", 3},
          {"sy", 3},
          {"start", {{"bus_stop", 0}, {"uid", ""}, {"wd", "文三路1号"}, {"pt", PointString(at(-100, -100))}}},
          {"end", {{"bus_stop", 1}, {"uid", "e1"}, {"wd", "西湖文化广场"}, {"pt", PointString(at(3610, 1010))}}}}},
        {"content", json::array({plan1, plan2, plan3})}};
}

// "a" is the turn reduced to 0 to 11, so turn 15 at the route's start gives 3, while "tt" keeps
// the full 15.
json keyPoint(int action, int turn, int dx, int dy) {
    return json{{"a", turn % 12}, {"pt", PointString(at(dx, dy))}, {"rt", action}, {"tt", turn}};
}

// Each link spans 600 units along x with a bend of 40 in the middle. The distance is given apart
// from the geometry.
json link(const char* name, int type, int distance, int dx, int dy) {
    return json{{"n", name},
                {"t", type},
                {"d", distance},
                {"g", LineString({at(dx, dy), at(dx + 300, dy + 40), at(dx + 600, dy)})}};
}

// Seven key points stand 600 units apart, from 0 to 3600. Walking and driving share the geometry
// and differ in the result type, "sy", the time and the action code of the last key point.
json carRoute(bool walking) {
    json kps =
        json::array({keyPoint(1, 15, 0, 0), keyPoint(4, 4, 600, 0), keyPoint(4, 10, 1200, 0), keyPoint(4, 1, 1800, 0),
                     keyPoint(4, 3, 2400, 0), keyPoint(4, 11, 3000, 0), keyPoint(walking ? 2 : 6, 0, 3600, 0)});
    // There is one link for each key point, and from the second on, link i ends where key point i
    // stands. The distances add up to the total sent below: 1240 + 380 + 150 + 995 + 4321 = 7086.
    // Change one and "dis" has to follow.
    json rss = json::array({link("", 2, 0, 0, 0), link("文三路", 3, 1240, 0, 0), link("", 9, 380, 600, 0),
                            link("", 1, 150, 1200, 0), link("", 12, 995, 1800, 0), link("中河高架", 3, 4321, 2400, 0),
                            link("", 2, 0, 3000, 0)});
    return json{
        {"result",
         {{"type", walking ? 31 : 20},
          {"total", 1},
          {"sy", walking ? 0 : 5},
          {"start_city", city(179, "杭州市", 0)},
          {"end_city", json::array({city(179, "杭州市", 0)})},
          {"start", {{"bus_stop", 0}, {"uid", ""}, {"wd", "文三路1号"}, {"pt", PointString(at(0, 0))}}},
          {"end", json::array({json{
                      {"bus_stop", 0}, {"uid", "e1"}, {"wd", "西湖文化广场"}, {"pt", PointString(at(3600, 0))}}})}}},
        {"content", {{"dis", 7086}, {"time", walking ? 5100 : 960}, {"kps", kps}, {"rss", rss}}}};
}

// Every entry has five dollar signs, with empty fields kept so that the last number stays in the
// fifth field. The place name sits in the third or the fourth field.
json suggestion() {
    return json{{"q", "文三"},
                {"p", 0},
                {"t", 1},
                {"s", json::array({"浙江$杭州市$西湖区$文三路$12$", "浙江$杭州市$文三路电子市场$$7$",
                                   "$$$文三路公交站$3$", "浙江$杭州市$文三西路$$2$"})}};
}

// Coordinates are text in whole map units, not numbers and not the encoded form used for "geo".
json geocode() {
    return json{{"result", {{"type", 35}, {"error", 0}}},
                {"content", {{"cn", "杭州市"}, {"wd", "文三路1号"}, {"coord", {{"x", "13375585"}, {"y", "3538000"}}}}}};
}

// std::to_string prints six decimals, so 13375705.5 is sent as "13375705.500000".
json surround(const char* name, const char* distance, double x, double y) {
    return json{{"name", name},
                {"addr", "文三路"},
                {"tel", "0571-88001234"},
                {"zip", "310012"},
                {"uid", std::string("r") + name},
                {"distance", distance},
                {"point", {{"x", std::to_string(x)}, {"y", std::to_string(y)}}}};
}

// The required paths in named() reach into surround_poi/1, so the list must keep a second entry
// with all its members; wrongKind() throws on a path that isn't there.
json reverseGeocode() {
    return json{{"result", {{"type", 44}, {"error", 0}}},
                {"content",
                 {{"address", "浙江省杭州市西湖区文三路1号"},
                  {"business", "文三路,学院路"},
                  {"address_detail",
                   {{"street_number", "1号"},
                    {"street", "文三路"},
                    {"district", "西湖区"},
                    {"city", "杭州市"},
                    {"province", "浙江省"}}},
                  {"point", {{"x", "13375585"}, {"y", "3538000"}}},
                  {"surround_poi", json::array({surround("文三路电子市场", "120", 13375705.5, 3538080.25),
                                                surround("学院路地铁站", "430", 13375985.0, 3537800.0)})}}}};
}

// Coordinates are plain JSON numbers here, stepping by 40 and -30 from the origin. The tile id
// joins three numbers with underscores, the form that addSpecific damages.
json poiBkg() {
    json uids = json::array();
    for (int i = 0; i < 3; ++i)
        uids.push_back(json{{"x", 13375585 + i * 40},
                            {"y", 3538000 - i * 30},
                            {"uid", "b" + std::to_string(i)},
                            {"name", i == 0 ? "杭州丝绸公司" : "文三路商铺"}});
    return json{{"result", {{"type", 510}, {"count", 1}, {"error", 0}, {"wd", "商铺"}}},
                {"content", json::array({json{{"tileid", "17_6530_1727"}, {"uids", uids}}})}};
}

// Both items are text, and the point is one string split by a comma; pointTitle() uses a vertical
// bar instead.
json pointReply() { return json{{"result", {{"type", 26}}}, {"content", json::array({"13375585.5,3538000.25", "3"})}}; }

json firstPoi() {
    return json{{"result", {{"type", 28}}}, {"content", json::array({poi("文三路电子市场", "文三路", 120, 80)})}};
}

json pointTitle() {
    return json{{"result", {{"type", 33}}},
                {"content", {{"point", "13375585.7|3538000.2"}, {"title", "杭州丝绸公司"}, {"content", "文三路1号"}}}};
}

json urlReply() { return json{{"state", "success"}, {"url", "http://example.invalid/share/abc"}}; }

// The coordinates are longitude and latitude in degrees, unlike the map units elsewhere. Every
// value is text, even the error code and the radius, so this body holds no JSON number at all.
json location() {
    return json{{"result", {{"error", "161"}, {"time", "2026-12-12 20:00:00"}}},
                {"content",
                 {{"point", {{"x", "120.155"}, {"y", "30.273"}}}, {"radius", "35"}, {"addr", {{"city", "杭州市"}}}}}};
}

// One intact answer and the places where HostileAnswers() damages it. The char pointers are not
// owned and have to outlive the object, which string literals do.
struct Named {
    const char* family;
    const char* name;
    json body;
    std::vector<const char*> required;  // JSON pointers of the members the parsers require
};

// Each required path must exist in its body, since a wrong one makes HostileAnswers() throw and so
// lose every variant. Order matters within a family: its first entry is the one that receives the
// generic damage.
std::vector<Named> named() {
    return {
        {"poi_lists", "list_in_city", poiList(11), {"/result"}},
        {"poi_lists", "list_with_centre", poiList(12), {"/result", "/center", "/center/poi"}},
        {"poi_lists", "list_in_bounds", poiList(21), {"/result"}},
        {"poi_lists", "multi_keyword", multiPoiList(), {"/result", "/result/result_array", "/result/result_array/0"}},
        {"poi_detail", "ctrip_hotel", poiDetail("ctrip_hotel"), {"/content"}},
        {"poi_detail", "ctrip_site", poiDetail("ctrip_site"), {"/content"}},
        {"poi_detail", "dianping", poiDetail("dianping"), {"/content"}},
        {"poi_detail", "house_new", poiDetail("house_new"), {"/content"}},
        {"poi_detail", "house_ershou", poiDetail("house_ershou"), {"/content"}},
        {"poi_detail", "dt_stop", poiDetail("dt_stop"), {"/content"}},
        {"poi_detail", "general_ext", poiDetail("general_ext"), {"/content"}},
        {"poi_detail", "biaozhu_data", poiDetail("biaozhu_data"), {"/content"}},
        {"poi_detail", "bus_station", stationDetail(1), {"/content", "/content/blinfo"}},
        {"poi_detail", "subway_station", stationDetail(3), {"/content", "/content/blinfo"}},
        {"cities", "city_list", cityList(), {"/result"}},
        {"cities", "current_city", currentCity(), {"/content"}},
        {"cities", "city_info", cityInfo(), {"/content"}},
        {"route_addr", "candidates", routeAddr(), {"/result"}},
        {"bus_lines", "line_15", busLines(), {"/result", "/content", "/content/0/stations"}},
        {"transit",
         "three_plans",
         transit(),
         {"/result", "/content", "/content/0/lines", "/content/0/stops", "/content/0/stops/0/0/getOn",
          "/content/0/stops/0/0/getOff", "/content/0/stops/0/0/walk"}},
        {"car_routes", "driving", carRoute(false), {"/result", "/content", "/content/kps", "/content/rss"}},
        {"car_routes", "walking", carRoute(true), {"/result", "/content", "/content/kps", "/content/rss"}},
        {"suggestion", "wensan", suggestion(), {"/q", "/s"}},
        {"geocode",
         "geocode",
         geocode(),
         {"/result", "/content", "/content/coord", "/content/coord/x", "/content/coord/y"}},
        {"geocode",
         "reverse_geocode",
         reverseGeocode(),
         {"/result", "/content", "/content/address", "/content/business", "/content/point", "/content/point/x",
          "/content/point/y", "/content/surround_poi", "/content/surround_poi/1/name", "/content/surround_poi/1/addr",
          "/content/surround_poi/1/tel", "/content/surround_poi/1/zip", "/content/surround_poi/1/uid",
          "/content/surround_poi/1/distance", "/content/surround_poi/1/point", "/content/surround_poi/1/point/x"}},
        {"poi_bkg", "one_grid", poiBkg(), {"/result", "/content/0/uids"}},
        {"small_replies", "point", pointReply(), {"/content"}},
        {"small_replies", "first_poi", firstPoi(), {"/result", "/content"}},
        {"small_replies", "point_title", pointTitle(), {"/content", "/content/point"}},
        {"small_replies", "url", urlReply(), {"/state"}},
        {"location", "fix", location(), {"/result", "/content", "/content/point", "/content/point/x"}},
    };
}

// "/content/coord/x" becomes "content.coord.x" for use in a variant's name. The path must not be
// empty, as substr(1) would throw.
std::string pointerName(const std::string& pointer) {
    std::string s = pointer.substr(1);
    std::replace(s.begin(), s.end(), '/', '.');
    return s;
}

/// A variant of `body` with the member at `pointer` erased (null), or replaced by a value of a wrong kind.
json without(json body, const std::string& pointer) {
    // The body is a copy, so erasing leaves the catalogue entry whole. For a top-level path such
    // as "/result" the parent is the document itself.
    json::json_pointer p(pointer);
    json& parent = body.at(p.parent_pointer());
    // Objects erase by key and arrays by index. In an array the later items move down: erasing
    // "/result/result_array/0" leaves the total 5 in first place, not a gap.
    if (parent.is_object())
        parent.erase(p.back());
    else
        parent.erase(size_t(std::stoul(p.back())));
    return body;
}

// A string becomes the number 5; everything else, objects and arrays included, becomes the string
// "5". The kind therefore differs whatever stood there. at() throws on a missing path instead of
// creating it.
json wrongKind(json body, const std::string& pointer) {
    json& v = body.at(json::json_pointer(pointer));
    v = v.is_string() ? json(5) : json("5");
    return body;
}

// Unlike at(), operator[] creates a member that is missing, so a mistyped key here would add a
// member and leave the intended one undamaged. Passing nullptr keeps the member but makes it null,
// which is a different case from without().
json replaced(json body, const std::string& pointer, json value) {
    body[json::json_pointer(pointer)] = std::move(value);
    return body;
}

// The name joins the intact answer's name and the damage, as in "list_in_city-missing_result", so
// variants of different answers in one family don't collide.
void add(std::vector<Answer>& out, const Named& n, const std::string& what, const json& body) {
    out.push_back({n.family, std::string(n.name) + "-" + what, body.dump()});
}

// Starts from a valid point string, pads it with the zero digit 'A' or cuts it. At 14 characters
// only the closing semicolon is lost.
std::string geoOfLength(size_t n) {
    std::string s = PointString(at(0, 0));  // 15 characters
    while (s.size() < n) s += "A";
    return s.substr(0, n);
}

/// The family's own hostile cases beyond the generic ones.
void addSpecific(std::vector<Answer>& out, const Named& n) {
    std::string family = n.family;
    if (family == "poi_lists" && std::string(n.name) == "list_in_city") {
        // One below, at and above the length of a point string, then 32 and 33, where a line
        // string's kind mark would be absent or just present.
        for (size_t len : {14, 15, 16, 32, 33})
            add(out, n, "geo_" + std::to_string(len), replaced(n.body, "/content/0/geo", geoOfLength(len)));
        // Puts the polygon mark in exactly the 33rd place with nothing after it, so a reader that
        // goes by the mark finds no points.
        add(out, n, "geo_33_polygon", replaced(n.body, "/content/0/geo", geoOfLength(32) + "*"));
        add(out, n, "empty_content", replaced(n.body, "/content", json::array()));
        add(out, n, "content_items_not_objects",
            replaced(n.body, "/content", json::array({1, "x", nullptr, json::array()})));
    }
    if (family == "transit") {
        json b = n.body;
        // Leaves two rides with two change points.
        b["content"][0]["stops"][0].erase(2);  // change points no longer one more than the rides
        add(out, n, "stops_not_rides_plus_one", b);
        add(out, n, "total_past_plans", replaced(n.body, "/result/total", 99));
        add(out, n, "lines_not_arrays", replaced(n.body, "/content/0/lines", json::array({1, json::object()})));
    }
    if (family == "car_routes") {
        json b = n.body;
        // Each erase moves the rest down, so index 3 four times removes links 3 to 6. Three links
        // remain for seven key points.
        b["content"]["rss"].erase(3);
        b["content"]["rss"].erase(3);
        b["content"]["rss"].erase(3);
        b["content"]["rss"].erase(3);
        add(out, n, "more_key_points_than_links", b);
        json codes = n.body;
        // Sets the codes beyond those used in the intact routes, 20 and 25 above and -1 below
        // zero. "a" keeps its old value.
        for (auto& kp : codes["content"]["kps"]) kp["rt"] = 20, kp["tt"] = 25;
        for (auto& l : codes["content"]["rss"]) l["t"] = -1;
        add(out, n, "codes_past_tables", codes);
    }
    if (family == "poi_bkg")
        add(out, n, "tileid_without_underscore", replaced(n.body, "/content/0/tileid", "17-6530-1727"));
    // The first two entries have two and three dollar signs instead of five; the third has all
    // five but a letter where the number belongs, and the last isn't a string.
    if (family == "suggestion")
        add(out, n, "few_dollars", replaced(n.body, "/s", json::array({"a$b$c", "$$$", "文三$$$$x$", 7})));
}

}  // namespace

std::vector<Answer> Answers() {
    std::vector<Answer> out;
    for (const Named& n : named()) out.push_back({n.family, n.name, n.body.dump()});
    return out;
}

// A required path gives three variants: absent, null and of another kind. Two passes over the
// catalogue follow, the first for every answer and the second for the first answer of a family
// only.
std::vector<Answer> HostileAnswers() {
    std::vector<Answer> out;
    for (const Named& n : named()) {
        for (const char* pointer : n.required) {
            add(out, n, "missing_" + pointerName(pointer), without(n.body, pointer));
            add(out, n, "null_" + pointerName(pointer), replaced(n.body, pointer, nullptr));
            add(out, n, "wrong_kind_" + pointerName(pointer), wrongKind(n.body, pointer));
        }
        addSpecific(out, n);
    }
    // Generic damage, one of each per family.
    std::vector<std::string> families;
    for (const Named& n : named()) {
        // Later answers of a family are skipped, so driving is damaged for "car_routes" and
        // walking is not.
        if (std::find(families.begin(), families.end(), n.family) != families.end()) continue;
        families.push_back(n.family);
        std::string big(100 * 1024, 'A');
        std::string bigGbk;
        while (bigGbk.size() < 100 * 1024) bigGbk += "文三路";
        // Dumped before the copies are changed, for the two variants below that damage the text
        // and not the tree.
        std::string body = n.body.dump();
        // The first string member: a 100 KB ASCII text, then a 100 KB text of two-byte characters.
        json huge = n.body;
        json hugeCjk = n.body;
        // Counts the strings still to be replaced and is shared with the lambda, so it has to be
        // set again before each fill.
        int left = 0;
        // Walks depth first in member order, which ordered_json keeps as written; in "poi_lists"
        // the first string reached is the "wd" in the result. Once the count is spent, the walk
        // goes on without changing anything.
        std::function<void(json&, const std::string&)> fill = [&](json& j, const std::string& text) {
            for (auto& [k, v] : j.items()) {
                if (left > 0 && v.is_string())
                    v = text, --left;
                else if (v.is_structured())
                    fill(v, text);
            }
        };
        left = 1;
        fill(huge, big);
        left = 1;
        fill(hugeCjk, bigGbk);
        json numbers = n.body;
        json negatives = n.body;
        // Replaces all numbers at any depth but leaves numbers sent as text alone. The "location"
        // body has only those, so its two number variants equal the intact answer.
        std::function<void(json&, double)> setNumbers = [&](json& j, double value) {
            for (auto& [k, v] : j.items()) {
                if (v.is_number())
                    v = value;
                else if (v.is_structured())
                    setNumbers(v, value);
            }
        };
        // Still finite in a double. Infinity would be dumped as null and test something else.
        setNumbers(numbers, 1e308);
        setNumbers(negatives, -1e308);
        out.push_back({n.family, "texts_100k", huge.dump()});
        out.push_back({n.family, "texts_100k_cjk", hugeCjk.dump()});
        out.push_back({n.family, "numbers_1e308", numbers.dump()});
        out.push_back({n.family, "numbers_minus_1e308", negatives.dump()});
        // Written as text directly, without building a tree 10,000 levels deep first. The brackets
        // balance, so depth is the only trouble in it.
        out.push_back({n.family, "nesting_10000", std::string(10000, '[') + std::string(10000, ']')});
        out.push_back({n.family, "root_array", "[" + body + "]"});
        // Half of the bytes, so the closing brace is gone and a multi-byte character may be split.
        out.push_back({n.family, "truncated", body.substr(0, body.size() / 2)});
    }
    return out;
}

// Searches the intact answers only and gives an empty string for an unknown pair. Each call builds
// and dumps the whole catalogue to return one body.
std::string AnswerBody(const std::string& family, const std::string& name) {
    for (const Answer& a : Answers())
        if (a.family == family && a.name == name) return a.body;
    return {};
}

}  // namespace fakes::search
