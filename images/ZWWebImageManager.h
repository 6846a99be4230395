// Hands the image of a URL to any number of delegates: asks the image cache first (memory, then disk
// off the main thread), runs at most one downloader per URL, fans its events out to every delegate
// waiting for that URL, stores finished images and remembers URLs whose bytes were no image. Main
// thread only; every delegate call and block runs there. Delegates are held strongly while their
// request is pending and matched by identity; they may call the manager again from a callback.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "images/ZWImageCache.h"
#include "images/ZWWebImageDownloader.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/URL.h"

class ZWWebImageManager;

enum ZWWebImageOptions : unsigned {
    ZWWebImageRetryFailed = 1,
    ZWWebImageLowPriority = 2,
    ZWWebImageCacheMemoryOnly = 4,
    ZWWebImageProgressiveDownload = 8,
};

/// An address given as a URL or as text; text that does not parse is nil.
struct WebImageURL {
    WebImageURL() = default;
    WebImageURL(std::nullptr_t) {}
    WebImageURL(ns::Ref<ns::URL> url) : url(std::move(url)) {}
    WebImageURL(const std::string& text) : text(text) {}
    WebImageURL(const char* text) : text(text ? std::optional<std::string>(text) : std::nullopt) {}
    ns::Ref<ns::URL> resolve() const;

    ns::Ref<ns::URL> url;
    std::optional<std::string> text;
};

using WebImageSuccess = std::function<void(const ns::Ref<ui::Image>&)>;
using WebImageFailure = std::function<void(const ns::Ref<ns::Error>&)>;

/// Every method is optional; `userInfo` is nil when the caller gave none.
class ZWWebImageManagerDelegate {
  public:
    virtual ~ZWWebImageManagerDelegate() = default;
    virtual void didProgressWithPartialImageForURL(ZWWebImageManager&, const ns::Ref<ui::Image>&,
                                                   const ns::Ref<ns::URL>&) {}
    virtual void didProgressWithPartialImageForURLUserInfo(ZWWebImageManager&, const ns::Ref<ui::Image>&,
                                                           const ns::Ref<ns::URL>&, const ns::Ref<ns::Dictionary>&) {}
    virtual void didFinishWithImage(ZWWebImageManager&, const ns::Ref<ui::Image>&) {}
    virtual void didFinishWithImageForURL(ZWWebImageManager&, const ns::Ref<ui::Image>&, const ns::Ref<ns::URL>&) {}
    virtual void didFinishWithImageForURLUserInfo(ZWWebImageManager&, const ns::Ref<ui::Image>&,
                                                  const ns::Ref<ns::URL>&, const ns::Ref<ns::Dictionary>&) {}
    virtual void didFailWithError(ZWWebImageManager&, const ns::Ref<ns::Error>&) {}
    virtual void didFailWithErrorForURL(ZWWebImageManager&, const ns::Ref<ns::Error>&, const ns::Ref<ns::URL>&) {}
    virtual void didFailWithErrorForURLUserInfo(ZWWebImageManager&, const ns::Ref<ns::Error>&, const ns::Ref<ns::URL>&,
                                                const ns::Ref<ns::Dictionary>&) {}
};

class ZWWebImageManager final : public ns::Object, public ZWImageCacheDelegate, public ZWWebImageDownloaderDelegate {
  public:
    using Delegate = std::shared_ptr<ZWWebImageManagerDelegate>;
    using CacheKeyFilter = std::function<std::string(const ns::Ref<ns::URL>&)>;

    static ns::Ref<ZWWebImageManager> sharedManager();
    /// Forgets the shared manager (its failed list with it); the next use makes a new one.
    static void resetForTesting();

    std::string cacheKeyForURL(const ns::Ref<ns::URL>& url) const;
    ns::Ref<ui::Image> imageWithURL(const WebImageURL& url);

    void downloadWithURL(const WebImageURL& url, const Delegate& delegate, unsigned options = 0,
                         const ns::Ref<ns::Dictionary>& userInfo = nullptr, WebImageSuccess success = {},
                         WebImageFailure failure = {});
    void downloadWithURLRetryFailed(const WebImageURL& url, const Delegate& delegate, bool retryFailed,
                                    bool lowPriority = false) {
        downloadWithURL(url, delegate, (retryFailed ? 1u : 0u) | (lowPriority ? 2u : 0u));
    }
    void downloadWithURL(const WebImageURL& url, const Delegate& delegate, unsigned options, WebImageSuccess success,
                         WebImageFailure failure) {
        downloadWithURL(url, delegate, options, nullptr, std::move(success), std::move(failure));
    }
    void cancelForDelegate(const ZWWebImageManagerDelegate* delegate);

