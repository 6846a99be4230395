// Warms the image cache with a list of URLs through the web image manager, a few requests at a time,
// logging each answer and, once every URL has answered, a summary. A URL the manager would drop
// without an answer (already failed) counts as finished and skipped at once. Main thread.
#pragma once

#include <vector>

#include "images/ZWWebImageManager.h"

class ZWWebImagePrefetcher final : public ns::Object, public ZWWebImageManagerDelegate {
  public:
    static ns::Ref<ZWWebImagePrefetcher> sharedImagePrefetcher();
    static void resetForTesting();

    void prefetchURLs(std::vector<WebImageURL> urls);
    void cancelPrefetching();

    const std::vector<WebImageURL>& prefetchURLs() const { return prefetchURLs_; }
    unsigned maxConcurrentDownloads() const { return maxConcurrentDownloads_; }
    void setMaxConcurrentDownloads(unsigned n) { maxConcurrentDownloads_ = n; }
    unsigned options() const { return options_; }
    void setOptions(unsigned options) { options_ = options; }
    unsigned requestedCount() const { return requestedCount_; }
    unsigned finishedCount() const { return finishedCount_; }
    unsigned skippedCount() const { return skippedCount_; }

    void didFinishWithImage(ZWWebImageManager&, const ns::Ref<ui::Image>&) override;
    void didFailWithError(ZWWebImageManager&, const ns::Ref<ns::Error>&) override;

    ZWWebImagePrefetcher() = default;
    std::string className() const override { return "ZWWebImagePrefetcher"; }

  private:
    void answered(bool failed);
    /// Starts URLs while slots are free; answers that come inside it only count, so it never recurses.
    void startMore();
    void reportStatus();

    std::vector<WebImageURL> prefetchURLs_;
    unsigned maxConcurrentDownloads_ = 3;
    unsigned options_ = ZWWebImageLowPriority;
    unsigned requestedCount_ = 0, finishedCount_ = 0, skippedCount_ = 0;
    double startedTime_ = 0;
    bool starting_ = false;
};
