// Behaviour both trade tabs share, run for each: paging by "totalcount", the prompts, search and its
// closing, categories and provinces, the busy state, the call button, pull to refresh, failures and
// the requests the screen replaces itself.
#include <chrono>

#include "platform/ns/Format.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "screens/common/ListPaging.h"
#include "tests/screens/supply/TradeFixture.h"
#include "tests/support/TimeOutWait.h"

namespace {

using namespace tradetest;
using namespace std::chrono_literals;

struct Tab {
    const char* name;
    bool buying;
    const char* listPath;
    const char* categoryPath;
};

const Tab kTabs[] = {{"supply", false, "/app/supplyList.do", "/app/supplyTypeList.do"},
                     {"buying", true, "/app/askbuyList.do", "/app/askbuyTypeList.do"}};

class TradeTabsTest : public TradeFixture, public ::testing::WithParamInterface<Tab> {
  protected:
    explicit TradeTabsTest(json data = tenantWith(25)) : TradeFixture(std::move(data)) {}

    /// The tab in one-record-a-row style (1), loaded and settled.
    ns::Ref<TradeListViewController> open(int style = 1) {
        MySingleton::getInstance().supplyTableViewStyle = style;
        MySingleton::getInstance().buyingTableViewStyle = style;
        ns::Ref<TradeListViewController> tab;
        if (GetParam().buying) {
            tab = BuyingViewController::shareBuyingViewController();
        } else {
            tab = SupplyViewController::shareSupplyViewController();
        }
        show(tab);
        settle(*tab);
        return tab;
    }
    std::vector<ListCall> calls() const { return listCalls(GetParam().listPath); }
    long rows(TradeListViewController& tab) { return tab.numberOfRowsInSection(*tab.tableView, 0); }
    void search(TradeListViewController& tab, const std::string& text) {
        tab.clickButtons(1);
        tab.searchTextField->setText(text);
        tab.textFieldShouldReturn(*tab.searchTextField);
        settle(tab);
    }
    /// Shows the load-more row as a scroll to the end does, and waits for what it asked.
    void showLastRow(TradeListViewController& tab) {
        scrollToRow(tab, rows(tab) - 1);
        settle(tab);
        scrollToTop(tab);
    }
};

INSTANTIATE_TEST_SUITE_P(Tabs, TradeTabsTest, ::testing::ValuesIn(kTabs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TradeTabsTest, PagesComeAsTheLastRowShowsUntilTheCountIsReached) {
    auto tab = open();
    EXPECT_EQ(tab->listArray->count(), 10u);
    EXPECT_EQ(rows(*tab), 11);
    EXPECT_TRUE(tab->isNeedLoadMore);
    EXPECT_EQ(tab->categoryArray->count(), 4u);  // "全部" first
    EXPECT_EQ(tab->selectedCategoryID, 0);
    showLastRow(*tab);
    EXPECT_EQ(tab->listArray->count(), 20u);
    showLastRow(*tab);
    EXPECT_EQ(tab->listArray->count(), 25u);
    EXPECT_FALSE(tab->isNeedLoadMore);
    showLastRow(*tab);
    const std::vector<ListCall> expected = {{1, 2, 0, 0, ""}, {2, 2, 0, 0, ""}, {3, 2, 0, 0, ""}};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(tab->listPageNo(), 3);
    // Every record once, in order.
    for (long i = 0; i < 25; ++i)
        EXPECT_EQ(screens::recordAt(tab->listArray, std::size_t(i))->integerForKey("id"), i + 1);
}

TEST_P(TradeTabsTest, TheLoadMoreRowAlwaysReadsAllLoadedAndATapOnItOpensNothing) {
    auto tab = open();
    auto cell = tab->cellForRowAtIndexPath(*tab->tableView, {0, tab->loadMoreRow()});
    EXPECT_EQ(cell->reuseIdentifier(), std::optional<std::string>("LoadMoreCellIdentifier"));
    EXPECT_EQ(cell->textLabel()->text(), "已全部加载");
    tab->tableView->selectRowAtIndexPath(ui::IndexPath{0, tab->loadMoreRow()}, false,
                                         ui::TableViewScrollPosition::None);
    tab->didSelectRowAtIndexPath(*tab->tableView, {0, tab->loadMoreRow()});
    pump();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(tab->tableView->indexPathForSelectedRow());
}

TEST_P(TradeTabsTest, ALoadMoreRowShownAgainWhileItsPageLoadsAsksForNothing) {
    auto tab = open();
    tenant.setDelay(GetParam().listPath, 300ms);
    scrollToRow(*tab, rows(*tab) - 1);
    scrollToTop(*tab);
    scrollToRow(*tab, rows(*tab) - 1);
    settle(*tab);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(tab->listArray->count(), 20u);
    EXPECT_TRUE(toasts().empty());
}

// A failed page keeps the list, and the next load-more asks for the page after those shown: after a failed
// next page, that page again; after a failed refresh, the page after the ones still shown.
class TradeTabsFailureTest : public TradeTabsTest {
  protected:
    void failThenLoadMore(bool refresh, long heldPages, std::size_t afterwards) {
        auto tab = open();
        if (refresh) showLastRow(*tab);
        const std::size_t before = calls().size();
        tenant.setFault(GetParam().listPath, fakes::TenantServer::Fault::Drop);
        if (refresh) {
            tab->zoRefreshTableHeaderDidTriggerRefresh(*tab->refreshHeaderView);
            settle(*tab);
        } else {
            showLastRow(*tab);
        }
        EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
        EXPECT_EQ(tab->listArray->count(), std::size_t(10 * heldPages));
        EXPECT_EQ(tab->listPageNo(), heldPages);
        EXPECT_TRUE(tab->tableView->allowsSelection());
        tenant.setFault(GetParam().listPath, fakes::TenantServer::Fault::None);
        showLastRow(*tab);
        ASSERT_EQ(calls().size(), before + 2);
        EXPECT_EQ(calls().back().page, heldPages + 1);
        ASSERT_EQ(tab->listArray->count(), afterwards);
        // Every record once, in order.
        for (std::size_t i = 0; i < afterwards; ++i)
            EXPECT_EQ(screens::recordAt(tab->listArray, i)->integerForKey("id"), long(i + 1));
    }
};

INSTANTIATE_TEST_SUITE_P(Tabs, TradeTabsFailureTest, ::testing::ValuesIn(kTabs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TradeTabsFailureTest, ANextPage) { failThenLoadMore(false, 1, 20); }
TEST_P(TradeTabsFailureTest, ARefresh) { failThenLoadMore(true, 2, 25); }

// A filter changed by any way whose first page fails leaves the old rows, and paging stops until the
// new filter's first page comes (a pull asks for it): a next page of the new filter under the old rows
// would show one list mixing two. A failed first page of the filter the rows already hold keeps their
// paging whole.
TEST_P(TradeTabsTest, AFailedFirstPageOfAnotherFilterNeverPagesItUnderTheOldRows) {
    using F = fakes::TenantServer::Fault;
    struct Case {
        const char* what;
        std::function<void(TradeListViewController&)> before;  // with every answer coming
        std::function<void(TradeListViewController&)> change;  // its first page fails
        const char* failing;                                   // the call that fails
        bool search;                                           // the rows held are a search's
        bool pagingKept;                                       // the rows held are already the asked filter's
        ListCall pulled;                                       // what a pull then asks
        std::size_t pulledRecords;                             // and shows
    };
    auto secondCategory = [](TradeListViewController& t) {
        t.selectSortButton(static_cast<ui::Button&>(*t.catalogView->subviews()[1]));
    };
    const char* list = GetParam().listPath;
    const char* categories = GetParam().categoryPath;
    const Case cases[] = {
        {"a category tap", nullptr, secondCategory, list, false, false, {1, 2, 1, 0, ""}, 8},
        {"a province",
         nullptr,
         [](TradeListViewController& t) { t.reloadWithProvince(33); },
         list,
         false,
         false,
         {1, 2, 0, 33, ""},
         10},
        {"the same province again",
         nullptr,
         [](TradeListViewController& t) { t.reloadWithProvince(0); },
         list,
         false,
         true,
         {1, 2, 0, 0, ""},
         10},
        {"a full reload whose categories fail",
         [](TradeListViewController& t) {
             t.reloadWithProvince(33);  // ids 1, 3, ..., 25: 13 records
             settle(t);
         },
         [](TradeListViewController& t) { t.requestPageData(); },
         categories,
         false,
         false,
         {1, 2, 0, 0, ""},
         10},
        {"a second search from the open field",
         [this](TradeListViewController& t) { search(t, "货1"); },
         [](TradeListViewController& t) {
             t.searchTextField->setText("货2");
             t.textFieldShouldReturn(*t.searchTextField);
         },
         list,
         true,
         false,
         {1, 1, 0, 0, "货2"},
         7},
        {"a category tapped while the next page loads",
         [this](TradeListViewController& t) {
             tenant.setDelay(GetParam().listPath, 300ms);
             scrollToRow(t, rows(t) - 1);  // page 2 on its way, replaced by the tap
             scrollToTop(t);
         },
         secondCategory,
         list,
         false,
         false,
         {1, 2, 1, 0, ""},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SupplyViewController::resetForTesting();
        BuyingViewController::resetForTesting();
        ZTAlertCenter::resetForTesting();
        tenant.setDelay(list, 0ms);
        tenant.setFault(list, F::None);
        tenant.setFault(categories, F::None);
        auto tab = open();
        if (c.before) c.before(*tab);
        auto& held = c.search ? tab->searchArray : tab->listArray;
        ASSERT_EQ(held->count(), 10u);
        ASSERT_TRUE(tab->isNeedLoadMore);
        std::vector<long> heldIds;
        for (std::size_t i = 0; i < held->count(); ++i)
            heldIds.push_back(screens::recordAt(held, i)->integerForKey("id"));

        tenant.setFault(c.failing, F::Drop);
        c.change(*tab);
        settle(*tab);
        EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
        auto& shown = tab->shownArray();
        ASSERT_EQ(shown->count(), 10u);  // the old rows stay
        EXPECT_EQ(tab->isNeedLoadMore, c.pagingKept);
        tenant.setFault(c.failing, F::None);
        tenant.setDelay(list, 0ms);

        // The load-more row asks for a page only where the rows held are the filter's own.
        const std::size_t asked = calls().size();
        showLastRow(*tab);
        if (c.pagingKept) {
            ASSERT_EQ(calls().size(), asked + 1);
            EXPECT_EQ(calls().back(),
                      (ListCall{2, c.pulled.type, c.pulled.category, c.pulled.province, c.pulled.title}));
            EXPECT_EQ(shown->count(), 20u);
            continue;
        }
        EXPECT_EQ(calls().size(), asked);
        ASSERT_EQ(shown->count(), 10u);
        for (std::size_t i = 0; i < shown->count(); ++i)
            EXPECT_EQ(screens::recordAt(shown, i)->integerForKey("id"), heldIds[i]);

        // Leaving a search for the selected category brings no paging back either.
        if (!c.search) {
            search(*tab, "货");
            for (const auto& v : tab->catalogView->subviews())
                if (v->tag() == tab->selectedCategoryID) tab->selectSortButton(static_cast<ui::Button&>(*v));
            EXPECT_FALSE(tab->isSearch);
            EXPECT_FALSE(tab->isNeedLoadMore);
        }

        // A pull asks for the new filter's first page, which replaces the rows.
        tab->zoRefreshTableHeaderDidTriggerRefresh(*tab->refreshHeaderView);
        settle(*tab);
        EXPECT_EQ(calls().back(), c.pulled);
        EXPECT_EQ(tab->shownArray()->count(), c.pulledRecords);
    }
}

TEST_P(TradeTabsTest, SearchAsksEveryCategoryWithTheTypedTextAndPagesOnItsOwn) {
    auto tab = open();
    showLastRow(*tab);    // the list on page 2
    search(*tab, "货1");  // 货1, 货10..货19: 11 records
    EXPECT_TRUE(tab->isSearch);
    EXPECT_EQ(tab->searchArray->count(), 10u);
    EXPECT_EQ(tab->shownArray(), tab->searchArray);
    EXPECT_EQ(calls().back(), (ListCall{1, 1, 0, 0, "货1"}));
    EXPECT_TRUE(tab->blackBtn->isHidden());
    showLastRow(*tab);
    EXPECT_EQ(tab->searchArray->count(), 11u);
    EXPECT_EQ(calls().back(), (ListCall{2, 1, 0, 0, "货1"}));

    // A tap on the selected category shows the list at its top without a request; the next load-more
    // asks for the list's own next page.
    const std::size_t before = calls().size();
    auto& all = static_cast<ui::Button&>(*tab->catalogView->subviews()[0]);
    tab->selectSortButton(all);
    EXPECT_FALSE(tab->isSearch);
    EXPECT_EQ(calls().size(), before);
    EXPECT_TRUE(tab->isNeedLoadMore);
    EXPECT_EQ(tab->tableView->contentOffset().y, 0);
    showLastRow(*tab);
    EXPECT_EQ(calls().back(), (ListCall{3, 2, 0, 0, ""}));
}

TEST_P(TradeTabsTest, ASecondSearchReplacesTheFirstsPagedResults) {
    auto tab = open();
    search(*tab, "货1");
    showLastRow(*tab);
    ASSERT_EQ(tab->searchArray->count(), 11u);
    search(*tab, "货2");  // 货2, 货20..货25: 7 records
    EXPECT_EQ(tab->searchArray->count(), 7u);
    EXPECT_EQ(calls().back(), (ListCall{1, 1, 0, 0, "货2"}));
    EXPECT_EQ(screens::recordAt(tab->searchArray, 0)->optionalStringForKey("title"), "货2");
}

TEST_P(TradeTabsTest, EachWayOfClosingASearchShowsTheListWithoutFurtherPages) {
    struct Case {
        const char* what;
        std::function<void(TradeListViewController&)> close;
    };
    const Case cases[] = {
        // With the results shown the field is idle and the overlay gone: the button opens the field
        // again, and a second press closes the search.
        {"search button",
         [](TradeListViewController& t) {
             t.clickButtons(1);
             EXPECT_FALSE(t.blackBtn->isHidden());
             t.clickButtons(1);
         }},
        {"overlay",
         [](TradeListViewController& t) { t.blackBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside); }},
        {"left button", [](TradeListViewController& t) { t.leftDrawerButtonPress(); }},
        {"province button", [](TradeListViewController& t) { t.clickButtons(2); }},
    };
    auto tab = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        search(*tab, "货1");
        ASSERT_TRUE(tab->isSearch);
        const std::size_t before = calls().size();
        c.close(*tab);
        advance(0.4);
        EXPECT_FALSE(tab->isSearch);
        EXPECT_FALSE(tab->isNeedLoadMore);
        EXPECT_EQ(tab->searchTextField->text(), "");
        EXPECT_TRUE(tab->blackBtn->isHidden());
        EXPECT_EQ(tab->shownArray(), tab->listArray);
        EXPECT_EQ(tab->searchBarImageView->frame().origin.y, -tab->searchBarImageView->frame().size.height);
        EXPECT_EQ(tab->catalogBgView->frame().origin.y, 0);
        EXPECT_EQ(tab->tableView->frame().origin.y, tab->catalogBgView->frame().size.height);
        scrollToRow(*tab, rows(*tab) - 1);
        settle(*tab);
        EXPECT_EQ(calls().size(), before);
        scrollToTop(*tab);
    }
}

TEST_P(TradeTabsTest, LeavingASearchThatFoundNothingShowsTheListAgain) {
    auto tab = open();
    search(*tab, "没有这个");
    ASSERT_TRUE(tab->tableView->isHidden());
    tab->hiddenSearchTextField();
    EXPECT_FALSE(tab->tableView->isHidden());
    EXPECT_TRUE(tab->promptLabel->isHidden());
    EXPECT_EQ(rows(*tab), 11);
}

// A full reload and a province chosen in the picker end search mode without closing the search; when
// their request then fails, the table shows the list (its rows and its visibility), so a row or its
// phone button acts on the record it shows, and the list pages on only with its own filter.
TEST_P(TradeTabsTest, SearchModeLeftByAFailedReloadOrProvinceShowsTheListsOwnRows) {
    using F = fakes::TenantServer::Fault;
    struct Case {
        const char* what;
        const char* text;  // what the search asks
        const char* failing;
        std::function<void(TradeListViewController&)> leave;
        bool pagesOn;  // the list still holds the filter now asked for
    };
    const Case cases[] = {
        {"full reload, results", "货2", GetParam().categoryPath,
         [](TradeListViewController& t) { t.requestPageData(); }, true},
        {"full reload, nothing found", "没有这个", GetParam().categoryPath,
         [](TradeListViewController& t) { t.requestPageData(); }, true},
        {"province, results", "货2", GetParam().listPath, [](TradeListViewController& t) { t.reloadWithProvince(33); },
         false},
        {"province, nothing found", "没有这个", GetParam().listPath,
         [](TradeListViewController& t) { t.reloadWithProvince(33); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SupplyViewController::resetForTesting();
        BuyingViewController::resetForTesting();
        tenant.setFault(GetParam().listPath, F::None);
        tenant.setFault(GetParam().categoryPath, F::None);
        auto tab = open();
        search(*tab, c.text);
        ASSERT_TRUE(tab->isSearch);
        tenant.setFault(c.failing, F::Drop);
        c.leave(*tab);
        settle(*tab);
        ASSERT_FALSE(tab->isSearch);
        EXPECT_FALSE(tab->tableView->isHidden());
        EXPECT_TRUE(tab->promptLabel->isHidden());
        EXPECT_EQ(tab->tableView->numberOfRowsInSection(0), 11);
        EXPECT_EQ(tab->isNeedLoadMore, c.pagesOn);
    }
}

// "暂无内容" is said only for an answer without records: a list whose first page never came (it
// failed) is shown again, empty and open to a pull, when a search is left.
TEST_P(TradeTabsTest, LeavingASearchOverAListThatNeverCameKeepsThePullOpen) {
    tenant.setFault(GetParam().listPath, fakes::TenantServer::Fault::Drop);
    auto tab = open();
    ASSERT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
    ASSERT_EQ(tab->listArray->count(), 0u);
    tenant.setFault(GetParam().listPath, fakes::TenantServer::Fault::None);
    search(*tab, "货1");
    ASSERT_EQ(tab->searchArray->count(), 10u);
    tab->hiddenSearchTextField();
    EXPECT_FALSE(tab->tableView->isHidden());
    EXPECT_TRUE(tab->promptLabel->isHidden());
    tab->zoRefreshTableHeaderDidTriggerRefresh(*tab->refreshHeaderView);
    settle(*tab);
    EXPECT_EQ(tab->listArray->count(), 10u);
}

TEST_P(TradeTabsTest, TheSearchButtonOpensTheBarAboveTheStripAndTheOverlay) {
    auto tab = open();
    tab->clickButtons(1);
    EXPECT_EQ(tab->searchBarImageView->frame().origin.y, 0);
    EXPECT_FALSE(tab->blackBtn->isHidden());
    EXPECT_TRUE(tab->searchTextField->isFirstResponder());
    const double bar = tab->searchBarImageView->frame().size.height;
    EXPECT_EQ(tab->catalogBgView->frame().origin.y, bar);
    EXPECT_EQ(tab->tableView->frame().origin.y, bar + tab->catalogBgView->frame().size.height);
    EXPECT_FALSE(tab->isSearch);  // still the list until a submit
}

TEST_P(TradeTabsTest, ACategoryAsksForItsFirstPageAndAProvinceKeepsTheCategory) {
    auto tab = open();
    auto& second = static_cast<ui::Button&>(*tab->catalogView->subviews()[1]);
    tab->selectSortButton(second);
    EXPECT_FALSE(tab->tableView->allowsSelection());
    settle(*tab);
    EXPECT_TRUE(tab->tableView->allowsSelection());
    EXPECT_EQ(tab->selectedCategoryID, 1);
    EXPECT_TRUE(second.isSelected());
    EXPECT_FALSE(static_cast<ui::Button&>(*tab->catalogView->subviews()[0]).isSelected());
    EXPECT_EQ(calls().back(), (ListCall{1, 2, 1, 0, ""}));
    EXPECT_EQ(tab->listArray->count(), 8u);  // ids 3, 6, ..., 24

    // A province chosen while searching ends the search and asks the list with the category kept.
    search(*tab, "货");
    tab->reloadWithProvince(33);
    EXPECT_FALSE(tab->isSearch);
    settle(*tab);
    EXPECT_EQ(calls().back(), (ListCall{1, 2, 1, 33, ""}));
    EXPECT_EQ(tab->listArray->count(), 4u);  // 3, 9, 15, 21

    // The same category again in list mode does nothing.
    const std::size_t before = calls().size();
    tab->selectSortButton(second);
    EXPECT_EQ(calls().size(), before);
}

TEST_P(TradeTabsTest, AFullReloadResetsTheProvinceAndTheStripWhileChoosingTheTabAgainOnlySetsItsCode) {
    auto tab = open();
    tab->reloadWithProvince(32);
    settle(*tab);
    auto& second = static_cast<ui::Button&>(*tab->catalogView->subviews()[1]);
    tab->selectSortButton(second);
    settle(*tab);

    MySingleton::getInstance().pushTypeView = 100;
    tab->newsTipImageView->setHidden(false);
    const std::size_t before = tenant.requests().size();
    tab->cilckRefresh();
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, GetParam().buying ? 102 : 101);
    EXPECT_TRUE(tab->newsTipImageView->isHidden());
    EXPECT_EQ(tenant.requests().size(), before);

    tab->requestPageData();
    settle(*tab);
    EXPECT_EQ(tab->provinceID, 0);
    EXPECT_EQ(tab->selectedCategoryID, 0);
    EXPECT_TRUE(static_cast<ui::Button&>(*tab->catalogView->subviews()[0]).isSelected());
    EXPECT_EQ(calls().back(), (ListCall{1, 2, 0, 0, ""}));
    EXPECT_EQ(tenant.requestsFor(GetParam().categoryPath).size(), 2u);
}

TEST_P(TradeTabsTest, TheCallButtonSendsTheEventAndDialsWhileAPageInFlightStillCompletes) {
    auto tab = open();
    showLastRow(*tab);  // 20 records: index 12 is on page 2
    tenant.setDelay(GetParam().listPath, 200ms);
    scrollToRow(*tab, rows(*tab) - 1);  // page 3 on its way
    ASSERT_TRUE(tab->isRequestInFlight());
    tab->callUp(12);
    ASSERT_TRUE(spinUntil([&] { return !tenant.requestsFor("/stats/app/statevent.do").empty(); }));
    const auto event = tenant.requestsFor("/stats/app/statevent.do").front();
    EXPECT_EQ(event.once.at("eventid"), "DH01");
    EXPECT_EQ(event.once.at("mid"), "138000013");
    EXPECT_EQ(event.once.at("memo"), "商行13");
    const auto opened = ui::Application::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, "tel:138000013");
    settle(*tab);
    EXPECT_EQ(tab->listArray->count(), 25u);
    EXPECT_TRUE(toasts().empty());
}

// A record without a number still counts the call, but there is nobody to dial.
TEST_P(TradeTabsTest, ACallOnARecordWithoutANumberSendsTheEventAndDialsNothing) {
    auto data = tenantWith(25);
    data["supplies"][0].erase("phone");
    data["askbuys"][0].erase("phone");
    tenant.setData(data);
    auto tab = open();
    tab->callUp(0);
    ASSERT_TRUE(spinUntil([&] { return !tenant.requestsFor("/stats/app/statevent.do").empty(); }));
    const auto event = tenant.requestsFor("/stats/app/statevent.do").front();
    EXPECT_EQ(event.once.at("mid"), "");
    EXPECT_EQ(event.once.at("memo"), "商行1");
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
}

TEST_P(TradeTabsTest, PullToRefreshInSearchModeFetchesTheSearchsFirstPageAgain) {
    auto tab = open();
    search(*tab, "货1");
    showLastRow(*tab);
    ASSERT_EQ(tab->searchArray->count(), 11u);
    tab->zoRefreshTableHeaderDidTriggerRefresh(*tab->refreshHeaderView);
    EXPECT_TRUE(tab->reloading);
    settle(*tab);
    EXPECT_FALSE(tab->reloading);
    EXPECT_EQ(calls().back(), (ListCall{1, 1, 0, 0, "货1"}));
    EXPECT_EQ(tab->searchArray->count(), 10u);
    EXPECT_TRUE(tab->isSearch);
}

TEST_P(TradeTabsTest, RequestsTheScreenReplacesItselfEndQuietly) {
    auto tab = open();
    tenant.setDelay(GetParam().listPath, 300ms);
    scrollToRow(*tab, rows(*tab) - 1);  // page 2 on its way
    scrollToTop(*tab);
    auto& second = static_cast<ui::Button&>(*tab->catalogView->subviews()[1]);
    tab->selectSortButton(second);  // replaces it
    spinUntil([] { return false; }, 0.1);
    EXPECT_TRUE(toasts().empty());
    EXPECT_FALSE(tab->tableView->allowsSelection());  // still busy with the replacement
    settle(*tab);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(tab->listArray->count(), 8u);

    // A second full reload while the first one's category request runs.
    tenant.setDelay(GetParam().categoryPath, 300ms);
    tab->requestPageData();
    tab->requestPageData();
    settle(*tab);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(tab->listArray->count(), 10u);
    EXPECT_TRUE(tab->tableView->allowsSelection());
}

TEST_P(TradeTabsTest, TheBusyStateCoversSelectionStripAndBarButtons) {
    auto tab = open();
    auto items = tab->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->customView()->tag(), 2);  // the province button outermost
    EXPECT_EQ(items[1]->customView()->tag(), 1);
    tab->requestHiddin(false);
    EXPECT_FALSE(tab->tableView->allowsSelection());
    EXPECT_FALSE(tab->catalogBgView->isUserInteractionEnabled());
    for (const auto& item : tab->navigationItem()->leftBarButtonItems()) EXPECT_FALSE(item->isEnabled());
    for (const auto& item : items) EXPECT_FALSE(item->isEnabled());
    tab->requestHiddin(true);
    EXPECT_TRUE(tab->tableView->allowsSelection());
    EXPECT_TRUE(tab->catalogBgView->isUserInteractionEnabled());
    for (const auto& item : items) EXPECT_TRUE(item->isEnabled());
}

// A push shows the unread mark on either tab; the alert offering the message comes only from the tab
// whose code the app state shows.
TEST_P(TradeTabsTest, APushMarksTheTabAndOnlyTheTabOnShowOffersIt) {
    auto tab = open();
    auto post = [](long type) {
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::num(type), "type");
        info->setObject(ns::str("通知"), "title");
        info->setObject(ns::str("内容"), "msg");
        ns::NotificationCenter::defaultCenter()->postNotification("kMessageNotification", nullptr, info);
        pump();
    };
    MySingleton::getInstance().pushTypeView = 100;  // another screen's code
    tab->newsTipImageView->setHidden(true);
    post(31);
    EXPECT_FALSE(tab->newsTipImageView->isHidden());
    EXPECT_FALSE(shownAlert(31));

