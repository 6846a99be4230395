/*
 * Carries each request through two stages, each kept in its own set of three parallel vectors.
 * downloadWithURL enters it in the cache lists and queries the cache; a hit answers it, while a
 * miss moves it to the download lists, where it joins the downloader already running for its
 * address or starts one. A final answer takes the entry out of its lists before the delegate hears
 * of it, so a callback may request or cancel without disturbing the entry being handled.
 * Cancelling just removes entries, and a late cache answer is recognised by its RequestInfo no
 * longer being listed.
 */
#include "images/ZWWebImageManager.h"

#include <algorithm>

#include "platform/ns/ResetHooks.h"

namespace {

// Held for the whole process and never destroyed at exit: the notification centre and the worker
// pool it relies on may be gone by then.
ns::Ref<ZWWebImageManager>& sharedSlot() {
    static auto* shared = new ns::Ref<ZWWebImageManager>();
    return *shared;
}

bool sameURL(const ns::Ref<ns::URL>& a, const ns::Ref<ns::URL>& b) { return ns::isEqual(a, b); }

}  // namespace

// A URL wins over text when both are set; with neither, the result is null, which callers treat as
// nothing to load.
ns::Ref<ns::URL> WebImageURL::resolve() const {
    if (url) return url;
    if (!text) return nullptr;
    return ns::URL::withString(*text);
}

ns::Ref<ZWWebImageManager> ZWWebImageManager::sharedManager() {
    auto& shared = sharedSlot();
    if (!shared) shared = std::make_shared<ZWWebImageManager>();
    return shared;
}

// Drops only the slot's own hold: code that still keeps the old manager goes on using it, apart
// from the one sharedManager() makes next.
void ZWWebImageManager::resetForTesting() { sharedSlot().reset(); }

ZWWebImageManager::~ZWWebImageManager() {
    // A downloader's load keeps the downloader and the requests it carries (their delegates, the views they
    // feed) until it ends; an answer that never comes would keep them for good.
    for (const auto& [address, downloader] : downloaderForURL_) downloader->cancel();
}

// lock() gives null instead of throwing when no shared pointer owns the manager; nothing is kept
// then, and the owner must outlive the call.
ZWWebImageManager::Settle::Settle(ZWWebImageManager& manager)
    : manager(manager), keep(manager.weak_from_this().lock()) {}

// The body runs before the members are destroyed, so keep still holds the manager while waiting_
// changes. A token is begun only when none is held, so a request made from inside a callback, with
// a Settle of its own, does not begin a second one.
ZWWebImageManager::Settle::~Settle() {
    if (manager.cacheDelegates_.empty() && manager.downloadDelegates_.empty())
        manager.waiting_.reset();
    else if (!manager.waiting_)
        manager.waiting_ = ns::Activity::begin("web images loading");
}

// Lookup and storing both build their key here, so a filter must give the same key for the same
// URL each time, or stored images are not found again. A null URL gives an empty key without
// reaching the filter.
std::string ZWWebImageManager::cacheKeyForURL(const ns::Ref<ns::URL>& url) const {
    if (!url) return {};
    if (cacheKeyFilter_) return cacheKeyFilter_(url);
    return url->absoluteString();
}

ns::Ref<ui::Image> ZWWebImageManager::imageWithURL(const WebImageURL& address) {
    auto url = address.resolve();
    if (!url) return nullptr;
    return ZWImageCache::sharedImageCache()->imageFromKey(cacheKeyForURL(url));
}

bool ZWWebImageManager::isFailedURL(const ns::Ref<ns::URL>& url) const {
    return std::any_of(failedURLs_.begin(), failedURLs_.end(), [&](const auto& u) { return sameURL(u, url); });
}

bool ZWWebImageManager::wouldIgnoreURL(const WebImageURL& address, unsigned options) const {
    auto url = address.resolve();
    // Must agree with the early returns of downloadWithURL, as the prefetcher asks here first and
    // counts an ignored address as answered. For a failed URL, options 2 (low priority) is
    // ignored, while 3 (low priority and retry) goes through.
    return !url || (!(options & ZWWebImageRetryFailed) && isFailedURL(url));
}

