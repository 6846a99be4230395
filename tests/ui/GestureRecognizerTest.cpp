// Gesture recognizers driven by synthetic touches on the manual clock: each kind's states, the
// arena (prevention, simultaneous recognition, require-to-fail), delegate hooks, touches taken from
// views, disabling, and recognizers removed during their own callbacks.
#include <algorithm>
#include <cmath>
#include <functional>

#include "InputFixture.h"
#include "platform/ns/Activity.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

using namespace ui;
using uitest::InputTest;
using uitest::Recorder;

// Gesture actions log "<name>:<state>": 1 began, 2 changed, 3 ended/recognized, 4 cancelled.

TEST_F(InputTest, TapRecognizerCountsTapsAndFingers) {
    // Each row is played twice, first with no target attached and then with one, so an input must
    // be repeatable and leave no finger down.
    struct Case {
        const char* what;
        unsigned taps, fingers;
        std::function<void()> input;
        bool recognized;
    } cases[] = {
        {"single tap", 1, 1,
         [] {
             SyntheticInput::tap({100, 100});
         },
         true},
        {"moved too far", 1, 1,
         [] {
             // A move of 20 points loses the tap, while the 5 points of the next row are still
             // accepted.
             SyntheticInput::drag({100, 100}, {120, 100}, 0.05);
         },
         false},
        {"small wobble", 1, 1,
         [] {
             SyntheticInput::drag({100, 100}, {105, 100}, 0.05);
         },
         true},
        {"double tap", 2, 1,
         [] {
             // The clock does not advance between these taps, and they land 2 points apart, so
             // they count as one double tap.
             SyntheticInput::tap({100, 100}), SyntheticInput::tap({102, 100});
         },
         true},
        {"one of two taps", 2, 1,
         [] {
             SyntheticInput::tap({100, 100});
         },
         false},
        {"second tap too late", 2, 1,
         [] {
             // Half a second between the taps is enough for the first to be given up, and the
             // second one alone does not make a pair.
             SyntheticInput::tap({100, 100}), SyntheticInput::advance(0.5), SyntheticInput::tap({100, 100});
         },
         false},
        {"second tap far away", 2, 1,
         [] {
             SyntheticInput::tap({100, 100}), SyntheticInput::tap({200, 300});
         },
         false},
        {"two-finger tap", 1, 2,
         [] {
             // A scale of 1 over no time puts two fingers down and lifts them without spreading,
             // which makes a two-finger tap. The last row sends the same input to a one-finger
             // recognizer, which must refuse it.
             SyntheticInput::pinch({160, 240}, 1, 0);
         },
         true},
        {"one finger for two", 1, 2,
         [] {
             SyntheticInput::tap({100, 100});
         },
         false},
        {"two fingers for one", 1, 1,
         [] {
             SyntheticInput::pinch({160, 240}, 1, 0);
         },
         false},
    };
    for (auto& c : cases) {
        auto v = makeView(cg::makeRect(0, 0, 320, 480));
        window->addSubview(v);
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->setNumberOfTapsRequired(c.taps);
        tap->setNumberOfTouchesRequired(c.fingers);
        v->addGestureRecognizer(tap);
        log.clear();
        c.input();
        // Runs past the wait for a further tap and past the short drags, so a late action would
        // have shown up by the check.
        SyntheticInput::advance(1);
        EXPECT_EQ(joined(), "") << c.what;  // no action before watching
        watch(tap, "tap");
        log.clear();
        // The recognizer has already been through one full sequence, so this run also proves that
        // nothing from it, such as a tap count, carries over.
        c.input();
        SyntheticInput::advance(1);
        EXPECT_EQ(joined(), c.recognized ? "tap:3" : "") << c.what;
        EXPECT_EQ(tap->state(), GestureRecognizerState::Possible) << c.what << ": reset after the sequence";
        // Takes the view and its recognizer out of the window, so they do not compete for the next
        // row's touches.
        v->removeFromSuperview();
    }
}

