/*
 * Answers map search requests from a small built-in city, so that a client can be run against it
 * with repeatable results. A request first gets a route name from its host, path and "qt"
 * parameter; that route is counted and its configured variant looked up, and the normal variant
 * builds a JSON reply from the parameters. The reply builders share one fixed table of places and
 * one street grid, and work out positions in degrees before converting them to map units for
 * output. The mutex guards the variants and the counters, while the builders work on request data
 * and constant tables and need no lock. Variants can be set one by one or from a JSON text, and
 * stay in force until replaced or cleared.
 */
#include "fakes/maprelay/SearchService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "fakes/maprelay/SearchAnswers.h"
#include "fakes/maprelay/TileGenerator.h"

namespace fakes {

namespace {

using json = nlohmann::ordered_json;
using search::Point;

constexpr double kPi = 3.14159265358979323846;
// The sphere radius of the Mercator projection, in metres. It has to agree with the projection
// behind TileMapUnits, or points sent back by a client would land beside the places they came
// from.
constexpr double kRadius = 6378137.0;
// The city model's streets: every quarter of a hundredth of a degree from its south-west corner.
constexpr double kStreetStep = 0.0025;
// The west and south edges are also the origin of the street grid in streetPath, so moving them
// shifts the streets that routes follow as well as the area inCity accepts.
constexpr double kCityWest = 120.10, kCitySouth = 30.22, kCityEast = 120.30, kCityNorth = 30.36;

struct LonLat {
    double lon = 0, lat = 0;
};

// Rounds to the nearest hundredth rather than truncating. The scaled value must fit int32_t, which
// holds for coordinates up to about 21.4 million map units either way.
Point hundredths(LonLat p) {
    double x, y;
    TileMapUnits(p.lon, p.lat, x, y);
    return {int32_t(std::lround(x * 100)), int32_t(std::lround(y * 100))};
}

// Inverse spherical Mercator: longitude is linear in x, latitude comes back through the
// exponential. At y = 0 the arctangent is a quarter of pi, so the latitude is 0.
LonLat fromMapUnits(double x, double y) {
    return {x / kRadius * 180 / kPi, (2 * std::atan(std::exp(y / kRadius)) - kPi / 2) * 180 / kPi};
}

bool inCity(LonLat p) { return p.lon >= kCityWest && p.lon <= kCityEast && p.lat >= kCitySouth && p.lat <= kCityNorth; }

double snapped(double v, double origin) { return origin + std::round((v - origin) / kStreetStep) * kStreetStep; }

// Flat-earth distance, good enough across one city. Longitude is shrunk by the cosine of the first
// point's latitude, so swapping the arguments can change the result slightly.
double metres(LonLat a, LonLat b) {
    double dx = (b.lon - a.lon) * 111320 * std::cos(a.lat * kPi / 180);
    double dy = (b.lat - a.lat) * 110540;
    return std::sqrt(dx * dx + dy * dy);
}

// The main roads of the city model, by the line they run on.
std::string roadName(LonLat a, LonLat b) {
    struct Road {
        const char* name;
        bool northward;
        // A longitude for a northward road and a latitude for the others; the lookup below picks
        // the coordinate to compare by the same flag.
        double at;
    };
    static const Road kRoads[] = {{"湖滨路", false, 30.275},   {"丝绸路", false, 30.290},   {"茶叶路", false, 30.305},
                                  {"北环路", false, 30.320},   {"西大道", true, 120.155},   {"市场大道", true, 120.172},
                                  {"竹林大道", true, 120.190}, {"港湾大道", true, 120.208}, {"东大道", true, 120.225}};
    // Equal longitudes mean a north-south leg. Snapped coordinates come out of floating-point
    // arithmetic, hence tolerances here and in the lookup instead of exact comparison.
    bool northward = std::abs(a.lon - b.lon) < 1e-9;
    for (const Road& r : kRoads)
        if (r.northward == northward && std::abs((northward ? a.lon : a.lat) - r.at) < 1e-6) return r.name;
    // A street without a name in the table is normal, and carRoute passes the empty name on in its
    // link.
    return "";
}

// Keeps empty pieces, so field positions stay fixed: "a$$$$b" split at "$$" gives "a", "" and "b".
// Empty text gives one empty piece. The separator must not be empty, because the search position
// would then stop advancing and the loop would not end.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        std::size_t next = text.find(sep, at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return out;
        at = next + sep.size();
    }
}

// A missing parameter reads the same as an empty one. Callers that pass the result to atoi or atof
// therefore get 0 for both.
std::string param(const std::map<std::string, std::string>& p, const char* name) {
    auto it = p.find(name);
    return it == p.end() ? std::string() : it->second;
}