void ZWWebImageManager::downloadWithURL(const WebImageURL& address, const Delegate& delegate, unsigned options,
                                        const ns::Ref<ns::Dictionary>& userInfo, WebImageSuccess success,
                                        WebImageFailure failure) {
    // Declared first so that it is destroyed last, on the early returns too, and sees the lists as
    // the call leaves them.
    Settle settle{*this};
    auto url = address.resolve();
    // Dropped silently: neither the delegate nor the failure block hears of it. This also
    // guarantees that no listed entry has a null delegate, which callFinish and callFailure rely
    // on when they dereference it.
    if (!url || !delegate) return;
    if (!(options & ZWWebImageRetryFailed) && isFailedURL(url)) return;
    auto info = std::make_shared<RequestInfo>();
    info->delegate = delegate;
    info->url = url;
    info->options = options;
    info->userInfo = userInfo;
    info->success = std::move(success);
    info->failure = std::move(failure);
    info->cache = ZWImageCache::sharedImageCache();
    // Entered before the query, because the answer is matched against these lists: one arriving
    // while the query call is still running would otherwise be taken for a cancelled request.
    cacheDelegates_.push_back(delegate);
    cacheURLs_.push_back(url);
    cacheInfo_.push_back(info);
    auto me = std::static_pointer_cast<ZWWebImageManager>(self());
    info->cache->queryDiskCacheForKey(cacheKeyForURL(url), me, info);
}

std::optional<std::size_t> ZWWebImageManager::indexOfRequestWaitingForCache(const RequestInfo& info) const {
    // By the request itself, not by delegate and address: a view given the same address twice has a
    // cancelled first request whose answer would otherwise be taken for the live second one's (the
    // first's blocks running, the second's never).
    for (std::size_t i = 0; i < cacheInfo_.size(); ++i)
        if (cacheInfo_[i].get() == &info) return i;
    return std::nullopt;
}

// The three cache vectors share one index per request, so they shrink together; erasing from only
// one would pair later requests with the wrong delegate.
void ZWWebImageManager::eraseCacheEntry(std::size_t index) {
    const auto at = std::ptrdiff_t(index);
    cacheDelegates_.erase(cacheDelegates_.begin() + at);
    cacheURLs_.erase(cacheURLs_.begin() + at);
    cacheInfo_.erase(cacheInfo_.begin() + at);
}

// Calls go from the least to the most detailed, then the block. Each of them runs even if an
// earlier one cancels, since the entry has already left the lists; the caller's hold on info keeps
// the delegate alive throughout.
void ZWWebImageManager::callFinish(const RequestInfo& info, const ns::Ref<ui::Image>& image) {
    auto& d = *info.delegate;
    d.didFinishWithImage(*this, image);
    d.didFinishWithImageForURL(*this, image, info.url);
    d.didFinishWithImageForURLUserInfo(*this, image, info.url, info.userInfo);
    if (info.success) info.success(image);
}

// The error is null when the download ended without an image or the downloader had no connection,
// so delegates and blocks must accept a null error.
void ZWWebImageManager::callFailure(const RequestInfo& info, const ns::Ref<ns::Error>& error) {
    auto& d = *info.delegate;
    d.didFailWithError(*this, error);
    d.didFailWithErrorForURL(*this, error, info.url);
    d.didFailWithErrorForURLUserInfo(*this, error, info.url, info.userInfo);
    if (info.failure) info.failure(error);
}

void ZWWebImageManager::imageCacheDidFindImage(ZWImageCache&, const ns::Ref<ui::Image>& image, const std::string&,
                                               const ns::Id& userInfo) {
    Settle settle{*this};
    auto info = ns::asRef<RequestInfo>(userInfo);
    if (!info) return;
    auto index = indexOfRequestWaitingForCache(*info);
    if (!index) return;  // cancelled meanwhile
    // Out before the call: the delegate may ask again or cancel from inside it.
    eraseCacheEntry(*index);
    auto keep = std::static_pointer_cast<ZWWebImageManager>(self());
    callFinish(*info, image);
}

