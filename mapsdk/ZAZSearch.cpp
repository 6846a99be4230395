/*
 * Checks the arguments of a map search, turns its texts and coordinates into the forms the engine
 * takes, and starts the request on the search control held by the map app. Validation comes before
 * startingSearch, because that call also discards queued answers, so arguments that are refused
 * leave an earlier search's answers alone. Conversion and the engine call follow, and a non-zero
 * engine result becomes true. The control and the page capacity are shared between search objects,
 * while the policies and the delegate belong to one object. Searches only look the control up, so
 * they fail until engineSearchControl has made it.
 */
#include "mapsdk/ZAZSearch.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/face/MapApp.h"
#include "engine/face/Search.h"
#include "engine/face/View.h"
#include "mapsdk/ZAZNotifier.h"
#include "mapsdk/bridge/MapEngineCallbacks.h"
#include "platform/ns/Log.h"
#include "platform/ns/ThreadContract.h"
#include "platform/ns/Unicode.h"

using namespace zazengine;

namespace {

constexpr int kMaxCity = 16;      // characters; at most 32 GBK bytes
constexpr int kMaxNodeName = 49;  // characters; at most 98 GBK bytes, within the node's name field
constexpr int kKeyLimit = 100;    // keys, addresses and joined keys must stay below it
constexpr int kSuggestionDefaultCity = 131;

// Only reads the control and never creates it. If the map app did not exist when the search object
// was made, searches return false until engineSearchControl runs again with an app present.
CSearchControl* control() {
    CMapApp* app = GetMapApp();
    return app ? app->m_pSearchControl : nullptr;
}

// The control, for a search about to start. The engine drops the replies of earlier searches that arrive
// from now on; their answers already queued for the delegate (a reply just read, or one the engine gave
// from its cache as its search returned) go too, so that only the newest search is answered.
CSearchControl* startingSearch() {
    // Without a control no search can start, so the queued answers are kept in that case.
    CSearchControl* c = control();
    if (c) DropQueuedSearchResults();
    return c;
}

// Counts UTF-16 units, not bytes or visible characters: a character outside the basic plane counts
// as two.
int length(const std::string& s) { return int(ns::utf16Length(s)); }
// Both bounds are inclusive, and nil fails whatever the minimum is.
bool has(const ZAZSearch::Text& s, int min, int max) {
    if (!s) return false;
    int n = length(*s);
    return n >= min && n <= max;
}

// The text as the engine's UTF-16 string (ending at a NUL character, as a zero-terminated copy would).
CVString utf16(const std::string& s) {
    std::u16string units = ns::toUTF16(s);
    return CVString(units.c_str());
}

// The text's GBK bytes, ended by a zero byte (characters without a GBK form are left out).
std::string gbkBytes(const std::string& s) {
    // The first conversion call has no output buffer and only yields the byte count; the second
    // fills the buffer. The returned string's size includes the added zero, so "ab" gives 3 bytes
    // and an empty or failed conversion gives 1.
    CVString u = utf16(s);
    int n = VWideCharToMultiByte(kCodePageGbk, u.GetData(), u.GetLength(), nullptr);
    std::string bytes(size_t(n > 0 ? n : 0) + 1, '\0');
    if (n > 0) VWideCharToMultiByte(kCodePageGbk, u.GetData(), u.GetLength(), bytes.data());
    return bytes;
}

// The GBK text handed to the engine, which keeps its texts as UTF-16 strings made from GBK.
CVString gbkText(const std::string& s) { return CVString(gbkBytes(s).c_str()); }

struct MapPoint {
    double x, y;
};

// Longitude goes in first, as the x value, although ZAZCoordinate names latitude first. Swapping
// the two would put the point somewhere else on the map.
MapPoint mapPoint(ZAZCoordinate c) {
    _VDPoint m{};
    LatLonToMercator(m, {c.longitude, c.latitude});
    return {m.x, m.y};
}

// A coordinate left at 0, 0 counts as not set, which lets a node be given by name alone. Because
// both values must be above 0, a point with a negative latitude or longitude is treated as absent
// too.
bool pointUsable(ZAZCoordinate c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude > 0 && c.longitude > 0;
}

// A node's name when it has 1 to 49 characters.
ZAZSearch::Text nodeName(const ns::Ref<ZAZPlanNode>& node) {
    if (!node || !node->name()) return std::nullopt;
    const std::string& name = node->name()->str();
    return has(name, 1, kMaxNodeName) ? ZAZSearch::Text(name) : std::nullopt;
}

// Copies the terminating zero along with the text when it fits. A name accepted by nodeName needs
// at most 98 bytes plus that zero, and the cap keeps the copy inside the field in any case.
void fillName(tag_SearchNode& out, const std::string& name) {
    std::string bytes = gbkBytes(name);
    std::memcpy(out.name, bytes.data(), std::min(bytes.size(), sizeof(out.name) - 1));
}

// Kind 1 with the point when it is usable, else kind 2; the name is written when `withName`.
tag_SearchNode searchNode(const ns::Ref<ZAZPlanNode>& node, bool withName) {
    // A usable point decides the kind even when a name is written as well; the name then only
    // accompanies the point.
    tag_SearchNode out;
    out.kind = 2;
    if (node && pointUsable(node->pt())) {
        MapPoint p = mapPoint(node->pt());
        out.x = p.x;
        out.y = p.y;
        out.kind = 1;
    }
    // The name is dereferenced without a test, so callers may pass withName as true only when
    // nodeName gives a value for this node.
    if (withName) fillName(out, *nodeName(node));
    return out;
}

// Keys joined with "$$": empty when the array breaks a rule.
std::string joinedKeys(const ns::Ref<ns::Array>& keys) {
    // The null test here also covers the callers, which read keys->count() only after a non-empty
    // result. An accepted array has at least two keys and so at least one "$$", which means an
    // empty result can only be a refusal.
    if (!keys || keys->count() < 2 || keys->count() > 10) return {};
    std::string joined;
    for (std::size_t i = 0; i < keys->count(); ++i) {
        const std::string* key = ns::asString(keys->objectAtIndex(i));
        // A key containing the separator would be split into extra keys and no longer match the
        // count passed to the engine.
        if (!key || length(*key) >= kKeyLimit || key->find("$$") != std::string::npos) return {};
        if (i) joined += "$$";
        joined += *key;
    }
    // Separators count towards the limit: ten keys of 8 units give 80 + 18 = 98 and pass, while
    // ten keys of 9 give 108 and are refused.
    return length(joined) < kKeyLimit ? joined : std::string();
}

}  // namespace

