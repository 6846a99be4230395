// The demo tenant: the tenant server's endpoints, the statistics server, the store lookup and an
// image host, on one fake server, answering from a JSON data set (the demo set in data/, or a small
// one a test loads). It records every request with its raw query and the values decoded once and
// twice (addresses built by the request layer are escaped twice), and serves answer variants and
// faults that tests and scripted runs choose. Handlers run on the server's threads; setters are
// safe to call while it runs.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"

namespace fakes {

struct TenantRequest {
    std::string path;
    std::string rawQuery;
    std::map<std::string, std::string> once;   // each value percent-decoded once
    std::map<std::string, std::string> twice;  // and once more
};

class TenantServer {
  public:
    /// What an answer can be made into. Every answer is otherwise an HTTP 200 JSON body.
    enum class Fault {
        None,
        NotJSON,
        ArrayInsteadOfObject,
        NullValues,
        WrongTypes,
        Status404,
        Status500,
        Drop,
        Huge,
        Empty,      // a 200 with no body at all
        Truncated,  // the length of the whole body announced, its first half sent, then the connection closed
        HalfJSON,   // a complete exchange whose body is the JSON cut off halfway
    };
    /// The initialisation answer's variants.
    enum class InitVariant { Normal, WithoutServer, ForceUpdate, EmptyShareKeys };

    /// The demo data set in fakes/tenant/data.
    static nlohmann::json demoData();
    static std::string dataDirectory();
    /// The demo data set shaped for one need of the tests and scripted runs:
    ///   "total-7", "exactly-10": every list (and each kind of message) cut to its first 7 or 10 records;
    ///   "without-titles": every other record of each list (the first, third, ...) has no "title";
    ///   "empty-lists": the information, supply, purchase-request and merchant lists hold no record;
    ///   "null-totalcount": every list answer carries "totalcount": null (stored as such in the set);
    ///   "store-1.2.1", "store-1.2.0", "store-1.2", "store-1.10": the store lookup answers one record of that
    ///   version; "store-none": "resultCount" 0 and no record; "store-two": "resultCount" 2 with versions 1.2
    ///   and 1.3; "store-null-notes": one record of version 1.3 whose "releaseNotes" is null; "store-newer": one
    ///   record of version 1.3, newer than the bundle's 1.0 (the demo set's record carries 1.0);
    ///   "banners-0", "banners-1": no banner record or only the first; "no-categories": an empty information
    ///   category list; "totalcount-20": every list answer says "totalcount" 20; "long-title": the first
    ///   information item's title is 600 characters long; "html-title": it holds HTML tags and an entity;
    ///   "no-merchant-types": the merchant category answer holds null; "more-600x400", "more-200x100",
    ///   "more-broken", "more-slow": the more detail's picture is that one (the slow one arrives after 3 s).
    /// Null for an unknown name.
    static nlohmann::json variantData(const std::string& name);
    static std::vector<std::string> variantNames();

    explicit TenantServer(nlohmann::json data = demoData());
    ~TenantServer();

    int start();
    void stop();
    std::string baseURL() const { return server_.baseURL(); }
    /// The statistics address and the store-lookup prefix this server answers.
    std::string statisticsURL() const { return baseURL() + "/stats"; }
    std::string storeLookupPrefix() const { return baseURL() + "/cn/lookup?id="; }
    /// The folder of the app's download page: a share text's link is it, "app-" and the tenant id.
    static constexpr const char* kAppPagePath = "/apps/";
    std::string appPageURL() const { return baseURL() + kAppPagePath; }
    int tenantId() const;

    void setFault(const std::string& path, Fault fault);
    void setDelay(const std::string& path, std::chrono::milliseconds delay);
    void setInitVariant(InitVariant variant);
    /// The four list styles of the initialisation answer.
    void setListStyles(int style);
    /// ETag and Last-Modified on JSON answers (off: no cache headers at all).
    void setCacheHeaders(bool on);
    /// Replaces the store lookup's answer.
    void setStoreAnswer(nlohmann::json answer);
    /// Replaces the whole data set (a stored "totalcount" replaces the counted one in list answers).
    void setData(nlohmann::json data);
    /// Applies a scripted run's choices: {"init": "without-server" | "force-update" | "empty-share-keys",
    /// "listStyle": n, "delays": {path: ms}, "faults": {path: "not-json" | "array" | "nulls" |
    /// "wrong-types" | "404" | "500" | "drop" | "huge" | "empty" | "truncated" | "half-json"}, "cacheHeaders": bool,
    /// "variant": a name of variantData}. False, changing nothing, for an unknown key, name or path, a value of the
    /// wrong shape or a delay outside 0 to kMaxDelayMillis, with one line naming the first in *problem (when given); a
    /// path refused comes with the paths the tenant answers.
    bool configure(const nlohmann::json& options, std::string* problem = nullptr);
    // Two minutes: past the longest time-out of the app (the more page's 60 s), well inside a run.
    static constexpr long long kMaxDelayMillis = 120000;
    /// The fault names "faults" takes ("none" clears a path's fault).
    static std::vector<std::string> faultNames();

    std::vector<TenantRequest> requests() const;
    std::vector<TenantRequest> requestsFor(const std::string& path) const;
    /// Every request as received, with its method, headers and body (forms).
    std::vector<RecordedRequest> rawRequests() const { return server_.requests(); }
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
        return server_.waitForRequests(n, timeout);
    }
    void clearRequests() { server_.clearRequests(); }
    /// Keeps only the n most recent requests (0: every one); see FakeServer.
    void keepRecentRequests(std::size_t n) { server_.keepRecentRequests(n); }

    static std::string percentDecode(const std::string& s);

    /// Where the data set says "{SINA}": the microblog platform's address (the demo's in-process fake).
    void setSinaBase(const std::string& url);

  private:
    Response answer(const std::string& path, const RecordedRequest& r, nlohmann::json body);
    nlohmann::json page(const std::string& key, const RecordedRequest& r, int defaultType);
    std::string value(const RecordedRequest& r, const std::string& name) const;
    void setUpRoutes();

    FakeServer server_;
    nlohmann::json data_;
    mutable std::mutex mutex_;
    std::string sinaBase_ = "http://127.0.0.1:9";  // nothing listens there until the demo says
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::vector<std::string> answeredPaths_;  // the paths faults and delays reach, in the order served
    InitVariant initVariant_ = InitVariant::Normal;
    int listStyle_ = -1;
    bool cacheHeaders_ = false;
};

}  // namespace fakes
