// The gum-drop refresh control over a real scroll view: a finger holds a drag while the test sets the
// offsets a pull passes through. The drop's size at points of the pull, the snap only at full stretch
// and only once until the content is back at rest, beginning and ending from code (twice), the band
// that follows the pull on a table with section headers, a custom activity view, disabling, inset
// changes, and a scroll view that goes away.
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ui/TableView.h"
#include "tests/ui/InputFixture.h"
#include "widgets/refresh/ZDRefreshControl.h"

namespace {

// One object serves as both data source and delegate. The table gets only weak references to it,
// so the fixture's rows member has to keep it alive.
struct Rows : ns::Object, ui::TableViewDataSource, ui::TableViewDelegate {
    double headerHeight = 0;
    long numberOfRowsInSection(ui::TableView&, long) override { return 20; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return nullptr; }
    long numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    // Section 0 reports 0 whatever happens, so headerHeight alone decides whether the table has a
    // header: 0 leaves it without one, 30 gives the second section one.
    std::optional<double> heightForHeaderInSection(ui::TableView&, long s) override {
        return s == 1 ? headerHeight : 0;
    }
};

class GumDropTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        rows = std::make_shared<Rows>();
        make();
    }
    // Builds a fresh table and control in place of the current ones, so a test can start over
    // halfway. rows must be set by then, because reloadData asks it for the counts and header
    // heights. With no argument the control makes its own activity view.
    void make(ns::Ref<ui::View> activity = nullptr) {
        if (table) table->removeFromSuperview();
        table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setDataSource(ns::Weak<ui::TableViewDataSource>(rows));
        table->setDelegate(ns::Weak<ui::TableViewDelegate>(rows));
        window->addSubview(table);
        table->reloadData();
        control = ZDRefreshControl::make(table, activity);
        // The count starts again with each new control, so pulls on an earlier one do not show in
        // later expectations.
        triggers = 0;
        control->addTarget(nullptr, ns::Selector("refresh:"), ui::ControlEventValueChanged,
                           [this](ui::Control&, ui::Event*) { ++triggers; });
    }
    // One frame passes before each touch, so the phases of a drag arrive in separate frames as a
    // real finger's would.
    void send(ui::TouchPhase phase, double y) {
        ui::SyntheticInput::advance(ui::SyntheticInput::kFrameInterval);
        ui::TouchDispatcher::sendTouches({{1, phase, {160, y}}}, ns::Clock::now());
    }
    // Leaves the finger down after moving 25 points, in steps, which is enough for the table to
    // track it. The first second lets movement from an earlier release settle. A failed
    // ASSERT_TRUE returns from this helper only, not from the test that called it.
    void holdDrag() {
        ui::SyntheticInput::advance(1.0);
        send(ui::TouchPhase::Began, 200);
        for (double y : {205.0, 215.0, 225.0}) send(ui::TouchPhase::Moved, y);
        ASSERT_TRUE(table->isTracking());
    }
    // The finger ends at 225, where holdDrag left it, so lifting adds no movement of its own.
    void lift() { ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Ended, {160, 225}}}, ns::Clock::now()); }
    // Sets the offset directly, so a test names the exact pull instead of deriving it from finger
    // travel and the table's resistance.
    void scrollTo(double y) { table->setContentOffset({0, y}); }
    void pull(const std::vector<double>& offsets) {
        holdDrag();
        for (double y : offsets) scrollTo(y);
        lift();
    }
    // The box of the path now set on the layer, or an empty rectangle when there is no path.
    cg::Rect drop() const {
        auto path = control->shapeLayer()->path();
        return path ? path->boundingBox() : cg::Rect{};
    }

    ns::Ref<Rows> rows;
    ns::Ref<ui::TableView> table;
    ns::Ref<ZDRefreshControl> control;
    int triggers = 0;
};

TEST_F(GumDropTest, TheDropStretchesWithThePull) {
    // Round until 43 points (both ends 16 across), then the top shrinks and rises while the tail thins.
    struct Case {
        // The box's height is bottom minus top: 32 at the first two offsets, so the drop is as
        // tall as it is wide, then about 58 at -70 and 82 at -95.
        double offset, width, top, bottom;
    } cases[] = {
        {-10, 32, 362, 394}, {-43, 32, 362, 394}, {-70, 28.434, 337.038, 395.019}, {-95, 25.132, 313.925, 395.962}};
    // One finger stays down through all the cases, each pulling further than the last. The
    // deepest, -95, stops one point before the snap, which would otherwise take the path away.
    holdDrag();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        scrollTo(c.offset);
        const cg::Rect box = drop();
        EXPECT_NEAR(box.size.width, c.width, 0.01);
        EXPECT_NEAR(cg::rectGetMidX(box), 160, 0.01);
        EXPECT_NEAR(cg::rectGetMinY(box), c.top, 0.01);
        EXPECT_NEAR(cg::rectGetMaxY(box), c.bottom, 0.01);
        EXPECT_TRUE(control->arrowLayer()->path());
        EXPECT_TRUE(control->highlightLayer()->path());
    }
    scrollTo(0);
    EXPECT_FALSE(control->shapeLayer()->path()) << "at rest nothing is drawn";
    lift();
    EXPECT_EQ(triggers, 0) << "short of 96 points nothing triggers";
    EXPECT_FALSE(control->refreshing());
}