// "(x1,y1;x2,y2)" in map units; false when it is not that.
bool parseBox(const std::string& text, double box[4]) {
    // Success means four numbers were converted. After a failure the array may be partly filled or
    // untouched, so callers must use it only when this returned true. The corners may come in
    // either order, as inBox sorts them.
    return std::sscanf(text.c_str(), "(%lf,%lf;%lf,%lf)", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// The distance in "dis" is measured from `from`, which placePage sets to the centre of the box or
// to the first place, and is cut to whole metres.
json poiJson(const DemoPlace& p, LonLat from) {
    return json{{"name", p.name},
                {"addr", p.addr},
                {"tel", "0571-88000000"},
                {"uid", p.uid},
                {"poiType", p.type},
                {"geo", search::PointString(hundredths({p.lon, p.lat}))},
                {"dis", int(metres(from, {p.lon, p.lat}))},
                {"detail", 1}};
}

// A place matches when its name or address holds any of the keyword's space-separated words.
bool matches(const DemoPlace& p, const std::string& keyword) {
    for (const std::string& word : split(keyword, " "))
        if (!word.empty() && (p.name.find(word) != std::string::npos || p.addr.find(word) != std::string::npos))
            return true;
    // Empty words are skipped above because an empty string is found in every text. An empty
    // keyword therefore matches no place instead of the whole table.
    return false;
}

// Compares in map units, since the request's box is given in them. Places on the border count as
// inside.
bool inBox(const DemoPlace& p, const double box[4]) {
    double x, y;
    SearchService::PlaceMapUnits(p, x, y);
    return x >= std::min(box[0], box[2]) && x <= std::max(box[0], box[2]) && y >= std::min(box[1], box[3]) &&
           y <= std::max(box[1], box[3]);
}

// The matching places, optionally only those in the box, and their page.
json placePage(const std::string& keyword, const double* box, int page, int size, int& total) {
    json content = json::array();
    total = 0;
    // Without a box, distances start from the first place in the table, so Places() must not be
    // empty.
    LonLat centre{SearchService::Places()[0].lon, SearchService::Places()[0].lat};
    if (box) centre = fromMapUnits((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
    for (const DemoPlace& p : SearchService::Places()) {
        if (!matches(p, keyword) || (box && !inBox(p, box))) continue;
        // Pages count from zero: page 1 with size 10 keeps matches 10 to 19. `total` goes on
        // counting matches outside the page, so that the client can tell how many pages there are,
        // and it must be raised after this test.
        if (total >= page * size && total < (page + 1) * size) content.push_back(poiJson(p, centre));
        ++total;
    }
    return content;
}

json poiList(int type, const std::map<std::string, std::string>& p) {
    std::string keyword = param(p, "wd");
    int page = std::max(0, std::atoi(param(p, "pn").c_str()));
    // A missing or unreadable "rn" becomes 0 and is clamped to one result, while large requests
    // are held to 50. A page number below zero becomes the first page.
    int size = std::clamp(std::atoi(param(p, "rn").c_str()), 1, 50);
    double box[4];
    // Just type 21 is limited to an area. For type 11 the box is not parsed and stays
    // uninitialised, which is why a null pointer is passed on instead of the array.
    bool bounded = type == 21 && parseBox(param(p, "ar"), box);
    int total = 0;
    json content = placePage(keyword, bounded ? box : nullptr, page, size, total);
    return json{{"result", {{"type", type}, {"total", total}, {"op_gel", 0}, {"wd", keyword}, {"error", 0}}},
                {"psrs", {{"SENum", 0}, {"SEResult", json::array()}}},
                {"suggest_query", json::array()},
                {"content", content}};
}

json multiPoiList(const std::map<std::string, std::string>& p) {
    double box[4];
    bool bounded = parseBox(param(p, "ar"), box);
    int page = std::max(0, std::atoi(param(p, "pn").c_str()));
    int size = std::clamp(std::atoi(param(p, "rn").c_str()), 1, 50);
    json totals = json::array(), lists = json::array();
    // Each keyword between "$$" gets its own list and total, pushed in the same order so that
    // index i in "result_array" belongs to index i in "content". The page and its size apply to
    // each keyword separately.
    for (const std::string& keyword : split(param(p, "wd"), "$$")) {
        int total = 0;
        lists.push_back(placePage(keyword, bounded ? box : nullptr, page, size, total));
        totals.push_back(json{{"total", total}});
    }
    return json{{"result", {{"type", 45}, {"result_array", totals}}}, {"content", lists}};
}

std::optional<DemoPlace> placeNamed(const std::string& name) {
    std::optional<DemoPlace> found;
    for (const DemoPlace& p : SearchService::Places()) {
        // The table is scanned in order, and an exact name wins even after one partial hit. "博物馆"
        // occurs in one name and finds the museum; "丝绸" occurs in a merchant's name and the
        // museum's, so the second hit makes it ambiguous.
        if (p.name == name) return p;
        if (!name.empty() && p.name.find(name) != std::string::npos) {
            if (found) return std::nullopt;  // more than one: ambiguous
            found = p;
        }
    }
    return found;
}

// A route end: its name and where it is; no place when the name is unknown or ambiguous.
struct Node {
    std::string name;
    // Echoed in the reply's end description; it takes no part in finding the place.
    std::string uid;
    // Left empty when the end could not be located, which makes routeReply offer candidates
    // instead of computing a route.
    std::optional<LonLat> at;
};

// "kind$$uid$$x,y$$name$$$$$$", or a bare name (the "wd" of a one-sided search).
Node parseNode(const std::string& text, bool bareName) {
    Node n;
    if (bareName) {
        n.name = text;
    } else {
        // Fields are taken by position, so empty ones matter: "0$$$$$$茶叶市场$$$$$$" has an empty uid
        // at 1, empty coordinates at 2 and the name at 3. Shorter texts simply leave the later
        // fields unset.
        std::vector<std::string> f = split(text, "$$");
        if (f.size() > 1) n.uid = f[1];
        if (f.size() > 3) n.name = f[3];
        double x = 0, y = 0;
        if (f.size() > 2 && std::sscanf(f[2].c_str(), "%lf,%lf", &x, &y) == 2) n.at = fromMapUnits(x, y);
    }
    // Coordinates take precedence, and the name is looked up only when there were none. A picked
    // map point thus keeps its exact position even if its name is that of a known place.
    if (!n.at) {
        if (auto p = placeNamed(n.name)) n.at = LonLat{p->lon, p->lat};
    }
    return n;
}

void routeNodes(const std::map<std::string, std::string>& p, Node& start, Node& end) {
    // In a one-sided search the end without its own "sn" or "en" is taken from "wd", which is a
    // plain name and not the "$$" form. With no "wd" either, the name stays empty and the end has
    // no place.
    bool oneSided = p.count("wd") > 0;
    start = p.count("sn") ? parseNode(param(p, "sn"), false) : parseNode(param(p, "wd"), true);
    end = p.count("en") ? parseNode(param(p, "en"), false) : parseNode(param(p, "wd"), oneSided);
}

// From the start onto its nearest north-south street, along it to the end's nearest east-west street, along
// that to the end's column, then to the end: every leg but the first and last lies on a street of the tiles.
std::vector<LonLat> streetPath(LonLat s, LonLat e) {
    // The grid lines are computed before the ends are moved onto them below. From (120.1575,
    // 30.2775) to (120.1900, 30.3050) both ends already lie on streets, so the path has three
    // points: north along 120.1575 to 30.3050, then east along that row.
    double column = snapped(s.lon, kCityWest);
    double row = snapped(e.lat, kCitySouth);
    double endColumn = snapped(e.lon, kCityWest);
    // Ends within a metre of a street (whole map units in the request) stand on it.
    if (metres(s, {column, s.lat}) < 1) s.lon = column;
    // Without this, the rounding of a request's coordinates to whole map units would leave a stub
    // leg shorter than a metre at this end, with its own turn in the route.
    if (metres(e, {e.lon, row}) < 1) e.lat = row;
    if (metres(e, {endColumn, e.lat}) < 1) e.lon = endColumn;
    std::vector<LonLat> pts{s};
    // Drops a point that equals the last one, so no leg has zero length. The result holds one to
    // six points, and a single point when both ends coincide.
    auto add = [&](LonLat p) {
        if (std::abs(p.lon - pts.back().lon) > 1e-9 || std::abs(p.lat - pts.back().lat) > 1e-9) pts.push_back(p);
    };
    add({column, s.lat});
    add({column, row});
    add({endColumn, row});
    add({endColumn, e.lat});
    add(e);
    return pts;
}

json routeAddr(const Node& start, const Node& end) {
    // At most five candidates, in table order. An end that was located gets an empty list instead,
    // so the reply shows which end still has to be chosen.
    auto candidates = [](const Node& n) {
        json list = json::array();
        for (const DemoPlace& p : SearchService::Places())
            if (list.size() < 5 && (p.type == 0 || matches(p, n.name)))
                list.push_back(json{{"uid", p.uid},
                                    {"name", p.name},
                                    {"addr", p.addr},
                                    {"geo", search::PointString(hundredths({p.lon, p.lat}))}});
        return list;
    };
    return json{
        {"result",
         {{"type", 23},
          {"city_list", json::array({0, 0})},
          {"prio_flag", json::array({0, 0})},
          {"s_wd", start.name},
          {"e_wd", end.name},
          {"if_nav", 0},
          {"start_city", {{"cname", "杭州市"}, {"code", 179}}},
          {"end_city", {{"cname", "杭州市"}, {"code", 179}}}}},
        {"content",
         {{"start", start.at ? json::array() : candidates(start)}, {"end", end.at ? json::array() : candidates(end)}}}};
}

// Dereferences n.at, so the node must have been located; routeReply checks this before calling a
// builder that gets here. An end given by coordinates alone receives a generic label.
json endJson(const Node& n, int busStop) {
    return json{{"bus_stop", busStop},
                {"uid", n.uid},
                {"wd", n.name.empty() ? "地图上的点" : n.name},
                {"pt", search::PointString(hundredths(*n.at))}};
}

json carRoute(bool walking, const Node& start, const Node& end) {
    std::vector<LonLat> path = streetPath(*start.at, *end.at);
    json kps = json::array(), rss = json::array();
    // A link of zero length at a single point. One stands before the first leg and one after the
    // last, so a path of N points gives N key points in "kps" and N + 1 links in "rss".
    auto zeroLink = [](LonLat p) {
        return json{{"n", ""}, {"t", 2}, {"d", 0}, {"g", search::LineString({hundredths(p), hundredths(p)})}};
    };
    rss.push_back(zeroLink(path.front()));
    double total = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        double d = metres(path[i], path[i + 1]);
        // Added up before truncation, so "dis" can be a few metres more than the sum of the legs'
        // whole-metre "d" values.
        total += d;
        rss.push_back(json{{"n", roadName(path[i], path[i + 1])},
                           {"t", 3},
                           {"d", int(d)},
                           {"g", search::LineString({hundredths(path[i]), hundredths(path[i + 1])})}});
        // The departure point is marked 15 and later corners 3. Both give 3 in "a", as 15 % 12 =
        // 3, so "tt" and "rt" are what tell the start apart.
        int turn = i == 0 ? 15 : 3;
        kps.push_back(json{
            {"a", turn % 12}, {"pt", search::PointString(hundredths(path[i]))}, {"rt", i == 0 ? 1 : 4}, {"tt", turn}});
    }
    kps.push_back(
        json{{"a", 0}, {"pt", search::PointString(hundredths(path.back()))}, {"rt", walking ? 2 : 6}, {"tt", 0}});
    rss.push_back(zeroLink(path.back()));
    json city{{"code", 179}, {"name", "杭州市"}, {"num", 0}};
    // Time is distance over a constant speed of 1.2 metres a second on foot and 8 otherwise: 2400
    // metres take 2000 seconds walking and 300 driving.
    return json{
        {"result",
         {{"type", walking ? 31 : 20},
          {"total", 1},
          {"sy", 0},
          {"start_city", city},
          {"end_city", json::array({city})},
          {"start", endJson(start, 0)},
          {"end", json::array({endJson(end, 0)})}}},
        {"content", {{"dis", int(total)}, {"time", int(total / (walking ? 1.2 : 8.0))}, {"kps", kps}, {"rss", rss}}}};
}

json transit(const Node& start, const Node& end, int policy) {
    LonLat s = *start.at, e = *end.at;
    json result{{"type", 14}, {"total", 0}, {"sy", policy}, {"error", 0}};
    // Refusals keep "total" at 0 and carry their reason in "error": 1 for an end outside the city,
    // 6 for ends under 500 metres apart. The city test comes first, so it decides when both apply.
    if (!inCity(s) || !inCity(e)) {
        result["error"] = 1;
        return json{{"result", result}, {"content", json::array()}};
    }
    if (metres(s, e) < 500) {
        result["error"] = 6;
        return json{{"result", result}, {"content", json::array()}};
    }
    std::vector<LonLat> path = streetPath(s, e);
    // The bus rides the streets between the first and the last corner; walks join the ends to it.
    LonLat on = path.size() > 2 ? path[1] : path.front(), off = path.size() > 2 ? path[path.size() - 2] : path.back();
    // The corners the bus passes, without the two ends when the path has more than two points. The
    // distance check above guarantees at least two points, so `on` and `off` can be indexed and
    // `ride` is not empty.
    std::vector<Point> ride;
    for (std::size_t i = path.size() > 2 ? 1 : 0; i < (path.size() > 2 ? path.size() - 1 : path.size()); ++i)
        ride.push_back(hundredths(path[i]));
    double rideMetres = 0;
    for (std::size_t i = 1; i + 1 < path.size(); ++i) rideMetres += metres(path[i], path[i + 1]);
    auto side = [](const char* name, const std::string& uid, LonLat p) {
        return json{{"name", name}, {"uid", uid}, {"geo", search::PointString(hundredths(p))}};
    };
    auto walk = [](LonLat a, LonLat b) {
        return json{{"direction", 2},
                    {"distance", int(metres(a, b))},
                    {"geo", search::LineString({hundredths(a), hundredths(b)})}};
    };
    // One station for each full 500 metres, but at least one, so a short ride does not report
    // zero. The uids "stop_on" and "stop_off" must match those in the stops below, which tie the
    // line to where it is boarded and left.
    json lines = json::array({json::array({json{{"distance", int(rideMetres)},
                                                {"st_uid", "stop_on"},
                                                {"ed_uid", "stop_off"},
                                                {"name", "K15路(灵隐-火车东站)"},
                                                {"station_num", std::max(1, int(rideMetres / 500))},
                                                {"type", 0},
                                                {"geo", search::LineString(ride)}}})});
    // There is one more stop group than there are lines. A group says where the traveller comes
    // from, where they go next and the walk between, so the first begins at the start and the
    // second finishes at the destination.
    json stops = json::array({json::array(
        {json{{"getOff", side("起点", "", s)}, {"getOn", side("上车站", "stop_on", on)}, {"walk", walk(s, on)}},
         json{{"getOff", side("下车站", "stop_off", off)}, {"getOn", side("终点", "", e)}, {"walk", walk(off, e)}}})});
    result["total"] = 1;
    result["start"] = endJson(start, 0);
    result["end"] = endJson(end, 0);
    return json{{"result", result}, {"content", json::array({json{{"lines", lines}, {"stops", stops}}})}};
}

json routeReply(const std::string& route, const std::map<std::string, std::string>& p) {
    Node start, end;
    routeNodes(p, start, end);
    // Must come before the builders below, which dereference both positions. One unresolved end is
    // enough to turn the reply into a choice of candidates.
    if (!start.at || !end.at) return routeAddr(start, end);
    if (route == "bse" || route == "bt") return transit(start, end, std::atoi(param(p, "sy").c_str()));
    return carRoute(route == "wse" || route == "walk", start, end);
}

json busLine(const std::map<std::string, std::string>& p) {
    // Along the Silk Road from the West Avenue to the East Avenue, a stop at every avenue.
    const double lons[] = {120.155, 120.172, 120.190, 120.208, 120.225};
    // Runs parallel to `lons`; both need five entries, the bound of the loop below.
    const char* names[] = {"西大道站", "市场大道站", "竹林大道站", "港湾大道站", "东大道站"};
    json stations = json::array();
    std::vector<Point> shape;
    for (int i = 0; i < 5; ++i) {
        Point pt = hundredths({lons[i], 30.290});
        shape.push_back(pt);
        stations.push_back(
            json{{"name", names[i]}, {"uid", "s" + std::to_string(i)}, {"geo", search::PointString(pt)}});
    }
    // The requested uid is echoed back, so the same line answers for whatever uid a client took
    // from an earlier reply.
    std::string uid = param(p, "uid");
    return json{{"result", {{"type", 18}, {"total", 1}}},
                {"content", json::array({json{{"endTime", "22:30"},
                                              {"geo", search::LineString(shape)},
                                              {"isMonTicket", 1},
                                              {"maxPrice", 2},
                                              {"name", "K15路(西大道站-东大道站)"},
                                              {"startTime", "05:30"},
                                              {"uid", uid.empty() ? "bl15" : uid},
                                              {"stations", stations}}})}};
}

json geocode(const std::map<std::string, std::string>& p) {
    std::string address = param(p, "wd");
    for (const DemoPlace& place : SearchService::Places()) {
        // The first address containing the text wins, so a street without a number gives the first
        // place listed on it. An empty text would be found in every address and is excluded,
        // ending in the error reply below.
        if (address.empty() || place.addr.find(address) == std::string::npos) continue;
        // The geocode's point is in whole map units, unlike the hundredths of the other answers.
        double x, y;
        TileMapUnits(place.lon, place.lat, x, y);
        const Point pt{int32_t(std::lround(x)), int32_t(std::lround(y))};
        return json{{"result", {{"type", 35}, {"error", 0}}},
                    {"content",
                     {{"cn", "杭州市"},
                      {"wd", address},
                      {"coord", {{"x", std::to_string(pt.first)}, {"y", std::to_string(pt.second)}}}}}};
    }
    return json{{"result", {{"type", 35}, {"error", 1}}}, {"content", json::object()}};
}

json reverseGeocode(const std::map<std::string, std::string>& p) {
    double x = std::atof(param(p, "x").c_str()), y = std::atof(param(p, "y").c_str());
    LonLat at = fromMapUnits(x, y);
    // Pointers into the table that Places() keeps for the life of the program, so they stay valid
    // while being sorted. Bus stops, which have type 1, are left out.
    std::vector<const DemoPlace*> near;
    for (const DemoPlace& place : SearchService::Places())
        if (place.type == 0) near.push_back(&place);
    std::sort(near.begin(), near.end(), [&](const DemoPlace* a, const DemoPlace* b) {
        return metres(at, {a->lon, a->lat}) < metres(at, {b->lon, b->lat});
    });
    json surround = json::array();
    // The three nearest places. Distances and coordinates are sent as strings here, unlike the
    // numeric "dis" of the place lists.
    for (std::size_t i = 0; i < near.size() && i < 3; ++i) {
        double px, py;
        SearchService::PlaceMapUnits(*near[i], px, py);
        surround.push_back(json{{"name", near[i]->name},
                                {"addr", near[i]->addr},
                                {"tel", "0571-88000000"},
                                {"zip", "310012"},
                                {"uid", near[i]->uid},
                                {"distance", std::to_string(int(metres(at, {near[i]->lon, near[i]->lat})))},
                                {"point", {{"x", std::to_string(px)}, {"y", std::to_string(py)}}}});
    }
    // The full address follows the nearest place, while the street and district in
    // "address_detail" are fixed and do not change with the point.
    std::string address = near.empty() ? "浙江省杭州市" : "浙江省" + near[0]->addr;
    return json{{"result", {{"type", 44}, {"error", 0}}},
                {"content",
                 {{"address", address},
                  {"business", "文三路"},
                  {"address_detail",
                   {{"street_number", ""},
                    {"street", "文三路"},
                    {"district", "西湖区"},
                    {"city", "杭州市"},
                    {"province", "浙江省"}}},
                  {"point", {{"x", param(p, "x")}, {"y", param(p, "y")}}},
                  {"surround_poi", surround}}}};
}

json suggestion(const std::map<std::string, std::string>& p) {
    std::string keyword = param(p, "wd");
    // Each entry is one string with "$" between its fields, where the empty ones hold their
    // positions. An empty keyword gives an empty list, because matches() rejects it.
    json entries = json::array();
    for (const DemoPlace& place : SearchService::Places())
        if (matches(place, keyword)) entries.push_back("浙江$杭州市$" + place.name + "$$1$");
    return json{{"q", keyword}, {"p", 0}, {"t", 1}, {"s", entries}};
}

// The places of the keyword in each grid asked for: the demo region's own, or (`perGrid` > 0) that many
// made-up ones in every grid, spread by a fixed pattern so that pictures repeat.
json poiBackground(const std::map<std::string, std::string>& p, int perGrid = 0) {
    std::string keyword = param(p, "wd");
    int level = std::clamp(std::atoi(param(p, "l").c_str()), 3, 18);
    // Side of a grid cell in map units: 256 at level 18, doubling with each level down, so level
    // 16 gives 1024. The clamp above keeps the exponent between 0 and 15.
    double side = 256 * std::ldexp(1.0, 18 - level);
    json tiles = json::array();
    for (const std::string& key : split(param(p, "xy"), ",")) {
        int gx = 0, gy = 0;
        // A key that is not two numbers is skipped without an entry, and "count" below reports the
        // cells actually answered.
        if (std::sscanf(key.c_str(), "%d_%d", &gx, &gy) != 2) continue;
        json uids = json::array();
        for (int i = 0; i < perGrid; ++i) {
            // Positions fall on five steps between 0.2 and 0.8 of the cell, away from its edges,
            // for cell numbers from zero up. In cell 0_0, i = 1 gives 7 % 5 = 2, hence 0.5. Both
            // patterns repeat after five, so entry 5 lies on entry 0.
            double fx = 0.2 + 0.6 * double((i * 7 + gx * 3 + gy) % 5) / 4.0;
            double fy = 0.2 + 0.6 * double((i * 3 + gx + gy * 5) % 5) / 4.0;
            uids.push_back(json{{"x", (gx + fx) * side},
                                {"y", (gy + fy) * side},
                                {"uid", "bk" + std::to_string(gx) + "_" + std::to_string(gy) + "_" + std::to_string(i)},
                                {"name", keyword + " " + std::to_string(i + 1)}});
        }
        for (const DemoPlace& place : SearchService::Places()) {
            double x, y;
            SearchService::PlaceMapUnits(place, x, y);
            // Made-up entries replace the real places rather than joining them. Rounding with
            // floor assigns each position to exactly one cell, also below zero, where truncation
            // would merge two cells.
            if (perGrid > 0 || !matches(place, keyword) || std::floor(x / side) != gx || std::floor(y / side) != gy)
                continue;
            uids.push_back(json{{"x", int(x)}, {"y", int(y)}, {"uid", place.uid}, {"name", place.name}});
        }
        // The tile id repeats the key's text as it was sent, so the client can match the reply to
        // the cell it asked for.
        tiles.push_back(json{{"tileid", std::to_string(level) + "_" + key}, {"uids", uids}});
    }
    return json{{"result", {{"type", 510}, {"count", int(tiles.size())}, {"error", 0}, {"wd", keyword}}},
                {"content", tiles}};
}

}  // namespace

const std::vector<std::string>& SearchService::Routes() {
    // Keep this in step with FamilyOf and body(). A route missing from FamilyOf has an empty
    // family and so finds no hostile answers of its own, and one missing from body() is treated as
    // a route search.
    static const std::vector<std::string> kRoutes{"con", "bd2", "bda", "cen", "bsl",  "gc",  "bkg_data_ex", "bse",
                                                  "bt",  "nse", "nav", "wse", "walk", "rgc", "su"};
    return kRoutes;
}

std::string SearchService::FamilyOf(const std::string& route) {
    static const std::map<std::string, std::string> kFamilies{
        {"con", "poi_lists"},   {"bd2", "poi_lists"},  {"bda", "poi_lists"},       {"cen", "cities"},
        {"bsl", "bus_lines"},   {"gc", "geocode"},     {"bkg_data_ex", "poi_bkg"}, {"bse", "transit"},
        {"bt", "transit"},      {"nse", "car_routes"}, {"nav", "car_routes"},      {"wse", "car_routes"},
        {"walk", "car_routes"}, {"rgc", "geocode"},    {"su", "suggestion"}};
    auto it = kFamilies.find(route);
    return it == kFamilies.end() ? std::string() : it->second;
}

const std::vector<DemoPlace>& SearchService::Places() {
    // Built once on first use; C++ makes that initialisation thread-safe. The order matters: the
    // first entry is the default centre of place lists, and name, address and candidate searches
    // go through the table from the top.
    static const std::vector<DemoPlace> kPlaces = [] {
        std::vector<DemoPlace> v;
        // The demo tenant's first merchants: a step of 0.005 degrees east and 0.003 north each.
        const char* trades[] = {"丝绸", "竹制品", "茶具", "绍兴黄酒", "青瓷", "宣纸"};
        // For i = 2 this gives 杭州茶具公司3 with uid "m3" at 120.165, 30.279.
        for (int i = 0; i < 6; ++i)
            v.push_back({std::string("杭州") + trades[i] + "公司" + std::to_string(i + 1),
                         "杭州市西湖区文三路" + std::to_string(i + 1) + "号", "m" + std::to_string(i + 1),
                         120.155 + 0.005 * i, 30.273 + 0.003 * i, 0});
        v.push_back({"文三路电子市场", "杭州市西湖区文三路20号", "p_market", 120.1575, 30.2775, 0});
        v.push_back({"丝绸博物馆", "杭州市西湖区丝绸路8号", "p_museum", 120.1650, 30.2900, 0});
        v.push_back({"茶叶市场", "杭州市西湖区茶叶路3号", "p_tea", 120.1900, 30.3050, 0});
        v.push_back({"西大道公交站", "西大道", "b_west", 120.1550, 30.2750, 1});
        v.push_back({"市场大道公交站", "市场大道", "b_market", 120.1720, 30.2900, 1});
        return v;
    }();
    return kPlaces;
}

void SearchService::PlaceMapUnits(const DemoPlace& place, double& x, double& y) {
    TileMapUnits(place.lon, place.lat, x, y);
}

SearchService::SearchService(SearchHosts hosts) {
    // Drops the scheme and cuts at the first slash after it, so a port stays part of the host. A
    // base without a path gets "/". routeOf compares both parts as plain text, so requests must
    // spell them the same way.
    auto split = [](const std::string& url) {
        std::size_t at = url.find("://");
        at = at == std::string::npos ? 0 : at + 3;
        std::size_t slash = url.find('/', at);
        HostPath hp;
        hp.host = url.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        hp.path = slash == std::string::npos ? "/" : url.substr(slash);
        return hp;
    };
    m_service = split(hosts.service);
    m_api = split(hosts.api);
    m_web = split(hosts.web);
    // The builder appends "api" to the API base and "/su" to the web base.
    m_api.path += "api";
    // A bare "/" is dropped first to avoid a double slash: "/" becomes "/su" and "/web" becomes
    // "/web/su". The API path above gets no separator, so its base has to end in a slash.
    m_web.path = (m_web.path == "/" ? "" : m_web.path) + "/su";
}

std::string SearchService::routeOf(const RelayRequest& r) const {
    std::string qt = param(r.params, "qt");
    if (r.host == m_web.host && r.path == m_web.path) return "su";
    if (r.host == m_api.host && r.path == m_api.path) return qt == "rgc" ? "rgc" : "";
    if (r.host != m_service.host || r.path != m_service.path) return "";
    // The reverse geocode and suggestion routes have their own endpoints, so their names are
    // refused as "qt" on the main service. An empty result means the request does not belong to
    // this service.
    for (const std::string& route : Routes())
        if (route == qt && route != "rgc" && route != "su") return route;
    return "";
}

std::string SearchService::body(const std::string& route, const std::map<std::string, std::string>& p) const {
    json j;
    if (route == "con")
        j = poiList(11, p);
    else if (route == "bd2")
        j = poiList(21, p);
    else if (route == "bda")
        j = multiPoiList(p);
    else if (route == "cen")
        return search::AnswerBody("cities", "current_city");
    else if (route == "bsl")
        j = busLine(p);
    else if (route == "gc")
        j = geocode(p);
    else if (route == "bkg_data_ex")
        j = poiBackground(p);
    else if (route == "rgc")
        j = reverseGeocode(p);
    else if (route == "su")
        j = suggestion(p);
    else
        j = routeReply(route, p);
    // dump() throws on strings that are not valid UTF-8, and several builders echo request
    // parameters, so those must arrive as UTF-8.
    return j.dump();
}

RelayAnswer SearchService::answer(const RelayRequest& request) {
    std::string route = routeOf(request);
    SearchVariant v;
    {
        // The variant is copied under the lock and the reply built after releasing it, so a test
        // can change variants or read counters meanwhile. The request is counted before the reply
        // is built, so stalled and redirected ones count too.
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_answered[route];
        auto it = m_variants.find(route);
        if (it != m_variants.end()) v = it->second;
    }
    RelayAnswer a;
    a.contentType = "text/plain; charset=utf-8";
    switch (v.kind) {
        case SearchVariant::Kind::Normal:
            a.body = body(route, request.params);
            break;
        case SearchVariant::Kind::Body:
            a.body = v.body;
            break;
        case SearchVariant::Kind::Stall:
            a.stall = true;
            break;
        case SearchVariant::Kind::Oversize:
            // Valid JSON past every receive buffer of the engine's search clients.
            a.body = "{\"result\":{\"type\":11},\"pad\":\"" + std::string(300000, 'x') + "\"}";
            break;
        // Written as raw bytes because the JSON library would refuse to dump them: 0xC0, 0xFF and
        // 0xFE cannot occur in valid UTF-8.
        case SearchVariant::Kind::NonUtf8:
            a.body = "{\"result\":{\"type\":11},\"content\":[{\"name\":\"\xC0\xFF\xFE\"}]}";
            break;
        case SearchVariant::Kind::Redirect:
            return RelayAnswer::redirect(v.location);
        case SearchVariant::Kind::Answer:
            // Returned as configured, like the redirect above, so the content type set earlier and
            // the gzip flag below do not apply to it.
            return v.answer;
        case SearchVariant::Kind::EveryGrid:
            a.body = EveryGridBackground(request.params, v.perGrid);
            break;
    }
    a.gzip = true;
    return a;
}

// Replaces the route's earlier variant and affects requests from the next one on. The route name
// is not checked here, whereas configure() rejects unknown names.
void SearchService::setVariant(const std::string& route, SearchVariant variant) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_variants[route] = std::move(variant);
}

// Routes go back to their normal replies; the request counters are kept.
void SearchService::clearVariants() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_variants.clear();
}