// A single tap that must wait for a double tap to fail.
class TapOrDoubleTap : public InputTest {
  protected:
    void SetUp() override {
        // The base goes first because the window used below comes from it.
        InputTest::SetUp();
        view = makeView(cg::makeRect(0, 0, 320, 480));
        window->addSubview(view);
        single = std::make_shared<TapGestureRecognizer>();
        twice = std::make_shared<TapGestureRecognizer>();
        twice->setNumberOfTapsRequired(2);
        // Makes single hold back its action until twice has failed. Both sit on the same view, so
        // one tap reaches both.
        single->requireGestureRecognizerToFail(twice);
        view->addGestureRecognizer(single);
        view->addGestureRecognizer(twice);
        watch(single, "single");
        watch(twice, "double");
    }
    ns::Ref<View> view;
    ns::Ref<TapGestureRecognizer> single, twice;
};

TEST_F(TapOrDoubleTap, SingleTapWaitsForTheDoubleTapToFail) {
    SyntheticInput::tap({100, 100});
    EXPECT_EQ(joined(), "");
    SyntheticInput::advance(TouchDispatcher::kMultiTapInterval / 2);
    EXPECT_EQ(joined(), "") << "still waiting for a second tap";
    // Together with the half interval above this makes one and a half intervals since the tap, so
    // twice has run out of time and single is let go.
    SyntheticInput::advance(TouchDispatcher::kMultiTapInterval);
    EXPECT_EQ(joined(), "single:3");
    EXPECT_EQ(single->state(), GestureRecognizerState::Possible);
    EXPECT_EQ(twice->state(), GestureRecognizerState::Possible);
}

// The wait for a second tap is work on the clock: it holds the activity count until the single tap fires.
TEST_F(TapOrDoubleTap, TheWaitIsPendingWorkUntilTheSingleTapFires) {
    SyntheticInput::tap({100, 100});
    // Comparing the whole list shows that the wait is the only work left after the tap, not just
    // one item among others.
    EXPECT_EQ(ns::Activity::pending(), std::vector<std::string>{"gestures waiting out their time"});
    // The wait is not counted under the OnItsOwn pace, although it is pending in the list above.
    EXPECT_FALSE(ns::Activity::isPending(ns::Activity::Pace::OnItsOwn));
    SyntheticInput::advance(TouchDispatcher::kMultiTapInterval * 1.5);
    EXPECT_EQ(joined(), "single:3");
    EXPECT_FALSE(ns::Activity::isPending());
}

TEST_F(TapOrDoubleTap, DoubleTapWinsAndTheSingleNeverFires) {
    SyntheticInput::tap({100, 100});
    SyntheticInput::advance(0.1);
    // A tenth of a second later and a few points off still counts as the second tap.
    SyntheticInput::tap({104, 98});
    SyntheticInput::advance(1);
    // The exact match also proves that single stayed silent, even after a full second in which a
    // delayed action could have fired.
    EXPECT_EQ(joined(), "double:3");
    // And the pair works again afterwards.
    log.clear();
    SyntheticInput::tap({100, 100});
    SyntheticInput::advance(1);
    EXPECT_EQ(joined(), "single:3");
}

// A pan on a scroller-like container takes over a drag that began on a child: the child's touch is
// cancelled once the pan begins, and the content follows the finger.
class ScrollLikeDrag : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        scroller = makeView(cg::makeRect(0, 0, 320, 480));
        window->addSubview(scroller);
        // The child covers only the top 100 points. The drags below start at y 50, so they land on
        // the child while the pan on its superview watches the same touch.
        child = recorder(scroller.get(), cg::makeRect(0, 0, 320, 100), "child");
        pan = std::make_shared<PanGestureRecognizer>();
        scroller->addGestureRecognizer(pan);
        pan->addTarget(nullptr, "scroll:", [this](GestureRecognizer&) {
            log.push_back("pan:" + std::to_string(int(pan->state())));
            // Scroll by what the finger moved since the last call, as a scroll view does.
            auto t = pan->translationInView(scroller.get());
            auto b = scroller->bounds();
            // Subtracting moves the content with the finger: a move down by 10 lowers the origin
            // from 0 to -10, which shows the content 10 points lower.
            b.origin.x -= t.x;
            b.origin.y -= t.y;
            scroller->setBounds(b);
            // Translation adds up from the start of the gesture, so it is zeroed after use.
            // Otherwise moves of 10 and 10 would scroll by 10 and then by 20 more, 30 in place of
            // 20.
            pan->setTranslation({0, 0}, scroller.get());
            // Kept from the ending call only, so the tests read the speed at which the finger
            // left.
            if (pan->state() == GestureRecognizerState::Ended) velocity = pan->velocityInView(scroller.get());
        });
    }
    ns::Ref<View> scroller;
    ns::Ref<Recorder> child;
    ns::Ref<PanGestureRecognizer> pan;
    cg::Point velocity{0, 0};
};