TEST_F(GumDropTest, FullStretchSnapsOnceAndRearmsOnlyAtRest) {
    // The pull passes 96 and goes on to 150 without returning to rest, so a trigger for each
    // offset beyond the threshold would count three.
    pull({-60, -96, -120, -150});
    EXPECT_EQ(triggers, 1);
    EXPECT_TRUE(control->refreshing());
    EXPECT_FALSE(control->canRefresh());
    EXPECT_TRUE(control->shapeLayer()->animationForKey("path")) << "the drop shrinks to a bead";
    ui::SyntheticInput::advance(1.0);
    EXPECT_EQ(control->activityView()->alpha(), 1);
    EXPECT_EQ(table->contentInset().top, 44) << "the band opens as the content comes back";
    // Both bounds matter: the content rests somewhere from -44 up to, but not including, 0, so
    // part of the 44-point band shows and no gap opens above it.
    EXPECT_LT(table->contentOffset().y, 0) << "and the content stops in it";
    EXPECT_GE(table->contentOffset().y, -44);

    control->endRefreshing();
    ui::SyntheticInput::advance(1.0);
    EXPECT_FALSE(control->refreshing());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(control->shapeLayer()->path());
    // An animation left on the layer could go on hiding the drop during the next pull, so clearing
    // the path is not enough.
    EXPECT_TRUE(control->shapeLayer()->animationKeys().empty());
}

TEST_F(GumDropTest, AfterASnapOnlyTheRestPositionRearms) {
    // One finger holds the pull through a snap and the end of the refresh.
    holdDrag();
    // Exactly 96 points is already full stretch, and a single jump there is enough.
    scrollTo(-96);
    ASSERT_EQ(triggers, 1);
    control->endRefreshing();
    ui::SyntheticInput::advance(1.0);
    ASSERT_FALSE(control->refreshing());
    // -60 comes back inside the threshold and -130 crosses it again, which shows that a new
    // crossing by itself does not rearm the control.
    for (double y : {-120.0, -60.0, -130.0}) {
        scrollTo(y);
        EXPECT_FALSE(control->shapeLayer()->path()) << y;
    }
    EXPECT_EQ(triggers, 1) << "still pulled: no second snap";
    // Only now does the offset reach 0, and with the same finger still down the drop can be drawn
    // and snap again.
    scrollTo(0);
    EXPECT_TRUE(control->canRefresh());
    scrollTo(-50);
    EXPECT_TRUE(control->shapeLayer()->path());
    scrollTo(-96);
    EXPECT_EQ(triggers, 2);
    lift();
}

TEST_F(GumDropTest, BeginAndEndFromCodeOnceEach) {
    scrollTo(0);
    control->beginRefreshing();
    control->beginRefreshing();
    EXPECT_TRUE(control->refreshing());
    // Adding the 44-point band for each call would give 88.
    EXPECT_EQ(table->contentInset().top, 44) << "opened once, not twice";
    EXPECT_EQ(control->originalContentInset().top, 0) << "its own change is not taken as the scroll view's";
    EXPECT_EQ(control->activityView()->alpha(), 1);
    // Beginning from code sends no value-changed event; that event reports a pull.
    EXPECT_EQ(triggers, 0);
    control->endRefreshing();
    // The second end must not take the band away again, which would leave the inset at -44.
    control->endRefreshing();
    ui::SyntheticInput::advance(1.0);
    EXPECT_FALSE(control->refreshing());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(control->activityView()->alpha(), 0);
}

