// What the image tests share: an image host on a loopback port, fresh shared objects per test, a
// delegate that records what the manager tells it, and waiting on the main run loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/images/ImageHost.h"
#include "images/ZWImageCache.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/Data.h"
#include "platform/ns/RunLoop.h"

inline bool spinUntil(const std::function<bool()>& condition, double seconds = 30) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

/// Waits until no lookup, download or decode is left, then a little longer for stray answers.
inline bool spinUntilIdle(double seconds = 30) {
    return spinUntil([] { return !ZWWebImageManager::sharedManager()->isBusy(); }, seconds);
}

inline ns::Ref<ns::Data> dataOf(const std::string& bytes) { return ns::Data::withString(bytes); }

struct RecordingDelegate : ZWWebImageManagerDelegate {
    std::vector<ns::Ref<ui::Image>> partials, finished;
    std::vector<ns::Ref<ns::Error>> failures;
    std::vector<std::string> events;  // "partial", "finish", "fail", in order
    std::function<void()> onFinish;

    void didProgressWithPartialImageForURL(ZWWebImageManager&, const ns::Ref<ui::Image>& image,
                                           const ns::Ref<ns::URL>&) override {
        partials.push_back(image);
        events.push_back("partial");
    }
    void didFinishWithImage(ZWWebImageManager&, const ns::Ref<ui::Image>& image) override {
        finished.push_back(image);
        events.push_back("finish");
        if (onFinish) onFinish();
    }
    void didFailWithError(ZWWebImageManager&, const ns::Ref<ns::Error>& error) override {
        failures.push_back(error);
        events.push_back("fail");
    }
    std::size_t answers() const { return finished.size() + failures.size(); }
};

class WebImageTest : public testing::Test {
  protected:
    void SetUp() override { host.start(); }
    void TearDown() override {
        spinUntilIdle(5);
        ZWWebImageManager::resetForTesting();
        ZWImageCache::resetForTesting();
        host.stop();
    }
    std::string url(const std::string& name, const std::string& query = {}) const { return host.url(name, query); }
    ns::Ref<ZWWebImageManager> manager() const { return ZWWebImageManager::sharedManager(); }
    ns::Ref<ZWImageCache> cache() const { return ZWImageCache::sharedImageCache(); }

    fakes::ImageHost host;
};
