// The information tab against the tenant: the start-up chain, categories and the banner, paging and
// its last row, empty pages, list styles, pull-to-refresh, search, replaced lists, failures and pushes.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "screens/common/ListPaging.h"
#include "screens/information/InformationCells.h"
#include "tests/screens/TenantScreensFixture.h"
#include "tests/support/TimeOutWait.h"

namespace {

using screenstest::TenantScreensTest;

// Runs the real screen against the test tenant. The tests call the screen's handlers and table
// methods directly, then compare what it holds with the requests the tenant has recorded per path.
class InformationTab : public TenantScreensTest {
  protected:
    /// The drawer with the information list in its centre; waits for the start-up chain to end.
    void open(bool waitForList = true) {
        buildDrawer();
        // The cast gives null if the drawer holds another kind of controller in this section. An
        // ASSERT here leaves only this helper, not the test that called it.
        screen =
            std::dynamic_pointer_cast<InformationViewController>(sideMenu->sectionViewController(menu::kInformation));
        ASSERT_TRUE(screen);
        // Tests that break an earlier step pass false, since the list request may then never be
        // sent and the wait would fail.
        if (waitForList) {
            // The list request is the last step of the chain, so it is awaited first; settling
            // then covers its answer.
            ASSERT_TRUE(waitFor([&] { return requestsFor("/app/informationList.do") > 0; }));
            ASSERT_TRUE(settle());
        }
    }
    // Reads the strip in subview order and skips views that are not buttons, so the result also
    // checks the order of the categories.
    std::vector<std::string> categoryTitles() {
        std::vector<std::string> titles;
        for (const auto& v : screen->catalogView->subviews())
            if (auto* b = ns::as<ui::Button>(v))
                titles.push_back(b->titleForState(ui::ControlStateNormal).value_or(""));
        return titles;
    }
    // The tag is the category's id, except for the headline, which has 10001. The result is null
    // when no button has the tag, so callers assert it first.
    ui::Button* categoryButton(int tag) { return ns::as<ui::Button>(screen->catalogView->viewWithTag(tag)); }
    // Calls the button's handler and waits for the answer. Tests that need to act while the
    // request is still out call `selectSortButton` themselves.
    void chooseCategory(int tag) {
        ui::Button* b = categoryButton(tag);
        ASSERT_TRUE(b);
        screen->selectSortButton(*b);
        ASSERT_TRUE(settle());
    }
    // Counts table rows, not records: ten records in a one-item style give 11 with the last row,
    // and an empty list gives 0.
    long rows() { return screen->numberOfRowsInSection(*screen->tableViewContent, 0); }
    // Asks the screen for the cell instead of the table, so the row need not be scrolled into
    // view.
    std::string lastRowText() {
        auto cell = screen->cellForRowAtIndexPath(*screen->tableViewContent,
                                                  ui::IndexPath::indexPathForRow(screen->loadMoreRow(), 0));
        return cell->textLabel()->text();
    }
    // Goes through the selection handler whether or not more is on offer, which lets a test prove
    // that a tap sends nothing.
    void tapLastRow() {
        screen->didSelectRowAtIndexPath(*screen->tableViewContent,
                                        ui::IndexPath::indexPathForRow(screen->loadMoreRow(), 0));
        ASSERT_TRUE(settle());
    }
    // Needs at least one recorded list request, because `back` on an empty vector is undefined.
    fakes::TenantRequest lastListRequest() { return tenant.requestsFor("/app/informationList.do").back(); }

