// Where the supply and purchase-request tabs differ: rows per record and their heights in each list
// style, which cell shows a record, how a tap opens the detail, and each class's own search-bar offset.
#include "screens/buying/BuyingCells.h"
#include "screens/supply/SupplyCells.h"
#include "tests/screens/supply/TradeFixture.h"

namespace {

using namespace tradetest;

// Five is an odd number, so the last row of the two-a-row layout has one tile without a record.
class FiveRecordsTest : public TradeFixture {
  protected:
    FiveRecordsTest() : TradeFixture(tenantWith(5)) {}
    template <class Tab>
    ns::Ref<Tab> open(const ns::Ref<Tab>& tab, int style) {
        // The style is set for both tabs, so one helper serves either of them, and before show(),
        // so that the tab is built with it.
        MySingleton::getInstance().supplyTableViewStyle = style;
        MySingleton::getInstance().buyingTableViewStyle = style;
        show(tab);
        settle(*tab);
        return tab;
    }
    /// The detail pushed last (after its push animation), or nil.
    ns::Ref<BuyingAndSupplyDetailsViewController> pushedDetail() {
        // The cast gives nil when the top controller is not a detail, which lets a test check that
        // a tap opened nothing.
        advance(0.5);
        return ns::asRef<BuyingAndSupplyDetailsViewController>(navigation->topViewController());
    }
};

TEST_F(FiveRecordsTest, SupplyTwoARowShowsTilesAndHidesTheOddLastOnesPartner) {
    auto tab = open(SupplyViewController::shareSupplyViewController(), 0);
    auto& table = *tab->tableView;
    // Five records at two a row take three rows, and the load-more row makes four. That row is the
    // last, at index 3.
    EXPECT_EQ(tab->numberOfRowsInSection(table, 0), 4);
    EXPECT_EQ(tab->loadMoreRow(), 3);
    EXPECT_EQ(tab->heightForRowAtIndexPath(table, {0, 0}), 132.5);
    auto row2 = ns::asRef<SupplyStyleTwoCell>(tab->cellForRowAtIndexPath(table, {0, 2}));
    ASSERT_TRUE(row2);
    EXPECT_EQ(row2->btnOne->supplyTitleLabel->text(), "货5");
    // The tag is the record's index: the left tile of row 2 has 2 * 2 = 4, which is the fifth
    // record. The right tile would be index 5, past the end, so it is hidden.
    EXPECT_EQ(row2->btnOne->clickButton->tag(), 4);
    EXPECT_TRUE(row2->btnTwo->isHidden());
    auto row1 = ns::asRef<SupplyStyleTwoCell>(tab->cellForRowAtIndexPath(table, {0, 1}));
    EXPECT_FALSE(row1->btnTwo->isHidden());
    // Row 1, right tile: 1 * 2 + 1 = 3. The record at index 3 has id 4, which the opened detail
    // must show.
    EXPECT_EQ(row1->btnTwo->clickButton->tag(), 3);

    // A row tap only deselects; a tile opens its own record.
    tab->didSelectRowAtIndexPath(table, {0, 1});
    EXPECT_FALSE(pushedDetail());
    row1->btnTwo->clickButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto detail = pushedDetail();
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->isBuyingDetails);
    EXPECT_EQ(detail->infoId, 4);
}

TEST_F(FiveRecordsTest, SupplyOneARowOpensTheRowsRecordAndItsPhoneButtonCalls) {
    auto tab = open(SupplyViewController::shareSupplyViewController(), 1);
    auto& table = *tab->tableView;
    // One row for each of the five records and one for loading more.
    EXPECT_EQ(tab->numberOfRowsInSection(table, 0), 6);
    EXPECT_EQ(tab->heightForRowAtIndexPath(table, {0, 0}), 81);
    auto cell = ns::asRef<SupplyStyleOneCell>(tab->cellForRowAtIndexPath(table, {0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->phoneButton->tag(), 2);
    cell->phoneButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(ui::Application::sharedApplication()->openedURLs().size(), 1u);
    // Row 2 holds the third record, whose number ends in 3. The call is checked before the row
    // tap, so it can only come from the button.
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs()[0].url, "tel:13800003");
    tab->didSelectRowAtIndexPath(table, {0, 2});
    auto detail = pushedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->infoId, 3);
}

TEST_F(FiveRecordsTest, PurchaseRequestsTakeOneRowEachInEveryStyleAndRowTapsOpenThem) {
    struct Case {
        int style;
        double height;
        bool styleOne;
    };
    // Style 0 is two a row on the supply tab, but here it gives the same card as style 3, one
    // record to a row and 70 high.
    for (const Case c : {Case{1, 81, true}, Case{3, 70, false}, Case{0, 70, false}}) {
        SCOPED_TRACE(c.style);
        // The tab is a shared instance, so it is dropped on every round; otherwise the next style
        // would meet a tab already built with the last one.
        BuyingViewController::resetForTesting();
        auto tab = open(BuyingViewController::shareBuyingViewController(), c.style);
        auto& table = *tab->tableView;
        EXPECT_EQ(tab->numberOfRowsInSection(table, 0), 6);
        EXPECT_EQ(tab->loadMoreRow(), 5);
        EXPECT_EQ(tab->heightForRowAtIndexPath(table, {0, 0}), c.height);
        auto cell = tab->cellForRowAtIndexPath(table, {0, 4});
        EXPECT_EQ(bool(ns::asRef<BuyingStyleOneCell>(cell)), c.styleOne);
        // Runs only for the card styles; for style 1 the cast gives nil and the check above has
        // already covered the cell.
        if (auto card = ns::asRef<BuyingStyleTwoCell>(cell)) {
            EXPECT_EQ(card->selectionStyle(), ui::TableViewCellSelectionStyle::None);
            EXPECT_EQ(card->phoneButton->tag(), 4);
            EXPECT_EQ(card->buyingTitleLabel->text(), "货5");
        }
        tab->didSelectRowAtIndexPath(table, {0, 4});
        auto detail = pushedDetail();
        ASSERT_TRUE(detail);
        EXPECT_TRUE(detail->isBuyingDetails);
        EXPECT_EQ(detail->infoId, 5);
        // Removes the detail at once, so the next round cannot mistake it for the one its own tap
        // should open.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(FiveRecordsTest, CategoriesComeFromEachTabsOwnAnswerKey) {
    auto supply = open(SupplyViewController::shareSupplyViewController(), 1);
    auto buying = open(BuyingViewController::shareBuyingViewController(), 1);
    EXPECT_EQ(supply->categoryArray->count(), 4u);
    EXPECT_EQ(buying->categoryArray->count(), 4u);
    // With both tabs opened, each list was asked for exactly once, so neither tab fetches the
    // other's categories or repeats its own.
    EXPECT_EQ(tenant.requestsFor("/app/supplyTypeList.do").size(), 1u);
    EXPECT_EQ(tenant.requestsFor("/app/askbuyTypeList.do").size(), 1u);
}

}  // namespace
