// Scroll views driven by synthetic touches on the manual clock: the delegate's order through a drag,
// a fling and deceleration; end positions of deceleration (both rates), paging and bounces; the
// tracking run-loop mode while a finger is down; key-value observing of the content geometry;
// programmatic scrolls; zooming by pinch and zoomToRect; refused input.
#include <cmath>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Timer.h"
#include "platform/ui/EventLoopMode.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Value.h"

namespace {

using namespace ui;

// Logs every delegate call; consecutive didScroll calls fold into one entry.
struct LoggingDelegate : ns::Object, ScrollViewDelegate {
    std::vector<std::string> log;
    cg::Point offsetAtEndOfDrag{0, 0};
    ns::Ref<View> zoomed;
    void add(const std::string& s) {
        if (s == "scroll" && !log.empty() && log.back() == "scroll") return;
        log.push_back(s);
    }
    void scrollViewDidScroll(ScrollView&) override { add("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { add("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        offsetAtEndOfDrag = s.contentOffset();
        add(std::string("didEndDragging:") + (decelerate ? "1" : "0"));
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { add("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { add("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("didEndScrollingAnimation"); }
    View* viewForZoomingInScrollView(ScrollView&) override { return zoomed.get(); }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { add("willBeginZooming"); }
    void scrollViewDidZoom(ScrollView&) override { add("zoom"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        add("didEndZooming:" + std::to_string(scale));
    }
    std::string joined() const {
        std::string out;
        for (auto& l : log) out += (out.empty() ? "" : ",") + l;
        return out;
    }
};

class ScrollViewTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        scroll = makeView<ScrollView>(cg::makeRect(0, 0, 320, 480));
        scroll->setContentSize({320, 2000});
        window->addSubview(scroll);
        delegate = std::make_shared<LoggingDelegate>();
        scroll->setDelegate(delegate);
    }
    void TearDown() override {
        scroll.reset();
        InputTest::TearDown();
        EventLoopMode::resetForTesting();
    }
    /// A drag of `dy` points upwards (content scrolls down) over `seconds`, then time to settle.
    void dragUp(double dy, double seconds, double settle = 6) {
        SyntheticInput::drag({160, 400}, {160, 400 - dy}, seconds);
        SyntheticInput::advance(seconds + settle);
    }
    /// One finger's change now, straight to the dispatcher.
    void touch(TouchPhase phase, cg::Point p, int finger = 1) {
        TouchDispatcher::sendTouches({{finger, phase, p}}, ns::Clock::now());
    }
    ns::Ref<ScrollView> scroll;
    ns::Ref<LoggingDelegate> delegate;
};

TEST_F(ScrollViewTest, DragFlingAndDecelerationTellTheDelegateInOrder) {
    dragUp(200, 0.5);
    EXPECT_EQ(delegate->joined(),
              "willBeginDragging,scroll,didEndDragging:1,willBeginDecelerating,scroll,didEndDecelerating");
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_FALSE(scroll->isTracking());
}

TEST_F(ScrollViewTest, DecelerationComesToRestWhereTheRateTakesIt) {
    // Released at 400 points per second (0.4 per millisecond): the content travels v·r/(1−r) more.
    struct Case {
        double rate;
        double travel;
        double longestSeconds;
    } cases[] = {
        {kScrollViewDecelerationRateNormal, 0.4 * 0.998 / 0.002, 3.1},
        {kScrollViewDecelerationRateFast, 0.4 * 0.99 / 0.01, 0.5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.rate);
        scroll->setContentOffset({0, 0});
        scroll->setDecelerationRate(c.rate);
        delegate->log.clear();
        SyntheticInput::drag({160, 400}, {160, 200}, 0.5);
        SyntheticInput::advance(0.51);
        ASSERT_TRUE(scroll->isDecelerating()) << delegate->joined();
        const double released = delegate->offsetAtEndOfDrag.y;
        SyntheticInput::advance(c.longestSeconds);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_NEAR(scroll->contentOffset().y, released + c.travel, 1e-6);
        EXPECT_EQ(scroll->contentOffset().x, 0);
    }
}

TEST_F(ScrollViewTest, AFingerThatRestsBeforeLiftingDoesNotDecelerate) {
    touch(TouchPhase::Began, {160, 400});
    for (int i = 1; i <= 10; ++i) {
        SyntheticInput::advance(SyntheticInput::kFrameInterval);
        touch(TouchPhase::Moved, {160, 400 - 10.0 * i});
    }
    SyntheticInput::advance(0.2);
    touch(TouchPhase::Ended, {160, 300});
    SyntheticInput::advance(1);
    EXPECT_EQ(delegate->joined(), "willBeginDragging,scroll,didEndDragging:0");
    EXPECT_NEAR(scroll->contentOffset().y, 90, 1e-9);  // the first 10 points start the drag
}

TEST_F(ScrollViewTest, TrackingModeIsCurrentWhileAFingerIsDown) {
    std::vector<std::string> modes;
    bool defaultFired = false;
    double defaultFiredAt = 0;
    auto loop = ns::RunLoop::current();
    // Due in the middle of the drag.
    auto d = std::make_shared<ns::Timer>(ns::Clock::now() + 0.2, 0.0, false, [&](ns::Timer&) {
        defaultFired = true;
        defaultFiredAt = ns::Clock::now();
    });
    loop->addTimer(d, ns::kDefaultRunLoopMode);
    auto c = std::make_shared<ns::Timer>(ns::Clock::now() + 0.2, 0.0, false,
                                         [&](ns::Timer&) { modes.push_back(loop->currentMode()); });
    loop->addTimer(c, ns::kRunLoopCommonModes);
    const double start = ns::Clock::now();
    SyntheticInput::drag({160, 400}, {160, 300}, 0.5);
    SyntheticInput::advance(0.3);
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_EQ(EventLoopMode::current(), ns::kTrackingRunLoopMode);
    EXPECT_FALSE(defaultFired);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], ns::kTrackingRunLoopMode);
    SyntheticInput::advance(0.5);
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_EQ(EventLoopMode::current(), ns::kDefaultRunLoopMode);
    EXPECT_TRUE(defaultFired);
    EXPECT_GE(defaultFiredAt - start, 0.5);
}

TEST_F(ScrollViewTest, ATapTracksAndLetsGo) {
    SyntheticInput::tap({100, 100});
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_EQ(EventLoopMode::current(), ns::kDefaultRunLoopMode);
    EXPECT_EQ(delegate->joined(), "");
}

TEST_F(ScrollViewTest, ContentGeometryIsObservable) {
    auto observer = std::make_shared<ns::Object>();
    std::vector<std::string> seen;
    for (const char* key : {"contentOffset", "contentSize", "contentInset"}) {
        scroll->addObserver(
            observer, key, ns::kKeyValueObservingOptionNew | ns::kKeyValueObservingOptionOld,
            [&](const std::string& k, const ns::Ref<ns::Dictionary>& change) {
                seen.push_back(k + " " + ns::description(change->objectForKey(ns::str(ns::kKeyValueChangeNewKey))));
            });
    }
    scroll->setContentOffset({0, 50});
    scroll->setContentOffset({0, 50});  // no change, no call
    scroll->setContentSize({320, 900});
    scroll->setContentInset(edgeInsetsMake(60, 0, 0, 0));
    scroll->setValue(Value::valueWithPoint({0, 10}), "contentOffset");
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0].rfind("contentOffset NSPoint", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].rfind("contentSize NSSize", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2].rfind("contentInset UIEdgeInsets", 0), 0u) << seen[2];
    EXPECT_EQ(scroll->contentOffset().y, 10);
    scroll->removeObserver(observer);
}

TEST_F(ScrollViewTest, AnimatedOffsetMovesOverTimeAndTellsItsEnd) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    SyntheticInput::advance(0.15);
    EXPECT_GT(scroll->contentOffset().y, 0);
    EXPECT_LT(scroll->contentOffset().y, 300);
    SyntheticInput::advance(0.2);
    EXPECT_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(delegate->joined(), "scroll,didEndScrollingAnimation");
    delegate->log.clear();
    scroll->setContentOffset({0, 100});
    EXPECT_EQ(delegate->joined(), "scroll");
}

TEST_F(ScrollViewTest, BadGeometryIsRefused) {
    scroll->setContentOffset({0, 40});
    scroll->setContentOffset({NAN, 0});
    scroll->setContentOffset({0, INFINITY}, true);
    scroll->setContentSize({-1, 10});
    scroll->setContentInset(edgeInsetsMake(NAN, 0, 0, 0));
    scroll->setDecelerationRate(1.5);
    scroll->zoomToRect(cg::makeRect(0, 0, 0, 0), true);
    SyntheticInput::advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 40);
    EXPECT_EQ(scroll->contentSize().height, 2000);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(scroll->decelerationRate(), kScrollViewDecelerationRateNormal);
}

}  // namespace
