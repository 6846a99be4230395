// The map's touch classifier: sequences of fingers on the app clock and what the delegate hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapsdk/TapDetectingView.h"
#include "platform/ns/Clock.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"

namespace {

// Turns each callback into text such as "two(60,110)" and keeps the order, so a whole sequence is
// checked by comparing one string: a surplus, missing or reordered call shows up as a difference.
struct Heard : TapDetectingViewDelegate {
    std::vector<std::string> calls;
    void note(const char* what, cg::Point p) {
        calls.push_back(std::string(what) + "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")");
    }
    void gotSingleTapAtPoint(TapDetectingView&, cg::Point p) override { note("single", p); }
    void gotDoubleTapAtPoint(TapDetectingView&, cg::Point p) override { note("double", p); }
    void gotTwoFingerTapAtPoint(TapDetectingView&, cg::Point p) override { note("two", p); }
    // No expected string in these tests holds "press", so a normal press reported during a checked
    // sequence fails the comparison.
    void gotNormalPress(TapDetectingView&, cg::Point p) override { note("press", p); }
    void gotLongPress(TapDetectingView&, cg::Point p) override { note("long", p); }
    std::string joined() const {
        std::string out;
        for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }
};

// One moment of a sequence: after `wait` seconds, these fingers change.
struct Moment {
    double wait;
    std::vector<ui::TouchInput> changes;
};

constexpr auto kDown = ui::TouchPhase::Began;
constexpr auto kUp = ui::TouchPhase::Ended;
constexpr auto kCancel = ui::TouchPhase::Cancelled;

}  // namespace

class TapDetectingViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Time stands still until a test advances it, so a hold of 0.9 or 1.2 seconds falls on the
        // same side of a threshold on every run.
        ns::Clock::useManual(500);
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        view = ui::makeView<TapDetectingView>(window->bounds());
        view->setMultipleTouchEnabled(true);
        view->setDelegate(&heard);
        window->addSubview(view);
    }
    void TearDown() override {
        // Input and dispatcher state is dropped while the view and window still exist; the clock
        // goes back to real time last, after both are gone.
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        view.reset();
        window.reset();
        ui::Window::resetForTesting();
        ns::Clock::useMonotonic();
    }
    // The clock moves before the fingers change, so a timer that falls due within the wait fires
    // first: with a wait of 1.2 the long press is heard before the finger lifts.
    void play(const std::vector<Moment>& moments) {
        for (const Moment& m : moments) {
            if (m.wait > 0) ui::SyntheticInput::advance(m.wait);
            ui::TouchDispatcher::sendTouches(m.changes, ns::Clock::now());
        }
    }

    Heard heard;
    ns::Ref<ui::Window> window;
    ns::Ref<TapDetectingView> view;
};