TEST_F(GumDropTest, ABeginDuringTheLastEndsAnimationKeepsItsBand) {
    // The end's 0.4 s animation finishing must not close a refresh that began while it ran.
    scrollTo(0);
    control->beginRefreshing();
    control->endRefreshing();
    // Half of the 0.4 s has passed, so the next begin lands while the closing animation still
    // runs. The full second after it outlasts what was left.
    ui::SyntheticInput::advance(0.2);
    control->beginRefreshing();
    ui::SyntheticInput::advance(1.0);
    EXPECT_TRUE(control->refreshing());
    EXPECT_EQ(table->contentInset().top, 44);
    EXPECT_EQ(control->originalContentInset().top, 0);
    EXPECT_EQ(control->activityView()->alpha(), 1);
    // alpha() is the value that was set, while the presentation layer holds what is on screen. A
    // leftover fade-out would show only here.
    EXPECT_EQ(control->activityView()->layer()->presentationLayer().opacity(), 1);
    EXPECT_EQ(control->shapeLayer()->animationForKey("opacity") != nullptr, true) << "the drop stays hidden";
    control->endRefreshing();
    ui::SyntheticInput::advance(1.0);
    EXPECT_FALSE(control->refreshing());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(control->activityView()->alpha(), 0);
}

TEST_F(GumDropTest, WithSectionHeadersTheBandFollowsThePull) {
    for (double header : {0.0, 30.0}) {
        SCOPED_TRACE(header);
        // The height has to be set before make(), whose reloadData reads it.
        rows->headerHeight = header;
        make();
        pull({-96});
        ui::SyntheticInput::advance(1.0);
        // At 20 points of pull the band shrinks to 20 when there is a header, and keeps its full
        // 44 when there is none.
        scrollTo(-20);
        EXPECT_EQ(table->contentInset().top, header > 0 ? 20 : 44);
    }
}

TEST_F(GumDropTest, ACustomActivityViewIsNotAnIndicator) {
    auto plain = ui::makeView<ui::View>(cg::makeRect(0, 0, 30, 30));
    make(plain);
    EXPECT_EQ(control->activityView(), plain.get());
    // The middle of the control's 320 by 400 area. The view is centred from the start but stays
    // transparent until a refresh.
    EXPECT_EQ(plain->center(), (cg::Point{160, 200}));
    EXPECT_EQ(plain->alpha(), 0);
    // The style and colour belong to the built-in indicator. With a custom view both setters do
    // nothing, and the getters answer 0 and null.
    control->setActivityIndicatorViewStyle(0);
    control->setActivityIndicatorViewColor(ui::Color::redColor());
    EXPECT_EQ(control->activityIndicatorViewStyle(), 0);
    EXPECT_FALSE(control->activityIndicatorViewColor());
    make();
    control->setActivityIndicatorViewStyle(1);
    EXPECT_EQ(control->activityIndicatorViewStyle(), 1);
    control->setActivityIndicatorViewColor(ui::Color::redColor());
    EXPECT_TRUE(control->activityIndicatorViewColor()->isEqual(*ui::Color::redColor()));
}

TEST_F(GumDropTest, DisabledItHidesTheDropAndIgnoresPulls) {
    control->setEnabled(false);
    EXPECT_TRUE(control->shapeLayer()->isHidden());
    // -120 is well past the 96 points that would trigger an enabled control.
    pull({-60, -120});
    EXPECT_EQ(triggers, 0);
    EXPECT_FALSE(control->shapeLayer()->path());
    control->setEnabled(true);
    EXPECT_FALSE(control->shapeLayer()->isHidden());
}

TEST_F(GumDropTest, TheScrollViewsOwnInsetMovesTheControl) {
    EXPECT_EQ(control->frame(), cg::makeRect(0, -400, 320, 400));
    // This change comes from outside the control, so it becomes the new original inset, and the
    // control moves up by the same 20 points, from -400 to -420.
    table->setContentInset(ui::edgeInsetsMake(20, 0, 0, 0));
    EXPECT_EQ(control->originalContentInset().top, 20);
    EXPECT_EQ(control->frame(), cg::makeRect(0, -420, 320, 400));
    // The pull is measured from the inset: 96 points below it trigger.
    pull({-20 - 95});
    EXPECT_EQ(triggers, 0);
    pull({-20 - 96});
    EXPECT_EQ(triggers, 1);
}

TEST_F(GumDropTest, AScrollViewThatGoesAwayLeavesItQuiet) {
    EXPECT_FALSE(ZDRefreshControl::make(nullptr));
    // Taken out of the table, the control lets go of its scroll view, so the pull past the
    // threshold below reaches nothing.
    control->removeFromSuperview();
    EXPECT_FALSE(control->scrollView());
    scrollTo(-120);
    EXPECT_EQ(triggers, 0);
    make();
    ns::Weak<ui::TableView> gone = table;
    // Both the window's reference and the fixture's are dropped, since the control is not meant to
    // need the table for the calls that follow.
    table->removeFromSuperview();
    table.reset();
    EXPECT_TRUE(gone.expired() || gone.lock());
    control->beginRefreshing();
    control->endRefreshing();
    ui::SyntheticInput::advance(1.0);
    control.reset();  // stops observing a scroll view that may be gone
}

}  // namespace
