// The pull-to-refresh header driven through a real table: a finger holds a drag while the test sets the
// offsets a pull passes through, then lifts. Sequences of offsets give the state, the insets and the
// triggers; loading follows the pull with its band; the delegate is asked only what it answers; the
// last-updated line uses the locale's short styles and is stored; one synthetic drag runs end to end
// with the list screen's double.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "demo/scenes/widgets/RefreshListDouble.h"
#include "platform/ns/Date.h"
#include "platform/ns/Locale.h"
#include "platform/ns/TimeZone.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "tests/ui/InputFixture.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

namespace {

using Header = ZORefreshTableHeaderView;

// Answers what it is told to; counts the triggers.
struct Owner : ns::Object, ZORefreshTableHeaderDelegate {
    bool answersTrigger = true, answersLoading = true, answersDate = true;
    bool loading = false;
    int triggers = 0;
    std::function<void(Header&)> onTrigger;
    ns::Ref<ns::Date> date = ns::Date::dateWithTimeIntervalSince1970(1768442400);  // 2026-01-15 02:00 UTC
    bool implementsDidTriggerRefresh() const override { return answersTrigger; }
    void zoRefreshTableHeaderDidTriggerRefresh(Header& h) override {
        ++triggers;
        if (onTrigger) onTrigger(h);
    }
    bool implementsDataSourceIsLoading() const override { return answersLoading; }
    bool zoRefreshTableHeaderDataSourceIsLoading(Header&) override { return loading; }
    bool implementsDataSourceLastUpdated() const override { return answersDate; }
    ns::Ref<ns::Date> zoRefreshTableHeaderDataSourceLastUpdated(Header&) override { return date; }
};

// Forwards the table's two scroll events, as every list screen does.
struct Forwarder : ns::Object, ui::TableViewDelegate {
    ns::Weak<Header> header;
    void scrollViewDidScroll(ui::ScrollView& s) override {
        if (auto h = header.lock()) h->zoRefreshScrollViewDidScroll(s);
    }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override {
        if (auto h = header.lock()) h->zoRefreshScrollViewDidEndDragging(s);
    }
};

struct Rows : ns::Object, ui::TableViewDataSource {
    long numberOfRowsInSection(ui::TableView&, long) override { return 30; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return nullptr; }
};

class RefreshHeaderTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        owner = std::make_shared<Owner>();
        forwarder = std::make_shared<Forwarder>();
        ns::Locale::setCurrentLocaleForTesting(ns::Locale::localeWithLocaleIdentifier("en_US"));
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::timeZoneWithName("Asia/Shanghai"));
        table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setDataSource(ns::Weak<ui::TableViewDataSource>(rows));
        table->setDelegate(ns::Weak<ui::TableViewDelegate>(forwarder));
        window->addSubview(table);
        header = ui::makeView<Header>(cg::makeRect(0, -480, 320, 480));
        header->setDelegate(ns::Weak<ZORefreshTableHeaderDelegate>(owner));
        table->addSubview(header);
        header->refreshLastUpdatedDate();
        forwarder->header = header;
    }
    void TearDown() override {
        ns::Locale::setCurrentLocaleForTesting(nullptr);
        ns::TimeZone::setDefaultTimeZone(nullptr);
        InputTest::TearDown();
    }
    // A finger goes down on the table and moves far enough for the drag to begin.
    // (Content still moving from an earlier release settles first.)
    void holdDrag() {
        ui::SyntheticInput::advance(1.0);
        send(ui::TouchPhase::Began, 200);
        for (double y : {205.0, 215.0, 225.0}) send(ui::TouchPhase::Moved, y);
        ASSERT_TRUE(table->isDragging());
    }
    void send(ui::TouchPhase phase, double y) {
        ui::SyntheticInput::advance(ui::SyntheticInput::kFrameInterval);
        ui::TouchDispatcher::sendTouches({{1, phase, {160, y}}}, ns::Clock::now());
    }
    void scrollTo(double y) { table->setContentOffset({0, y}); }
    void lift() { ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Ended, {160, 225}}}, ns::Clock::now()); }
    // A whole pull: down, the offsets in turn, up.
    void pull(const std::vector<double>& offsets) {
        holdDrag();
        for (double y : offsets) scrollTo(y);
        lift();
    }

    ns::Ref<Owner> owner;
    ns::Ref<Forwarder> forwarder;
    ns::Ref<Rows> rows = std::make_shared<Rows>();
    ns::Ref<ui::TableView> table;
    ns::Ref<Header> header;
};