namespace {

// One scripted choice as a variant of `route`; nullopt with the reason when it is not one.
std::optional<SearchVariant> scriptedVariant(const std::string& route, const nlohmann::json& choice, std::string& why) {
    using Kind = SearchVariant::Kind;
    if (choice.is_string()) {
        static const std::pair<const char*, Kind> kNamed[] = {{"normal", Kind::Normal},
                                                              {"stall", Kind::Stall},
                                                              {"oversize", Kind::Oversize},
                                                              {"non-utf8", Kind::NonUtf8}};
        for (const auto& [name, kind] : kNamed)
            if (choice.get<std::string>() == name) {
                SearchVariant v;
                v.kind = kind;
                return v;
            }
    } else if (choice.is_object() && choice.size() == 1) {
        const std::string key = choice.begin().key();
        const nlohmann::json& value = choice.begin().value();
        // Hostile names are looked up within the route's family, so routes of one family, such as
        // "con" and "bd2", accept the same names. An unknown name gets its own message instead of
        // the general one below.
        if (key == "hostile" && value.is_string()) {
            const std::string family = SearchService::FamilyOf(route);
            for (const search::Answer& a : search::HostileAnswers())
                if (a.family == family && a.name == value.get<std::string>()) return SearchVariant::withBody(a.body);
            why = "the " + family + " answers of \"" + route + "\" have no hostile variant \"" +
                  value.get<std::string>() + "\"";
            return std::nullopt;
        }
        if (key == "body" && value.is_string()) return SearchVariant::withBody(value.get<std::string>());
        if (key == "redirect" && value.is_string()) return SearchVariant::redirect(value.get<std::string>());
        if (key == "status" && value.is_number_integer() && value.get<long long>() >= 100 &&
            value.get<long long>() <= 599)
            return SearchVariant::withAnswer(RelayAnswer::text("", value.get<int>()));
    }
    // Reached by unknown names, objects without exactly one member, values of the wrong kind and
    // status codes outside 100 to 599.
    why = "\"" + route + "\" cannot answer " + choice.dump() +
          " (normal, stall, oversize, non-utf8, {\"hostile\": NAME}, {\"body\": TEXT}, {\"redirect\": LOCATION}"
          " or {\"status\": CODE})";
    return std::nullopt;
}

}  // namespace