void ZWWebImageManager::imageCacheDidNotFindImageForKey(ZWImageCache&, const std::optional<std::string>&,
                                                        const ns::Id& userInfo) {
    Settle settle{*this};
    auto info = ns::asRef<RequestInfo>(userInfo);
    if (!info) return;
    auto index = indexOfRequestWaitingForCache(*info);
    if (!index) return;
    eraseCacheEntry(*index);

    const std::string& address = info->url->absoluteString();
    bool low = info->options & ZWWebImageLowPriority;
    ns::Ref<ZWWebImageDownloader> downloader;
    // A request that joins a running downloader does not become its userInfo: the cache and the
    // store options used at the end remain those of the request that created it.
    if (auto it = downloaderForURL_.find(address); it != downloaderForURL_.end()) {
        downloader = it->second;
        downloader->setLowPriority(low);  // the latest request decides
    } else {
        auto me = std::static_pointer_cast<ZWWebImageManager>(self());
        downloader = ZWWebImageDownloader::downloaderWithURL(info->url, me, info, low);
        // A downloader that could not start reported before this request was its entry: answer it here.
        if (!downloader->connection()) {
            callFailure(*info, nullptr);
            return;
        }
        // Registered only once it has a connection, so a later request cannot join a downloader
        // that never started.
        downloaderForURL_[address] = downloader;
    }
    // Switched on but never off: one progressive request is enough, and partial images then go to
    // every entry of this downloader, including those that did not ask for them.
    if ((info->options & ZWWebImageProgressiveDownload) && !downloader->progressive()) downloader->setProgressive(true);
    downloadInfo_.push_back(info);
    downloadDelegates_.push_back(info->delegate);
    downloaders_.push_back(downloader);
}

// Works on a snapshot, because fn may change the lists: a request added meanwhile is not visited,
// and each entry is looked up again before its turn. With downloaders A, B, A, a call for A
// collects index 2, then index 0. The snapshot also keeps each RequestInfo alive after its
// erasure.
void ZWWebImageManager::forEachEntryOf(const ZWWebImageDownloader& downloader,
                                       const std::function<void(const RequestInfo&)>& fn, bool remove) {
    Settle settle{*this};
    std::vector<ns::Ref<RequestInfo>> entries;
    for (std::size_t i = downloaders_.size(); i-- > 0;)
        if (downloaders_[i].get() == &downloader) entries.push_back(downloadInfo_[i]);
    auto keep = std::static_pointer_cast<ZWWebImageManager>(self());
    for (auto& info : entries) {
        // An earlier delegate may have cancelled this entry meanwhile.
        auto it = std::find(downloadInfo_.begin(), downloadInfo_.end(), info);
        if (it == downloadInfo_.end()) continue;
        if (remove) {
            auto i = it - downloadInfo_.begin();
            downloadInfo_.erase(it);
            downloadDelegates_.erase(downloadDelegates_.begin() + i);
            downloaders_.erase(downloaders_.begin() + i);
        }
        fn(*info);
    }
}

void ZWWebImageManager::forgetDownloader(const ZWWebImageDownloader& downloader) {
    // Only its own entry: a newer downloader may serve the URL by now.
    auto it = downloaderForURL_.find(downloader.url()->absoluteString());
    // The caller must hold its own reference to the downloader, as this erase may release the
    // map's.
    if (it != downloaderForURL_.end() && it->second.get() == &downloader) downloaderForURL_.erase(it);
}

void ZWWebImageManager::imageDownloaderDidUpdatePartialImage(ZWWebImageDownloader& downloader,
                                                             const ns::Ref<ui::Image>& image) {
    auto url = downloader.url();
    forEachEntryOf(
        downloader,
        [&](const RequestInfo& info) {
            info.delegate->didProgressWithPartialImageForURL(*this, image, url);
            info.delegate->didProgressWithPartialImageForURLUserInfo(*this, image, url, info.userInfo);
        },
        false);
}