    // Drops the fixture's own reference; otherwise the old controller would stay alive after its
    // screens are given up.
    void forgetScreens() override { screen.reset(); }
    ns::Ref<InformationViewController> screen;
};

TEST_F(InformationTab, StartsWithCategoriesThenTheBannerThenTheHeadlinePage) {
    open();
    EXPECT_EQ(requestsFor("/app/infoTypeList.do"), 1u);
    EXPECT_EQ(requestsFor("/app/advList.do"), 1u);
    ASSERT_EQ(requestsFor("/app/informationList.do"), 1u);
    const auto page = lastListRequest();
    // The headline is asked for as kind 3 with category 0. Its button tag 10001 stays inside the
    // app and is not sent.
    EXPECT_EQ(page.once.at("type"), "3");
    EXPECT_EQ(page.once.at("categoryid"), "0");
    EXPECT_EQ(page.once.at("pageNo"), "1");
    EXPECT_EQ(page.once.at("pageSize"), "10");
    EXPECT_EQ(page.once.at("tenantid"), std::to_string(tenant.tenantId()));
    EXPECT_EQ(categoryTitles(), (std::vector<std::string>{"头条", "行业新闻", "政策法规", "展会信息"}));
    EXPECT_EQ(screen->currentSeletedTag, 10001);
    // The banner is the table's header view, so it takes no row and the count below is just ten
    // records and the last row.
    EXPECT_EQ(screen->tableViewContent->tableHeaderView(), screen->infomationAdvView);
    ASSERT_TRUE(screen->infomationAdvView);
    EXPECT_EQ(screen->infomationAdvView->numberOfRecords(), 3);
    EXPECT_EQ(screen->allDataArray->count(), 10u);
    EXPECT_EQ(rows(), 11);
    EXPECT_TRUE(screen->Refresh());
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 100);
    // The screen is enabled again once the chain has ended.
    EXPECT_TRUE(screen->tableViewContent->allowsSelection());
    EXPECT_TRUE(screen->catalogBgView->isUserInteractionEnabled());
}