TEST_F(RefreshHeaderTest, OffsetsWhileDraggingSetTheStateAndTheReleaseTriggers) {
    struct Case {
        const char* what;
        std::vector<double> offsets;  // sampled while the finger is down; the last is where it lifts
        int stateBeforeLift;
        int triggers;
        int stateAfter;
        double insetTop;
    } cases[] = {
        {"a short pull", {-20, -40}, Header::Normal, 0, Header::Normal, 0},
        {"exactly 65 points: no turn, but a release there triggers",
         {-40, -65},
         Header::Normal,
         1,
         Header::Loading,
         60},
        {"just beyond 65 points turns the arrow", {-65.5}, Header::Pulling, 1, Header::Loading, 60},
        {"beyond, then back inside the band", {-80, -30}, Header::Normal, 0, Header::Normal, 0},
        {"a jump from beyond to rest keeps the pull look", {-80, 0}, Header::Pulling, 0, Header::Pulling, 0},
        {"a jump from beyond to below rest too", {-80, 20}, Header::Pulling, 0, Header::Pulling, 0},
        {"a far pull", {-30, -70, -300}, Header::Pulling, 1, Header::Loading, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        holdDrag();
        for (double y : c.offsets) scrollTo(y);
        EXPECT_EQ(header->state(), c.stateBeforeLift);
        lift();
        EXPECT_EQ(owner->triggers, c.triggers);
        EXPECT_EQ(header->state(), c.stateAfter);
        EXPECT_EQ(table->contentInset().top, c.insetTop);
        EXPECT_EQ(header->arrowLayer()->isHidden(), c.stateAfter == Header::Loading);
    }
}

TEST_F(RefreshHeaderTest, NothingChangesWhileTheOwnerIsLoadingOrWithoutADrag) {
    owner->loading = true;
    pull({-80, -100});
    EXPECT_EQ(header->state(), Header::Normal);
    EXPECT_EQ(owner->triggers, 0);
    // Not dragging: offsets alone change nothing, and a top inset is left as it is.
    owner->loading = false;
    table->setContentInset(ui::edgeInsetsMake(20, 0, 0, 0));
    scrollTo(-100);
    EXPECT_EQ(header->state(), Header::Normal);
    EXPECT_EQ(table->contentInset().top, 20);
    // A drag outside loading takes a top inset away.
    pull({-10});
    EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(RefreshHeaderTest, WhileLoadingTheBandFollowsThePullUpToSixty) {
    pull({-80});
    ASSERT_EQ(header->state(), Header::Loading);
    ui::SyntheticInput::advance(1.0);  // the rows settle below the band
    EXPECT_EQ(table->contentOffset().y, -60);
    const double huge = 1e300;
    struct Case {
        double offset, insetTop;
    } cases[] = {{-100, 60}, {-60, 60}, {-30, 30}, {-0.5, 0.5}, {0, 0}, {40, 0}, {-huge, 60}, {huge, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        scrollTo(c.offset);
        EXPECT_EQ(table->contentInset().top, c.insetTop);
    }
    // A second pull while loading neither triggers nor changes the state.
    owner->loading = true;
    pull({-90});
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_EQ(header->state(), Header::Loading);

    owner->loading = false;
    header->zoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(header->state(), Header::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(header->arrowLayer()->isHidden());
    EXPECT_FALSE(header->activityView()->isAnimating());
}

TEST_F(RefreshHeaderTest, TheDelegateIsAskedOnlyWhatItAnswers) {
    // Without the loading question it counts as not loading; without the trigger it is not called,
    // and the header still enters loading.
    owner->answersLoading = false;
    owner->loading = true;
    owner->answersTrigger = false;
    pull({-80});
    EXPECT_EQ(owner->triggers, 0);
    EXPECT_EQ(header->state(), Header::Loading);
    // Without the date the line is empty, also after loading.
    owner->answersDate = false;
    header->zoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "");
    // A delegate that has gone is no delegate.
    owner.reset();
    header->zoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    pull({-80});
    EXPECT_EQ(header->state(), Header::Loading);
}

TEST_F(RefreshHeaderTest, TheLastUpdatedLineUsesTheShortStylesAndIsStored) {
    // The short time style puts a narrow no-break space before the day period.
    const std::string line = "最后更新时间: 1/15/26, 10:00\u202fAM";
    EXPECT_EQ(header->lastUpdatedLabel()->text(), line);
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("ZORefreshTableView_LastRefresh"), line);
    // Before a delegate is set, creation leaves it empty.
    auto fresh = ui::makeView<Header>(cg::makeRect(0, -480, 320, 480));
    EXPECT_EQ(fresh->lastUpdatedLabel()->text(), "");
    EXPECT_EQ(fresh->statusLabel()->text(), "下拉可以刷新...");
}

TEST_F(RefreshHeaderTest, StatesShowTheirTextsArrowAndSpinner) {
    ui::Renderer::renderScreen({320, 480}, 1);  // layers animate their changes once they have been drawn
    header->setState(Header::Pulling);
    EXPECT_EQ(header->statusLabel()->text(), "松开刷新...");
    // The arrow turns to point up, animated over 0.18 s.
    auto turn = header->arrowLayer()->animationForKey("transform");
    ASSERT_TRUE(turn);
    EXPECT_DOUBLE_EQ(turn->duration, 0.18);
    double ax = 0, ay = 0, az = 0;
    ui::transform3DEulerAngles(header->arrowLayer()->transform(), &ax, &ay, &az);
    EXPECT_NEAR(std::abs(az), M_PI, 1e-9);
    header->setState(Header::Loading);
    EXPECT_EQ(header->statusLabel()->text(), "加载中...");
    EXPECT_TRUE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->arrowLayer()->isHidden());
    // Other values are only stored.
    header->setState(7);
    EXPECT_EQ(header->state(), 7);
    EXPECT_EQ(header->statusLabel()->text(), "加载中...");
    EXPECT_TRUE(header->arrowLayer()->isHidden());
    header->setState(Header::Normal);
    EXPECT_EQ(header->statusLabel()->text(), "下拉可以刷新...");
    EXPECT_TRUE(ui::transform3DIsIdentity(header->arrowLayer()->transform()));
}

TEST_F(RefreshHeaderTest, BuildsItsPartsWithOneColourWhateverColourIsGiven) {
    auto made = Header::make(cg::makeRect(0, -200, 320, 200), "blueArrow.png", ui::Color::redColor());
    const auto fixed = ui::Color::colorWithRed(30 / 255.0, 35 / 255.0, 40 / 255.0, 1);
    for (auto* label : {made->lastUpdatedLabel(), made->statusLabel()})
        EXPECT_TRUE(label->textColor()->isEqual(*fixed));
    EXPECT_EQ(made->statusLabel()->frame(), cg::makeRect(0, 152, 320, 20));
    EXPECT_EQ(made->lastUpdatedLabel()->frame(), cg::makeRect(0, 170, 320, 20));
    EXPECT_EQ(made->arrowLayer()->frame(), cg::makeRect(25, 135, 30, 55));
    EXPECT_EQ(made->activityView()->frame(), cg::makeRect(25, 162, 20, 20));
    EXPECT_TRUE(made->arrowLayer()->contents());
    // A picture that is missing leaves the arrow empty; nothing else changes.
    auto bare = Header::make(cg::makeRect(0, -200, 320, 200), "noSuchArrow.png", nullptr);
    EXPECT_FALSE(bare->arrowLayer()->contents());
    EXPECT_EQ(bare->state(), Header::Normal);
}

TEST_F(RefreshHeaderTest, FinishingALoadThatNeverBeganOnlyShowsTheNormalState) {
    header->zoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(header->state(), Header::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
}

// An owner whose reload ends inside the trigger (an answer it already has) leaves the header in the
// normal state with the band closed, not loading for ever.
TEST_F(RefreshHeaderTest, AReloadFinishedInsideTheTriggerLeavesNoBand) {
    owner->onTrigger = [this](Header& h) { h.zoRefreshScrollViewDataSourceDidFinishedLoading(*table); };
    pull({-30, -70});
    ui::SyntheticInput::advance(1.0);
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_EQ(header->state(), Header::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
}

// The list screen's double end to end: a real drag past the threshold, the delayed reload, the band,
// and the finish.
class RefreshListTest : public uitest::InputTest {};

TEST_F(RefreshListTest, ADragPastTheThresholdReloadsAndHoldsTheBandUntilDone) {
    auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
    window->addSubview(table);
    auto list = RefreshListDouble::attach(table, 30, -1);
    ui::SyntheticInput::drag({160, 100}, {160, 400}, 0.5);
    ui::SyntheticInput::advance(0.6);
    EXPECT_EQ(list->triggers(), 1);
    EXPECT_TRUE(list->reloading());
    EXPECT_EQ(list->header()->state(), Header::Loading);
    EXPECT_EQ(list->reloads(), 0) << "the reload waits a second";
    ui::SyntheticInput::advance(1.0);
    EXPECT_EQ(list->reloads(), 1);
    EXPECT_EQ(table->contentInset().top, 60);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, -60) << "the rows rest below the band";
    list->doneLoadingTableViewData();
    EXPECT_FALSE(list->reloading());
    EXPECT_EQ(list->header()->state(), Header::Normal);
    ui::SyntheticInput::advance(1.0);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    const std::string line = list->header()->lastUpdatedLabel()->text();
    EXPECT_EQ(line.rfind("最后更新时间: ", 0), 0u) << line;
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("ZORefreshTableView_LastRefresh"), line);
}

}  // namespace
