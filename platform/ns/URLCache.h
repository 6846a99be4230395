// The URL loading system's disk cache: one header file and one body file per address in a folder of
// the sandbox's caches. Each file is written through a rename, body first, so a reader sees a whole
// entry or none; a header file that does not parse counts as absent. Any thread (one lock).
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/URLRequest.h"
#include "platform/ns/URLResponse.h"

namespace ns {

struct CachedURLResponse {
    Ref<HTTPURLResponse> response;
    Ref<Data> data;
    double storedAt = 0;  // seconds since 1970
};

class URLCache : public Object {
  public:
    /// Under the caches folder, "URLCache"; made on first use.
    static Ref<URLCache> sharedURLCache();
    static void setSharedURLCache(const Ref<URLCache>& cache);
    explicit URLCache(std::string path);

    std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request) const;
    /// Stores a GET's 200 answer unless its Cache-Control says no-store. The files are the owner's
    /// only: addresses and answers may carry credentials.
    void storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request);
    /// Whether storeCachedResponse would keep the answer.
    static bool isStorable(const CachedURLResponse& cached, const URLRequest& request);
    void removeCachedResponseForRequest(const URLRequest& request);
    void removeAllCachedResponses();
    /// Fresh by the answer's max-age (or Expires) at the time of the call.
    static bool isFresh(const CachedURLResponse& cached, double now);

    const std::string& path() const { return path_; }
    std::string className() const override { return "NSURLCache"; }

  private:
    std::string fileBase(const URLRequest& request) const;

    mutable std::mutex mutex_;
    std::string path_;
};

}  // namespace ns