TEST_F(InformationTab, HeadlineComesFirstAndTheChainGoesOnWhateverTheCategoriesAndBanners) {
    struct Case {
        const char* variant;
        std::vector<std::string> categories;
        bool banner;
    };
    // The headline button doesn't come from the tenant's categories: it is there even when they
    // are empty. An empty banner list leaves the header off but does not stop the list request.
    const Case cases[] = {
        {"no-categories", {"头条"}, true},
        {"banners-0", {"头条", "行业新闻", "政策法规", "展会信息"}, false},
        {"banners-1", {"头条", "行业新闻", "政策法规", "展会信息"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        relaunch(fakes::TenantServer::variantData(c.variant));
        open();
        EXPECT_EQ(categoryTitles(), c.categories);
        // The count is 1 in each pass, so `relaunch` has to start the tenant's record of requests
        // afresh.
        EXPECT_EQ(requestsFor("/app/advList.do"), 1u);
        EXPECT_EQ(requestsFor("/app/informationList.do"), 1u);
        EXPECT_EQ(bool(screen->tableViewContent->tableHeaderView()), c.banner);
        EXPECT_EQ(screen->allDataArray->count(), 10u);
    }
}

TEST_F(InformationTab, TheBannerComesBackForTheHeadlineWithoutARequest) {
    open();
    // Kept to prove below that the very same view returns, not a new one built from a second
    // request.
    auto banner = screen->infomationAdvView;
    chooseCategory(100);
    EXPECT_FALSE(screen->tableViewContent->tableHeaderView());
    // An ordinary category is kind 2 and sends its button's tag as the id.
    EXPECT_EQ(lastListRequest().once.at("type"), "2");
    EXPECT_EQ(lastListRequest().once.at("categoryid"), "100");
    EXPECT_FALSE(categoryButton(10001)->isSelected());
    EXPECT_TRUE(categoryButton(100)->isSelected());
    chooseCategory(10001);
    EXPECT_EQ(screen->tableViewContent->tableHeaderView(), banner);
    EXPECT_EQ(requestsFor("/app/advList.do"), 1u);
    EXPECT_EQ(lastListRequest().once.at("type"), "3");
}

TEST_F(InformationTab, TheLastRowOffersMoreUntilTheTotalIsHeld) {
    struct Case {
        const char* variant;
        const char* text;
        std::size_t requestsAfterTap;
    };
    // Both lists hold 20 records after the first tap. With a total of 20 the second tap sends
    // nothing, so requests stay at 2; with the larger total it asks for page 3.
    const Case cases[] = {{"totalcount-20", "已全部加载", 2}, {nullptr, "点击获取更多", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        relaunch(c.variant ? fakes::TenantServer::variantData(c.variant) : fakes::TenantServer::demoData());
        open();
        tapLastRow();
        ASSERT_EQ(screen->allDataArray->count(), 20u);
        EXPECT_EQ(screen->pageNo(), 2);
        EXPECT_EQ(lastRowText(), c.text);
        tapLastRow();
        EXPECT_EQ(requestsFor("/app/informationList.do"), c.requestsAfterTap);
        if (c.requestsAfterTap == 3) {
            EXPECT_EQ(lastListRequest().once.at("pageNo"), "3");
        }
    }
}

TEST_F(InformationTab, OnlyAnEmptyFirstPageIsToldAndALaterOneKeepsTheList) {
    open();
    EXPECT_TRUE(toasts().empty());
    // The data set turns empty: the headline and another category say so in their own words.
    auto data = fakes::TenantServer::demoData();
    data["informations"] = nlohmann::json::array();
    // Changes the tenant's data under the running screen, so the next first page comes back empty
    // without a new start.
    tenant.setData(data);
    screen->loadBranchesData();
    ASSERT_TRUE(settle());
    EXPECT_EQ(toasts(), std::vector<std::string>{"头条列表内容为空"});
    // An empty list has no last row either, so there is nothing left to tap for more.
    EXPECT_EQ(rows(), 0);
    chooseCategory(101);
    // The toasts add up, so the first text is expected again before the new one.
    EXPECT_EQ(toasts(), (std::vector<std::string>{"头条列表内容为空", "内容是空的"}));
    // An empty later page: no toast, the list stays.
    tenant.setData(fakes::TenantServer::variantData("exactly-10"));
    chooseCategory(10001);
    // Clears the two texts from above; without this the check for no toast would fail on old ones.
    ZTAlertCenter::resetForTesting();
    ASSERT_EQ(screen->allDataArray->count(), 10u);
    screen->PullUpLoadEnd();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(screen->allDataArray->count(), 10u);
    // Nothing came after the page shown: the last row stops offering more.
    EXPECT_EQ(screen->pageNo(), 1);
    EXPECT_EQ(lastRowText(), "已全部加载");
}

TEST_F(InformationTab, ListStylesGiveTheirRowsAndHeights) {
    struct Case {
        int given, style;
        const char* variant;
        std::vector<double> heights;
    };
    // Style 2 puts three records in a row: seven give two full rows of 186 and a part row of 96.5,
    // six give just the full ones. The closing 50 is the last row. Styles 0 and 4 fall back to 1.
    const Case cases[] = {
        {2, 2, "total-7", {186, 186, 96.5, 50}},
        {2, 2, "six", {186, 186, 50}},
        {3, 3, "total-7", {99, 99, 99, 99, 99, 99, 99, 50}},
        {0, 1, "total-7", {91, 91, 91, 91, 91, 91, 91, 50}},
        {4, 1, "total-7", {91, 91, 91, 91, 91, 91, 91, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.given) + " " + c.variant);
        auto data = fakes::TenantServer::variantData("total-7");
        if (std::string(c.variant) == "six") data["informations"].erase(data["informations"].begin() + 6);
        relaunch(data);
        // Has to be set before `open`, which builds the screen that takes its style from it.
        MySingleton::getInstance().informationTableViewStyle = c.given;
        open();
        EXPECT_EQ(screen->style(), c.style);
        // The corrected style is also written back to the shared object, so 0 and 4 read as 1
        // afterwards.
        EXPECT_EQ(MySingleton::getInstance().informationTableViewStyle, c.style);
        std::vector<double> heights;
        for (long r = 0; r < rows(); ++r)
            heights.push_back(
                *screen->heightForRowAtIndexPath(*screen->tableViewContent, ui::IndexPath::indexPathForRow(r, 0)));
        EXPECT_EQ(heights, c.heights);
    }
}

TEST_F(InformationTab, PullToRefreshAfterThreePagesShowsTheFirstPageFromTheTop) {
    open();
    tapLastRow();
    tapLastRow();
    ASSERT_EQ(screen->allDataArray->count(), 30u);
    // Scrolls far down first, so the offset check at the end proves that the refresh moved the
    // list to the top.
    screen->tableViewContent->setContentOffset({0, 2000});
    screen->zoRefreshTableHeaderDidTriggerRefresh(*screen->_refreshHeaderView);
    EXPECT_TRUE(screen->_reloading);
    // Moves the test's clock on so that the delayed refresh can start its request.
    advance(1.0);
    // Three pages made three requests, so the fourth is the refresh.
    ASSERT_TRUE(waitFor([&] { return requestsFor("/app/informationList.do") == 4; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastListRequest().once.at("pageNo"), "1");
    EXPECT_EQ(screen->allDataArray->count(), 10u);
    EXPECT_EQ(screen->pageNo(), 1);
    // The pull header closes some time after the answer, and `_reloading` only falls then.
    advance(1.5);
    EXPECT_FALSE(screen->_reloading);
    EXPECT_LT(screen->tableViewContent->contentOffset().y, 100);
}

TEST_F(InformationTab, ASearchReachesTheServerEscapedTwiceAndItsPagesFollowIt) {
    open();
    struct Case {
        const char* text;
        const char* sent;  // the title as it reaches the server
        std::size_t held;
    };
    // "资讯1" matches item 1 and items 10 to 19: more than a page.
    const Case cases[] = {{"行业 资讯", "%25E8%25A1%258C%25E4%25B8%259A%2520%25E8%25B5%2584%25E8%25AE%25AF", 0},
                          {"资讯1", "%25E8%25B5%2584%25E8%25AE%25AF1", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        screen->MoveAnimations();
        EXPECT_FALSE(screen->disappearButton->isHidden());
        EXPECT_EQ(screen->catalogBgView->frame().origin.y, screen->searchBarImageView->frame().size.height);
        screen->searchTextField->setText(c.text);
        screen->textFieldShouldReturn(*screen->searchTextField);
        ASSERT_TRUE(settle());
        const auto search = lastListRequest();
        // Looks at the raw query because a decoded value would hide how often it was escaped. The
        // closing "&" makes the whole title match, not just its start.
        EXPECT_NE(search.rawQuery.find(std::string("title=") + c.sent + "&"), std::string::npos) << search.rawQuery;
        // `twice` is the query decoded two times, which gives back the typed text.
        EXPECT_EQ(search.twice.at("title"), c.text);
        EXPECT_EQ(search.once.at("type"), "1");
        EXPECT_TRUE(screen->disappearButton->isHidden());
        EXPECT_EQ(screen->searchTextField->text(), "");
        EXPECT_EQ(screen->catalogBgView->frame().origin.y, 0);
        EXPECT_FALSE(screen->tableViewContent->tableHeaderView());
        EXPECT_FALSE(categoryButton(10001)->isSelected());
        // The search only takes the highlight off the button; the tag chosen before it is kept.
        EXPECT_EQ(screen->currentSeletedTag, 10001);
        EXPECT_EQ(screen->allDataArray->count(), c.held);
    }
    // The next page repeats the search.
    tapLastRow();
    EXPECT_EQ(lastListRequest().once.at("type"), "1");
    EXPECT_EQ(lastListRequest().twice.at("title"), "资讯1");
    EXPECT_EQ(lastListRequest().once.at("pageNo"), "2");
    // Eleven records match, so the second page adds just one to the ten held.
    EXPECT_EQ(screen->allDataArray->count(), 11u);
    // A category ends the search.
    chooseCategory(100);
    // Pages once more to prove that the kind of the next request comes from the category and not
    // from the search before it.
    tapLastRow();
    EXPECT_EQ(lastListRequest().once.at("type"), "2");
}

TEST_F(InformationTab, AnAnswerForAReplacedListChangesNothing) {
    open();
    // The next headline page is slow; a category chosen meanwhile answers first.
    tenant.setDelay("/app/informationList.do", std::chrono::milliseconds(700));
    screen->PullUpLoadEnd();
    // The old request must have reached the tenant before the category is chosen, or no late
    // answer would exist to be ignored.
    ASSERT_TRUE(waitFor([&] { return requestsFor("/app/informationList.do") == 2; }));
    // The condition is never true, so this simply lets 0.2 seconds pass and its result is ignored.
    // If the delay were reset sooner, the old answer might come at once.
    waitFor([] { return false; }, 0.2);  // its answer has begun its wait
    tenant.setDelay("/app/informationList.do", std::chrono::milliseconds(0));
    ui::Button* category = categoryButton(101);
    ASSERT_TRUE(category);
    screen->selectSortButton(*category);
    ASSERT_TRUE(settle());
    ASSERT_EQ(screen->allDataArray->count(), 10u);
    // The first ten items of category 101, in order.
    std::vector<long> expected, ids;
    const auto data = fakes::TenantServer::demoData();
    // Works out the expected page from the tenant's own data, in its order and cut at ten records.
    for (const auto& r : data["informations"])
        if (r["categoryid"] == 101 && expected.size() < 10) expected.push_back(r["id"].get<long>());
    for (long i = 0; i < 10; ++i)
        ids.push_back(ns::integerValue(
            ns::asRef<ns::Dictionary>(screen->allDataArray->objectAtIndex(std::size_t(i)))->objectForStringKey("id")));
    EXPECT_EQ(ids, expected);
    // The answer that was dropped must not be told as a failure either.
    EXPECT_TRUE(toasts().empty());
}

TEST_F(InformationTab, AFailedPageKeepsTheListAndTheNextTapAsksForThePageAfterIt) {
    enum class Way { NextPage, PullToRefresh, MenuRefresh };
    struct Case {
        const char* name;
        Way way;  // a refresh fails after two pages, instead of the next page
        const char* failing;
        int heldPages;
    };
    // `heldPages` is what must survive the failure: one page when the second fails, two when a
    // refresh fails. A menu refresh runs the whole chain, so it is tried with each of the three
    // routes failing.
    const Case cases[] = {
        {"next page", Way::NextPage, "/app/informationList.do", 1},
        {"pull to refresh", Way::PullToRefresh, "/app/informationList.do", 2},
        {"menu refresh, its categories fail", Way::MenuRefresh, "/app/infoTypeList.do", 2},
        {"menu refresh, its banner fails", Way::MenuRefresh, "/app/advList.do", 2},
        {"menu refresh, its first page fails", Way::MenuRefresh, "/app/informationList.do", 2},
    };
    // A dropped connection and a refused answer alike.
    for (const auto fault : {fakes::TenantServer::Fault::Drop, fakes::TenantServer::Fault::Status500}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " fault " + std::to_string(int(fault)));
            relaunch();
            open();
            // A refresh starts from two pages, so a page number wrongly set back to 1 would show.
            if (c.way != Way::NextPage) tapLastRow();
            ZTAlertCenter::resetForTesting();
            // Set only after `open`, so that the start-up chain itself succeeds.
            tenant.setFault(c.failing, fault);
            if (c.way == Way::PullToRefresh) {
                screen->loadBranchesData();
                ASSERT_TRUE(settle());
            } else if (c.way == Way::MenuRefresh) {
                screen->cilckRefresh();
                ASSERT_TRUE(settle());
            } else {
                tapLastRow();
            }
            // A failed refresh leaves both the number and the rows alone. With two pages held that
            // means page 2 and 20 records, and the next tap asks for page 3.
            EXPECT_EQ(screen->pageNo(), c.heldPages);
            EXPECT_EQ(screen->allDataArray->count(), 10u * c.heldPages);
            // Just one text, even when the failing step is in the middle of the chain.
            EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
            EXPECT_TRUE(screen->tableViewContent->allowsSelection());
            tenant.setFault(c.failing, fakes::TenantServer::Fault::None);
            tapLastRow();
            EXPECT_EQ(lastListRequest().once.at("pageNo"), std::to_string(c.heldPages + 1));
            ASSERT_EQ(screen->allDataArray->count(), 10u * (c.heldPages + 1));
            // Every record once.
            std::set<long> ids;
            for (std::size_t i = 0; i < screen->allDataArray->count(); ++i)
                ids.insert(screens::recordAt(screen->allDataArray, i)->integerForKey("id"));
            // A set drops repeated ids, so equal sizes mean that no page was joined twice.
            EXPECT_EQ(ids.size(), screen->allDataArray->count());
        }
    }
}

// The first page of another list (a category, a search, the menu's refresh) fails: the rows shown stay,
// and the last row offers nothing until a first page comes, since the next page would be the new list's
// and join its rows under the old list's. A pull then asks for the new list's first page.
TEST_F(InformationTab, AFailedFirstPageOfAnotherListLeavesTheOldRowsWithoutPaging) {
    enum class Way { Category, Search, MenuRefreshFromCategory, MenuRefreshFromSearch };
    struct Case {
        const char* name;
        Way way;
        const char* failing;
        const char* pullType;  // the kind a pull asks for afterwards
    };
    // The pull follows the list last asked for, not the rows still shown. After a menu refresh
    // that is the headline, kind 3, even if the rows came from a category or a search.
    const Case cases[] = {
        {"category", Way::Category, "/app/informationList.do", "2"},
        {"search", Way::Search, "/app/informationList.do", "1"},
        {"menu refresh from a category, its banner fails", Way::MenuRefreshFromCategory, "/app/advList.do", "3"},
        {"menu refresh from a search, its categories fail", Way::MenuRefreshFromSearch, "/app/infoTypeList.do", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        open();
        if (c.way == Way::MenuRefreshFromCategory) chooseCategory(100);
        if (c.way == Way::MenuRefreshFromSearch) {
            screen->searchTextField->setText("资讯1");
            screen->textFieldShouldReturn(*screen->searchTextField);
            ASSERT_TRUE(settle());
        }
        ASSERT_EQ(screen->allDataArray->count(), 10u);
        // Paging must be on before the fault; otherwise finding it off afterwards would prove
        // nothing.
        ASSERT_TRUE(screen->Refresh());
        std::vector<long> before;
        for (std::size_t i = 0; i < 10; ++i)
            before.push_back(screens::recordAt(screen->allDataArray, i)->integerForKey("id"));

        tenant.setFault(c.failing, fakes::TenantServer::Fault::Status500);
        if (c.way == Way::Category) {
            chooseCategory(101);
        } else if (c.way == Way::Search) {
            screen->searchTextField->setText("资讯1");
            screen->textFieldShouldReturn(*screen->searchTextField);
            ASSERT_TRUE(settle());
        } else {
            screen->cilckRefresh();
            ASSERT_TRUE(settle());
        }
        tenant.setFault(c.failing, fakes::TenantServer::Fault::None);
        std::vector<long> after;
        for (std::size_t i = 0; i < screen->allDataArray->count(); ++i)
            after.push_back(screens::recordAt(screen->allDataArray, i)->integerForKey("id"));
        EXPECT_EQ(after, before);
        // `Refresh` tells whether more pages may be asked for. Here it turns false although the
        // total was not reached.
        EXPECT_FALSE(screen->Refresh());
        EXPECT_EQ(lastRowText(), "已全部加载");
        // Taken after the failure, so a failed list request is already counted and the tap must
        // add nothing to it.
        const std::size_t sent = requestsFor("/app/informationList.do");
        tapLastRow();
        EXPECT_EQ(requestsFor("/app/informationList.do"), sent);
        EXPECT_EQ(screen->allDataArray->count(), 10u);

        // A pull asks for the first page of the list now chosen; it replaces the rows and pages on.
        screen->loadBranchesData();
        ASSERT_TRUE(settle());
        EXPECT_EQ(lastListRequest().once.at("type"), c.pullType);
        EXPECT_EQ(lastListRequest().once.at("pageNo"), "1");
        std::vector<long> pulled;
        for (std::size_t i = 0; i < screen->allDataArray->count(); ++i)
            pulled.push_back(screens::recordAt(screen->allDataArray, i)->integerForKey("id"));
        EXPECT_EQ(pulled.size(), 10u);
        // Both lists fill a page of ten, so only the ids can show that the rows were replaced.
        EXPECT_NE(pulled, before);
        ASSERT_TRUE(screen->Refresh());
        tapLastRow();
        EXPECT_EQ(lastListRequest().once.at("type"), c.pullType);
        EXPECT_EQ(lastListRequest().once.at("pageNo"), "2");
    }
}

TEST_F(InformationTab, BadAnswersOnEveryRouteLeaveTheScreenUsable) {
    using F = fakes::TenantServer::Fault;
    struct Case {
        F fault;
        bool late = false;  // the answer comes long after the time-out
    };
    // The last case answers correctly but after 120 seconds, so it is the time-out that fails.
    // Twelve cases on three routes make 36 starts.
    const Case cases[] = {{F::NotJSON},    {F::ArrayInsteadOfObject},
                          {F::NullValues}, {F::WrongTypes},
                          {F::Status404},  {F::Status500},
                          {F::Drop},       {F::Huge},
                          {F::Empty},      {F::Truncated},
                          {F::HalfJSON},   {F::None, true}};
    for (const char* path : {"/app/infoTypeList.do", "/app/advList.do", "/app/informationList.do"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path) + " " + std::to_string(int(c.fault)) + (c.late ? " late" : ""));
            relaunch();
            // Set between `relaunch` and `open`, because the start-up chain is what has to meet
            // the bad answer.
            tenant.setFault(path, c.fault);
            if (c.late) tenant.setDelay(path, std::chrono::seconds(120));
            // Does not wait for the list, as a failure on an earlier route can end the chain
            // before it is asked for.
            open(false);
            ASSERT_TRUE(waitFor([&] { return requestsFor(path) > 0; }));
            if (c.late) {
                // Moves the test's clock until the time-out is told, instead of waiting for it in
                // real time.
                EXPECT_TRUE(testloop::advanceUntil([&] { return !toasts().empty(); }));
            }
            ASSERT_TRUE(settle(20));
            advance(1.0);
            // A request locks the rows and the strip, so a failure that forgot to unlock them
            // would leave the screen dead.
            EXPECT_TRUE(screen->tableViewContent->allowsSelection());
            EXPECT_TRUE(screen->catalogBgView->isUserInteractionEnabled());
            // A failed call (dropped, refused, unreadable, or without its list) says so: no blank page.
            EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
            // Nothing is held but what the tenant sent as a list.
            EXPECT_LE(screen->allDataArray->count(), 10u);
        }
    }
}

TEST_F(InformationTab, APullAfterTheCategoriesFailedAsksForThemAgainAndTheChainFollows) {
    tenant.setFault("/app/infoTypeList.do", fakes::TenantServer::Fault::Status500);
    open(false);
    ASSERT_TRUE(waitFor([&] { return requestsFor("/app/infoTypeList.do") > 0; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
    // The failed categories stop the chain here, so neither the banner nor the list has been asked
    // for yet.
    EXPECT_EQ(requestsFor("/app/informationList.do"), 0u);
    tenant.setFault("/app/infoTypeList.do", fakes::TenantServer::Fault::None);
    screen->zoRefreshTableHeaderDidTriggerRefresh(*screen->_refreshHeaderView);
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return requestsFor("/app/informationList.do") > 0; }));
    ASSERT_TRUE(settle());
    // One failed request and one from the pull. The banner count of 1 shows that its step first
    // ran after the categories came.
    EXPECT_EQ(requestsFor("/app/infoTypeList.do"), 2u);
    EXPECT_EQ(requestsFor("/app/advList.do"), 1u);
    EXPECT_EQ(categoryTitles().front(), "头条");
    EXPECT_EQ(screen->allDataArray->count(), 10u);
}

TEST_F(InformationTab, AThousandRecordsAndAHugeTotalPageNormally) {
    auto data = fakes::TenantServer::demoData();
    auto one = data["informations"][0];
    data["informations"] = nlohmann::json::array();
    // Copies one record a thousand times under ids 1 to 1000, so the records differ only by id.
    for (int i = 0; i < 1000; ++i) {
        one["id"] = i + 1;
        data["informations"].push_back(one);
    }
    // Needs more than 32 bits: cut to a signed 32-bit number it would read -727379968, less than
    // the ten records held, and the last row would stop offering more.
    data["totalcount"] = 1000000000000LL;
    tenant.setData(data);
    open();
    EXPECT_TRUE(screen->Refresh());
    EXPECT_EQ(lastRowText(), "点击获取更多");
}

TEST_F(InformationTab, APushShowsTheAlertOrOpensTheDetail) {
    open();
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("新消息"), "title");
    payload->setObject(ns::str("有一条新资讯"), "msg");
    // The type is sent as text. It comes back below as the number 7, first as the alert's tag and
    // then as the detail's `infoid`.
    payload->setObject(ns::str("7"), "type");
    push(payload);
    EXPECT_FALSE(screen->newsTipImageView->isHidden());
    auto alerts = ui::Window::visibleWindows();
    bool shown = false;
    // The alert is not part of the screen's own views, so each visible window is searched for it.
    for (auto* w : alerts)
        for (const auto& v : w->subviews())
            if (auto* a = ns::as<ui::AlertView>(v); a && a->tag() == 7) shown = true;
    EXPECT_TRUE(shown);
    // Launched from the push: the detail opens at once.
    MySingleton::getInstance().pushNotification = 10000;
    push(payload);
    advance(1);
    auto* top = screen->navigationController()->topViewController().get();
    auto* detail = dynamic_cast<InfoDetailsViewController*>(top);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->infoid, 7);
    // A detail opened by a push has type 0, while the one opened from a headline row below has 3.
    EXPECT_EQ(detail->type, 0);
    ASSERT_TRUE(settle());
    advance(3);
}

// A tap on the last row that comes before the rows are held (the request has not told it started): the
// page out decides the list, and no page of the old list joins it.
TEST_F(InformationTab, ALastRowTapWhileAFirstPageIsOutAsksNothing) {
    open();
    ui::Button* b = categoryButton(101);
    ASSERT_TRUE(b);
    // The tap follows with no wait in between, which is the moment under test. `chooseCategory`
    // would settle first and miss it.
    screen->selectSortButton(*b);
    screen->didSelectRowAtIndexPath(*screen->tableViewContent,
                                    ui::IndexPath::indexPathForRow(screen->loadMoreRow(), 0));
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsFor("/app/informationList.do"), 2u);  // the headline's page 1, then the category's
    std::vector<long> expected, ids;
    const auto data = fakes::TenantServer::demoData();
    for (const auto& r : data["informations"])
        if (r["categoryid"] == 101 && expected.size() < 10) expected.push_back(r["id"].get<long>());
    for (std::size_t i = 0; i < screen->allDataArray->count(); ++i)
        ids.push_back(screens::recordAt(screen->allDataArray, i)->integerForKey("id"));
    EXPECT_EQ(ids, expected);
}