ns::Ref<ZAZSearch> ZAZSearch::create() {
    ns::Ref<ZAZSearch> search(new ZAZSearch);
    search->init();
    return search;
}

CSearchControl* ZAZSearch::engineSearchControl(bool* made) {
    NS_ASSERT_MAIN_THREAD("ZAZSearch");
    if (made) *made = false;
    CMapApp* app = GetMapApp();
    if (!app) return nullptr;
    // An existing control is returned as it is, so the setup below runs once per control and later
    // search objects share the result.
    if (!app->m_pSearchControl) {
        // The engine's one search control: a counted engine object that lives as long as the map app.
        if (auto* control = VNew<CSearchControl>(1)) {
            // The relay is set before Init, and the app already holds the control by the time Init
            // runs.
            control->Manager().SetRelayOfBoth(app->m_strRelayHost.c_str(), app->m_nRelayPort);
            app->m_pSearchControl = control;
            control->Init(&app->m_urlTranslater);
            // The map control may not exist yet; it is then left without the search control here.
            if (app->m_pMapControl) app->m_pMapControl->SetSearchControl(control);
            if (made) *made = true;
        }
    }
    return app->m_pSearchControl;
}

void ZAZSearch::init() {
    NS_ASSERT_MAIN_THREAD("ZAZSearch");
    // The result is ignored: the object is still created without a control, and its searches then
    // return false.
    engineSearchControl();
    m_transitPolicy = 3;
    m_drivingPolicy = 0;
    // The capacity is static, so making another search object also resets a value chosen through
    // an earlier one. Call setPageCapacity after the last create.
    CSearchControl::s_pageCapacity = 10;
}

ZAZSearch::~ZAZSearch() { ZAZNotifier::clearSearchDelegateIfHeld(m_delegate); }

