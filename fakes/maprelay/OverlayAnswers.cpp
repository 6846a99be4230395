/*
 * Answers three kinds of map request, told apart by their "qt" parameter on the path "/". Routes
 * and place lists come from the search answers, while POI background data is computed from the
 * request alone, so the same request gets the same bytes. No state is kept between requests.
 */
#include "fakes/maprelay/OverlayAnswers.h"

#include <cstdio>
#include <vector>

#include "fakes/maprelay/SearchAnswers.h"

namespace fakes::overlays {

namespace {

std::string param(const RelayRequest& r, const char* name) {
    auto it = r.params.find(name);
    return it == r.params.end() ? "" : it->second;
}

// Makes text fit for a JSON string: quotes and backslashes get a backslash, control bytes are
// dropped. The unsigned cast keeps bytes from 0x80 up, so UTF-8 keywords survive.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out;
}

}  // namespace

std::string PoiBackgroundAnswer(const RelayRequest& r, int perGrid) {
    const std::string xy = param(r, "xy");
    int level = 0;
    std::sscanf(param(r, "l").c_str(), "%d", &level);
    // A missing or unreadable level is still 0 here and becomes 18 too.
    if (level < 3 || level > 18) level = 18;
    // Side of one grid in map units: 256 at level 18, 512 at level 17.
    const double size = 256.0 * double(1 << (18 - level));
    const std::string keyword = escaped(param(r, "wd"));
    std::string content;
    size_t start = 0;
    while (start < xy.size()) {
        size_t end = xy.find(',', start);
        if (end == std::string::npos) end = xy.size();
        const std::string key = xy.substr(start, end - start);
        int x = 0, y = 0;
        // A key that does not start with two numbers is skipped and the rest still answered:
        // "5_7,x,6_7" gives two grids.
        if (std::sscanf(key.c_str(), "%d_%d", &x, &y) == 2) {
            if (!content.empty()) content += ",";
            content += "{\"tileid\":\"" + std::to_string(level) + "_" + key + "\",\"uids\":[";
            for (int i = 0; i < perGrid; ++i) {
                // Spread over the grid by a fixed pattern, so that pictures repeat.
                const double fx = 0.2 + 0.6 * double((i * 7 + x * 3 + y) % 5) / 4.0;
                // For non-negative x and y the remainder is 0 to 4, giving 0.2 to 0.8 of the side
                // and keeping places off the grid's edges. In grid 0_0, item 1 lies at 0.5 across
                // and 0.65 along y.
                const double fy = 0.2 + 0.6 * double((i * 3 + x + y * 5) % 5) / 4.0;
                char item[256];
                std::snprintf(item, sizeof item, "%s{\"x\":%.1f,\"y\":%.1f,\"uid\":\"bk%d_%d_%d\",\"name\":\"%s %d\"}",
                              i ? "," : "", (x + fx) * size, (y + fy) * size, x, y, i, keyword.c_str(), i + 1);
                content += item;
            }
            content += "]}";
        }
        start = end + 1;
    }
    return "{\"result\":{\"type\":510,\"count\":" + std::to_string(perGrid) + ",\"error\":0,\"wd\":\"" + keyword +
           "\"},\"content\":[" + content + "]}";
}

void InstallOverlayAnswers(MapRelay& relay) {
    // Only these three: other services' requests go on to the routes installed after this one.
    relay.route(
        [](const RelayRequest& r) {
            const std::string qt = param(r, "qt");
            return r.path == "/" && (qt == "nav" || qt == "con" || qt == "bkg_data_ex");
        },
        [](const RelayRequest& r) {
            const std::string qt = param(r, "qt");
            if (qt == "nav") return RelayAnswer::text(search::AnswerBody("car_routes", "driving"));
            if (qt == "con") return RelayAnswer::text(search::AnswerBody("poi_lists", "list_in_city"));
            return RelayAnswer::text(PoiBackgroundAnswer(r));
        });
}

}  // namespace fakes::overlays
