// The side menu: the drawer it sets up, the order of each row's steps, the unread-message marker.
#include <gtest/gtest.h>

#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "tests/screens/ScreensFixture.h"

namespace {

using screenstest::ScreensTest;

/// A section screen that records what the menu asks of it, and whether its view had loaded then.
class RecordingTab : public ZMBaseViewController, public menu::SectionScreen {
  public:
    std::vector<std::string> calls;
    // The suffix makes a call that came before the view loaded compare unequal to the same call
    // after it. That is how the order of asking a screen and putting it in the centre becomes
    // visible.
    void note(const std::string& call) { calls.push_back(call + (isViewLoaded() ? "" : " (not loaded)")); }
    void cilckRefresh() override { note("cilckRefresh"); }
    void requestPageData() override { note("requestPageData"); }
    void getBussinessSortList() override { note("getBussinessSortList"); }
    void refreshMessage() override { note("refreshMessage"); }
    void initData() override { note("initData"); }
    void reloadSupply(int code) override { note("reloadSupply " + std::to_string(code)); }
    void reloadBuying(int code) override { note("reloadBuying " + std::to_string(code)); }
    void getBusinessListForprovinceID(int code) override {
        note("getBusinessListForprovinceID " + std::to_string(code));
    }
};

// Gives the sections from 1 up a RecordingTab through their makers. An entry in tabs appears once
// the menu has made that section, so a lookup before the first choice finds nothing.
class SideMenu : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Starts at 1, so the information section gets no recorder here. The test that needs one
        // registers it itself, before the drawer is built.
        for (int type = 1; type < menu::kSectionCount; ++type)
            menu::SectionScreens::registerMaker(type, [this, type] {
                auto tab = ui::makeViewController<RecordingTab>();
                tabs[type] = tab;
                return tab;
            });
    }
    // Compares with the navigation controller the menu keeps for the section, since that, and not
    // the screen inside it, is what the drawer holds as its centre.
    bool isCentre(int type) { return drawer->centerViewController() == sideMenu->sectionNavigationController(type); }
    /// Whether the messages row on screen shows the marker (nullopt: no row or no marker view).
    std::optional<bool> markerShown() {
        auto& table = *sideMenu->viewChooseTableView;
        // Laid out first so that the table has its cells before one is asked for.
        table.layoutIfNeeded();
        // Row 4 is the messages row. The table is asked, not the menu's own cellForRowAtIndexPath,
        // so the result is what is on screen, including a marker that is out of date until the
        // rows are drawn again.
        auto* cell = table.cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(4, 0));
        if (!cell) return std::nullopt;
        for (const auto& v : cell->subviews())
            if (auto* image = ns::as<ui::ImageView>(v);
                image && image->image() == ui::Image::imageNamed("newsTips.png"))
                return !image->isHidden();
        // An empty optional is equal to neither true nor false, so a missing marker view fails
        // both kinds of expectation instead of passing as hidden.
        return std::nullopt;
    }
    std::map<int, ns::Ref<RecordingTab>> tabs;
};

TEST_F(SideMenu, StartsOnTheInformationListWithRowZeroChosen) {
    buildDrawer();
    EXPECT_TRUE(sideMenu->sectionNavigationController(menu::kInformation));
    EXPECT_TRUE(isCentre(menu::kInformation));
    EXPECT_EQ(sideMenu->viewChooseTableView->indexPathForSelectedRow(), ui::IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 130);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 130);
    EXPECT_TRUE(drawer->showsShadow());
    EXPECT_EQ(drawer->centerHiddenInteractionMode(), 0);
    EXPECT_EQ(ZMBaseDrawerVisualStateManager::sharedManager().leftDrawerAnimationType(), 2);
    EXPECT_EQ(ZMBaseDrawerVisualStateManager::sharedManager().rightDrawerAnimationType(), 2);
    // The other sections are made on their first choice.
    for (int type = 1; type < menu::kSectionCount; ++type) EXPECT_FALSE(sideMenu->sectionViewController(type));
    // Six rows of 50 points, titled as the sections, with the icon centred in the row.
    ASSERT_EQ(sideMenu->viewChooseTableView->numberOfRowsInSection(0), 6);
    const char* titles[] = {"资讯", "供应", "求购", "商家", "消息", "更多"};
    for (long row = 0; row < 6; ++row) {
        // Taken from the menu as data source, so the content of the cell is checked whether or not
        // the row is on screen.
        auto cell = std::dynamic_pointer_cast<ChooseItemCell>(
            sideMenu->cellForRowAtIndexPath(*sideMenu->viewChooseTableView, ui::IndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->chooseItemTitle->text(), titles[row]);
        EXPECT_EQ(
            sideMenu->viewChooseTableView->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0)).size.height,
            50);
        // The expected places follow the icon's own size. An icon 20 wide and 20 high would sit at
        // x 22, y 15, with the title starting at 22 + 20 + 12 = 54.
        const cg::Rect icon = cell->chooseItemImage->frame();
        EXPECT_EQ(icon.origin.x, 22);
        EXPECT_EQ(icon.origin.y, (50 - icon.size.height) / 2);
        EXPECT_EQ(cell->chooseItemTitle->frame().origin.x, 22 + icon.size.width + 12);
    }
}