// The cases run one after another on the same view, so each also shows that the one before left no
// finger, timer or flag behind.
TEST_F(TapDetectingViewTest, SequencesOfFingersAreClassified) {
    struct Case {
        const char* name;
        // Lift positions count, not landing ones: fingers lifted at (40,100) and (100,140) give
        // the midpoint (70,120), though the second landed at (80,100). A second finger landing
        // 0.02 later leaves the first one's long press running, hence long(40,100), while two that
        // land together and rest give nothing.
        std::vector<Moment> moments;
        const char* heardAfter;  // once everything is due
    } cases[] = {
        {"one tap", {{0, {{1, kDown, {50, 60}}}}, {0.05, {{1, kUp, {50, 60}}}}}, "single(50,60)"},
        {"double tap",
         {{0, {{1, kDown, {50, 60}}}},
          {0.05, {{1, kUp, {50, 60}}}},
          {0.1, {{1, kDown, {60, 70}}}},
          {0.05, {{1, kUp, {60, 70}}}}},
         "double(60,70)"},
        {"two fingers together",
         {{0, {{1, kDown, {40, 100}}, {2, kDown, {80, 120}}}}, {0.05, {{1, kUp, {40, 100}}, {2, kUp, {80, 120}}}}},
         "two(60,110)"},
        {"two fingers one after the other",
         {{0, {{1, kDown, {40, 100}}}},
          {0.02, {{2, kDown, {80, 100}}}},
          {0.05, {{1, kUp, {40, 100}}}},
          {0.05, {{2, kUp, {100, 140}}}}},
         "two(70,120)"},
        {"three fingers",
         {{0, {{1, kDown, {40, 100}}, {2, kDown, {80, 100}}, {3, kDown, {120, 100}}}},
          {0.05, {{1, kUp, {40, 100}}, {2, kUp, {80, 100}}, {3, kUp, {120, 100}}}}},
         ""},
        // A touch held the long-press time or longer is no tap, with one finger or two.
        {"a held finger", {{0, {{1, kDown, {50, 60}}}}, {1.2, {{1, kUp, {50, 60}}}}}, "long(50,60)"},
        {"a finger held just short of a long press",
         {{0, {{1, kDown, {50, 60}}}}, {0.9, {{1, kUp, {50, 60}}}}},
         "single(50,60)"},
        {"two fingers resting, lifted together",
         {{0, {{1, kDown, {40, 100}}, {2, kDown, {80, 120}}}}, {1.5, {{1, kUp, {40, 100}}, {2, kUp, {80, 120}}}}},
         ""},
        {"two fingers resting, lifted one after the other",
         {{0, {{1, kDown, {40, 100}}}},
          {0.02, {{2, kDown, {80, 100}}}},
          {1.5, {{1, kUp, {40, 100}}}},
          {0.05, {{2, kUp, {100, 140}}}}},
         "long(40,100)"},
        {"the second of two fingers held",
         {{0, {{1, kDown, {40, 100}}}},
          {0.02, {{2, kDown, {80, 100}}}},
          {0.05, {{1, kUp, {40, 100}}}},
          {1.5, {{2, kUp, {100, 140}}}}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.calls.clear();
        play(c.moments);
        // A single tap is held back until the wait for a second one is over, so the result is read
        // late; where nothing is expected, the same second gives a stray call time to show up.
        ui::SyntheticInput::advance(1);
        EXPECT_EQ(heard.joined(), c.heardAfter);
        EXPECT_FALSE(view->multipleTouches());
        EXPECT_TRUE(view->twoFingerTapIsPossible());
        ui::SyntheticInput::advance(1);  // past the multi-tap wait: the next case starts afresh
    }
}

TEST_F(TapDetectingViewTest, ASingleTapComesAfterTheDoubleTapWaitAndASecondTapCancelsIt) {
    play({{0, {{1, kDown, {50, 60}}}}, {0.05, {{1, kUp, {50, 60}}}}});
    // Stops 0.02 short of the delay, counted from the lift; the next advance of 0.03 ends 0.01
    // past it.
    ui::SyntheticInput::advance(TapDetectingView::kSingleTapDelay - 0.02);
    EXPECT_EQ(heard.joined(), "");
    ui::SyntheticInput::advance(0.03);
    EXPECT_EQ(heard.joined(), "single(50,60)");
    heard.calls.clear();
    ui::SyntheticInput::advance(1);
    // The second finger lands 0.2 after the lift and stays down, so there is no double tap yet. At
    // the check it has been held for 0.5, short of a long press too, so silence means the first
    // tap was withdrawn.
    play({{0, {{1, kDown, {50, 60}}}}, {0.05, {{1, kUp, {50, 60}}}}, {0.2, {{1, kDown, {52, 62}}}}});
    ui::SyntheticInput::advance(0.5);  // the first tap's wait ran out while the second finger is down
    EXPECT_EQ(heard.joined(), "");
}

TEST_F(TapDetectingViewTest, AHeldFingerGivesOneLongPressAndNoOtherPress) {
    play({{0, {{1, kDown, {50, 60}}}}});
    // 0.9 lies before the long press and 1.1 after it, so the timer is pending at the first check
    // and gone at the second.
    ui::SyntheticInput::advance(0.9);
    EXPECT_TRUE(view->hasLongPressTimer());
    EXPECT_EQ(heard.joined(), "");
    ui::SyntheticInput::advance(0.2);
    EXPECT_EQ(heard.joined(), "long(50,60)");
    EXPECT_FALSE(view->hasLongPressTimer());
    ui::SyntheticInput::advance(2);
    EXPECT_EQ(heard.joined(), "long(50,60)");  // one, however long the finger stays
    // A drag of the content stops the wait.
    play({{0, {{1, kUp, {50, 60}}}}});
    ui::SyntheticInput::advance(1);
    heard.calls.clear();
    play({{0, {{1, kDown, {50, 60}}}}});
    // Called with the finger still down; the 1.5 seconds that follow would otherwise be enough for
    // a long press.
    view->notifyDrag();
    ui::SyntheticInput::advance(1.5);
    EXPECT_EQ(heard.joined(), "");
}

TEST_F(TapDetectingViewTest, ACancelledSequenceStartsAfresh) {
    // Three fingers rule out a two-finger tap, so both flags leave their resting values, and the
    // cancel has to restore them without a normal lift.
    play({{0, {{1, kDown, {40, 100}}, {2, kDown, {80, 100}}, {3, kDown, {120, 100}}}}});
    EXPECT_TRUE(view->multipleTouches());
    EXPECT_FALSE(view->twoFingerTapIsPossible());
    play({{0.05, {{1, kCancel, {40, 100}}, {2, kCancel, {80, 100}}, {3, kCancel, {120, 100}}}}});
    EXPECT_FALSE(view->multipleTouches());
    EXPECT_TRUE(view->twoFingerTapIsPossible());
    ui::SyntheticInput::advance(1);
    play({{0, {{1, kDown, {40, 100}}, {2, kDown, {80, 120}}}}, {0.05, {{1, kUp, {40, 100}}, {2, kUp, {80, 120}}}}});
    // The log is not cleared in this test, so this also shows that the cancelled three-finger
    // touch reported nothing.
    EXPECT_EQ(heard.joined(), "two(60,110)");
}
