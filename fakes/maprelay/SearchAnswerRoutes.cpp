/*
 * Claims the relay requests whose search kind it knows and answers them from one of two sources:
 * an override set by the caller, or else the stock body that search::AnswerBody builds. qtOf finds
 * the kind, once to match the request and again to answer it. Overrides sit in a mutex-guarded
 * state shared with the route, so answer and reset affect later requests.
 */
#include "fakes/maprelay/SearchAnswerRoutes.h"

#include <utility>

#include "fakes/maprelay/SearchAnswers.h"

namespace fakes {

namespace {

// family and name of the stock answer of each "qt".
std::optional<std::pair<const char*, const char*>> stock(const std::string& qt) {
    static const std::map<std::string, std::pair<const char*, const char*>> table = {
        {"con", {"poi_lists", "list_in_city"}},  {"bd2", {"poi_lists", "list_in_bounds"}},
        {"bda", {"poi_lists", "multi_keyword"}}, {"bt", {"transit", "three_plans"}},
        {"bse", {"transit", "three_plans"}},     {"nav", {"car_routes", "driving"}},
        {"walk", {"car_routes", "walking"}},     {"nse", {"route_addr", "candidates"}},
        {"wse", {"route_addr", "candidates"}},   {"bsl", {"bus_lines", "line_15"}},
        {"gc", {"geocode", "geocode"}},          {"rgc", {"geocode", "reverse_geocode"}},
    };
    auto it = table.find(qt);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string qtOf(const RelayRequest& r) {
    // The path is tested first: a target ending in "/su" counts as "su" even if it carries a "qt".
    if (r.path.size() >= 3 && r.path.compare(r.path.size() - 3, 3, "/su") == 0) return "su";
    auto it = r.params.find("qt");
    return it == r.params.end() ? std::string() : it->second;
}

}  // namespace

SearchAnswerRoutes::SearchAnswerRoutes(MapRelay& relay) : state_(std::make_shared<State>()) {
    // The route captures this pointer, not the object, so it can still answer after the object is
    // gone.
    auto state = state_;
    relay.route([](const RelayRequest& r) { return qtOf(r) == "su" || stock(qtOf(r)).has_value(); },
                [state](const RelayRequest& r) {
                    std::string qt = qtOf(r);
                    {
                        // Held while the override is found and copied; the stock body is built
                        // after release.
                        std::lock_guard<std::mutex> lock(state->mutex);
                        auto it = state->overrides.find(qt);
                        if (it != state->overrides.end()) return it->second;
                    }
                    if (qt == "su") return RelayAnswer::text(search::AnswerBody("suggestion", "wensan"));
                    auto s = *stock(qt);
                    return RelayAnswer::text(search::AnswerBody(s.first, s.second));
                });
}

// A "qt" the route doesn't match is stored but never served.
void SearchAnswerRoutes::answer(const std::string& qt, RelayAnswer answer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->overrides[qt] = std::move(answer);
}

void SearchAnswerRoutes::reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->overrides.clear();
}

}  // namespace fakes
