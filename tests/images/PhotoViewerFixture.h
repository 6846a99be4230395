// What the photo page and viewer tests share: the input tests' window on the manual clock, pictures
// of a given size made in memory, photo sources, and clean shared state afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "images/ZOCache.h"
#include "images/ZOImageLoader.h"
#include "images/ZOPhotoViewController.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/SystemFacts.h"
#include "tests/ui/InputFixture.h"

namespace phototest {

/// A picture of the size in points, one colour per call so that pictures differ.
inline ns::Ref<ui::Image> picture(double width, double height) {
    static int calls = 0;
    ++calls;
    ui::graphicsBeginImageContextWithOptions(cg::Size{width, height}, true, 1);
    ui::graphicsGetCurrentContext()->setRGBFillColor((calls % 5) / 5.0, 0.5, 1 - (calls % 3) / 3.0, 1);
    ui::graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, width, height));
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return image;
}

inline ns::Ref<ZOQuickPhotoSource> sourceOf(int count, cg::Size size = {640, 480}) {
    std::vector<ns::Ref<ZOPhoto>> photos;
    for (int i = 0; i < count; ++i) photos.push_back(ZOQuickPhoto::withImage(picture(size.width, size.height)));
    return ZOQuickPhotoSource::withPhotos(std::move(photos));
}

inline bool finite(const cg::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

class PhotoTest : public uitest::InputTest {
  protected:
    void TearDown() override {
        ui::Animator::resetForTesting();
        InputTest::TearDown();
        ZOImageLoader::resetForTesting();
        ZOCache::resetForTesting();
        ui::Application::resetForTesting();
        ui::resetSystemFactsForTesting();
    }
    /// Lets animations and timers run for `seconds` of the manual clock.
    void advance(double seconds) { ui::SyntheticInput::advance(seconds); }
    /// Runs the main loop (without moving the clock) until the condition holds.
    bool spinUntil(const std::function<bool()>& condition) { return ns::RunLoop::main()->runUntil(condition, 30); }
};

}  // namespace phototest