void ZAZSearch::setDelegate(const ns::Id& delegate) {
    NS_ASSERT_MAIN_THREAD("ZAZSearch");
    m_delegate = delegate;
    ZAZNotifier::setSearchDelegate(delegate);
}

void ZAZSearch::setTransitPolicy(int policy) {
    // A value outside the range leaves the current policy unchanged and gives the caller no sign
    // of it.
    if (policy >= 3 && policy <= 6) m_transitPolicy = policy;
}

void ZAZSearch::setDrivingPolicy(int policy) {
    // The cast folds the lower bound into one comparison: -1 becomes 4294967295, which is above 2
    // and is refused.
    if (unsigned(policy) <= 2) m_drivingPolicy = policy;
}

int ZAZSearch::getPageCapacity() { return CSearchControl::s_pageCapacity; }

void ZAZSearch::setPageCapacity(int capacity) {
    if (capacity >= 1 && capacity <= 50) CSearchControl::s_pageCapacity = capacity;
}

bool ZAZSearch::poiSearchInCity(const Text& city, const Text& key, int pageIndex) {
    if (!key || pageIndex < 0 || (city && length(*city) > kMaxCity) || length(*key) >= kKeyLimit) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    // A nil or empty city is not an error: the engine is called without a city argument, rather
    // than with an empty text.
    if (!city || city->empty()) return c->PoiSearchInCity(utf16(*key), -1, pageIndex) != 0;
    CVString cityName = gbkText(*city);
    return c->PoiSearchInCity(utf16(*key), -1, pageIndex, &cityName) != 0;
}

bool ZAZSearch::poiSearchInbounds(const Text& key, ZAZCoordinate leftBottom, ZAZCoordinate rightTop, int pageIndex) {
    if (!key || pageIndex < 0 || length(*key) >= kKeyLimit) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    MapPoint lb = mapPoint(leftBottom), rt = mapPoint(rightTop);
    return c->PoiSearchInBounds(utf16(*key), VSaturate32(lb.x), VSaturate32(lb.y), VSaturate32(rt.x), VSaturate32(rt.y),
                                pageIndex) != 0;
}

bool ZAZSearch::poiMultiSearchInbounds(const ns::Ref<ns::Array>& keys, ZAZCoordinate leftBottom, ZAZCoordinate rightTop,
                                       int pageIndex) {
    std::string joined = joinedKeys(keys);
    if (joined.empty() || pageIndex < 0) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    MapPoint lb = mapPoint(leftBottom), rt = mapPoint(rightTop);
    return c->PoiMultiSearchInBounds(utf16(joined), int(keys->count()), VSaturate32(lb.x), VSaturate32(lb.y),
                                     VSaturate32(rt.x), VSaturate32(rt.y), pageIndex) != 0;
}

bool ZAZSearch::poiSearchNearBy(const Text& key, ZAZCoordinate center, int radius, int pageIndex) {
    if (!key || radius < 1 || pageIndex < 0 || length(*key) >= kKeyLimit) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    MapPoint m = mapPoint(center);
    // The corners are worked out in double and converted only at the end, so adding the radius
    // cannot overflow an int. A centre x of 1000 with radius 300 spans 700 to 1300.
    double r = radius;
    return c->PoiSearchInBounds(utf16(*key), VSaturate32(m.x - r), VSaturate32(m.y - r), VSaturate32(m.x + r),
                                VSaturate32(m.y + r), pageIndex) != 0;
}

bool ZAZSearch::poiMultiSearchNearBy(const ns::Ref<ns::Array>& keys, ZAZCoordinate center, int radius, int pageIndex) {
    std::string joined = joinedKeys(keys);
    if (joined.empty() || radius < 1 || pageIndex < 0) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    MapPoint m = mapPoint(center);
    double r = radius;
    return c->PoiMultiSearchInBounds(utf16(joined), int(keys->count()), VSaturate32(m.x - r), VSaturate32(m.y - r),
                                     VSaturate32(m.x + r), VSaturate32(m.y + r), pageIndex) != 0;
}