// While a request is out the rows and the category strip take no touch; its answer gives them back.
TEST_F(InformationTab, ARequestOutHoldsRowsAndStripUntilItsAnswer) {
    open();
    // Keeps the answer back long enough for the locked state to be seen.
    tenant.setDelay("/app/informationList.do", std::chrono::milliseconds(300));
    ui::Button* b = categoryButton(100);
    ASSERT_TRUE(b);
    screen->selectSortButton(*b);
    // Waits for the lock because it comes when the request starts, not within the call that chose
    // the category.
    ASSERT_TRUE(waitFor([&] { return !screen->tableViewContent->allowsSelection(); }));
    EXPECT_FALSE(screen->catalogBgView->isUserInteractionEnabled());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(screen->tableViewContent->allowsSelection());
    EXPECT_TRUE(screen->catalogBgView->isUserInteractionEnabled());
}

// The drawer button clears the unread mark, closes an open search and opens the side menu.
TEST_F(InformationTab, TheDrawerButtonClosesTheSearchAndOpensTheMenu) {
    open();
    screen->newsTipImageView->setHidden(false);
    screen->MoveAnimations();
    // Leaves a text that was typed but not sent. Closing the search must clear it without a
    // request, which the count taken below checks.
    screen->searchTextField->setText("资讯");
    ASSERT_FALSE(screen->disappearButton->isHidden());
    const std::size_t before = tenant.requestsFor("/app/informationList.do").size();
    screen->leftDrawerButtonPress();
    advance(1);
    EXPECT_TRUE(screen->newsTipImageView->isHidden());
    EXPECT_TRUE(screen->disappearButton->isHidden());
    EXPECT_EQ(screen->searchTextField->text(), "");
    EXPECT_FALSE(screen->searchTextField->isFirstResponder());
    EXPECT_EQ(screen->catalogBgView->frame().origin.y, 0);
    EXPECT_EQ(drawer->openSide(), 1);
    EXPECT_EQ(tenant.requestsFor("/app/informationList.do").size(), before);
}

TEST_F(InformationTab, RowsOpenTheirItemsOnlyWithTheNetwork) {
    open();
    // Row 2 is the third record, whose id is 3.
    screen->didSelectRowAtIndexPath(*screen->tableViewContent, ui::IndexPath::indexPathForRow(2, 0));
    advance(1);
    auto* detail = dynamic_cast<InfoDetailsViewController*>(screen->navigationController()->topViewController().get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->infoid, 3);
    EXPECT_EQ(detail->type, 3);
    EXPECT_TRUE(detail->infoType);
    ASSERT_TRUE(settle());
    advance(3);
    // Pops without animation so that the list is on top again before the next step.
    screen->navigationController()->popViewControllerAnimated(false);
    sc::setNetworkMode(sc::NetworkMode::Offline);
    // The offline half uses the banner's click handler. With no network nothing is pushed, so the
    // list stays the top controller.
    screen->ZScrollerViewDidClicked(2);
    advance(1);
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);
}

}  // namespace