std::string SearchService::configure(const std::string& choices) {
    // The last argument turns parse exceptions off, so malformed text gives a discarded value that
    // the next line can test.
    auto parsed = nlohmann::json::parse(choices, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return "the relay's choices are not a JSON object: " + choices;
    // Choices are collected here and stored only after the last one has passed, so an error leaves
    // the service as it was: with a valid "con" and a bad "su", "con" is not changed either.
    // Routes not mentioned keep their variants, and an empty string means success.
    std::map<std::string, SearchVariant> taken;
    for (const auto& [route, choice] : parsed.items()) {
        const auto& routes = Routes();
        if (std::find(routes.begin(), routes.end(), route) == routes.end())
            return "the relay has no search route \"" + route + "\"";
        std::string why;
        auto variant = scriptedVariant(route, choice, why);
        if (!variant) return why;
        taken[route] = std::move(*variant);
    }
    std::lock_guard<std::mutex> l(m_mutex);
    for (auto& [route, variant] : taken) m_variants[route] = std::move(variant);
    return "";
}

std::string SearchService::EveryGridBackground(const std::map<std::string, std::string>& params, int perGrid) {
    // At least one entry per grid, because 0 would make poiBackground switch to the real demo
    // places.
    return poiBackground(params, std::max(1, perGrid)).dump();
}

// Counts requests since construction, whatever variant answered them; a route not yet requested
// gives 0.
int SearchService::answered(const std::string& route) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_answered.find(route);
    return it == m_answered.end() ? 0 : it->second;
}

std::shared_ptr<SearchService> InstallSearchService(MapRelay& relay, SearchHosts hosts) {
    auto service = std::make_shared<SearchService>(std::move(hosts));
    // Both lambdas hold the shared pointer, so the service lives as long as the relay keeps them,
    // even if the caller drops the returned one. The first claims a request when routeOf names a
    // route, and answer() then works out that route again.
    relay.route([service](const RelayRequest& r) { return !service->routeOf(r).empty(); },
                [service](const RelayRequest& r) { return service->answer(r); });
    return service;
}

}  // namespace fakes