TEST_F(SideMenu, EachRowRunsItsStepsInItsOrder) {
    struct Case {
        int type;
        // The calls expected when the section is chosen from another one, and when it is chosen
        // while already on show.
        std::vector<std::string> first, again;
        // True for supply, buying and business, whose choice puts the province picker back on its
        // first row.
        bool resetsPicker;
    };
    const Case cases[] = {
        {menu::kSupply, {"requestPageData", "cilckRefresh"}, {"cilckRefresh"}, true},
        // Asked before it becomes the centre: the first time its view has not loaded yet.
        {menu::kBuying, {"requestPageData (not loaded)", "cilckRefresh"}, {"cilckRefresh"}, true},
        {menu::kBusiness, {"getBussinessSortList", "cilckRefresh"}, {"cilckRefresh"}, true},
        {menu::kMessage, {"refreshMessage"}, {"refreshMessage"}, false},
        {menu::kMore, {"initData", "cilckRefresh"}, {"cilckRefresh"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        tabs.clear();
        SetUp();
        buildDrawer();
        // Row 3 is set by hand so that a reset to 0 can be told from a picker that was left alone.
        picker->setSelectedCellRow(3);
        chooseMenuRow(c.type);
        ASSERT_TRUE(tabs[c.type]);
        EXPECT_TRUE(isCentre(c.type));
        EXPECT_EQ(tabs[c.type]->calls, c.first);
        EXPECT_EQ(picker->selectedCellRow(), c.resetsPicker ? 0 : 3);
        EXPECT_EQ(drawer->openSide(), 0);
        // Choosing the section on show again keeps its screen and only refreshes it.
        auto navigation = drawer->centerViewController();
        // Emptied so that the next comparison sees the second choice alone, without the calls of
        // the first.
        tabs[c.type]->calls.clear();
        // Set to 3 again because the first choice may have reset it. It must stay 3 this time even
        // for the sections that reset the picker, because the section does not change.
        picker->setSelectedCellRow(3);
        chooseMenuRow(c.type);
        EXPECT_EQ(drawer->centerViewController(), navigation);
        EXPECT_EQ(tabs[c.type]->calls, c.again);
        EXPECT_EQ(picker->selectedCellRow(), 3);
        TearDown();
    }
}

// Coming back from another section reuses the stored screen but runs the full steps again, so
// requestPageData is logged twice. This differs from choosing the section on show, which only
// refreshes.
TEST_F(SideMenu, SectionsKeepTheirScreensBetweenVisits) {
    buildDrawer();
    chooseMenuRow(menu::kSupply);
    // Held from the first visit, to prove that the second one brings back the same controller and
    // not an equal new one.
    auto supply = sideMenu->sectionNavigationController(menu::kSupply);
    chooseMenuRow(menu::kInformation);
    EXPECT_TRUE(isCentre(menu::kInformation));
    chooseMenuRow(menu::kSupply);
    EXPECT_EQ(drawer->centerViewController(), supply);
    EXPECT_EQ(tabs[menu::kSupply]->calls,
              (std::vector<std::string>{"requestPageData", "cilckRefresh", "requestPageData", "cilckRefresh"}));
}

TEST_F(SideMenu, UnregisteredSectionsGetAPlainScreenTitledAfterTheRow) {
    // Drops the makers that SetUp registered. It comes before buildDrawer so that the menu finds
    // none at any point.
    menu::SectionScreens::resetForTesting();
    buildDrawer();
    chooseMenuRow(menu::kMore);
    auto screen = sideMenu->sectionViewController(menu::kMore);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "更多");
    EXPECT_TRUE(isCentre(menu::kMore));
    chooseMenuRow(menu::kMore);  // its refresh calls do nothing
    EXPECT_TRUE(isCentre(menu::kMore));
}

TEST_F(SideMenu, APushMarksTheMessagesRowUntilMessagesIsChosenAcrossARelaunch) {
    buildDrawer();
    EXPECT_EQ(markerShown(), false);
    // The push carries an empty dictionary: the marker depends on a push arriving, not on its
    // content.
    push(ns::MutableDictionary::dictionary());
    EXPECT_TRUE(SettingsManager::sharedSettingsManager().viewState());
    EXPECT_EQ(markerShown(), true);

    // A relaunch reads the stored state: the marker still shows.
    SettingsManager::resetForTesting();
    buildDrawer();
    EXPECT_EQ(markerShown(), true);

    chooseMenuRow(menu::kMessage);
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 104);
    EXPECT_EQ(markerShown(), false);
    // A second relaunch shows that choosing messages also cleared the stored state. Hiding the
    // view alone would let the marker come back here.
    SettingsManager::resetForTesting();
    buildDrawer();
    EXPECT_EQ(markerShown(), false);
}

