// Touch delivery: hit testing picks the view a finger keeps to the end, the responder chain carries
// touches up past views that do not handle them, tap counts, locations, and bad input refused.
#include <cmath>

#include "InputFixture.h"
#include "platform/ns/Log.h"

namespace {

using namespace ui;
using uitest::InputTest;
using uitest::Recorder;

// A tap at {60, 60} lands in inner, whose origin in outer is {50, 50}, so the location it sees is
// {10, 10}. The taps on the plain and the inert view are both logged by outer, in outer's own
// coordinates.
TEST_F(InputTest, TouchesGoToTheHitViewOrUpItsChain) {
    auto outer = recorder(window.get(), cg::makeRect(0, 0, 200, 200), "outer");
    auto inner = recorder(outer.get(), cg::makeRect(50, 50, 100, 100), "inner");
    // A plain view passes its touches to its superview (the next responder).
    auto plain = makeView(cg::makeRect(0, 150, 50, 50));
    outer->addSubview(plain);
    auto inert = recorder(outer.get(), cg::makeRect(150, 0, 50, 50), "inert");
    inert->setUserInteractionEnabled(false);
    struct Case {
        cg::Point p;
        const char* log;
        cg::Point local;
    } cases[] = {
        {{60, 60}, "inner began,inner ended", {10, 10}},
        {{10, 10}, "outer began,outer ended", {10, 10}},
        {{10, 160}, "outer began,outer ended", {10, 160}},
        {{160, 10}, "outer began,outer ended", {160, 10}},
        {{300, 300}, "", {-1, -1}},
    };
    for (auto& c : cases) {
        log.clear();
        // No tap here reaches {-1, -1}, so a location left over from the previous case cannot pass
        // for a fresh one.
        outer->lastLocation = inner->lastLocation = {-1, -1};
        SyntheticInput::tap(c.p);
        ns::Clock::advance(1);  // no tap counting across cases
        EXPECT_EQ(joined(), c.log) << cg::stringFromPoint(c.p);
        // The expected log names the receiver: a string starting with "inner" selects inner's
        // location, and otherwise outer's is compared. The tap at {300, 300} misses the 200 x 200
        // outer, logs nothing and has no location to check.
        auto seen = std::string(c.log).rfind("inner", 0) == 0 ? inner->lastLocation : outer->lastLocation;
        if (*c.log) {
            EXPECT_TRUE(cg::pointEqualToPoint(seen, c.local)) << cg::stringFromPoint(seen);
        }
    }
}

TEST_F(InputTest, AFingerKeepsItsViewWhenItLeavesIt) {
    auto a = recorder(window.get(), cg::makeRect(0, 0, 100, 100), "a");
    auto b = recorder(window.get(), cg::makeRect(100, 0, 100, 100), "b");
    // The drag crosses from a into b at x = 100. Since a sits at the window's origin, the end
    // point {150, 50} reads the same in a's coordinates, though it lies outside a's bounds.
    SyntheticInput::drag({50, 50}, {150, 50}, 0.1);
    SyntheticInput::advance(0.2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "a began");
    EXPECT_EQ(log.back(), "a ended");
    for (auto& l : log) EXPECT_EQ(l[0], 'a') << l;
    EXPECT_TRUE(cg::pointEqualToPoint(a->lastLocation, cg::makePoint(150, 50)));
}

TEST_F(InputTest, TapsCountUpWhenQuickAndClose) {
    auto v = recorder(window.get(), cg::makeRect(0, 0, 320, 480), "v");
    struct Step {
        double wait;
        cg::Point p;
        unsigned count;
    } steps[] = {
        {0, {100, 100}, 1},   {0.1, {105, 100}, 2}, {0.2, {100, 110}, 3}, {0.5, {100, 100}, 1},  // too late
        {0.1, {200, 200}, 1},                                                                    // too far
    };
    // Each step is judged against the tap before it: 0.2 s and about 11 points still count up to
    // 3, while a 0.5 s wait or a jump of about 141 points starts again at 1.
    for (auto& s : steps) {
        ns::Clock::advance(s.wait);
        SyntheticInput::tap(s.p);
        EXPECT_EQ(v->lastTapCount, s.count) << cg::stringFromPoint(s.p);
    }
}

TEST_F(InputTest, TwoFingersInOneEvent) {
    struct Both : View {
        std::size_t most = 0;
        // The event's whole touch set is counted rather than the set passed in, and the maximum is
        // kept in case the fingers are reported over several calls.
        void touchesBegan(const TouchSet&, Event* e) override { most = std::max(most, e->allTouches().size()); }
    };
    auto v = makeView<Both>(cg::makeRect(0, 0, 320, 480));
    window->addSubview(v);
    SyntheticInput::pinch({160, 240}, 2, 0.2);
    EXPECT_EQ(v->most, 2u);
    SyntheticInput::advance(0.3);
    EXPECT_TRUE(TouchDispatcher::activeTouches().empty());
}

TEST_F(InputTest, BadInputIsRefusedWithALogLine) {
    auto v = recorder(window.get(), cg::makeRect(0, 0, 320, 480), "v");
    // This call starts the capture and its result is dropped; the second call returns the lines
    // logged in between.
    ns::captureLogForTesting();
    TouchDispatcher::sendTouches({{7, TouchPhase::Moved, {10, 10}}}, ns::Clock::now());
    TouchDispatcher::sendTouches({{7, TouchPhase::Ended, {10, 10}}}, ns::Clock::now());
    TouchDispatcher::sendTouches({{8, TouchPhase::Began, {10, 10}}, {8, TouchPhase::Began, {20, 20}}},
                                 ns::Clock::now());
    TouchDispatcher::sendTouches({{8, TouchPhase::Ended, {10, 10}}}, ns::Clock::now());
    SyntheticInput::tap({NAN, 10});
    SyntheticInput::drag({0, 0}, {10, INFINITY}, 1);
    SyntheticInput::pinch({10, 10}, -1, 1);
    SyntheticInput::pinch({10, 10}, 2, NAN);
    SyntheticInput::drag({0, 0}, {10, 10}, 1e12);
    SyntheticInput::longPress({10, 10}, 1e300);
    EXPECT_EQ(joined(), "v began,v ended");
    auto lines = ns::captureLogForTesting();
    // One line for each refusal: the unknown finger 7 moving and ending, the second Began for
    // finger 8, and the six synthetic gestures with a non-finite, negative or huge argument.
    // Finger 8's first Began and its Ended are valid and give the two log entries.
    EXPECT_EQ(lines.size(), 9u);
    EXPECT_TRUE(TouchDispatcher::activeTouches().empty());
}

}  // namespace