    tab->cilckRefresh();
    EXPECT_TRUE(tab->newsTipImageView->isHidden());
    post(32);
    EXPECT_FALSE(tab->newsTipImageView->isHidden());
    EXPECT_TRUE(shownAlert(32));
    dismissAlerts();
}

TEST_P(TradeTabsTest, TheProvinceButtonNamesTheTabForThePicker) {
    auto tab = open();
    MySingleton::getInstance().chooseProvinceFromPage = 0;
    tab->clickButtons(2);
    EXPECT_EQ(MySingleton::getInstance().chooseProvinceFromPage, GetParam().buying ? 1 : 2);
}

TEST_P(TradeTabsTest, ASearchScrolledDownHidesTheBarOnceItMovedThirtyOnePoints) {
    auto tab = open();
    search(*tab, "货");
    tab->clickButtons(1);  // the bar open again over the results
    tab->searchTextField->setText("货");
    tab->textFieldShouldReturn(*tab->searchTextField);
    settle(*tab);
    tab->searchBarMove(0);
    tab->tableView->setContentOffset({0, 30}, false);
    tab->willDisplayCell(*tab->tableView, *tab->tableView->visibleCells().front(), {0, 0});
    EXPECT_EQ(tab->searchBarImageView->frame().origin.y, 0);
    tab->tableView->setContentOffset({0, 31}, false);
    tab->willDisplayCell(*tab->tableView, *tab->tableView->visibleCells().front(), {0, 0});
    EXPECT_EQ(tab->searchBarImageView->frame().origin.y, -tab->searchBarImageView->frame().size.height);
    EXPECT_EQ(tab->catalogBgView->frame().origin.y, 0);
}