    void setCacheKeyFilter(CacheKeyFilter filter) { cacheKeyFilter_ = std::move(filter); }
    const CacheKeyFilter& cacheKeyFilter() const { return cacheKeyFilter_; }

    /// True when a request for the URL with these options would be dropped without an answer.
    bool wouldIgnoreURL(const WebImageURL& url, unsigned options) const;
    bool hasPendingRequestsForDelegate(const ZWWebImageManagerDelegate* delegate) const;
    /// True while any lookup, download or decode has not answered (each holds the activity count too).
    bool isBusy() const;
    bool isFailedURL(const ns::Ref<ns::URL>& url) const;
    std::size_t downloaderCount() const { return downloaderForURL_.size(); }

    // As the cache's and the downloaders' delegate.
    void imageCacheDidFindImage(ZWImageCache&, const ns::Ref<ui::Image>& image, const std::string& key,
                                const ns::Id& userInfo) override;
    void imageCacheDidNotFindImageForKey(ZWImageCache&, const std::optional<std::string>& key,
                                         const ns::Id& userInfo) override;
    bool wantsPartialImages() const override { return true; }
    void imageDownloaderDidUpdatePartialImage(ZWWebImageDownloader& downloader,
                                              const ns::Ref<ui::Image>& image) override;
    void imageDownloaderDidFinishWithImage(ZWWebImageDownloader& downloader, const ns::Ref<ui::Image>& image) override;
    void imageDownloaderDidFailWithError(ZWWebImageDownloader& downloader, const ns::Ref<ns::Error>& error) override;

    ZWWebImageManager() = default;
    /// Ends the loads still running: nobody is left to hear them.
    ~ZWWebImageManager() override;
    std::string className() const override { return "ZWWebImageManager"; }

    /// One request: who waits, for what, how, and the blocks to run.
    struct RequestInfo final : ns::Object {
        Delegate delegate;
        ns::Ref<ns::URL> url;
        unsigned options = 0;
        ns::Ref<ns::Dictionary> userInfo;
        WebImageSuccess success;
        WebImageFailure failure;
        /// The cache asked first, where a downloaded image is stored: the shared one of the request's start.
        ns::Ref<ZWImageCache> cache;
    };

  private:
    /// The entry of the cache lists that is this very request; none once it was cancelled, also when the
    /// same delegate has since asked again for the same address.
    std::optional<std::size_t> indexOfRequestWaitingForCache(const RequestInfo& info) const;
    void eraseCacheEntry(std::size_t index);
    /// Takes out the entries of a downloader, newest first, each just before it is handled.
    void forEachEntryOf(const ZWWebImageDownloader& downloader, const std::function<void(const RequestInfo&)>& fn,
                        bool remove);
    void forgetDownloader(const ZWWebImageDownloader& downloader);
    void callFinish(const RequestInfo& info, const ns::Ref<ui::Image>& image);
    void callFailure(const RequestInfo& info, const ns::Ref<ns::Error>& error);
    /// Holds the activity token while a request waits for its lookup or download; each method that
    /// changes the waiting lists settles it on the way out, after the calls it made.
    struct Settle {
        explicit Settle(ZWWebImageManager& manager);
        ~Settle();
        ZWWebImageManager& manager;
        ns::Id keep;  // a delegate may let go of the last other hold on the manager
    };

    std::vector<Delegate> cacheDelegates_;
    std::vector<ns::Ref<ns::URL>> cacheURLs_;
    std::vector<ns::Ref<RequestInfo>> cacheInfo_;  // the request of each entry, matched by identity
    std::vector<ns::Ref<RequestInfo>> downloadInfo_;
    std::vector<Delegate> downloadDelegates_;
    std::vector<ns::Ref<ZWWebImageDownloader>> downloaders_;
    std::unordered_map<std::string, ns::Ref<ZWWebImageDownloader>> downloaderForURL_;
    std::vector<ns::Ref<ns::URL>> failedURLs_;
    CacheKeyFilter cacheKeyFilter_;
    ns::Activity::Token waiting_;  // while a delegate waits: a run waits for its picture
};
