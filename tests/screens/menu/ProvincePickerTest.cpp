// The province picker: its rows, the mark, the routing of a choice to the tab that opened it.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/graphics/Image.h"
#include "tests/screens/ScreensFixture.h"

namespace {

using screenstest::ScreensTest;

// Drives the province picker through a built drawer and checks which section screen a chosen row
// reaches. SetUp registers a maker for supply, buying and business and stores a list of six
// provinces; both must be in place before a test calls buildDrawer. Choosing a menu row makes that
// section's tab, which lands in tabs and logs the reload calls it gets. A test then opens the
// picker with a page number, chooses a row, and compares the tab's log, the marked rows and the
// drawer side.
class ProvinceTab : public ZMBaseViewController, public menu::SectionScreen {
  public:
    std::vector<std::string> calls;
    void reloadSupply(int code) override { calls.push_back("supply " + std::to_string(code)); }
    void reloadBuying(int code) override { calls.push_back("buying " + std::to_string(code)); }
    void getBusinessListForprovinceID(int code) override { calls.push_back("business " + std::to_string(code)); }
};

class ProvincePicker : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        for (int type : {menu::kSupply, menu::kBuying, menu::kBusiness})
            menu::SectionScreens::registerMaker(type, [this, type] {
                // The maker runs later, when the menu needs the section, so type is captured by
                // value. Keeping the tab in tabs gives the test the same object the menu shows.
                auto tab = ui::makeViewController<ProvinceTab>();
                tabs[type] = tab;
                return tab;
            });
        // Tests address these rows by index, so their order matters. Row 2 has the code "35", row
        // 3 the number 44, row 4 text that is no number, row 5 no code.
        setProvinces(provinces({{"全国", ns::str("0")},
                                {"浙江", ns::str("33")},
                                {"福建", ns::str("35")},
                                {"广东", ns::num(44)},
                                {"海外", ns::str("abc")},
                                {"未知", nullptr}}));
    }
    /// The picker as the tab opens it.
    void openFrom(int page) {
        // The page is what a later choice is routed by, so it has to be set before a row is
        // chosen.
        MySingleton::getInstance().chooseProvinceFromPage = page;
        drawer->toggleDrawerSide(2, true);
        advance(1);
    }
    // Asks the picker for a cell per row instead of reading the cells on screen. All marked rows
    // are returned, so comparing with a one-element vector also proves that no second row is
    // marked.
    std::vector<long> markedRows() {
        std::vector<long> rows;
        for (long r = 0; r < picker->numberOfRowsInSection(*picker->provinceTableView(), 0); ++r) {
            auto cell = std::dynamic_pointer_cast<ChooseProvinceCell>(
                picker->cellForRowAtIndexPath(*picker->provinceTableView(), ui::IndexPath::indexPathForRow(r, 0)));
            if (cell && !cell->selectedProvinceImageView->isHidden()) rows.push_back(r);
        }
        return rows;
    }
    std::map<int, ns::Ref<ProvinceTab>> tabs;
};

TEST_F(ProvincePicker, TheDrawersPickerIsTheSharedOneWithTheConfiguredRows) {
    buildDrawer();
    EXPECT_EQ(ChooseProvinceViewController::shareChooseProvinceViewController(), picker);
    ASSERT_EQ(picker->numberOfRowsInSection(*picker->provinceTableView(), 0), 6);
    auto cell = std::dynamic_pointer_cast<ChooseProvinceCell>(
        picker->cellForRowAtIndexPath(*picker->provinceTableView(), ui::IndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->provinceNameLabel->text(), "浙江");
    EXPECT_EQ(picker->heightForRowAtIndexPath(*picker->provinceTableView(), ui::IndexPath::indexPathForRow(1, 0)), 41);
    EXPECT_EQ(markedRows(), std::vector<long>{0});
}

// The title picture carries "选择地区"; the list starts under it and fills the rest of the drawer side.
TEST_F(ProvincePicker, TheTitleSitsAboveTheList) {
    buildDrawer();
    picker->view()->layoutIfNeeded();
    auto image = ui::Image::imageNamed("ChooseProvinceTitleImage.png");
    ASSERT_TRUE(image);
    const double titleHeight = image->size().height / 2;
    ui::ImageView* title = nullptr;
    // The title view is recognised by the picture it shows. If no subview shows it, title stays
    // null and the assertion below ends the test.
    for (const auto& v : picker->view()->subviews())
        if (auto* i = ns::as<ui::ImageView>(v); i && i->image() == image) title = i;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame(), cg::makeRect(0, 0, 130, titleHeight));
    ASSERT_EQ(title->subviews().size(), 1u);
    auto* label = ns::as<ui::Label>(title->subviews().front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "选择地区");
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    const cg::Rect list = picker->provinceTableView()->frame();
    EXPECT_EQ(list.origin.y, titleHeight);
    EXPECT_EQ(list.size.width, 130);
    EXPECT_EQ(list.size.height, picker->view()->bounds().size.height - titleHeight);
}