// ---- what the tenant answers ----

class EmptyTenantTabsTest : public TradeTabsTest {
  protected:
    EmptyTenantTabsTest() : TradeTabsTest(fakes::TenantServer::variantData("empty-lists")) {}
};
INSTANTIATE_TEST_SUITE_P(Tabs, EmptyTenantTabsTest, ::testing::ValuesIn(kTabs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EmptyTenantTabsTest, NoRecordsHideTheTableBehindThePromptInListAndSearchMode) {
    auto tab = open();
    EXPECT_TRUE(tab->tableView->isHidden());
    EXPECT_FALSE(tab->promptLabel->isHidden());
    EXPECT_EQ(tab->promptLabel->text(), "暂无内容");
    EXPECT_EQ(rows(*tab), 0);
    search(*tab, "茶壶");
    EXPECT_EQ(tab->promptLabel->text(), "未查找到与“茶壶”相关的内容");
    EXPECT_TRUE(tab->tableView->isHidden());

    // The field stays open to typing while the answer is on its way: the prompt names what was searched.
    tenant.setDelay(GetParam().listPath, 200ms);
    tab->searchTextField->setText("茶杯");
    tab->textFieldShouldReturn(*tab->searchTextField);
    tab->searchTextField->setText("茶");
    settle(*tab);
    EXPECT_EQ(tab->promptLabel->text(), "未查找到与“茶杯”相关的内容");
}

class SevenTabsTest : public TradeTabsTest {
  protected:
    SevenTabsTest() : TradeTabsTest(tenantWith(7)) {}
};
INSTANTIATE_TEST_SUITE_P(Tabs, SevenTabsTest, ::testing::ValuesIn(kTabs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SevenTabsTest, AFirstPageHoldingEveryRecordEndsPagingAtTheTop) {
    auto tab = open();
    EXPECT_EQ(tab->listArray->count(), 7u);
    EXPECT_FALSE(tab->isNeedLoadMore);
    EXPECT_EQ(tab->tableView->contentOffset().y, 0);
    showLastRow(*tab);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_P(SevenTabsTest, CountsThatNeverEndStopAtAPageWithoutRecords) {
    for (json total : {json(1000000000000LL), json(-3), json("12")}) {
        SCOPED_TRACE(total.dump());
        auto data = tenantWith(7);
        data["totalcount"] = total;
        tenant.setData(data);
        tenant.clearRequests();
        auto tab = open();
        EXPECT_FALSE(tab->tableView->isHidden());
        EXPECT_EQ(tab->listArray->count(), 7u);
        for (int i = 0; i < 3; ++i) showLastRow(*tab);
        EXPECT_FALSE(tab->isNeedLoadMore);
        EXPECT_LE(calls().size(), 2u);
        SupplyViewController::resetForTesting();
        BuyingViewController::resetForTesting();
    }
}

// A count that is null or of another kind tells nothing: the records that came show (not "暂无内容"
// over them), and pages come until one without records, as with a count that never ends.
TEST_P(TradeTabsTest, APageWhoseCountIsNullOrOfAnotherKindShowsItsRecordsAndPagesOn) {
    for (json total : {json(nullptr), json::object(), json::array()}) {
        SCOPED_TRACE(total.dump());
        auto data = tenantWith(25);
        data["totalcount"] = total;
        tenant.setData(data);
        tenant.clearRequests();
        auto tab = open();
        EXPECT_FALSE(tab->tableView->isHidden());
        EXPECT_TRUE(tab->promptLabel->isHidden());
        EXPECT_EQ(tab->listArray->count(), 10u);
        EXPECT_TRUE(tab->isNeedLoadMore);
        for (int i = 0; i < 4; ++i) showLastRow(*tab);
        EXPECT_EQ(tab->listArray->count(), 25u);
        EXPECT_FALSE(tab->isNeedLoadMore);
        EXPECT_EQ(calls().size(), 4u);  // the fourth page came without records
        // A search that finds nothing still says so.
        search(*tab, "没有这个");
        EXPECT_TRUE(tab->tableView->isHidden());
        EXPECT_EQ(tab->promptLabel->text(), "未查找到与“没有这个”相关的内容");
        SupplyViewController::resetForTesting();
        BuyingViewController::resetForTesting();
    }
}

TEST_P(TradeTabsTest, EveryFaultOfEitherCallLeavesTheScreenEnabledAndKeepsTheList) {
    using F = fakes::TenantServer::Fault;
    struct Case {
        F fault;
        bool toast;  // a failed call (dropped, refused, unreadable or without its list)
    };
    const Case cases[] = {{F::NotJSON, true},    {F::ArrayInsteadOfObject, true},
                          {F::NullValues, true}, {F::WrongTypes, true},
                          {F::Status404, true},  {F::Status500, true},
                          {F::Drop, true},       {F::Huge, true},
                          {F::Empty, true},      {F::Truncated, true},
                          {F::HalfJSON, true}};
    auto tab = open();
    for (const auto& c : cases) {
        for (const char* path : {GetParam().listPath, GetParam().categoryPath}) {
            SCOPED_TRACE(std::string(path) + " fault " + std::to_string(int(c.fault)));
            ZTAlertCenter::resetForTesting();
            tenant.setFault(GetParam().listPath, F::None);
            tenant.setFault(GetParam().categoryPath, F::None);
            tab->requestPageData();
            settle(*tab);
            ASSERT_EQ(tab->listArray->count(), 10u);
            tenant.setFault(path, c.fault);
            const bool list = std::string(path) == GetParam().listPath;
            if (list) {
                showLastRow(*tab);  // a page past the first
            } else {
                tab->requestPageData();
                settle(*tab);
            }
            EXPECT_TRUE(tab->tableView->allowsSelection());
            EXPECT_TRUE(tab->catalogBgView->isUserInteractionEnabled());
            EXPECT_EQ(toasts().empty(), !c.toast);
            if (c.toast) {
                // The rows stay shown and the failed page is the next one asked for again.
                EXPECT_EQ(tab->listArray->count(), 10u);
                EXPECT_FALSE(tab->tableView->isHidden());
                EXPECT_TRUE(tab->promptLabel->isHidden());
                EXPECT_EQ(tab->listPageNo(), 1);
                EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
            }
            if (!list && c.toast) {
                EXPECT_EQ(tab->categoryArray->count(), 4u);  // the strip keeps its buttons
            }
            if (!list && !c.toast) {
                EXPECT_GE(tab->categoryArray->count(), 1u);
            }
        }
    }
}

TEST_P(TradeTabsTest, APullAfterTheCategoriesFailedMakesTheFullReload) {
    tenant.setFault(GetParam().categoryPath, fakes::TenantServer::Fault::Status500);
    auto tab = open();
    EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
    EXPECT_EQ(tab->categoryArray->count(), 0u);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(tab->tableView->isHidden());  // the pull stays available
    tenant.setFault(GetParam().categoryPath, fakes::TenantServer::Fault::None);
    tab->zoRefreshTableHeaderDidTriggerRefresh(*tab->refreshHeaderView);
    settle(*tab);
    EXPECT_EQ(tenant.requestsFor(GetParam().categoryPath).size(), 2u);
    EXPECT_EQ(tab->categoryArray->count(), 4u);
    EXPECT_EQ(tab->listArray->count(), 10u);
    EXPECT_FALSE(tab->reloading);
}

TEST_P(TradeTabsTest, AnAnswerPastTheTimeOutEndsInTheFailureToast) {
    auto tab = open();
    // The answer never comes in the test's time, however loaded the machine: only the time-out ends it.
    tenant.setDelay(GetParam().listPath, 120000ms);
    scrollToRow(*tab, rows(*tab) - 1);
    ASSERT_TRUE(tab->isRequestInFlight());
    // Past the 30-second time-out on the manual clock, until the toast shows.
    testloop::advanceUntil([&] { return !toasts().empty(); });
    settle(*tab);
    EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
    EXPECT_TRUE(tab->tableView->allowsSelection());
    EXPECT_EQ(tab->listArray->count(), 10u);
}

}  // namespace
