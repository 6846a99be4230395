// Scroll views driven by synthetic touches on the manual clock: the delegate's order through a drag,
// a fling and deceleration; end positions of deceleration (both rates), paging and bounces; the
// tracking run-loop mode while a finger is down; key-value observing of the content geometry;
// programmatic scrolls; the scroll indicators; content touches cancelled by a drag; zooming by pinch
// and zoomToRect; refused input.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ns/Activity.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Timer.h"
#include "platform/ui/EventLoopMode.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Value.h"

namespace {

using namespace ui;

// Logs every delegate call; consecutive didScroll calls fold into one entry.
struct LoggingDelegate : ns::Object, ScrollViewDelegate {
    // Entries in the order the calls arrived; tests clear it after their own set-up moves so that
    // those do not show.
    std::vector<std::string> log;
    // Kept from inside the callback, because by the time a test looks the content may already have
    // coasted on from the release point.
    cg::Point offsetAtEndOfDrag{0, 0};
    // What the scroll view is told to zoom. It stays null in the plain scrolling tests, and a null
    // answer means there is nothing to zoom.
    ns::Ref<View> zoomed;
    void add(const std::string& s) {
        // The number of didScroll calls depends on how many frames a motion takes, so a run of
        // them counts once. A different call in between starts a new entry: scroll, scroll,
        // didEndDragging:1, scroll is logged as scroll, didEndDragging:1, scroll.
        if (s == "scroll" && !log.empty() && log.back() == "scroll") return;
        log.push_back(s);
    }
    // The bounds start beyond any offset used here, so the first didScroll sets them all. Without
    // a scroll, minY stays at 1e9 and cannot pass for 0.
    double minY = 1e9, maxY = -1e9, minX = 1e9, maxX = -1e9;
    // Runs inside didEndDragging, after the entry is logged, so a test can change the scroll view
    // at the moment of release.
    std::function<void(ScrollView&)> onEndDragging;
    double mostPast = 0;
    void scrollViewDidScroll(ScrollView& s) override {
        const cg::Point o = s.contentOffset(), lo = s.minimumContentOffset(), hi = s.maximumContentOffset();
        // Within the edges all four differences are zero or negative, so mostPast keeps its value.
        // With a vertical range of 0 to 1520, an offset of -95 gives 0 - (-95) = 95 at the top and
        // -95 - 1520 = -1615 at the bottom, so 95 is kept.
        mostPast = std::max({mostPast, lo.x - o.x, o.x - hi.x, lo.y - o.y, o.y - hi.y});
        minY = std::min(minY, s.contentOffset().y), maxY = std::max(maxY, s.contentOffset().y);
        minX = std::min(minX, s.contentOffset().x), maxX = std::max(maxX, s.contentOffset().x);
        add("scroll");
    }
    void scrollViewWillBeginDragging(ScrollView&) override { add("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        offsetAtEndOfDrag = s.contentOffset();
        add(std::string("didEndDragging:") + (decelerate ? "1" : "0"));
        if (onEndDragging) onEndDragging(s);
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { add("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { add("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("didEndScrollingAnimation"); }
    View* viewForZoomingInScrollView(ScrollView&) override { return zoomed.get(); }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { add("willBeginZooming"); }
    void scrollViewDidZoom(ScrollView&) override { add("zoom"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        char text[32];
        // %g writes a whole scale without decimals, so 2.0 becomes didEndZooming:2, the text the
        // zoom tests compare with.
        std::snprintf(text, sizeof text, "didEndZooming:%g", scale);
        add(text);
    }
    void scrollViewDidScrollToTop(ScrollView&) override { add("didScrollToTop"); }
    std::string joined() const {
        // The comma goes in front of every entry but the first, and an empty log gives an empty
        // string, which is how a test states that the delegate heard nothing.
        std::string out;
        for (auto& l : log) out += (out.empty() ? "" : ",") + l;
        return out;
    }
};

// Each test starts with a 320 by 480 scroll view over content 2000 points tall, at offset zero.
// The vertical offset can therefore rest anywhere from 0 to 2000 - 480 = 1520, while sideways
// there is nothing to scroll. Tests that need another range set their own content size.
class ScrollViewTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        // Has to come first: the window the scroll view is added to is not made in this method.
        InputTest::SetUp();
        scroll = makeView<ScrollView>(cg::makeRect(0, 0, 320, 480));
        scroll->setContentSize({320, 2000});
        window->addSubview(scroll);
        delegate = std::make_shared<LoggingDelegate>();
        scroll->setDelegate(delegate);
    }
    void TearDown() override {
        // May already be null, since some tests drop the scroll view themselves; resetting an
        // empty reference does nothing.
        scroll.reset();
        InputTest::TearDown();
        // The event loop mode is static state, so a test that stopped with a finger down would
        // otherwise pass the tracking mode on to the next one.
        EventLoopMode::resetForTesting();
    }
    /// A drag of `dy` points upwards (content scrolls down) over `seconds`, then time to settle.
    void dragUp(double dy, double seconds, double settle = 6) {
        // The drag plays out as the clock advances, not within this call, which is why the advance
        // below has to cover the drag's own duration as well as the settling time.
        SyntheticInput::drag({160, 400}, {160, 400 - dy}, seconds);
        SyntheticInput::advance(seconds + settle);
    }
    /// One finger's change now, straight to the dispatcher.
    void touch(TouchPhase phase, cg::Point p, int finger = 1) {
        // Stamped with the clock's present time, so the caller must advance the clock between
        // calls for the finger to have a speed. One finger number has to run from Began to Ended.
        TouchDispatcher::sendTouches({{finger, phase, p}}, ns::Clock::now());
    }
    ns::Ref<ScrollView> scroll;
    ns::Ref<LoggingDelegate> delegate;
};

TEST_F(ScrollViewTest, DragFlingAndDecelerationTellTheDelegateInOrder) {
    // 400 points per second for half a second: the release leaves enough speed to coast, and the
    // content stops long before the bottom edge at 1520, so no bounce mixes into the order.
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
        // The share of the speed kept after each millisecond; the closer to 1, the longer the
        // coast.
        double rate;
        // Points covered after the release: 0.4 * 0.998 / 0.002 = 199.6 at the normal rate and 0.4
        // * 0.99 / 0.01 = 39.6 at the fast one.
        double travel;
        double longestSeconds;
    } cases[] = {
        {kScrollViewDecelerationRateNormal, 0.4 * 0.998 / 0.002, 3.1},
        {kScrollViewDecelerationRateFast, 0.4 * 0.99 / 0.01, 0.5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // The previous case left the content further down; starting from the top again keeps the
        // coast clear of the bottom edge.
        scroll->setContentOffset({0, 0});
        scroll->setDecelerationRate(c.rate);
        delegate->log.clear();
        SyntheticInput::drag({160, 400}, {160, 200}, 0.5);
        // Just past the half-second drag, so the finger has lifted and the coast has begun but is
        // far from over.
        SyntheticInput::advance(0.51);
        ASSERT_TRUE(scroll->isDecelerating()) << delegate->joined();
        // Read from the delegate, not from the scroll view, because the content has already moved
        // a little since the lift.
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
    // No move arrives for 0.2 seconds, so the earlier speed no longer counts at the lift and the
    // delegate is told there will be no deceleration.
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
    // Registered for the default mode alone, so it is held back for as long as the loop is in the
    // tracking mode, even though it falls due at 0.2 seconds.
    loop->addTimer(d, ns::kDefaultRunLoopMode);
    auto c = std::make_shared<ns::Timer>(ns::Clock::now() + 0.2, 0.0, false,
                                         [&](ns::Timer&) { modes.push_back(loop->currentMode()); });
    // The common modes include the tracking mode, so this twin with the same due time fires during
    // the drag and records the mode it ran in.
    loop->addTimer(c, ns::kRunLoopCommonModes);
    const double start = ns::Clock::now();
    SyntheticInput::drag({160, 400}, {160, 300}, 0.5);
    // After both timers are due at 0.2 and before the finger lifts at 0.5.
    SyntheticInput::advance(0.3);
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_EQ(EventLoopMode::current(), ns::kTrackingRunLoopMode);
    EXPECT_FALSE(defaultFired);
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], ns::kTrackingRunLoopMode);
    SyntheticInput::advance(0.5);
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_EQ(EventLoopMode::current(), ns::kDefaultRunLoopMode);
    EXPECT_TRUE(defaultFired);
    // Due at 0.2 seconds but fired no earlier than the lift at 0.5: the timer was delayed by the
    // tracking mode, not lost.
    EXPECT_GE(defaultFiredAt - start, 0.5);
}

TEST_F(ScrollViewTest, ATapTracksAndLetsGo) {
    SyntheticInput::tap({100, 100});
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_EQ(EventLoopMode::current(), ns::kDefaultRunLoopMode);
    // A tap does not travel far enough to become a drag, so there is neither a willBeginDragging
    // nor a scroll.
    EXPECT_EQ(delegate->joined(), "");
}

TEST_F(ScrollViewTest, ContentGeometryIsObservable) {
    auto observer = std::make_shared<ns::Object>();
    std::vector<std::string> seen;
    for (const char* key : {"contentOffset", "contentSize", "contentInset"}) {
        // One block serves all three keys and adds to a single list, so the order of the changes
        // is checked along with their values.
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
    // Setting by key with a boxed point has to reach the same setter and notify like a direct
    // call; it is the fourth entry expected below.
    scroll->setValue(Value::valueWithPoint({0, 10}), "contentOffset");
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
    // rfind with position 0 looks for the text at the very start only, so this checks the key and
    // the kind of value and leaves the number format open.
    EXPECT_EQ(seen[0].rfind("contentOffset NSPoint", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].rfind("contentSize NSSize", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2].rfind("contentInset UIEdgeInsets", 0), 0u) << seen[2];
    EXPECT_EQ(scroll->contentOffset().y, 10);
    // The block refers to the local list, which is gone when the test returns, while the scroll
    // view lives on until TearDown.
    scroll->removeObserver(observer);
}

TEST_F(ScrollViewTest, AnimatedOffsetMovesOverTimeAndTellsItsEnd) {
    scroll->setContentOffset({0, 300}, true);
    // Nothing has moved yet: the animated call only starts the motion, and the clock has to
    // advance for the offset to change.
    EXPECT_EQ(scroll->contentOffset().y, 0);
    SyntheticInput::advance(0.15);
    EXPECT_GT(scroll->contentOffset().y, 0);
    EXPECT_LT(scroll->contentOffset().y, 300);
    SyntheticInput::advance(0.2);
    EXPECT_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(delegate->joined(), "scroll,didEndScrollingAnimation");
    delegate->log.clear();
    scroll->setContentOffset({0, 100});
    // A move without animation tells the delegate at once, with no end of animation to follow.
    EXPECT_EQ(delegate->joined(), "scroll");
}

// Motion on the clock holds the activity count from its start to its end (what a scripted run's idle
// waits for): a fling's coasting, the spring back from past an edge, a programmatic scroll. It is work on
// the clock: a run moves the clock for it instead of waiting in real time.
TEST_F(ScrollViewTest, MotionOnTheClockIsPendingWorkUntilItEnds) {
    auto moving = [] {
        auto names = ns::Activity::pending();
        // Looks for the scroll views' entry by name, so other pending work does not disturb the
        // result.
        return std::find(names.begin(), names.end(), "scroll views moving") != names.end();
    };
    struct Case {
        const char* name;
        std::function<void()> start;
        // Chosen to fall inside the motion after the finger is gone: the fling lifts at 0.2 and
        // still coasts at 1, the pull lifts at 1 and is springing back at 1.05.
        double stillMovingAt;  // seconds after the start
    } cases[] = {
        {"fling",
         [] {
             SyntheticInput::drag({160, 400}, {160, 200}, 0.2);
         },
         1},
        {"past the top edge",
         [] {
             SyntheticInput::drag({160, 100}, {160, 300}, 1);
         },
         1.05},
        {"animated offset",
         [this] {
             scroll->setContentOffset({0, 300}, true);
         },
         0.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset({0, 0});
        // Stops here if the previous case left work behind, which would make the check after the
        // start meaningless.
        ASSERT_FALSE(moving());
        c.start();
        SyntheticInput::advance(c.stillMovingAt);
        EXPECT_TRUE(moving());
        // The motion must not count as work that finishes by itself, or a run would wait in real
        // time for something that only the manual clock moves.
        EXPECT_FALSE(ns::Activity::isPending(ns::Activity::Pace::OnItsOwn));
        SyntheticInput::advance(10);
        EXPECT_FALSE(moving());
    }
    // A scroll view that goes away while it moves takes its work with it.
    scroll->setContentOffset({0, 300}, true);
    EXPECT_TRUE(moving());
    // The window's hierarchy and the fixture each hold the view, so both have to let go before it
    // can be destroyed.
    scroll->removeFromSuperview();
    scroll.reset();
    // Checked without advancing the clock: the count has to drop with the view itself, not at a
    // later frame.
    EXPECT_FALSE(moving());
}

TEST_F(ScrollViewTest, BadGeometryIsRefused) {
    // A valid offset other than zero, so that a refused value can be told apart from one that
    // resets the offset.
    scroll->setContentOffset({0, 40});
    scroll->setContentOffset({NAN, 0});
    scroll->setContentOffset({0, INFINITY}, true);
    // One bad side refuses the whole size: the height must stay 2000 and not become 10.
    scroll->setContentSize({-1, 10});
    scroll->setContentInset(edgeInsetsMake(NAN, 0, 0, 0));
    scroll->setDecelerationRate(1.5);
    scroll->zoomToRect(cg::makeRect(0, 0, 0, 0), true);
    // Gives an animation towards the infinite offset time to show itself, had one been started.
    SyntheticInput::advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 40);
    EXPECT_EQ(scroll->contentSize().height, 2000);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(scroll->decelerationRate(), kScrollViewDecelerationRateNormal);
}

TEST_F(ScrollViewTest, PagingSettlesOnAWholePage) {
    // Five pages of 320 points, so the offset runs from 0 to 1280 and the last page is number 4.
    scroll->setContentSize({320 * 5, 480});
    scroll->setPagingEnabled(true);
    struct Case {
        const char* what;
        double startPage;
        // A slow drag is judged by distance: 200 points, less about 10 to start the drag, is 190 /
        // 320 = 0.59 of a page and turns, while 100 gives 0.28 and falls back. A flick is judged
        // by its speed, so 60 points in 0.1 seconds are enough.
        double dx;  // finger movement, positive to the left
        double seconds;
        double endPage;
    } cases[] = {
        {"a slow short drag stays", 0, 100, 1, 0},  {"a slow drag past half way turns", 0, 200, 1, 1},
        {"a quick flick turns", 1, 60, 0.1, 2},     {"a long flick turns one page only", 1, 300, 0.1, 2},
        {"a flick back", 2, -60, 0.1, 1},           {"no page before the first", 0, -120, 0.1, 0},
        {"no page after the last", 4, 120, 0.1, 4},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentOffset({c.startPage * 320, 0});
        delegate->log.clear();
        // Centred on the middle of the view so that the longest movement fits: 300 points run from
        // 310 to 10, inside the width of 320.
        SyntheticInput::drag({160 + c.dx / 2, 240}, {160 - c.dx / 2, 240}, c.seconds);
        SyntheticInput::advance(c.seconds + 1);
        EXPECT_EQ(scroll->contentOffset().x, c.endPage * 320);
        EXPECT_EQ(scroll->contentOffset().y, 0);
        // Slow drags end this way too, since the move onto the page boundary counts as
        // deceleration.
        EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
        EXPECT_FALSE(scroll->isDecelerating());
    }
}

TEST_F(ScrollViewTest, BounceAtTheEdgesPerAxisOrNone) {
    struct Case {
        const char* what;
        cg::Size content;
        bool bounces, alwaysVertical, alwaysHorizontal;
        cg::Point from, to;  // the finger
        double duration;
        // Whether the drag starts at all. Where it is false, the delegate must not hear a single
        // call.
        bool drags;
        double mostPast;  // the farthest past an edge, ±5 points (0: never past)
        cg::Point end;
    } cases[] = {
        // Pulled down: the rubber band halves the 190 points moved after the drag began, and the
        // release speed carries it a little farther before the spring wins.
        {"pulled down past the top springs back",
         {320, 2000},
         true,
         false,
         false,
         {160, 100},
         {160, 300},
         0.5,
         true,
         95,
         {0, 0}},
        {"without bounce the top holds",
         {320, 2000},
         false,
         false,
         false,
         {160, 100},
         {160, 300},
         0.5,
         true,
         0,
         {0, 0}},
        // 1,000 points per second into the bottom edge: the spring stops it about 30 points past.
        {"a fling into the bottom goes past and comes back",
         {320, 600},
         true,
         false,
         false,
         {160, 400},
         {160, 300},
         0.1,
         true,
         30,
         {0, 120}},
        {"a fling into the bottom without bounce stops on it",
         {320, 600},
         false,
         false,
         false,
         {160, 400},
         {160, 300},
         0.1,
         true,
         0,
         {0, 120}},
        {"short content does not scroll",
         {320, 200},
         true,
         false,
         false,
         {160, 100},
         {160, 300},
         0.5,
         false,
         0,
         {0, 0}},
        {"short content bounces when asked",
         {320, 200},
         true,
         true,
         false,
         {160, 100},
         {160, 300},
         0.5,
         true,
         95,
         {0, 0}},
        {"always bouncing needs bounce", {320, 200}, false, true, false, {160, 100}, {160, 300}, 0.5, false, 0, {0, 0}},
        {"one axis bounces, the other holds",
         {200, 200},
         true,
         false,
         true,
         {100, 100},
         {300, 300},
         0.5,
         true,
         95,
         {0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentOffset({0, 0});
        scroll->setContentSize(c.content);
        scroll->setBounces(c.bounces);
        scroll->setAlwaysBounceVertical(c.alwaysVertical);
        scroll->setAlwaysBounceHorizontal(c.alwaysHorizontal);
        // A new delegate per case clears the log and the recorded extremes together. It is
        // attached after the geometry is reset, so the jump back to zero is not counted as part of
        // the drag.
        delegate = std::make_shared<LoggingDelegate>();
        scroll->setDelegate(delegate);
        SyntheticInput::drag(c.from, c.to, c.duration);
        SyntheticInput::advance(c.duration + 4);
        EXPECT_EQ(!delegate->log.empty(), c.drags);
        // Zero means the edge holds exactly, so the wide tolerance is used only for the cases that
        // do go past.
        EXPECT_NEAR(delegate->mostPast, c.mostPast, c.mostPast == 0 ? 1e-9 : 5);
        // The case is picked by its text, so the name here and in the table have to change
        // together. The finger moves 200 points on both axes, but the vertical one may not bounce.
        if (std::string(c.what) == "one axis bounces, the other holds") {
            EXPECT_EQ(delegate->minY, 0);
            EXPECT_EQ(delegate->maxY, 0);
        }
        EXPECT_EQ(scroll->contentOffset().x, c.end.x);
        EXPECT_EQ(scroll->contentOffset().y, c.end.y);
        EXPECT_FALSE(scroll->isDecelerating());
    }
}

TEST_F(ScrollViewTest, DirectionalLockKeepsToTheAxisTheDragStartsOn) {
    scroll->setContentSize({1000, 2000});
    // Away from every edge, so both axes are free to move and an unmoved one is the lock's doing.
    scroll->setContentOffset({300, 300});
    scroll->setDirectionalLockEnabled(true);
    SyntheticInput::drag({250, 250}, {150, 230}, 1);  // mostly sideways, a little up
    SyntheticInput::advance(2);
    EXPECT_GT(scroll->contentOffset().x, 380);
    // The finger also went 20 points up; with the lock on, none of that may reach the offset.
    EXPECT_EQ(scroll->contentOffset().y, 300);
    scroll->setDirectionalLockEnabled(false);
    SyntheticInput::drag({250, 250}, {150, 230}, 1);
    SyntheticInput::advance(2);
    // The same drag without the lock: the 20 points upwards now show, less what was spent on
    // starting the drag.
    EXPECT_GT(scroll->contentOffset().y, 310);
}

TEST_F(ScrollViewTest, AnInsetSetAtReleaseIsWhereTheBounceEnds) {
    // The pull-to-refresh pattern: released far enough, the owner opens a band of 60 points.
    delegate->onEndDragging = [](ScrollView& s) {
        // An inset of 60 moves the top resting offset from 0 to -60 while the content is still
        // further out, at about -95, so the spring gets a new target before it sets off.
        if (s.contentOffset().y <= -65) s.setContentInset(edgeInsetsMake(60, 0, 0, 0));
    };
    SyntheticInput::drag({160, 100}, {160, 300}, 0.5);
    SyntheticInput::advance(0.51);
    EXPECT_LE(delegate->offsetAtEndOfDrag.y, -65);
    SyntheticInput::advance(3);
    EXPECT_EQ(scroll->contentOffset().y, -60);
    // Closing the band with the content at rest brings it back onto the edge (the list's first row).
    scroll->setContentInset({});
    // No clock advance in between: the offset of -60 is outside the new range and is corrected
    // within the call.
    EXPECT_EQ(scroll->contentOffset().y, 0);
    delegate->onEndDragging = nullptr;
    // 60 points, less 10 to start the drag and halved by the rubber band, pull the content about
    // 25 points past the top.
    SyntheticInput::drag({160, 100}, {160, 160}, 0.5);  // a short pull: back to the top
    SyntheticInput::advance(3);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, AnInsetOpenedAroundBouncingContentStopsItThere) {
    // Springing back from a pull, the content passes into a band that opens on its way (a refresh
    // control opens one once the content is within 44 points of the top): it stops, it does not fly on.
    SyntheticInput::drag({160, 100}, {160, 400}, 0.5);
    SyntheticInput::advance(0.51);
    while (scroll->contentOffset().y < -30) SyntheticInput::advance(SyntheticInput::kFrameInterval);
    // The lowest resting offset becomes -44. The content has just come to -30 or nearer, so it is
    // suddenly inside its range and there is no edge left to spring to.
    scroll->setContentInset(edgeInsetsMake(44, 0, 0, 0));
    const double opened = scroll->contentOffset().y;
    SyntheticInput::advance(3);
    EXPECT_EQ(scroll->contentOffset().y, opened);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsItCan) {
    struct Case {
        cg::Rect rect;
        // Each case starts from where the previous one ended: 0, then 950 - 480 = 470, then 200,
        // which lies above what 470 shows, then the end of the content at 2000 - 480 = 1520.
        // Reordering the table changes the results.
        double end;
    } cases[] = {
        {cg::makeRect(0, 100, 320, 50), 0},          // already seen
        {cg::makeRect(0, 900, 320, 50), 950 - 480},  // below: its bottom edge at the bottom
        {cg::makeRect(0, 200, 320, 50), 200},        // above: its top at the top
        {cg::makeRect(0, 1990, 320, 50), 1520},      // past the end: the last screenful
    };
    for (auto& c : cases) {
        scroll->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(scroll->contentOffset().y, c.end) << cg::stringFromRect(c.rect);
    }
}

TEST_F(ScrollViewTest, AStatusBarTapScrollsTheOnlyCandidateToTheTop) {
    scroll->setContentOffset({0, 700});
    // True when exactly one scroll view qualifies. The move itself is animated, hence the advance
    // before the offset is read.
    EXPECT_TRUE(ScrollView::scrollToTopOfKeyWindow());
    SyntheticInput::advance(0.5);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(delegate->log.back(), "didScrollToTop");
    // Two candidates: neither moves.
    auto other = makeView<ScrollView>(cg::makeRect(0, 0, 100, 100));
    window->addSubview(other);
    scroll->setContentOffset({0, 700});
    EXPECT_FALSE(ScrollView::scrollToTopOfKeyWindow());
    // Opting the second view out leaves a single candidate again, so the same call succeeds.
    other->setScrollsToTop(false);
    EXPECT_TRUE(ScrollView::scrollToTopOfKeyWindow());
}

TEST_F(ScrollViewTest, AScrollViewDroppedDuringADragEndsWithItsTouch) {
    struct Dropper : LoggingDelegate {
        // Points at the fixture's own reference and not at a copy, because a copy would keep the
        // scroll view alive.
        ns::Ref<ScrollView>* owner = nullptr;
        void scrollViewDidScroll(ScrollView& s) override {
            // Logged first, while the view is still in its window and held by the fixture.
            LoggingDelegate::scrollViewDidScroll(s);
            s.removeFromSuperview();
            owner->reset();
        }
    };
    auto dropper = std::make_shared<Dropper>();
    dropper->owner = &scroll;
    scroll->setDelegate(dropper);
    SyntheticInput::drag({160, 400}, {160, 100}, 0.5);
    SyntheticInput::advance(2);
    EXPECT_EQ(scroll, nullptr);
    // The touch keeps its view to the lift; the motion after it dies with the view.
    EXPECT_EQ(dropper->joined(), "willBeginDragging,scroll,didEndDragging:1,willBeginDecelerating");
    // The loop must leave the tracking mode even though the view that was tracking no longer
    // exists.
    EXPECT_EQ(EventLoopMode::current(), ns::kDefaultRunLoopMode);
}

// The scroll indicators are the scroll view's only subviews here: thin bars, 3 points across.
struct Bars {
    std::vector<cg::Rect> vertical, horizontal;
};
Bars shownBars(const ScrollView& s) {
    Bars out;
    for (auto& v : s.subviews()) {
        // Bars that are not showing stay in the hierarchy as hidden views, so being a subview does
        // not count as being shown.
        if (v->isHidden()) continue;
        // The frame is in content coordinates, which move with the offset; the expected positions
        // have to add the offset back.
        const cg::Rect f = v->frame();
        (f.size.width == 3 && f.size.height > 3 ? out.vertical : out.horizontal).push_back(f);
    }
    return out;
}

TEST_F(ScrollViewTest, IndicatorsShowWhileTheContentMovesWhereTheAxisScrolls) {
    struct Case {
        const char* what;
        cg::Size content;
        bool showsVertical, showsHorizontal;
        // What counts is whether an axis can scroll, not where the finger goes: the drag is
        // straight up, yet wide content shows its horizontal bar too.
        std::size_t vertical, horizontal;  // bars shown during the drag
    } cases[] = {
        {"tall content: a vertical bar", {320, 2000}, true, true, 1, 0},
        {"tall and wide: both bars", {1000, 2000}, true, true, 1, 1},
        {"the vertical bar switched off", {1000, 2000}, false, true, 0, 1},
        {"short content: none", {320, 480}, true, true, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentOffset({0, 0});
        scroll->setContentSize(c.content);
        scroll->setShowsVerticalScrollIndicator(c.showsVertical);
        scroll->setShowsHorizontalScrollIndicator(c.showsHorizontal);
        EXPECT_TRUE(shownBars(*scroll).vertical.empty() && shownBars(*scroll).horizontal.empty());
        SyntheticInput::drag({160, 400}, {160, 100}, 0.5);
        // In the middle of the half-second drag, so the bars are seen while the finger is still
        // down.
        SyntheticInput::advance(0.3);
        Bars during = shownBars(*scroll);
        EXPECT_EQ(during.vertical.size(), c.vertical);
        EXPECT_EQ(during.horizontal.size(), c.horizontal);
        if (c.vertical == 1 && c.content.height == 2000) {
            // Along the right edge, as long as the view's share of the content, as far down the track
            // as the offset is down the content (the track leaves 2 points at each end).
            const double y = scroll->contentOffset().y, track = 480 - 4, length = track * 480 / 2000;
            const cg::Rect bar = during.vertical.front();
            EXPECT_DOUBLE_EQ(bar.origin.x, 320 - 3 - 2);
            EXPECT_NEAR(bar.size.height, length, 1e-9);
            // The track is 476 points and the bar 476 * 480 / 2000 = 114.24, which leaves 361.76
            // to travel. At the last offset, 1520, the bar begins at 1520 + 2 + 361.76 = 1883.76
            // and ends at 1998, 2 points before the end of the content.
            EXPECT_NEAR(bar.origin.y, y + 2 + (track - length) * y / (2000 - 480), 1e-9);
        }
        SyntheticInput::advance(6);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_TRUE(shownBars(*scroll).vertical.empty() && shownBars(*scroll).horizontal.empty());
    }
    // A flash shows them for a moment without any motion.
    scroll->setContentSize({320, 2000});
    // The cases above change this switch, so it is set again and the flash does not depend on
    // which of them ran last.
    scroll->setShowsVerticalScrollIndicator(true);
    scroll->flashScrollIndicators();
    EXPECT_EQ(shownBars(*scroll).vertical.size(), 1u);
    SyntheticInput::advance(1);
    EXPECT_TRUE(shownBars(*scroll).vertical.empty());
}

TEST_F(ScrollViewTest, ADragTakesTheTouchFromTheContentOnlyWhenItMayCancel) {
    for (bool cancels : {true, false}) {
        SCOPED_TRACE(cancels);
        scroll->setContentOffset({0, 0});
        // Covers the whole content, so the touch lands on it first and the scroll view has to take
        // it away to stop it.
        auto content = recorder(scroll.get(), cg::makeRect(0, 0, 320, 2000), "content");
        scroll->setCanCancelContentTouches(cancels);
        // This is the fixture's touch log, filled by the recorder, not the delegate's log of
        // scroll calls.
        log.clear();
        SyntheticInput::drag({160, 400}, {160, 100}, 0.5);
        SyntheticInput::advance(4);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "content began");
        EXPECT_EQ(log.back(), cancels ? "content cancelled" : "content ended");
        // Holds in both rounds: the switch decides what the content hears at the end, not whether
        // the drag scrolls.
        EXPECT_GT(scroll->contentOffset().y, 0);
        // Otherwise the next round would put a second recorder on top of this one.
        content->removeFromSuperview();
    }
}

// Adds a picture exactly as large as the scroll view, so at scale 1 there is nothing to scroll and
// its width is always 320 times the scale. Zooming is allowed from 1 to 3.
class ZoomTest : public ScrollViewTest {
  protected:
    void SetUp() override {
        ScrollViewTest::SetUp();
        picture = makeView<View>(cg::makeRect(0, 0, 320, 480));
        scroll->addSubview(picture);
        scroll->setContentSize({320, 480});
        scroll->setMinimumZoomScale(1);
        scroll->setMaximumZoomScale(3);
        // From here on the scroll view has something to zoom; without this answer from the
        // delegate the scale limits alone do nothing.
        delegate->zoomed = picture;
    }
    ns::Ref<View> picture;
};

TEST_F(ZoomTest, PinchZoomsAboutTheFingers) {
    SyntheticInput::pinch({160, 240}, 2, 0.5);
    SyntheticInput::advance(1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_TRUE(cg::rectEqualToRect(picture->frame(), cg::makeRect(0, 0, 640, 960)));
    EXPECT_EQ(scroll->contentSize().width, 640);
    // The point under the fingers, (160, 240), lies at (320, 480) once doubled. To stay under them
    // the content has to be offset by 320 - 160 = 160 and 480 - 240 = 240.
    EXPECT_NEAR(scroll->contentOffset().x, 160, 1e-9);
    EXPECT_NEAR(scroll->contentOffset().y, 240, 1e-9);
    EXPECT_EQ(delegate->log.front(), "willBeginZooming");
    EXPECT_EQ(delegate->log.back(), "didEndZooming:2");
    EXPECT_FALSE(scroll->isZooming());
}

TEST_F(ZoomTest, APinchPastTheLimitBouncesBackUnlessTold) {
    struct Case {
        bool bouncesZoom;
        double scale;
        double endScale;
        // Whether the scale was ever seen beyond the limit on the way, as opposed to stopping
        // right on it.
        bool wentPast;
    } cases[] = {{true, 4, 3, true}, {false, 4, 3, false}, {true, 0.5, 1, true}, {false, 0.5, 1, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // Undoes the previous case. It comes before the log is cleared, so its own calls are not
        // taken for the pinch's.
        scroll->setZoomScale(1);
        scroll->setBouncesZoom(c.bouncesZoom);
        delegate->log.clear();
        double extreme = 1;
        SyntheticInput::pinch({160, 240}, c.scale, 0.5);
        for (int i = 0; i < 40; ++i) {
            SyntheticInput::advance(1.0 / 60);
            // Sampled on every step, because the overshoot is gone by the end. Pinching out keeps
            // the largest scale and pinching in the smallest; 40 steps of 1/60 second cover the
            // half-second pinch and the start of the way back.
            extreme = c.scale > 1 ? std::max(extreme, scroll->zoomScale()) : std::min(extreme, scroll->zoomScale());
        }
        SyntheticInput::advance(1);
        // With a limit of 3 and bouncing on, the pinch to 4 is seen above 3, so the two differ.
        // With bouncing off the scale stops at 3 and they are equal.
        EXPECT_EQ(extreme != c.endScale, c.wentPast) << extreme;
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), c.endScale);
        EXPECT_NEAR(picture->frame().size.width, 320 * c.endScale, 1e-9);
        char last[32];
        std::snprintf(last, sizeof last, "didEndZooming:%g", c.endScale);
        // The delegate is told the scale the content settled at, so a pinch to 4 ends with
        // didEndZooming:3.
        EXPECT_EQ(delegate->log.back(), last);
        // The content sits inside its edges once more.
        EXPECT_GE(scroll->contentOffset().x, 0);
        EXPECT_LE(scroll->contentOffset().x, scroll->maximumContentOffset().x + 1e-9);
    }
}

TEST_F(ZoomTest, ZoomToRectFillsTheViewWithTheRectangle) {
    // A rectangle of 160 by 240 fits the 320 by 480 view at scale 2, and its corner (80, 120) then
    // lies at (160, 240), the offset expected at the end.
    scroll->zoomToRect(cg::makeRect(80, 120, 160, 240), true);
    SyntheticInput::advance(0.15);
    const double midway = picture->frame().size.width;
    EXPECT_GT(midway, 320);
    EXPECT_LT(midway, 640);
    SyntheticInput::advance(0.3);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_NEAR(scroll->contentOffset().x, 160, 1e-9);
    EXPECT_NEAR(scroll->contentOffset().y, 240, 1e-9);
    // One animation carries both the zoom and the scroll; the zoom's end is reported first.
    EXPECT_EQ(delegate->log[delegate->log.size() - 2], "didEndZooming:2");
    EXPECT_EQ(delegate->log.back(), "didEndScrollingAnimation");
    // Beyond the maximum, near an edge: as far as the limits and the edges allow.
    scroll->zoomToRect(cg::makeRect(0, 0, 10, 10), false);
    // 10 points across 320 would need a scale of 32, so the maximum of 3 decides.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // Without a view for zooming nothing happens.
    delegate->zoomed = nullptr;
    // This rectangle asks for scale 2, so a scale still at 3 shows that the call was ignored.
    scroll->zoomToRect(cg::makeRect(80, 120, 160, 240), false);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
}

}  // namespace
