// What a request talks to: its owner's callbacks (delegate or queue), progress indicators and the
// response cache. Every method of a delegate is called on the main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"
#include "platform/ns/Selector.h"
#include "platform/ns/URL.h"

class ZRHTTPRequest;

/// The owner's callbacks. A request calls the selectors it was given (requestFinished: and so on by
/// default): respondsToSelector says which this delegate answers, performSelector runs one. The
/// stock implementation answers the default selectors with the virtual methods below; a delegate
/// that takes the body piece by piece (request:didReceiveData:) or confirms redirects
/// (request:willRedirectToURL:) says so in respondsToSelector, since answering those changes what
/// the request does.
class ZRHTTPRequestDelegate {
  public:
    virtual ~ZRHTTPRequestDelegate() = default;

    virtual bool respondsToSelector(const ns::Selector& selector) const;
    /// `argument`: the headers, the new URL or the data, per selector; nil for the others.
    virtual void performSelector(const ns::Selector& selector, const ns::Ref<ZRHTTPRequest>& request,
                                 const ns::Id& argument);

    virtual void requestStarted(const ns::Ref<ZRHTTPRequest>&) {}
    virtual void requestDidReceiveResponseHeaders(const ns::Ref<ZRHTTPRequest>&, const ns::Ref<ns::Dictionary>&) {}
    virtual void requestWillRedirectToURL(const ns::Ref<ZRHTTPRequest>&, const ns::Ref<ns::URL>&) {}
    virtual void requestRedirected(const ns::Ref<ZRHTTPRequest>&) {}
    virtual void requestFinished(const ns::Ref<ZRHTTPRequest>&) {}
    virtual void requestFailed(const ns::Ref<ZRHTTPRequest>&) {}
    virtual void requestDidReceiveData(const ns::Ref<ZRHTTPRequest>&, const ns::Ref<ns::Data>&) {}
};

/// Progress indicators and the queue (their calls come with progress reporting).
class ZRProgressDelegate {
  public:
    virtual ~ZRProgressDelegate() = default;
};

/// The response cache as the request core uses it.
class ZRCacheDelegate {
  public:
    virtual ~ZRCacheDelegate() = default;
    virtual int defaultCachePolicy() const = 0;
    virtual bool canUseCachedDataForRequest(ZRHTTPRequest& request) = 0;
    virtual ns::Ref<ns::Dictionary> cachedResponseHeadersForURL(const ns::Ref<ns::URL>& url) = 0;
    virtual std::optional<std::string> pathToCachedResponseDataForURL(const ns::Ref<ns::URL>& url) = 0;
    virtual ns::Ref<ns::Data> cachedResponseDataForURL(const ns::Ref<ns::URL>& url) = 0;
    virtual void storeResponseForRequest(ZRHTTPRequest& request, double maxAge) = 0;
    virtual void updateExpiryForRequest(ZRHTTPRequest& request, double maxAge) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};

// Cache policy bits the request core reads.
inline constexpr int ZRAskServerIfModifiedWhenStaleCachePolicy = 4;
inline constexpr int ZRAskServerIfModifiedCachePolicy = 8;
inline constexpr int ZRFallbackToCacheIfLoadFailsCachePolicy = 64;
