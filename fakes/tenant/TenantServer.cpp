/*
 * Plays a tenant's app back end over HTTP from one JSON data set: lists with their details and
 * categories, the app's settings, a store lookup and a few web pages. setUpRoutes binds the paths
 * at construction. A handler copies what it needs from data_ under mutex_ and builds a body; on
 * the paths open to faults it hands that to answer, which applies the path's fault and delay and
 * fills in the address placeholders. The setters change the shared state under the same mutex, so
 * a choice takes hold with the next request. configure checks a JSON object of choices, then calls
 * those setters.
 */
#include "fakes/tenant/TenantServer.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "fakes/images/ImageHost.h"

namespace fakes {
namespace {

using json = nlohmann::json;

// Returns -1 for a character that is no hex digit, which tells percentDecode to leave the '%' as
// it stands.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty text, text that does not start with a number and a number too large for long all give the
// fallback; std::stol throws for the last two. It stops at the first character that does not fit,
// so "12abc" gives 12.
long toLong(const std::string& s, long fallback) {
    try {
        return s.empty() ? fallback : std::stol(s);
    } catch (...) {
        return fallback;
    }
}

// The data may hold a number as 5 or as "5"; both read as 5 here, so filters and id searches need
// not care. A missing field, another type or unreadable text counts as 0. The contains check has
// to come first, because operator[] on a const object is undefined for a missing key.
long numberOf(const json& record, const char* key) {
    if (!record.contains(key)) return 0;
    const json& v = record[key];
    if (v.is_number()) return v.get<long>();
    if (v.is_string()) return toLong(v.get<std::string>(), 0);
    return 0;
}

std::string textOf(const json& record, const char* key) {
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : "";
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again without end. The searched text must not be empty.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Fields only the filters read: not part of a list answer.
json listItem(json record) {
    // The record came in by value, so these erasures leave the stored one whole for the detail
    // answers. Erasing an absent key does nothing.
    for (const char* k : {"categoryid", "provinceid", "mid", "address", "infointro", "intro_detail", "type"})
        record.erase(k);
    return record;
}

// Every value of the answer made null, recursively inside the top object.
json nulled(const json& j) {
    // Only objects keep their shape, and an array turns into one null: {"init": {"server": "x"}}
    // becomes {"init": {"server": null}}, while {"advList": [1, 2]} becomes {"advList": null}.
    if (!j.is_object()) return nullptr;
    json out = json::object();
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = it->is_object() ? nulled(*it) : json(nullptr);
    return out;
}

// Numbers as texts, texts as numbers, arrays as objects.
json wrongTypes(const json& j) {
    if (j.is_object()) {
        json out = json::object();
        for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = wrongTypes(*it);
        return out;
    }
    // The first item goes under "0" without being converted itself, and an empty array gives null
    // there: [{"id": 5}, {"id": 6}] becomes {"0": {"id": 5}}.
    if (j.is_array()) return json{{"0", j.empty() ? json() : j[0]}};
    if (j.is_number()) return j.dump();
    if (j.is_string()) return 7;
    // Booleans and null pass through unchanged.
    return j;
}

}  // namespace

std::string TenantServer::dataDirectory() { return FAKES_TENANT_DATA_DIR; }

json TenantServer::demoData() {
    // With exceptions turned off, a missing file or malformed JSON yields a discarded value
    // instead of a throw.
    std::ifstream in(dataDirectory() + "/tenant.json");
    return json::parse(in, nullptr, false);
}

// Each name has its branch in variantData, and the two must be kept in step: configure refuses a
// name without a branch as unknown.
std::vector<std::string> TenantServer::variantNames() {
    return {"total-7",     "exactly-10",        "without-titles", "null-totalcount", "store-1.2.1",      "store-1.2.0",
            "store-1.2",   "store-1.10",        "store-none",     "store-two",       "store-null-notes", "store-newer",
            "banners-0",   "banners-1",         "no-categories",  "totalcount-20",   "long-title",       "html-title",
            "empty-lists", "no-merchant-types", "more-600x400",   "more-200x100",    "more-broken",      "more-slow"};
}

// Starts from a fresh copy of the demo data each time, so variants do not add up. An unknown name
// gives null, which configure reads as a refusal.
json TenantServer::variantData(const std::string& name) {
    static const char* lists[] = {"informations", "supplies", "askbuys", "merchants"};
    json d = demoData();
    auto cut = [&](std::size_t n) {
        for (const char* key : lists)
            if (d[key].is_array() && d[key].size() > n)
                d[key].erase(d[key].begin() + static_cast<long>(n), d[key].end());
        // Current and past messages are listed apart: each kind keeps its first n.
        json kept = json::array();
        // Counts the messages seen so far of each type, in data order. With n = 7 the seventh of a
        // type finds 6 here and is kept; the eighth finds 7 and is dropped.
        std::map<long, std::size_t> perType;
        for (const auto& m : d.value("messages", json::array()))
            if (perType[numberOf(m, "type")]++ < n) kept.push_back(m);
        d["messages"] = kept;
    };
    // The placeholder stays in the data because this static function has no server to ask for its
    // address; answer fills it in for each request.
    auto record = [](const std::string& version) {
        return json{
            {"version", version}, {"releaseNotes", "修复问题"}, {"trackViewUrl", "{BASE}/store/app/id100000001"}};
    };
    auto store = [&](const std::string& version) {
        d["store"] = {{"resultCount", 1}, {"results", json::array({record(version)})}};
    };
    if (name == "total-7") {
        cut(7);
    } else if (name == "exactly-10") {
        cut(10);
    } else if (name == "without-titles") {
        // The items at 0, 2, 4 and so on lose their title, so one list mixes items with and
        // without it.
        for (const char* key : {"informations", "supplies", "askbuys", "merchants", "messages"})
            for (std::size_t i = 0; d[key].is_array() && i < d[key].size(); i += 2) d[key][i].erase("title");
    } else if (name == "empty-lists") {
        for (const char* key : lists) d[key] = json::array();  // every list answers "totalcount" 0
    } else if (name == "null-totalcount") {
        d["totalcount"] = nullptr;  // stored as null: served instead of the count
    } else if (name == "store-1.2.1" || name == "store-1.2.0" || name == "store-1.2" || name == "store-1.10") {
        // Cuts off "store-", six characters: "store-1.10" offers version "1.10".
        store(name.substr(6));
    } else if (name == "store-none") {
        d["store"] = {{"resultCount", 0}, {"results", json::array()}};
    } else if (name == "store-two") {
        d["store"] = {{"resultCount", 2}, {"results", json::array({record("1.2"), record("1.3")})}};
    } else if (name == "store-newer") {
        store("1.3");
    } else if (name == "banners-0" || name == "banners-1") {
        // The size check keeps the start of the erased range inside the array: "banners-1" leaves
        // a list of one or none as it is.
        if (d["advs"].is_array() && d["advs"].size() > (name == "banners-0" ? 0u : 1u))
            d["advs"].erase(d["advs"].begin() + (name == "banners-0" ? 0 : 1), d["advs"].end());
    } else if (name == "no-categories") {
        d["infotypes"] = json::array();
    } else if (name == "totalcount-20") {
        d["totalcount"] = 20;  // served instead of the count
    } else if (name == "long-title" || name == "html-title") {
        // The first item (and its detail) carries the title.
        std::string title = "<b>加粗</b>的标题 &amp; <a href=\"http://127.0.0.1:9/\">链接</a>";
        if (name == "long-title") {
            title.clear();
            // Five characters 120 times make a title of 600 characters, or 1800 bytes in UTF-8.
            for (int i = 0; i < 120; ++i) title += "很长的标题";
        }
        if (d["informations"].is_array() && !d["informations"].empty()) d["informations"][0]["title"] = title;
    } else if (name == "no-merchant-types") {
        d["merchantTypes"] = nullptr;  // answered as null: no category list at all
    } else if (name == "more-600x400" || name == "more-200x100" || name == "more-broken") {
        // Cuts off "more-", five characters: "more-600x400" points to
        // "{BASE}/images/p600x400.png".
        d["moreDetails"]["showpic"] =
            "{BASE}/images/" + (name == "more-broken" ? std::string("broken") : "p" + name.substr(5)) + ".png";
    } else if (name == "more-slow") {
        // The delay is part of the picture's address, so the JSON answer that names the picture is
        // not held back.
        d["moreDetails"]["showpic"] = "{BASE}/images/p600x400.png?delay=3000";
    } else if (name == "store-null-notes") {
        store("1.3");
        d["store"]["results"][0]["releaseNotes"] = nullptr;
    } else {
        return nullptr;
    }
    return d;
}

// Makes a single pass and does not look at its own output again: "%2541" becomes "%41", not "A". A
// '%' without two hex digits after it is kept as text, and '+' stays '+'.
std::string TenantServer::percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text, so a '%' among the last two characters is copied
        // as it is.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the two digits; the loop's own step skips the '%'.
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

TenantServer::TenantServer(json data) : data_(std::move(data)) { setUpRoutes(); }

// The handlers hold this, so serving has to end before the members they read are destroyed.
TenantServer::~TenantServer() { stop(); }

int TenantServer::start() { return server_.start(); }
void TenantServer::stop() { server_.stop(); }

int TenantServer::tenantId() const { return static_cast<int>(numberOf(data_, "tenantid")); }

// Holds until it is replaced; setting Fault::None has the same effect as having no entry.
void TenantServer::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

void TenantServer::setDelay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[path] = delay;
}

void TenantServer::setInitVariant(InitVariant variant) {
    std::lock_guard lock(mutex_);
    initVariant_ = variant;
}

// A negative style leaves the four style fields of init.do as the data has them; 0 or more
// overwrites all four.
void TenantServer::setListStyles(int style) {
    std::lock_guard lock(mutex_);
    listStyle_ = style;
}

void TenantServer::setCacheHeaders(bool on) {
    std::lock_guard lock(mutex_);
    cacheHeaders_ = on;
}

// Takes the place of "{SINA}" when an answer is built, so the data need not be loaded again when
// this address changes.
void TenantServer::setSinaBase(const std::string& url) {
    std::lock_guard lock(mutex_);
    sinaBase_ = url;
}

// Replaces the whole set, including a "store" put there by setStoreAnswer, so that one has to be
// called after this.
void TenantServer::setData(json data) {
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
}

void TenantServer::setStoreAnswer(json answer) {
    std::lock_guard lock(mutex_);
    data_["store"] = std::move(answer);
}

namespace {
// The fault names of configure's "faults", in the order --help lists them.
const std::vector<std::pair<std::string, TenantServer::Fault>>& faultTable() {
    using F = TenantServer::Fault;
    // configure looks names up in this table and faultNames lists it, so one new row makes a fault
    // both accepted and listed. The row order is the order shown to users.
    static const std::vector<std::pair<std::string, F>> table = {{"none", F::None},
                                                                 {"not-json", F::NotJSON},
                                                                 {"array", F::ArrayInsteadOfObject},
                                                                 {"nulls", F::NullValues},
                                                                 {"wrong-types", F::WrongTypes},
                                                                 {"404", F::Status404},
                                                                 {"500", F::Status500},
                                                                 {"drop", F::Drop},
                                                                 {"huge", F::Huge},
                                                                 {"empty", F::Empty},
                                                                 {"truncated", F::Truncated},
                                                                 {"half-json", F::HalfJSON}};
    return table;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

}  // namespace

std::vector<std::string> TenantServer::faultNames() {
    std::vector<std::string> names;
    for (const auto& [name, fault] : faultTable()) names.push_back(name);
    return names;
}

bool TenantServer::configure(const json& options, std::string* problem) {
    // Everything is checked before anything is applied: a refused choice changes nothing.
    auto refuse = [&](const std::string& line) {
        if (problem) *problem = line;
        return false;
    };
    if (!options.is_object()) return refuse("the tenant's choices are not a JSON object");
    static const std::vector<std::string> keys = {"init", "variant", "listStyle", "cacheHeaders", "delays", "faults"};
    // An unknown key is refused rather than skipped, so a misspelt choice cannot pass as applied.
    for (auto it = options.begin(); it != options.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            return refuse("no choice \"" + it.key() + "\" (choices: " + joined(keys) + ")");
    static const std::map<std::string, InitVariant> inits = {{"normal", InitVariant::Normal},
                                                             {"without-server", InitVariant::WithoutServer},
                                                             {"force-update", InitVariant::ForceUpdate},
                                                             {"empty-share-keys", InitVariant::EmptyShareKeys}};
    // Stays empty when "init" is not given, which keeps "leave it alone" apart from an explicit
    // "normal".
    std::optional<InitVariant> init;
    if (options.contains("init")) {
        auto it = options["init"].is_string() ? inits.find(options["init"].get<std::string>()) : inits.end();
        if (it == inits.end()) return refuse("no init variant " + options["init"].dump());
        init = it->second;
    }
    json variant;
    if (options.contains("variant")) {
        // Builds the full data set during the checks. A value that is not text and an unknown name
        // both end as null and are refused, so further down null can only mean that no variant was
        // asked for.
        variant = options["variant"].is_string() ? variantData(options["variant"].get<std::string>()) : json();
        if (variant.is_null()) return refuse("no variant " + options["variant"].dump());
    }
    if (options.contains("listStyle") && !options["listStyle"].is_number_integer())
        return refuse("listStyle takes a whole number, not " + options["listStyle"].dump());
    if (options.contains("cacheHeaders") && !options["cacheHeaders"].is_boolean())
        return refuse("cacheHeaders takes true or false, not " + options["cacheHeaders"].dump());
    // Knows the paths registered through answered in setUpRoutes. The plain pages, the pictures
    // and the POST wildcard are not among them, so they cannot be named here.
    auto knownPath = [&](const std::string& path) {
        return std::find(answeredPaths_.begin(), answeredPaths_.end(), path) != answeredPaths_.end();
    };
    const std::string paths = " (paths: " + joined(answeredPaths_) + ")";
    std::vector<std::pair<std::string, std::chrono::milliseconds>> delays;
    if (options.contains("delays")) {
        const json& d = options["delays"];
        if (!d.is_object()) return refuse("delays takes an object of paths and milliseconds, not " + d.dump());
        for (auto it = d.begin(); it != d.end(); ++it) {
            if (!knownPath(it.key())) return refuse("no path " + it.key() + " to delay" + paths);
            // A fraction such as 1.5 is no integer and is refused like a negative or too large
            // value; both limits themselves are accepted.
            if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > kMaxDelayMillis)
                return refuse("no delay " + it->dump() + " for " + it.key() + " (whole milliseconds from 0 to " +
                              std::to_string(kMaxDelayMillis) + ")");
            delays.emplace_back(it.key(), std::chrono::milliseconds(it->get<long long>()));
        }
    }
    std::vector<std::pair<std::string, Fault>> faults;
    if (options.contains("faults")) {
        const json& f = options["faults"];
        if (!f.is_object()) return refuse("faults takes an object of paths and fault names, not " + f.dump());
        const auto& table = faultTable();
        for (auto it = f.begin(); it != f.end(); ++it) {
            if (!knownPath(it.key())) return refuse("no path " + it.key() + " to fault" + paths);
            // A value that is not text matches no row and so gets the same refusal as an unknown
            // name.
            auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) {
                return it->is_string() && r.first == it->template get<std::string>();
            });
            if (row == table.end())
                return refuse("no fault " + it->dump() + " for " + it.key() + " (faults: " + joined(faultNames()) +
                              ")");
            faults.emplace_back(it.key(), row->second);
        }
    }
    // Choices add to what is already set: paths not named keep their fault and delay, and "none"
    // or 0 lifts one. A variant is the exception, as it replaces the whole data set.
    if (init) setInitVariant(*init);
    if (!variant.is_null()) setData(std::move(variant));
    if (options.contains("listStyle")) setListStyles(options["listStyle"].get<int>());
    if (options.contains("cacheHeaders")) setCacheHeaders(options["cacheHeaders"].get<bool>());
    for (const auto& [path, delay] : delays) setDelay(path, delay);
    for (const auto& [path, fault] : faults) setFault(path, fault);
    return true;
}