// The recorder is registered before buildDrawer because the drawer makes the information screen at
// once, unlike the other sections, which wait for their first choice.
TEST_F(SideMenu, TheInformationRowBringsItsListBackAndRefreshesIt) {
    menu::SectionScreens::registerMaker(menu::kInformation, [this] {
        auto tab = ui::makeViewController<RecordingTab>();
        tabs[menu::kInformation] = tab;
        return tab;
    });
    buildDrawer();
    ASSERT_TRUE(tabs[menu::kInformation]);
    EXPECT_TRUE(tabs[menu::kInformation]->calls.empty());  // the list loads itself at start
    chooseMenuRow(menu::kSupply);
    picker->setSelectedCellRow(3);
    chooseMenuRow(menu::kInformation);
    EXPECT_TRUE(isCentre(menu::kInformation));
    // Only the refresh is called on the way back from supply. The other sections except messages
    // also run a loading step at that point.
    EXPECT_EQ(tabs[menu::kInformation]->calls, std::vector<std::string>{"cilckRefresh"});
    EXPECT_EQ(picker->selectedCellRow(), 3);  // the information list has no province filter
    EXPECT_EQ(drawer->openSide(), 0);
    auto navigation = drawer->centerViewController();
    chooseMenuRow(menu::kInformation);
    EXPECT_EQ(drawer->centerViewController(), navigation);
    EXPECT_EQ(tabs[menu::kInformation]->calls, (std::vector<std::string>{"cilckRefresh", "cilckRefresh"}));
}

// The menu's own mark goes with the messages row's; a screen that hides its mark has the rows drawn again.
TEST_F(SideMenu, ChoosingMessagesHidesTheMenusMarkAndAHiddenMarkRedrawsTheRows) {
    buildDrawer();
    // Shown by hand so that the choice has something to hide.
    sideMenu->newsTipImageView->setHidden(false);
    chooseMenuRow(menu::kMessage);
    EXPECT_TRUE(sideMenu->newsTipImageView->isHidden());

    SettingsManager::sharedSettingsManager().setViewState(true);  // stored without a redraw
    // Still false because nothing has drawn the rows since the state was stored. This also shows
    // that the last check passes thanks to the notification.
    EXPECT_EQ(markerShown(), false);
    ns::NotificationCenter::defaultCenter()->postNotification("kNotificationFrame", nullptr);
    // Lets the work started by the notification run before the row is read.
    pump();
    EXPECT_EQ(markerShown(), true);
}

TEST_F(SideMenu, TheTableDoesNotScroll) {
    buildDrawer();
    const auto& table = sideMenu->viewChooseTableView;
    EXPECT_FALSE(table->isScrollEnabled());
    // As wide as the left drawer side, whose maximum width is also 130.
    EXPECT_EQ(table->frame().size.width, 130);
    EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
}

}  // namespace