TEST_F(ProvincePicker, AChoiceReachesTheTabThatOpenedItWhileItIsOnShow) {
    struct Case {
        int page, section;
        long row;
        std::string call;
    };
    // Page 2 belongs to supply, 1 to buying and 0 to business. Row 3 shows that a numeric code is
    // passed on like a textual one.
    const Case cases[] = {
        {2, menu::kSupply, 2, "supply 35"},     {1, menu::kBuying, 1, "buying 33"},
        {0, menu::kBusiness, 3, "business 44"}, {2, menu::kSupply, 4, "supply 0"},  // a code that is not a number
        {2, menu::kSupply, 5, "supply 0"},                                          // no code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Cleared so that the lookup after the choice cannot find a tab made for the previous
        // case.
        tabs.clear();
        SetUp();
        buildDrawer();
        // The section comes first: its tab must exist and be on show, or the choice would only
        // move the mark.
        chooseMenuRow(c.section);
        openFrom(c.page);
        EXPECT_EQ(drawer->openSide(), 2);
        choosePickerRow(c.row);
        EXPECT_EQ(drawer->openSide(), 0);
        EXPECT_EQ(markedRows(), std::vector<long>{c.row});
        EXPECT_EQ(tabs[c.section]->calls, std::vector<std::string>{c.call});
        TearDown();
    }
}

TEST_F(ProvincePicker, TheSameRowTwiceStillClosesAndReloads) {
    buildDrawer();
    chooseMenuRow(menu::kSupply);
    openFrom(2);
    choosePickerRow(2);
    // Row 2 is already marked now; choosing it again must not be skipped as no change.
    openFrom(2);
    choosePickerRow(2);
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_EQ(tabs[menu::kSupply]->calls, (std::vector<std::string>{"supply 35", "supply 35"}));
}

TEST_F(ProvincePicker, AChoiceOverAnotherTabOnlyMovesTheMark) {
    buildDrawer();
    // Both sections are visited so that both tabs exist and their empty logs can be checked.
    chooseMenuRow(menu::kBusiness);
    chooseMenuRow(menu::kSupply);
    // Merchants set the page last, but supply is on show; the information list likewise.
    openFrom(0);
    choosePickerRow(2);
    EXPECT_EQ(markedRows(), std::vector<long>{2});
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_TRUE(tabs[menu::kBusiness]->calls.empty());
    EXPECT_TRUE(tabs[menu::kSupply]->calls.empty());
    chooseMenuRow(menu::kInformation);
    openFrom(2);
    choosePickerRow(1);
    EXPECT_TRUE(tabs[menu::kSupply]->calls.empty());
    // A page no tab uses does nothing either.
    chooseMenuRow(menu::kSupply);
    openFrom(7);
    choosePickerRow(1);
    EXPECT_TRUE(tabs[menu::kSupply]->calls.empty());
}

TEST_F(ProvincePicker, SwitchingSectionsPutsTheMarkBackOnTheFirstRow) {
    buildDrawer();
    chooseMenuRow(menu::kSupply);
    openFrom(2);
    choosePickerRow(3);
    EXPECT_EQ(markedRows(), std::vector<long>{3});
    // The picker is not opened here: the section change alone resets it, in its stored row and in
    // its cells.
    chooseMenuRow(menu::kBuying);
    EXPECT_EQ(picker->selectedCellRow(), 0);
    EXPECT_EQ(markedRows(), std::vector<long>{0});
}

TEST_F(ProvincePicker, AMissingOrMalformedListGivesNoRows) {
    for (ns::Id list : {ns::Id(), ns::Id(ns::str("not a list"))}) {
        SetUp();
        SettingsManager::sharedSettingsManager();
        // Replaces the list from SetUp before the drawer is built, so the picker starts from the
        // bad value.
        ns::UserDefaults::standardUserDefaults()->setObject(list, "SETTING_PROVINCE_LIST");
        buildDrawer();
        EXPECT_EQ(picker->numberOfRowsInSection(*picker->provinceTableView(), 0), 0);
        TearDown();
    }
}

}  // namespace