bool ZAZSearch::transitSearch(const Text& city, const ns::Ref<ZAZPlanNode>& start, const ns::Ref<ZAZPlanNode>& end) {
    if (!has(city, 1, kMaxCity)) return false;
    // A node needs a usable point or an acceptable name; either is enough, and both are sent when
    // both are present.
    auto usable = [](const ns::Ref<ZAZPlanNode>& n) { return n && (pointUsable(n->pt()) || nodeName(n)); };
    if (!usable(start) || !usable(end)) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    // Passing has_value() keeps searchNode from reading a name that nodeName rejected.
    tag_SearchNode s = searchNode(start, nodeName(start).has_value());
    tag_SearchNode e = searchNode(end, nodeName(end).has_value());
    CVString cityName = gbkText(*city);
    return c->TransitSearch(-1, s, e, m_transitPolicy, &cityName) != 0;
}

bool ZAZSearch::routeSearch(bool driving, const Text& startCity, const ns::Ref<ZAZPlanNode>& start, const Text& endCity,
                            const ns::Ref<ZAZPlanNode>& end) {
    // A name counts only with its node's city.
    bool startByName = nodeName(start) && has(startCity, 1, kMaxCity);
    bool endByName = nodeName(end) && has(endCity, 1, kMaxCity);
    // A node with a usable point passes even if its city is nil or too long; its name and city are
    // then dropped. Without such a point, the name and the city must both be acceptable.
    if (!start || !(pointUsable(start->pt()) || startByName)) return false;
    if (!end || !(pointUsable(end->pt()) || endByName)) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    tag_SearchNode s = searchNode(start, startByName), e = searchNode(end, endByName);
    // A city not taken reaches the engine as an empty text.
    CVString sc = startByName ? gbkText(*startCity) : CVString();
    CVString ec = endByName ? gbkText(*endCity) : CVString();
    // Only driving takes a policy; walking shares the remaining arguments and checks.
    return (driving ? c->DrivingSearch(-1, s, e, m_drivingPolicy, &sc, &ec) : c->WalkingSearch(-1, s, e, &sc, &ec)) !=
           0;
}

bool ZAZSearch::drivingSearch(const Text& startCity, const ns::Ref<ZAZPlanNode>& start, const Text& endCity,
                              const ns::Ref<ZAZPlanNode>& end) {
    return routeSearch(true, startCity, start, endCity, end);
}

bool ZAZSearch::walkingSearch(const Text& startCity, const ns::Ref<ZAZPlanNode>& start, const Text& endCity,
                              const ns::Ref<ZAZPlanNode>& end) {
    return routeSearch(false, startCity, start, endCity, end);
}

bool ZAZSearch::reverseGeocode(ZAZCoordinate coordinate) {
    CSearchControl* c = startingSearch();
    if (!c) return false;
    MapPoint m = mapPoint(coordinate);
    return c->ReverseGeocode(VSaturate32(m.x), VSaturate32(m.y)) != 0;
}

bool ZAZSearch::geocode(const Text& address, const Text& city) {
    if (!has(address, 1, kKeyLimit - 1)) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    // An empty city text stands for a city that is nil, empty or too long, so the address is still
    // searched.
    CVString cityName = has(city, 1, kMaxCity) ? gbkText(*city) : CVString();
    return c->Geocode(utf16(*address), -1, cityName) != 0;
}

bool ZAZSearch::suggestionSearch(const Text& key) {
    if (!has(key, 1, kKeyLimit - 1)) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    tag_MapCityInfo current;
    // The default is used both when the engine reports no current city and when it reports one
    // with code 0.
    int code = c->GetCurrentCity(&current) && current.code != 0 ? current.code : kSuggestionDefaultCity;
    return c->SuggestionSearch(utf16(*key), 0, code) != 0;
}

bool ZAZSearch::busLineSearch(const Text& city, const Text& key) {
    // Nil and empty texts are logged before being refused, while texts that are too long are
    // refused silently below.
    if (!city || city->empty() || !key || key->empty()) {
        ns::log("nil");
        return false;
    }
    if (length(*city) > kMaxCity || length(*key) >= kKeyLimit) return false;
    CSearchControl* c = startingSearch();
    if (!c) return false;
    CVString cityName = gbkText(*city);
    return c->BusLineSearch(-1, utf16(*key), &cityName) != 0;
}
