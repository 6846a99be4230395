#include "images/ZWWebImagePrefetcher.h"

#include "platform/ns/Date.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"

namespace {

// Held for the whole process and never destroyed at exit: the notification centre and the worker
// pool it relies on may be gone by then.
ns::Ref<ZWWebImagePrefetcher>& sharedSlot() {
    static auto* shared = new ns::Ref<ZWWebImagePrefetcher>();
    return *shared;
}

}  // namespace

ns::Ref<ZWWebImagePrefetcher> ZWWebImagePrefetcher::sharedImagePrefetcher() {
    auto& shared = sharedSlot();
    if (!shared) shared = std::make_shared<ZWWebImagePrefetcher>();
    return shared;
}

void ZWWebImagePrefetcher::resetForTesting() { sharedSlot().reset(); }

void ZWWebImagePrefetcher::prefetchURLs(std::vector<WebImageURL> urls) {
    cancelPrefetching();
    startedTime_ = ns::Date::now();
    prefetchURLs_ = std::move(urls);
    startMore();
}

void ZWWebImagePrefetcher::cancelPrefetching() {
    prefetchURLs_.clear();
    requestedCount_ = finishedCount_ = skippedCount_ = 0;
    ZWWebImageManager::sharedManager()->cancelForDelegate(this);
}

void ZWWebImagePrefetcher::startMore() {
    if (starting_) return;
    starting_ = true;
    auto manager = ZWWebImageManager::sharedManager();
    auto me = std::static_pointer_cast<ZWWebImagePrefetcher>(self());
    while (requestedCount_ < prefetchURLs_.size() && requestedCount_ - finishedCount_ < maxConcurrentDownloads_) {
        const WebImageURL& url = prefetchURLs_[requestedCount_++];
        // The manager never answers for an address it ignores: counted as skipped here, it would
        // otherwise hold its slot for good and the list would never finish.
        if (manager->wouldIgnoreURL(url, options_)) {
            answered(true);
            continue;
        }
        manager->downloadWithURL(url, me, options_);
    }
    starting_ = false;
    if (!prefetchURLs_.empty() && requestedCount_ == prefetchURLs_.size() && finishedCount_ == requestedCount_)
        reportStatus();
}

void ZWWebImagePrefetcher::answered(bool failed) {
    ++finishedCount_;
    if (failed) ++skippedCount_;
    ns::log(ns::format(failed ? "Prefetched %d out of %d (Failed)" : "Prefetched %d out of %d", int(finishedCount_),
                       int(prefetchURLs_.size())));
    startMore();
}

void ZWWebImagePrefetcher::didFinishWithImage(ZWWebImageManager&, const ns::Ref<ui::Image>&) { answered(false); }

void ZWWebImagePrefetcher::didFailWithError(ZWWebImageManager&, const ns::Ref<ns::Error>&) { answered(true); }

void ZWWebImagePrefetcher::reportStatus() {
    double elapsed = ns::Date::now() - startedTime_;
    ns::log(ns::format("Finished prefetching (%d successful, %d skipped, timeElasped %.2f)",
                       int(prefetchURLs_.size() - skippedCount_), int(skippedCount_), elapsed));
}

TD_RESET_HOOK("ZWWebImagePrefetcher", &ZWWebImagePrefetcher::resetForTesting);
