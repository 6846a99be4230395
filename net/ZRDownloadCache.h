// The disk response cache: one header file and one body file per address, in a session store (emptied
// with the session) and a permanent store under one folder. The request core asks it on the network
// thread, the app on the main thread; every method that touches the storage path or the files holds
// the recursive access lock. A folder that cannot be made or read never throws: the cache logs the
// named error, returns it, and runs without a disk cache.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestProtocols.h"
#include "platform/ns/Date.h"
#include "platform/ns/Error.h"

// Cache policy bits beside those the request core reads itself.
inline constexpr int ZRUseDefaultCachePolicy = 0;
inline constexpr int ZRDoNotReadFromCacheCachePolicy = 1;
inline constexpr int ZRDoNotWriteToCacheCachePolicy = 2;
inline constexpr int ZROnlyLoadIfNotCachedCachePolicy = 16;
inline constexpr int ZRDontLoadCachePolicy = 32;

// Storage policies.
inline constexpr int ZRCacheForSessionDurationCacheStoragePolicy = 0;
inline constexpr int ZRCachePermanentlyCacheStoragePolicy = 1;

inline constexpr const char* kZRDownloadCacheErrorDomain = "ZRDownloadCacheErrorDomain";
/// userInfo key of a cache error: its name ("FileExistsAtCachePath" and so on).
inline constexpr const char* kZRDownloadCacheErrorNameKey = "ZRDownloadCacheErrorName";

enum ZRDownloadCacheErrorType : long {
    ZRFileExistsAtCachePathError = 1,
    ZRFailedToCreateCacheDirectoryError = 2,
    ZRFailedToTraverseCacheDirectoryError = 3,
    ZRFailedToRemoveCacheFileError = 4,
};

class ZRDownloadCache : public ZRCacheDelegate {
  public:
    using Source = std::function<std::shared_ptr<ZRDownloadCache>()>;

    ZRDownloadCache();

    /// What the source set last answers (the installed environment's cache); without a source, the
    /// process's own cache, made once in the app home's caches folder of its first use. Any thread.
    static std::shared_ptr<ZRDownloadCache> sharedCache();
    /// sharedCache() answers from `source` from now on (empty: the process's own cache again); returns the
    /// source it replaces. A request keeps the cache it was made with whatever is set later.
    static Source exchangeSharedSource(Source source);
    /// A new cache whose storage path is "ZRHTTPRequestCache" in `cachesFolder`.
    static std::shared_ptr<ZRDownloadCache> cacheInFolder(const std::string& cachesFolder);
    /// Tests: the process's own cache is forgotten (and dropped as the request engine's default cache);
    /// whoever still holds it keeps it. The next use makes a new one.
    static void resetForTesting();

    std::optional<std::string> storagePath() const;
    /// Makes the folder and its two stores and empties the session store. On failure the error is
    /// logged and returned, and the cache has no storage path (it stores and serves nothing).
    ns::Ref<ns::Error> setStoragePath(const std::optional<std::string>& path);
    int defaultCachePolicy() const override;
    /// 0 stores 4.
    void setDefaultCachePolicy(int policy);
    bool shouldRespectCacheControlHeaders() const { return shouldRespectCacheControlHeaders_; }
    void setShouldRespectCacheControlHeaders(bool b) { shouldRespectCacheControlHeaders_ = b; }

    void storeResponseForRequest(ZRHTTPRequest& request, double maxAge) override;
    void updateExpiryForRequest(ZRHTTPRequest& request, double maxAge) override;
    ns::Ref<ns::Date> expiryDateForRequest(const ZRHTTPRequest& request, double maxAge) const;

    /// nil when absent or when the header file does not parse as a dictionary.
    ns::Ref<ns::Dictionary> cachedResponseHeadersForURL(const ns::Ref<ns::URL>& url) override;
    ns::Ref<ns::Data> cachedResponseDataForURL(const ns::Ref<ns::URL>& url) override;
    std::optional<std::string> pathToCachedResponseHeadersForURL(const ns::Ref<ns::URL>& url);
    std::optional<std::string> pathToCachedResponseDataForURL(const ns::Ref<ns::URL>& url) override;
    /// The session store's copy when there is one, else the permanent store's.
    std::optional<std::string> pathToFile(const std::string& fileName);
    std::optional<std::string> pathToStoreCachedResponseHeadersForRequest(const ZRHTTPRequest& request);
    std::optional<std::string> pathToStoreCachedResponseDataForRequest(const ZRHTTPRequest& request);

    void removeCachedDataForURL(const ns::Ref<ns::URL>& url);
    void removeCachedDataForRequest(const ZRHTTPRequest& request);

    bool isCachedDataCurrentForRequest(ZRHTTPRequest& request);
    bool canUseCachedDataForRequest(ZRHTTPRequest& request) override;

    void clearCachedResponsesForStoragePolicy(int storagePolicy) override;
    /// The same, returning the logged error (nil when all went well).
    ns::Ref<ns::Error> clearCachedResponses(int storagePolicy);

    static bool serverAllowsResponseCachingForRequest(const ZRHTTPRequest& request);
    /// MD5 of the address (one trailing "/" removed) in upper-case hex; nil for an empty address.
    static std::optional<std::string> keyForURL(const ns::Ref<ns::URL>& url);
    /// The body file's extension for an address: its path's, or "html" for none and for scripts.
    static std::string fileExtensionForURL(const ns::Ref<ns::URL>& url);

  private:
    struct RequestFacts {
        ns::Ref<ns::URL> url;
        int policy = 0;
        int status = 0;
        bool hasHeaders = false;
        bool complete = false;
        std::optional<std::string> etag, lastModified;
    };
    static RequestFacts factsOf(const ZRHTTPRequest& request);
    bool isCurrent(const RequestFacts& facts);
    std::optional<std::string> storeFolder(int storagePolicy) const;
    /// Reads a header file; nil when it does not parse.
    static ns::Ref<ns::Dictionary> readHeaderFile(const std::string& path);
    static void writeHeaderFile(const ns::Ref<ns::Dictionary>& headers, const std::string& path);
    ns::Ref<ns::Error> makeFolders(const std::string& path);
    ns::Ref<ns::Error> report(long code, const char* name, const std::string& reason);

    mutable std::recursive_mutex accessLock_;
    std::optional<std::string> storagePath_;
    int defaultCachePolicy_ = ZRAskServerIfModifiedWhenStaleCachePolicy;
    bool shouldRespectCacheControlHeaders_ = true;
};