TEST_F(ScrollLikeDrag, ThePanTakesTheTouchFromTheChildAndScrolls) {
    SyntheticInput::drag({160, 50}, {160, 250}, 0.5);
    // The touch goes down at once, while its moves and its end wait for the clock to advance.
    EXPECT_EQ(joined(), "child began");
    // Runs a little past the half second of the drag, so the lift is delivered too.
    SyntheticInput::advance(0.6);
    // The child follows the finger until the pan begins, then hears of the touch no more.
    auto began = std::find(log.begin(), log.end(), "pan:1");
    ASSERT_NE(began, log.end());
    // The next line reads the entry before this one, so the pan's start must not be the first
    // entry.
    ASSERT_NE(began, log.begin());
    EXPECT_EQ(*(began - 1), "child cancelled");
    // Starts at the second entry because the first is "child began", and stops short of the cancel
    // just checked.
    for (auto it = log.begin() + 1; it < began - 1; ++it) EXPECT_EQ(*it, "child moved");
    EXPECT_EQ(log.back(), "pan:3");
    // The bound leaves out the last entry, which is the pan's end. Nothing but changes may lie
    // between, so a stray child entry would fail here too.
    for (auto it = began + 1; it + 1 < log.end(); ++it) EXPECT_EQ(*it, "pan:2");
    // The content moved with the finger (including the first 10 points before the pan began).
    EXPECT_NEAR(scroller->bounds().origin.y, -200, 1e-6);
    EXPECT_NEAR(scroller->bounds().origin.x, 0, 1e-6);
    // 200 points in half a second.
    EXPECT_NEAR(velocity.y, 400, 1);
    EXPECT_NEAR(velocity.x, 0, 1e-6);
}

// Six points are too few for the pan to begin, so the child gets its normal end, no cancel, and
// the bounds stay where they were.
TEST_F(ScrollLikeDrag, AShortMoveStaysWithTheChild) {
    SyntheticInput::drag({160, 50}, {160, 56}, 0.1);
    SyntheticInput::advance(0.2);
    EXPECT_EQ(log.front(), "child began");
    EXPECT_EQ(log.back(), "child ended");
    EXPECT_EQ(std::count(log.begin(), log.end(), "child cancelled"), 0);
    EXPECT_TRUE(cg::pointEqualToPoint(scroller->bounds().origin, cg::makePoint(0, 0)));
}