void ZWWebImageManager::imageDownloaderDidFinishWithImage(ZWWebImageDownloader& downloader,
                                                          const ns::Ref<ui::Image>& image) {
    // forgetDownloader and the removal of entries can release the manager's last references to the
    // downloader, which is still used afterwards.
    auto keepDownloader = std::static_pointer_cast<ZWWebImageDownloader>(downloader.self());
    auto creator = ns::asRef<RequestInfo>(downloader.userInfo());
    unsigned options = creator ? creator->options : 0;
    auto url = downloader.url();
    // Store and forget the downloader before any delegate runs, so that one asking again from its
    // callback finds the image (or starts afresh) instead of joining a downloader that has ended.
    forgetDownloader(downloader);
    if (image) {
        // In the cache the lookup asked, even when another has been installed since.
        auto cache = creator && creator->cache ? creator->cache : ZWImageCache::sharedImageCache();
        // The last argument is false when the creating request set ZWWebImageCacheMemoryOnly, for
        // instance with options 6 (2 + 4).
        cache->storeImage(image, downloader.imageData(), cacheKeyForURL(url), !(options & ZWWebImageCacheMemoryOnly));
    } else if (!(options & ZWWebImageRetryFailed) && !isFailedURL(url)) {
        // Reached only when the load ended without an image, and the check above keeps each URL in
        // the list once.
        failedURLs_.push_back(url);
    }
    forEachEntryOf(
        downloader,
        [&](const RequestInfo& info) {
            if (image)
                callFinish(info, image);
            else
                callFailure(info, nullptr);
        },
        true);
}

void ZWWebImageManager::imageDownloaderDidFailWithError(ZWWebImageDownloader& downloader,
                                                        const ns::Ref<ns::Error>& error) {
    auto keepDownloader = std::static_pointer_cast<ZWWebImageDownloader>(downloader.self());
    // Unlike an end without an image, an error does not mark the URL as failed, so a later request
    // for it is accepted without ZWWebImageRetryFailed.
    forgetDownloader(downloader);
    forEachEntryOf(
        downloader, [&](const RequestInfo& info) { callFailure(info, error); }, true);
}

void ZWWebImageManager::cancelForDelegate(const ZWWebImageManagerDelegate* delegate) {
    Settle settle{*this};
    if (!delegate) return;
    // Runs backwards so that an erase shifts only entries already visited.
    for (std::size_t i = cacheDelegates_.size(); i-- > 0;) {
        if (cacheDelegates_[i].get() == delegate) eraseCacheEntry(i);
    }
    for (std::size_t i = downloadDelegates_.size(); i-- > 0;) {
        if (i >= downloadDelegates_.size() || downloadDelegates_[i].get() != delegate) continue;
        auto downloader = downloaders_[i];
        downloadInfo_.erase(downloadInfo_.begin() + std::ptrdiff_t(i));
        downloadDelegates_.erase(downloadDelegates_.begin() + std::ptrdiff_t(i));
        downloaders_.erase(downloaders_.begin() + std::ptrdiff_t(i));
        // Other requests may still wait for this downloader, so only the last to leave cancels it.
        // If the delegate holds entries 0 and 2 of A, B, A, removing 2 still finds A at 0 and goes
        // on; removing 0 finds none and cancels A.
        if (std::find(downloaders_.begin(), downloaders_.end(), downloader) != downloaders_.end()) continue;
        downloader->cancel();
        forgetDownloader(*downloader);
    }
}

// Compares by identity; null gives false, as no null delegate is ever listed.
bool ZWWebImageManager::hasPendingRequestsForDelegate(const ZWWebImageManagerDelegate* delegate) const {
    auto same = [&](const Delegate& d) { return d.get() == delegate; };
    return std::any_of(cacheDelegates_.begin(), cacheDelegates_.end(), same) ||
           std::any_of(downloadDelegates_.begin(), downloadDelegates_.end(), same);
}

// Wider than the waiting lists: cancelling a request removes its entry but does not tell the
// cache, so a lookup may still be running when both lists are empty.
bool ZWWebImageManager::isBusy() const {
    return !cacheDelegates_.empty() || !downloadDelegates_.empty() ||
           ZWImageCache::sharedImageCache()->hasPendingLookups() ||
           ZWWebImageDecoder::sharedImageDecoder()->hasPendingWork();
}

TD_RESET_HOOK("ZWWebImageManager", &ZWWebImageManager::resetForTesting);
