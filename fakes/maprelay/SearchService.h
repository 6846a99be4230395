// The map service's searches in the fake relay: place, nearby and multi-keyword searches, city centres, bus
// lines, geocoding, POI background data, transit, driving and walking routes on the client service host,
// reverse geocoding on the API host and suggestions on the web host, each told apart by host, path and "qt".
// Answers are built from the request's own parameters: places of the demo region that match the keyword,
// routes between the requested nodes along the streets of the tiles' city model, an ambiguous answer (23)
// for a node name it does not know, transit errors 1 (a node outside the city) and 6 (the ends too close).
// Any route can be switched to a hostile variant, a given answer, or (POI background data) a few made-up
// places in every grid asked for. Handlers run on the relay's threads; the service locks.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/maprelay/MapRelay.h"

namespace fakes {

/// Where the engine sends its searches: the service, API and web base addresses as the URL builder has them.
struct SearchHosts {
    std::string service = "http://client.maps.relay.test/";
    std::string api = "http://api.maps.relay.test/";
    std::string web = "http://web.maps.relay.test";
};

/// How a route answers instead of its own answer.
struct SearchVariant {
    enum class Kind { Normal, Body, Stall, Oversize, NonUtf8, Redirect, Answer, EveryGrid } kind = Kind::Normal;
    std::string body;      // Body: answered as it is (a hostile answer)
    std::string location;  // Redirect: the "Location" (may be empty, relative or the request's own address)
    RelayAnswer answer{};  // Answer: sent as it is, faults included (a dropped connection, a status)
    int perGrid = 0;       // EveryGrid: made-up places in each grid, wherever it lies

    static SearchVariant withBody(std::string body) {
        SearchVariant v;
        v.kind = Kind::Body, v.body = std::move(body);
        return v;
    }
    static SearchVariant redirect(std::string location) {
        SearchVariant v;
        v.kind = Kind::Redirect, v.location = std::move(location);
        return v;
    }
    static SearchVariant withAnswer(RelayAnswer answer) {
        SearchVariant v;
        v.kind = Kind::Answer, v.answer = std::move(answer);
        return v;
    }
    static SearchVariant everyGrid(int perGrid) {
        SearchVariant v;
        v.kind = Kind::EveryGrid, v.perGrid = perGrid;
        return v;
    }
};

/// A place of the demo region: name, address and where it lies (longitude, latitude).
struct DemoPlace {
    std::string name;
    std::string addr;
    std::string uid;
    double lon = 0;
    double lat = 0;
    int type = 0;  // 0 place, 1 bus stop
};

class SearchService {
  public:
    explicit SearchService(SearchHosts hosts = {});

    /// The route names: "con", "bd2", "bda", "cen", "bsl", "gc", "bkg_data_ex", "bse", "bt", "nse", "nav",
    /// "wse", "walk" (service host), "rgc" (API host), "su" (web host).
    static const std::vector<std::string>& Routes();
    /// The reply family (of the search answers' families) a route answers with.
    static std::string FamilyOf(const std::string& route);
    /// The demo region's places: the first merchants, then landmarks and stops.
    static const std::vector<DemoPlace>& Places();
    /// Map units (not hundredths) of a place.
    static void PlaceMapUnits(const DemoPlace& place, double& x, double& y);

    /// The route a request takes; empty when it is not a search of these hosts.
    std::string routeOf(const RelayRequest& request) const;
    RelayAnswer answer(const RelayRequest& request);
    /// The route's own answer for these parameters (no variant).
    std::string body(const std::string& route, const std::map<std::string, std::string>& params) const;
    /// The POI background answer with `perGrid` places in each grid of the request's "xy" at its level "l",
    /// spread by a fixed pattern and named after the keyword ("wd" 1, "wd" 2, ...).
    static std::string EveryGridBackground(const std::map<std::string, std::string>& params, int perGrid);

    void setVariant(const std::string& route, SearchVariant variant);
    void clearVariants();
    /// Switches routes as scripted runs ask: a JSON object of route name to "normal", "stall", "oversize",
    /// "non-utf8", {"hostile": NAME} (the route family's hostile answer of that name), {"body": TEXT},
    /// {"redirect": LOCATION} or {"status": CODE} (an empty answer with that status). All or nothing: an
    /// empty string when every choice was taken, else what is wrong (and no route changed).
    std::string configure(const std::string& choices);
    /// Requests a route has answered (any variant).
    int answered(const std::string& route) const;

  private:
    struct HostPath {
        std::string host;
        std::string path;
    };
    HostPath m_service, m_api, m_web;
    mutable std::mutex m_mutex;
    std::map<std::string, SearchVariant> m_variants;
    std::map<std::string, int> m_answered;
};

/// Routes the searches of those hosts to a new search service.
std::shared_ptr<SearchService> InstallSearchService(MapRelay& relay, SearchHosts hosts = {});

}  // namespace fakes