TEST_F(ScrollLikeDrag, WithoutCancellingTheChildSeesTheWholeDrag) {
    // The pan still recognizes, but no longer cancels the child's touch, so the two log side by
    // side.
    pan->setCancelsTouchesInView(false);
    SyntheticInput::drag({160, 50}, {160, 250}, 0.5);
    SyntheticInput::advance(0.6);
    EXPECT_EQ(std::count(log.begin(), log.end(), "child cancelled"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "child ended"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pan:3"), 1);
    // The one lift reaches both. The pan logs its end first and the child follows, which makes the
    // child's entry the last.
    EXPECT_EQ(log.back(), "child ended") << "recognizers see each change before the view";
}

TEST_F(ScrollLikeDrag, DisablingMidwayCancelsThePan) {
    SyntheticInput::drag({160, 50}, {160, 250}, 0.5);
    // Half way through the drag the finger is near y 150, well past the pan's start, so there is a
    // running gesture to cancel.
    SyntheticInput::advance(0.25);
    ASSERT_EQ(pan->state(), GestureRecognizerState::Changed);
    pan->setEnabled(false);
    // The cancel arrives inside the setEnabled call, with no advance of the clock.
    EXPECT_EQ(log.back(), "pan:4");
    // The log is shared with the child, so an unchanged size also shows that the child, cancelled
    // when the pan began, does not get its touch back.
    auto size = log.size();
    SyntheticInput::advance(0.5);
    EXPECT_EQ(log.size(), size) << "nothing after the cancel";
    EXPECT_EQ(pan->state(), GestureRecognizerState::Possible);
    // The first drag has finished by now, so the recognizer comes back to a fresh touch and not to
    // the middle of the old one.
    pan->setEnabled(true);
    SyntheticInput::drag({160, 50}, {160, 250}, 0.2);
    SyntheticInput::advance(0.3);
    EXPECT_EQ(log.back(), "pan:3");
}

TEST_F(InputTest, LongPressNeedsTimeAndStillness) {
    struct Case {
        const char* what;
        std::function<void()> input;
        const char* log;
    } cases[] = {
        {"held long enough",
         [] {
             SyntheticInput::longPress({100, 100}, 0.8);
         },
         "press:1,press:3"},
        {"lifted too soon",
         [] {
             SyntheticInput::longPress({100, 100}, 0.3);
         },
         ""},
        {"moved away first",
         [] {
             SyntheticInput::drag({100, 100}, {160, 100}, 0.3);
         },
         ""},
    };
    // One view and one recognizer serve all the rows, so a row also checks that the previous one
    // left the recognizer ready for use.
    auto v = makeView(cg::makeRect(0, 0, 320, 480));
    window->addSubview(v);
    auto press = std::make_shared<LongPressGestureRecognizer>();
    v->addGestureRecognizer(press);
    watch(press, "press");
    for (auto& c : cases) {
        log.clear();
        c.input();
        // Just short of the minimum duration. In the last two rows the finger has already lifted
        // by now.
        SyntheticInput::advance(0.45);
        EXPECT_EQ(joined(), "") << c.what << ": not before the minimum duration";
        // Brings the total to 1.45 seconds, past the 0.8 second hold and its lift.
        SyntheticInput::advance(1);
        EXPECT_EQ(joined(), c.log) << c.what;
    }
    // Moving after it began reports changes.
    log.clear();
    // These touches are sent by hand so that the move can come after the press has begun. The
    // leading 1 identifies the finger and must stay the same through to the lift.
    TouchDispatcher::sendTouches({{1, TouchPhase::Began, {50, 50}}}, ns::Clock::now());
    SyntheticInput::advance(0.6);
    // Moving 100 points after the start is reported as a change, whereas the 60 points of the last
    // row, made before the start, ruled the press out.
    TouchDispatcher::sendTouches({{1, TouchPhase::Moved, {150, 50}}}, ns::Clock::now());
    EXPECT_NEAR(press->locationInView(v.get()).x, 150, 1e-9);
    TouchDispatcher::sendTouches({{1, TouchPhase::Ended, {150, 50}}}, ns::Clock::now());
    EXPECT_EQ(joined(), "press:1,press:2,press:3");
}

TEST_F(InputTest, PinchReportsScaleAndVelocity) {
    auto v = makeView(cg::makeRect(0, 0, 320, 480));
    window->addSubview(v);
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    v->addGestureRecognizer(pinch);
    double lastScale = 0, lastVelocity = 0;
    pinch->addTarget(nullptr, "pinch:", [&](GestureRecognizer&) {
        log.push_back("pinch:" + std::to_string(int(pinch->state())));
        lastScale = pinch->scale();
        // The ending call is skipped, so this keeps the speed from the last change, while the
        // fingers were still moving.
        if (pinch->state() == GestureRecognizerState::Changed) lastVelocity = pinch->velocity();
    });
    struct Case {
        // The second field is the expected direction of the velocity: multiplied by it, an opening
        // pinch at positive speed and a closing one at negative speed both come out above zero.
        double scale;
        double velocitySign;
    } cases[] = {{2.0, 1}, {0.5, -1}};
    for (auto& c : cases) {
        log.clear();
        SyntheticInput::pinch({160, 240}, c.scale, 0.5);
        SyntheticInput::advance(0.6);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "pinch:1");
        EXPECT_EQ(log.back(), "pinch:3");
        // The same recognizer runs both rows. The second must end at 0.5 and not at 2.0 times 0.5,
        // so the scale starts again from 1 with a new gesture.
        EXPECT_NEAR(lastScale, c.scale, 1e-6);
        EXPECT_GT(lastVelocity * c.velocitySign, 0);
        // The fingers spread evenly about x 160, so their midpoint stays there. The location can
        // still be read after the gesture has ended.
        EXPECT_NEAR(pinch->locationInView(v.get()).x, 160, 1e-6);
    }
}

// An angle taken from two points wraps at a half turn, so 200 degrees compared only with the start
// would read as -160. The expected total holds only if the recognizer adds up the small steps.
TEST_F(InputTest, RotationFollowsTwoFingersPastAHalfTurn) {
    auto v = makeView(cg::makeRect(0, 0, 320, 480));
    window->addSubview(v);
    auto rotation = std::make_shared<RotationGestureRecognizer>();
    v->addGestureRecognizer(rotation);
    double last = 0;
    rotation->addTarget(nullptr, "rotate:", [&](GestureRecognizer&) {
        log.push_back("rotate:" + std::to_string(int(rotation->state())));
        last = rotation->rotation();
    });
    // Two fingers 100 points apart turning about (160, 240) by 200 degrees in 20 steps.
    auto at = [](double a, int side) {
        // The sides -1 and 1 put the fingers opposite each other: at angle 0 they stand at x 110
        // and x 210.
        return cg::makePoint(160 + side * 50 * std::cos(a), 240 + side * 50 * std::sin(a));
    };
    // Read once, because the clock stands still in this test and the time between events comes
    // only from the stamps passed along.
    double t = ns::Clock::now();
    TouchDispatcher::sendTouches({{1, TouchPhase::Began, at(0, -1)}, {2, TouchPhase::Began, at(0, 1)}}, t);
    const double total = 200 * M_PI / 180;
    for (int i = 1; i <= 20; ++i) {
        // Each step turns 10 degrees and is stamped 0.01 seconds after the one before.
        double a = total * i / 20;
        TouchDispatcher::sendTouches({{1, TouchPhase::Moved, at(a, -1)}, {2, TouchPhase::Moved, at(a, 1)}},
                                     t + i * 0.01);
    }
    EXPECT_NEAR(last, total, 1e-9);
    // 10 degrees in 0.01 seconds is 1000 degrees, or about 17.45 radians, per second.
    EXPECT_NEAR(rotation->velocity(), total / 20 / 0.01, 1e-6);
    // Lifting one of the two fingers is enough to end the rotation.
    TouchDispatcher::sendTouches({{1, TouchPhase::Ended, at(total, -1)}}, t + 0.3);
    EXPECT_EQ(log.front(), "rotate:1");
    EXPECT_EQ(log.back(), "rotate:3");
    // The other finger is lifted after the checks, so no touch stays down when the test ends.
    TouchDispatcher::sendTouches({{2, TouchPhase::Ended, at(total, 1)}}, t + 0.3);
}

TEST_F(InputTest, SwipeNeedsDirectionDistanceAndSpeed) {
    struct Case {
        const char* what;
        // A mask of directions. The "left or up" row combines two and needs just one of them to
        // match.
        unsigned direction;
        cg::Point from, to;
        double duration;
        bool recognized;
    } cases[] = {
        {"right", SwipeGestureRecognizerDirectionRight, {50, 200}, {200, 210}, 0.15, true},
        {"right, asked for left", SwipeGestureRecognizerDirectionLeft, {50, 200}, {200, 210}, 0.15, false},
        {"left or up, going up",
         SwipeGestureRecognizerDirectionLeft | SwipeGestureRecognizerDirectionUp,
         {160, 400},
         {150, 200},
         0.15,
         true},
        {"down", SwipeGestureRecognizerDirectionDown, {160, 100}, {160, 300}, 0.2, true},
        {"too slow", SwipeGestureRecognizerDirectionRight, {50, 200}, {200, 200}, 2.0, false},
        {"too short", SwipeGestureRecognizerDirectionRight, {50, 200}, {90, 200}, 0.1, false},
        {"diagonal", SwipeGestureRecognizerDirectionRight, {50, 100}, {150, 200}, 0.15, false},
    };
    // At 150 points in 0.15 seconds the first row moves at about 1000 points a second, against 75
    // for "too slow". "Too short" is quick at 400 but covers only 40 points, and "diagonal" goes
    // 100 both across and down, so no direction stands out.
    for (auto& c : cases) {
        auto v = makeView(cg::makeRect(0, 0, 320, 480));
        window->addSubview(v);
        auto swipe = std::make_shared<SwipeGestureRecognizer>();
        swipe->setDirection(c.direction);
        v->addGestureRecognizer(swipe);
        watch(swipe, "swipe");
        log.clear();
        SyntheticInput::drag(c.from, c.to, c.duration);
        // A tenth of a second past the drag, so the lift has been delivered before the log is
        // read.
        SyntheticInput::advance(c.duration + 0.1);
        EXPECT_EQ(joined(), c.recognized ? "swipe:3" : "") << c.what;
        v->removeFromSuperview();
    }
}

// Fixed answers for the three hooks. The defaults let the recognizer begin and receive touches,
// but not run together with another.
struct Delegate : GestureRecognizerDelegate {
    bool begin = true, receive = true, together = false;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&) override {
        return together;
    }
};