std::vector<TenantRequest> TenantServer::requests() const {
    std::vector<TenantRequest> out;
    for (const auto& r : server_.requests()) {
        TenantRequest t{r.path, r.query, {}, {}};
        for (const auto& [k, v] : r.params) {
            t.once[k] = v;
            // Keeps the value with one more round of decoding beside the one the kit delivered, so
            // a test can see what a doubly encoded parameter was meant to say.
            t.twice[k] = percentDecode(v);
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<TenantRequest> TenantServer::requestsFor(const std::string& path) const {
    auto all = requests();
    std::erase_if(all, [&](const TenantRequest& r) { return r.path != path; });
    return all;
}

// Decodes the kit's value once more, as the app's parameters may be encoded twice; text without
// '%' passes unchanged. An absent parameter gives "", which toLong turns into the caller's
// default.
std::string TenantServer::value(const RecordedRequest& r, const std::string& name) const {
    auto it = r.params.find(name);
    return it == r.params.end() ? "" : percentDecode(it->second);
}

// The order matters: the fault shapes the body first, then the placeholders are filled, and the
// cache headers are made last from the finished text.
Response TenantServer::answer(const std::string& path, const RecordedRequest&, json body) {
    Fault fault;
    std::chrono::milliseconds delay{0};
    bool cache;
    {
        // Copies the choices for this path in one go, so the slower work of building the answer
        // runs without the lock.
        std::lock_guard lock(mutex_);
        auto f = faults_.find(path);
        fault = f == faults_.end() ? Fault::None : f->second;
        auto d = delays_.find(path);
        if (d != delays_.end()) delay = d->second;
        cache = cacheHeaders_;
    }
    Response res;
    switch (fault) {
        case Fault::None:
            res = Response::json(body.dump());
            break;
        case Fault::NotJSON:
            res = Response::text("<html><body>服务器错误</body></html>");
            break;
        case Fault::ArrayInsteadOfObject:
            res = Response::json(json::array({body}).dump());
            break;
        case Fault::NullValues:
            res = Response::json(nulled(body).dump());
            break;
        case Fault::WrongTypes:
            res = Response::json(wrongTypes(body).dump());
            break;
        case Fault::Status404:
            res = Response::text("not found", 404);
            break;
        case Fault::Status500:
            res = Response::json("{\"error\":\"internal\"}", 500);
            break;
        case Fault::Drop:
            res = Response::json(body.dump());
            res.dropAfterBytes = 0;
            break;
        case Fault::Huge:
            res = Response::json("");
            // 8 times 1048576, which is 8388608 bytes or 8 MiB. The body itself stays empty, so
            // the placeholder step has nothing to do.
            res.generatedBodySize = 8u << 20;
            break;
        case Fault::Empty:
            res = Response::json("");
            break;
        case Fault::Truncated:
            res = Response::json(body.dump());
            // The cut point is half the length before the placeholders are filled in.
            res.dropAfterBytes = res.body.size() / 2;
            break;
        case Fault::HalfJSON: {
            // Unlike Truncated, this half is the entire answer: the transfer completes and only
            // parsing the JSON fails.
            const std::string whole = body.dump();
            res = Response::json(whole.substr(0, whole.size() / 2));
            break;
        }
    }
    std::string text = res.body;
    replaceAll(text, "{BASE}", baseURL());
    {
        std::lock_guard lock(mutex_);
        replaceAll(text, "{SINA}", sinaBase_);
    }
    res.body = std::move(text);
    // The tag is a hash of the filled body, so equal bodies give equal tags and a changed data set
    // gives a new one. The quotes belong to the ETag syntax. Faulty answers go out without either
    // header.
    if (cache && fault == Fault::None) {
        res.header("ETag", "\"" + std::to_string(std::hash<std::string>{}(res.body)) + "\"");
        res.header("Last-Modified", "Tue, 13 May 2014 16:53:20 GMT");
    }
    // Applies to faulty answers too, so a path can be both slow and broken.
    res.delayBeforeHeaders = delay;
    return res;
}

// One page of a list: the filters the request names, then pageNo (from 1) and pageSize (10).
json TenantServer::page(const std::string& key, const RecordedRequest& r, int defaultType) {
    // The type decides which filters count: 1 ignores the category, 3 also demands a matching
    // "mid", and other values use the category alone. A request without a type gets the route's
    // default.
    int type = static_cast<int>(toLong(value(r, "type"), defaultType));
    std::string title = value(r, "title");
    long category = toLong(value(r, "categoryid"), 0);
    long province = toLong(value(r, "provinceid"), 0);
    std::string mid = value(r, "mid");
    // Zero and negative values are raised to 1, so the start index below cannot be negative.
    long pageNo = std::max(1L, toLong(value(r, "pageNo"), 1));
    long pageSize = std::max(1L, toLong(value(r, "pageSize"), 10));
    std::vector<json> hits;
    json all;
    {
        std::lock_guard lock(mutex_);
        // Takes a copy, so filtering runs without the lock and a setData meanwhile cannot change
        // the list under it.
        all = data_.value(key, json::array());
    }
    for (const auto& rec : all) {
        // A plain byte search, so letter case counts; a record without a title fails any title
        // search.
        if (!title.empty() && textOf(rec, "title").find(title) == std::string::npos) continue;
        if (type != 1 && category != 0 && numberOf(rec, "categoryid") != category) continue;
        // A record without a "provinceid" belongs to every province; only a differing one is left
        // out.
        if (province != 0 && rec.contains("provinceid") && numberOf(rec, "provinceid") != province) continue;
        // Without a "mid" in the request, just the records that have none, or an empty one,
        // remain.
        if (type == 3 && textOf(rec, "mid") != mid) continue;
        hits.push_back(rec);
    }
    json list = json::array();
    // With 13 hits, page 2 of 10 runs from index 10 to 12 and lists 3 items. A page past the end
    // gives an empty list.
    for (long i = (pageNo - 1) * pageSize; i < pageNo * pageSize && i < static_cast<long>(hits.size()); ++i)
        list.push_back(listItem(hits[static_cast<std::size_t>(i)]));
    // The total counts all hits, not those on this page, so a client can tell whether more pages
    // follow.
    return json{{"total", hits.size()}, {"list", list}};
}

void TenantServer::setUpRoutes() {
    // The paths whose answers the tenant's choices (faults, delays) reach.
    auto answered = [this](const char* path, FakeServer::Handler handler) {
        // Filled during construction and then only read; configure checks the paths of delays and
        // faults against it.
        answeredPaths_.push_back(path);
        server_.get(path, std::move(handler));
    };
    // Category routes give the stored value as it is: a missing key becomes [], but a key stored
    // as null is answered as null.
    auto types = [this, answered](const char* path, const char* dataKey, const char* answerKey) {
        // The handler outlives this function and keeps only the pointers to these names, so they
        // must be string literals or live as long as the server.
        answered(path, [=, this](const RecordedRequest& r) {
            json body;
            {
                std::lock_guard lock(mutex_);
                body = json{{answerKey, data_.value(dataKey, json::array())}};
            }
            return answer(path, r, body);
        });
    };
    auto list = [this, answered](const char* path, const char* dataKey, const char* answerKey, int defaultType) {
        answered(path, [=, this](const RecordedRequest& r) {
            json p = page(dataKey, r, defaultType);
            json total = p["total"];
            {
                std::lock_guard lock(mutex_);
                // Tests for the key and not its value, so a stored null is served too; without the
                // key the real number of hits goes out.
                if (data_.contains("totalcount")) total = data_["totalcount"];
            }
            return answer(path, r, json{{"totalcount", total}, {answerKey, p["list"]}});
        });
    };
    auto detail = [this, answered](const char* path, const char* dataKey, const char* idName) {
        answered(path, [=, this](const RecordedRequest& r) {
            // The fallback is -1 because numberOf gives 0 for a record without an id, and a
            // request without an id must not match that one.
            long id = toLong(value(r, idName), -1);
            json found = json::object();
            {
                std::lock_guard lock(mutex_);
                for (const auto& rec : data_.value(dataKey, json::array()))
                    if (numberOf(rec, "id") == id) found = rec;
            }
            return answer(path, r, found);
        });
    };

    answered("/app/init.do", [this](const RecordedRequest& r) {
        json init;
        InitVariant variant;
        int style;
        {
            std::lock_guard lock(mutex_);
            init = data_.value("init", json::object());
            variant = initVariant_;
            style = listStyle_;
        }
        // Has to come before the variants: filled in afterwards, the address would put back the
        // "server" that WithoutServer removes.
        if (init.value("server", "").empty()) init["server"] = baseURL();
        if (variant == InitVariant::WithoutServer) init.erase("server");
        if (variant == InitVariant::ForceUpdate) init["forceupdate"] = "true";
        if (variant == InitVariant::EmptyShareKeys)
            for (const char* k :
                 {"sinakey", "sinasecert", "sinacallback", "tentkey", "tentsecert", "tentcallback", "weixinid"})
                init[k] = "";
        if (style >= 0)
            for (const char* k : {"informationstyle", "supplystyle", "askbuystyle", "merchantstyle"}) init[k] = style;
        return answer("/app/init.do", r, json{{"init", init}});
    });
    answered("/app/inittoken.do", [this](const RecordedRequest& r) {
        return answer("/app/inittoken.do", r, json{{"inittoken", {{"result", "succeed"}}}});
    });
    types("/app/infoTypeList.do", "infotypes", "infotypeList");
    types("/app/advList.do", "advs", "advList");
    list("/app/informationList.do", "informations", "informationList", 3);
    answered("/app/infoDetails.do", [this](const RecordedRequest& r) {
        long id = toLong(value(r, "infoid"), -1);
        json found = json::object();
        {
            std::lock_guard lock(mutex_);
            // Builds four chosen fields instead of returning the record, so the filter fields stay
            // out of this answer; a missing field gets an empty or zero value.
            for (const auto& rec : data_.value("informations", json::array()))
                if (numberOf(rec, "id") == id)
                    found = json{{"title", rec.value("title", "")},
                                 {"createtime", rec.value("createtime", 0)},
                                 {"infomemo", rec.value("infomemo", "")},
                                 {"showpic", rec.value("showpic", "")}};
        }
        return answer("/app/infoDetails.do", r, found);
    });
    answered("/app/getMsgList.do", [this](const RecordedRequest& r) {
        // Type 0 is the default, and a message without a type also counts as 0, so a plain request
        // finds it.
        long type = toLong(value(r, "type"), 0);
        long pageNo = std::max(1L, toLong(value(r, "pageNo"), 1));
        long pageSize = std::max(1L, toLong(value(r, "pageSize"), 10));
        std::vector<json> hits;
        {
            std::lock_guard lock(mutex_);
            for (const auto& m : data_.value("messages", json::array()))
                if (numberOf(m, "type") == type) hits.push_back(m);
        }
        json list = json::array();
        for (long i = (pageNo - 1) * pageSize; i < pageNo * pageSize && i < static_cast<long>(hits.size()); ++i) {
            // Works on a copy, because getMsgDetails.do still needs the "intro" that is removed
            // here.
            json m = hits[static_cast<std::size_t>(i)];
            m.erase("intro");
            m.erase("type");
            list.push_back(m);
        }
        return answer("/app/getMsgList.do", r, json{{"msglist", list}});
    });
    answered("/app/getMsgDetails.do", [this](const RecordedRequest& r) {
        long id = toLong(value(r, "infoid"), -1);
        json found = json::object();
        {
            std::lock_guard lock(mutex_);
            for (const auto& m : data_.value("messages", json::array()))
                if (numberOf(m, "id") == id)
                    found = json{{"title", m.value("title", "")},
                                 {"createtime", m.value("createtime", 0)},
                                 {"intro", m.value("intro", "")},
                                 {"showpic", ""}};
        }
        return answer("/app/getMsgDetails.do", r, found);
    });
    types("/app/supplyTypeList.do", "supplyTypes", "supplyTypeList");
    list("/app/supplyList.do", "supplies", "supplyList", 2);
    detail("/app/supplyDetails.do", "supplies", "supplyid");
    types("/app/askbuyTypeList.do", "askbuyTypes", "infotypeList");
    list("/app/askbuyList.do", "askbuys", "askbuyList", 2);
    detail("/app/askbuyDetails.do", "askbuys", "askbuyid");
    types("/app/merchantTypeList.do", "merchantTypes", "merchantTypeList");
    list("/app/merchantList.do", "merchants", "merchantList", 2);
    detail("/app/merchantDetails.do", "merchants", "merchantid");
    answered("/app/getMores.do", [this](const RecordedRequest& r) {
        std::string page;
        {
            std::lock_guard lock(mutex_);
            page = data_.value("mores", "<html><body></body></html>");
        }
        // The null body only carries the fault, delay and headers. It is written as "null", four
        // characters, so the truncated fault cuts the page sent in its place after 2 bytes.
        auto res = answer("/app/getMores.do", r, json());
        // Error statuses and the generated huge body go out as answer made them; a page put in
        // there would undo the fault.
        if (res.status == 200 && !res.generatedBodySize) {
            // The faults that rewrite JSON have none to rewrite here: they serve the page. An empty
            // answer stays empty.
            if (!res.body.empty()) res.body = page;
            res.contentType = "text/html; charset=utf-8";
        }
        return res;
    });
    answered("/app/getMoresDetails.do", [this](const RecordedRequest& r) {
        json body;
        {
            std::lock_guard lock(mutex_);
            body = json{{"showzepinfo", data_.value("moreDetails", json::object())}};
        }
        return answer("/app/getMoresDetails.do", r, body);
    });
    // Registered directly and not through answered, so faults and delays do not reach this page.
    server_.get("/app/getWapShare.do", [](const RecordedRequest& r) {
        Response res = Response::text("<html><body><h1>分享 " + r.query + "</h1></body></html>");
        res.contentType = "text/html; charset=utf-8";
        return res;
    });
    // The app's download page, where a share text's link leads: "app-" and the tenant id.
    server_.get("/apps/*", [this](const RecordedRequest& r) {
        // Built for each request, since a new data set may bring another tenant id; a page for any
        // other id answers 404.
        std::string page = std::string(kAppPagePath) + "app-";
        {
            std::lock_guard lock(mutex_);
            page += std::to_string(tenantId());
        }
        if (r.path != page) return Response::text("not found", 404);
        Response res = Response::text(
            "<html><head><meta charset=\"utf-8\"></head><body><h1>客户端下载</h1>"
            "<p>在应用商店搜索本应用即可下载。</p></body></html>");
        res.contentType = "text/html; charset=utf-8";
        return res;
    });
    server_.get("/web/info_shareDetail.do", [](const RecordedRequest&) {
        Response res = Response::text("<html><body>分享详情</body></html>");
        res.contentType = "text/html; charset=utf-8";
        return res;
    });
    answered("/stats/app/statevent.do", [this](const RecordedRequest& r) {
        return answer("/stats/app/statevent.do", r, json{{"result", "ok"}});
    });
    answered("/cn/lookup", [this](const RecordedRequest& r) {
        json store;
        {
            std::lock_guard lock(mutex_);
            // Serves what the store variants or setStoreAnswer put there; without a "store" the
            // answer is {}, with no "resultCount" at all.
            store = data_.value("store", json::object());
        }
        return answer("/cn/lookup", r, store);
    });
    // The request layer's forms have no caller yet: any form to the tenant is taken and recorded.
    server_.post("/app/*", [this](const RecordedRequest& r) { return answer(r.path, r, json{{"result", "succeed"}}); });
    // Pictures of the data set and the image host's generated ones, with its faults.
    server_.get("/images/*",
                [](const RecordedRequest& r) { return ImageHost::answer(r, dataDirectory() + "/images"); });
}

}  // namespace fakes