// The pan and the pinch both watch one two-finger spread; which actions run depends on the hooks.
TEST_F(InputTest, DelegateHooksAndPreventionDecideWhoRuns) {
    // Prevention can be refused from either side: this pinch declines to be stopped, and the pan
    // below declines to stop others. One refusal is enough for both to run.
    struct NotPreventable : PinchGestureRecognizer {
        bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const override { return false; }
    };
    struct PreventsNothing : PanGestureRecognizer {
        bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
    };
    struct Case {
        const char* what;
        // The first four fields set up the row. The next two are the expected outcome, whether the
        // pan's and the pinch's actions run. The last field is setup again, with a default so that
        // only one row has to name it.
        bool begin, receive, together, unpreventable;
        bool pan, pinch;
        bool panPreventsNothing = false;
    } cases[] = {
        {"first to begin wins", true, true, false, false, true, false},
        {"simultaneous", true, true, true, false, true, true},
        {"pan may not begin", false, true, false, false, false, true},
        {"pan gets no touches", true, false, false, false, false, true},
        {"pinch cannot be prevented", true, true, false, true, true, true},
        {"pan prevents nothing", true, true, false, false, true, true, true},
    };
    for (auto& c : cases) {
        auto v = makeView(cg::makeRect(0, 0, 320, 480));
        window->addSubview(v);
        ns::Ref<PanGestureRecognizer> pan =
            c.panPreventsNothing ? std::make_shared<PreventsNothing>() : std::make_shared<PanGestureRecognizer>();
        ns::Ref<PinchGestureRecognizer> pinch =
            c.unpreventable ? std::make_shared<NotPreventable>() : std::make_shared<PinchGestureRecognizer>();
        auto d = std::make_shared<Delegate>();
        d->begin = c.begin, d->receive = c.receive, d->together = c.together;
        // Only the pan has the delegate, so begin and receive hold back the pan alone, and its
        // answer on running together is enough to let the pinch in.
        pan->setDelegate(d);
        v->addGestureRecognizer(pan);
        v->addGestureRecognizer(pinch);
        bool panRan = false, pinchRan = false;
        pan->addTarget(nullptr, "pan:", [&](GestureRecognizer&) { panRan = true; });
        pinch->addTarget(nullptr, "pinch:", [&](GestureRecognizer&) { pinchRan = true; });
        // Both fingers drift right (the pan begins after 2 moves) while spreading slowly (the pinch
        // would begin after 8).
        TouchDispatcher::sendTouches({{1, TouchPhase::Began, {110, 240}}, {2, TouchPhase::Began, {210, 240}}},
                                     ns::Clock::now());
        // A step moves the midpoint by 6 points and widens the gap by 1. After two steps the
        // midpoint has gone 12 points, while the gap has grown only from 100 to 108 after eight,
        // so the pan gets there first.
        for (int i = 1; i <= 10; ++i)
            TouchDispatcher::sendTouches(
                {{1, TouchPhase::Moved, {110.0 + 5.5 * i, 240}}, {2, TouchPhase::Moved, {210.0 + 6.5 * i, 240}}},
                ns::Clock::now() + 0.01 * i);
        // The fingers lift where the tenth step left them, 110 + 55 and 210 + 65, so the lift adds
        // no movement.
        TouchDispatcher::sendTouches({{1, TouchPhase::Ended, {165, 240}}, {2, TouchPhase::Ended, {275, 240}}},
                                     ns::Clock::now() + 0.2);
        EXPECT_EQ(panRan, c.pan) << c.what;
        EXPECT_EQ(pinchRan, c.pinch) << c.what;
        v->removeFromSuperview();
    }
}

// The callback changes the recognizer or its view while the recognizer is still delivering. The
// rows check how many calls follow, that a surviving recognizer returns to Possible, and that
// neither the view nor a touch is left behind.
TEST_F(InputTest, ARecognizerRemovedInItsOwnCallbackStopsCleanly) {
    struct Case {
        const char* what;
        std::function<void(View&, GestureRecognizer&)> inCallback;
        int calls;  // -1: the gesture runs on to its end
    } cases[] = {
        {"removes itself", [](View& v, GestureRecognizer& g) { v.removeGestureRecognizer(&g); }, 1},
        // The touch keeps its view, so the gesture goes on outside the window.
        {"view leaves the tree", [](View& v, GestureRecognizer&) { v.removeFromSuperview(); }, -1},
        // Began, then Cancelled from the disabling.
        {"disables itself", [](View&, GestureRecognizer& g) { g.setEnabled(false); }, 2},
        {"removes its targets", [](View&, GestureRecognizer& g) { g.removeTarget(nullptr); }, 1},
    };
    for (auto& c : cases) {
        auto v = makeView(cg::makeRect(0, 0, 320, 480));
        window->addSubview(v);
        auto pan = std::make_shared<PanGestureRecognizer>();
        v->addGestureRecognizer(pan);
        int calls = 0;
        // The callback outlives v, which is reset below, so it needs its own pointer. A plain one
        // is used because an owning copy would keep the view alive through its own recognizer, and
        // the expiry check would fail.
        View* raw = v.get();
        pan->addTarget(nullptr, "pan:", [&, raw](GestureRecognizer& g) {
            ++calls;
            c.inCallback(*raw, g);
        });
        // Weak pointers let the test look at both objects later without keeping them alive.
        std::weak_ptr<View> weakView = v;
        std::weak_ptr<GestureRecognizer> weakPan = pan;
        v.reset();  // only the window (and the recognizer's own list) keep them
        pan.reset();
        SyntheticInput::drag({160, 100}, {160, 300}, 0.3);
        SyntheticInput::advance(0.4);
        if (c.calls > 0) {
            EXPECT_EQ(calls, c.calls) << c.what;
        } else {
            // More than two calls shows that the gesture went on past its beginning after the view
            // had left the window.
            EXPECT_GT(calls, 2) << c.what;
        }
        // The recognizer may be gone by now, for instance after removing itself, and then there is
        // no state to check.
        if (auto g = weakPan.lock()) {
            EXPECT_EQ(g->state(), GestureRecognizerState::Possible) << c.what;
        }
        // The locked reference lasts only for this statement, so the next check finds the view
        // expired unless something else still holds it.
        if (auto w = weakView.lock()) w->removeFromSuperview();
        EXPECT_TRUE(weakView.expired()) << c.what;
        // A touch keeps its view, so one left in this list would also hold on to the view.
        EXPECT_TRUE(TouchDispatcher::activeTouches().empty()) << c.what;
    }
}

TEST_F(InputTest, ATapRemovedWhileAnotherWaitsForItReleasesTheWaiter) {
    auto v = makeView(cg::makeRect(0, 0, 320, 480));
    window->addSubview(v);
    auto single = std::make_shared<TapGestureRecognizer>();
    auto twice = std::make_shared<TapGestureRecognizer>();
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    v->addGestureRecognizer(single);
    v->addGestureRecognizer(twice);
    watch(single, "single");
    // The tap leaves single recognized but waiting, because twice could still get its second tap.
    SyntheticInput::tap({100, 100});
    v->removeGestureRecognizer(twice.get());
    twice.reset();
    // The clock has not moved since the tap, so it is the removal of twice, and not the end of its
    // wait, that lets single fire.
    EXPECT_EQ(joined(), "single:3");
}

}  // namespace
