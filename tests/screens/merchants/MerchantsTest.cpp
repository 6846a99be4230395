// The merchants tab: paging and its end, the filters and what each request carries, the search
// bar's hiding offset, the rows, the cells' frames, and failures and bad answers.
#include "platform/ns/Coercion.h"
#include "platform/ui/Button.h"
#include "screens/merchants/BusinessDetailViewController.h"
#include "screens/merchants/BusinessViewCell.h"
#include "screens/merchants/BusinessViewController.h"
#include "tests/screens/DirectoryFixture.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TimeOutWait.h"

namespace {

using namespace directorytest;
using fakes::TenantServer;

// Builds n merchants with ids 1 to n in list order. Only id 2 has a headline of "1", as text; the
// rest hold the number 0. Odd ids are in category 1, even ids in category 2. Integer division
// splits the provinces: with n = 35, n / 2 is 17, so ids 1 to 17 are in province 11 and ids 18 to
// 35 in province 33.
nlohmann::json merchants(int n) {
    auto list = nlohmann::json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"id", i},
                        {"title", "商家" + std::to_string(i)},
                        {"intro", "<p>简介<b>" + std::to_string(i) + "</b></p>"},
                        {"headline", i == 2 ? nlohmann::json("1") : nlohmann::json(0)},
                        {"categoryid", i % 2 ? 1 : 2},
                        {"provinceid", i <= n / 2 ? 11 : 33}});
    return list;
}

// The ids are text here while the merchants' categoryid is a number. The strip's buttons are later
// looked up by the numeric tags 1 and 2 of these ids, so changing an id breaks those lookups.
nlohmann::json merchantTypes() {
    return nlohmann::json::array({{{"id", "1"}, {"categoryname", "丝绸"}}, {{"id", "2"}, {"categoryname", "茶叶"}}});
}

// Default data is 35 merchants, which at ten a page makes pages of 10, 10, 10 and 5. The expected
// counts and page numbers in the tests below are worked out from that size.
class MerchantsTest : public ScreensTest {
  protected:
    // The count is a constructor argument because the data set goes to the base class as it is
    // built; a derived fixture picks another size without touching SetUp.
    explicit MerchantsTest(int n = 35)
        : ScreensTest(dataSet({{"merchants", merchants(n)}, {"merchantTypes", merchantTypes()}})) {}
    // The controller's static state and the singleton's cell style outlive a single test, so both
    // are put to known values before a tab is made. The rows test, for one, ends with style 2.
    void SetUp() override {
        ScreensTest::SetUp();
        BusinessViewController::resetForTesting();
        MySingleton::getInstance().businessTableViewStyle = 1;
    }
    // Clears the controller's static state again, so that a test outside this fixture does not
    // inherit it.
    void TearDown() override {
        BusinessViewController::resetForTesting();
        ScreensTest::TearDown();
    }
    // Returns once the categories and the page one that follows them have been answered, so a test
    // starts with a filled list. Tests that need a request still on its way call show() themselves
    // instead.
    ns::Ref<BusinessViewController> openTab() {
        auto tab = show(ui::makeViewController<BusinessViewController>());
        settle(tab);
        return tab;
    }
    // Waits for the controller's in-flight flag to drop, then pumps the loop once more before the
    // test looks at the result. A wait that runs out marks the test failed but does not end it.
    // With nothing in flight there is nothing to wait for, so an action that starts its request
    // later needs the clock advanced first.
    void settle(const ns::Ref<BusinessViewController>& tab) {
        EXPECT_TRUE(waitFor([&] { return !tab->isRequestInFlight(); }));
        pump();
    }
    /// Shows the footer row, as scrolling to the end does.
    void showFooter(const ns::Ref<BusinessViewController>& tab) {
        // Merchants take rows 0 to count - 1, so the footer's row equals the count: with 10
        // merchants it is row 10. The list must hold at least one merchant, since an empty list
        // has no footer row.
        auto& table = *tab->businessTableView;
        const long footer = long(tab->businessList()->count());
        auto cell = tab->cellForRowAtIndexPath(table, {0, footer});
        // Loading more starts from the display callback, not from building the cell, so both calls
        // are needed to stand for a scroll to the end.
        tab->willDisplayCell(table, *cell, {0, footer});
    }
    // Page numbers as the server received them, as text and in order of arrival; back() is the
    // latest request. They add up over a whole test unless the requests are cleared.
    std::vector<std::string> pages() const { return sent("/app/merchantList.do", "pageNo"); }
    // Counts the footer too: ten merchants give 11 rows, no merchants give 0.
    static long rows(BusinessViewController& t) { return t.numberOfRowsInSection(*t.businessTableView, 0); }
};

// Exactly one full page: its length alone cannot tell that the list has ended, only the total can.
class TenMerchants : public MerchantsTest {
  protected:
    TenMerchants() : MerchantsTest(10) {}
};
// One short of a full page, so the page's length alone shows that the list has ended.
class NineMerchants : public MerchantsTest {
  protected:
    NineMerchants() : MerchantsTest(9) {}
};
// No merchants at all, for the prompt that takes the table's place.
class NoMerchants : public MerchantsTest {
  protected:
    NoMerchants() : MerchantsTest(0) {}
};

TEST_F(MerchantsTest, LoadsCategoriesThenPageOneOfAllAndPagesToTheEnd) {
    auto tab = openTab();
    EXPECT_EQ(tenant.requestsFor("/app/merchantTypeList.do").size(), 1u);
    EXPECT_EQ(pages(), (std::vector<std::string>{"1"}));
    // Category "0" asks for all categories. Type "2" marks a plain listing and type "1" a title
    // search, as the search tests below show.
    EXPECT_EQ(sent("/app/merchantList.do", "categoryid"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(sent("/app/merchantList.do", "type"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(tab->businessList()->count(), 10u);
    EXPECT_TRUE(tab->isLoadMore());
    EXPECT_EQ(rows(*tab), 11);
    // This is the footer's ordinary text, even while isLoadMore is true. The flag, not the text,
    // decides whether showing the footer asks for a page.
    EXPECT_EQ(tab->cellForRowAtIndexPath(*tab->businessTableView, {0, 10})->textLabel()->text(), "已全部加载");
    // Strip: "全部" first, then the tenant's categories.
    ASSERT_TRUE(tab->catalogView);
    // Strip buttons are tagged with their category id, and tag 0 is the entry for all.
    EXPECT_TRUE(tab->catalogView->viewWithTag(0));
    EXPECT_TRUE(tab->catalogView->viewWithTag(2));

    showFooter(tab);
    showFooter(tab);  // the same footer again while page 2 loads asks nothing more
    settle(tab);
    showFooter(tab);
    settle(tab);
    showFooter(tab);
    settle(tab);
    // Each settled footer adds one page: 10 merchants grow to 20, 30 and then 35. The last page
    // brings the count up to the total, which ends paging.
    EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(tab->businessList()->count(), 35u);
    EXPECT_FALSE(tab->isLoadMore());
    // The footer row is still there after the end, but showing it must not ask for a page 5.
    showFooter(tab);
    settle(tab);
    EXPECT_EQ(pages().size(), 4u);
}

TEST_F(TenMerchants, APageOfTenWithTotalEqualToTheCountEndsPaging) {
    auto tab = openTab();
    EXPECT_EQ(tab->businessList()->count(), 10u);
    EXPECT_FALSE(tab->isLoadMore());
}

TEST_F(NineMerchants, APageOfNineEndsPagingWhateverTheTotalSays) {
    auto data = dataSet({{"merchants", merchants(9)}, {"merchantTypes", merchantTypes()}});
    // The total claims 91 more merchants than the page brought. The short page wins, so no second
    // page is asked for.
    data["totalcount"] = 100;
    tenant.setData(data);
    auto tab = openTab();
    EXPECT_EQ(tab->businessList()->count(), 9u);
    EXPECT_FALSE(tab->isLoadMore());
    // Nine merchants and the footer, which stays after paging has ended.
    EXPECT_EQ(rows(*tab), 10);
}

// A count that is null or of another kind reads as no count: the page's merchants show all the same
// (the answer still holds its two entries), and paging goes on until a page without records.
TEST_F(MerchantsTest, APageWhoseCountIsNullOrOfAnotherKindStillShowsItsMerchants) {
    for (const nlohmann::json& total : {nlohmann::json(nullptr), nlohmann::json::object(), nlohmann::json::array()}) {
        SCOPED_TRACE(total.dump());
        // Each round opens a new tab within one test, so the static state is cleared here as SetUp
        // does for the first.
        BusinessViewController::resetForTesting();
        auto data = dataSet({{"merchants", merchants(35)}, {"merchantTypes", merchantTypes()}});
        data["totalcount"] = total;
        // The data must be in place before openTab(), which asks for page one at once.
        tenant.setData(data);
        auto tab = openTab();
        EXPECT_EQ(tab->businessList()->count(), 10u);
        EXPECT_FALSE(tab->businessTableView->isHidden());
        EXPECT_TRUE(tab->promptLabel->isHidden());
        EXPECT_TRUE(tab->isLoadMore());
    }
}

TEST_F(TenMerchants, AnEmptyLaterPageEndsPagingAndKeepsTheList) {
    auto data = dataSet({{"merchants", merchants(10)}, {"merchantTypes", merchantTypes()}});
    // The value also exceeds a 32-bit integer, whose largest value is 2147483647. Ten is far below
    // it, so paging goes on and page 2 comes back without records; that empty page has to end
    // paging, as the total never would.
    data["totalcount"] = 1000000000000LL;  // a total that lies
    tenant.setData(data);
    auto tab = openTab();
    ASSERT_TRUE(tab->isLoadMore());
    showFooter(tab);
    settle(tab);
    EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(tab->businessList()->count(), 10u);
    EXPECT_FALSE(tab->isLoadMore());
    // The prompt belongs to an empty list; an empty later page must not bring it up over the ten
    // merchants held.
    EXPECT_TRUE(tab->promptLabel->isHidden());
}

TEST_F(NoMerchants, NoRecordsShowThePromptAndNoFooter) {
    auto tab = openTab();
    // Without merchants the footer row is dropped as well, so the table has nothing to show and is
    // hidden behind the prompt.
    EXPECT_EQ(rows(*tab), 0);
    EXPECT_FALSE(tab->promptLabel->isHidden());
    EXPECT_TRUE(tab->businessTableView->isHidden());
    EXPECT_EQ(tab->promptLabel->text(), "暂无内容");
}

TEST_F(MerchantsTest, AProvinceAfterPageThreeShowsPageOneOfThatProvince) {
    auto tab = openTab();
    showFooter(tab);
    settle(tab);
    showFooter(tab);
    settle(tab);
    // The starting point matters: paging has to be past page one, or the return to "1" below would
    // prove nothing.
    ASSERT_EQ(tab->currentPageNum(), 3);
    tab->getBusinessListForprovinceID(33);
    settle(tab);
    EXPECT_EQ(pages().back(), "1");
    EXPECT_EQ(sent("/app/merchantList.do", "provinceid").back(), "33");
    // Ten, not forty: the new province's first page replaces the 30 merchants held instead of
    // being added to them.
    EXPECT_EQ(tab->businessList()->count(), 10u);
    // Id 18 is the first merchant of province 33, because 35 / 2 gives 17 merchants to province
    // 11.
    EXPECT_EQ(ns::intValue(screens::recordAt(tab->businessList(), 0)->objectForStringKey("id")), 18);
    // A category keeps the province; only the menu's category reload resets it.
    auto button = ns::asRef<ui::Button>(
        tab->catalogView->viewWithTag(2) ? tab->catalogView->viewWithTag(2)->shared_from_this() : nullptr);
    // The view found by tag is a plain pointer and is turned into an owning reference first, null
    // when the strip has no such tag. A missing button therefore ends the test here and is not
    // dereferenced below.
    ASSERT_TRUE(button);
    tab->selectSortButton(*button);
    settle(tab);
    EXPECT_EQ(sent("/app/merchantList.do", "provinceid").back(), "33");
    EXPECT_EQ(sent("/app/merchantList.do", "categoryid").back(), "2");
    // Reloading the categories is followed by a new list request, and that request carries
    // province "0" again.
    tab->getBussinessSortList();
    settle(tab);
    EXPECT_EQ(sent("/app/merchantList.do", "provinceid").back(), "0");
}

TEST_F(MerchantsTest, ASearchIsRepeatedByLoadMoreAndRefreshAndAMissShowsItsText) {
    auto tab = openTab();
    // This call toggles the bar, so it depends on the bar being hidden, as it is after openTab().
    tab->MoveAnimations();  // the search bar shows
    tab->searchTextField->setText("商家");
    tab->textFieldShouldReturn(*tab->searchTextField);
    settle(tab);
    EXPECT_EQ(sent("/app/merchantList.do", "title", true).back(), "商家");
    EXPECT_EQ(sent("/app/merchantList.do", "type").back(), "1");
    showFooter(tab);
    settle(tab);
    EXPECT_EQ(pages().back(), "2");
    EXPECT_EQ(sent("/app/merchantList.do", "title", true).back(), "商家");
    EXPECT_EQ(sent("/app/merchantList.do", "type").back(), "1");
    // A refresh goes back to page one but keeps the search text and its type, just as the next
    // page did.
    tab->reloadTableViewDataSource();
    settle(tab);
    EXPECT_EQ(pages().back(), "1");
    EXPECT_EQ(sent("/app/merchantList.do", "title", true).back(), "商家");

    // The field takes typing while the answer is on its way: the prompt names what was searched.
    tenant.setDelay("/app/merchantList.do", std::chrono::milliseconds(200));
    tab->searchTextField->setText("没有");
    tab->textFieldShouldReturn(*tab->searchTextField);
    tab->searchTextField->setText("商");
    settle(tab);
    EXPECT_FALSE(tab->promptLabel->isHidden());
    EXPECT_EQ(tab->promptLabel->text(), "未查找到与“没有”相关的内容");
}

TEST_F(MerchantsTest, AProvinceAfterASearchListsThatProvinceWithoutTheSearchText) {
    auto tab = openTab();
    tab->MoveAnimations();
    tab->searchTextField->setText("商家3");
    tab->textFieldShouldReturn(*tab->searchTextField);
    settle(tab);
    ASSERT_EQ(sent("/app/merchantList.do", "title", true).back(), "商家3");
    tab->getBusinessListForprovinceID(33);
    settle(tab);
    EXPECT_EQ(sent("/app/merchantList.do", "title", true).back(), "");
    EXPECT_EQ(sent("/app/merchantList.do", "type").back(), "2");
    // Province 33 holds 18 merchants, so its first page is full. Only six of them, 30 to 35, have
    // the searched text in their title, so ten rows also show that the text no longer filters.
    EXPECT_EQ(tab->businessList()->count(), 10u);
    // Its refresh and its next page do not bring the search text back either.
    tab->reloadTableViewDataSource();
    settle(tab);
    showFooter(tab);
    settle(tab);
    const auto titles = sent("/app/merchantList.do", "title", true);
    // The requests in order are the opening, the search, the province, the refresh and page 2. The
    // last two titles are thus the refresh's and the next page's.
    EXPECT_EQ(titles[titles.size() - 2], "");
    EXPECT_EQ(titles.back(), "");
    EXPECT_EQ(pages().back(), "2");
}

TEST_F(MerchantsTest, EitherRightBarButtonStopsPagingFirst) {
    // Tag 1 is the search button and tag 2 the province button; one handler tells them apart by
    // the tag.
    for (long tag : {1L, 2L}) {
        SCOPED_TRACE(tag);
        auto tab = openTab();
        ASSERT_TRUE(tab->isLoadMore());
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setTag(tag);
        tab->btnClick(*button);
        EXPECT_FALSE(tab->isLoadMore());
        // Requests of the earlier round are still recorded, so the check compares with the number
        // so far and not with a fixed one.
        const std::size_t asked = pages().size();
        showFooter(tab);
        settle(tab);
        EXPECT_EQ(pages().size(), asked);
        // The search button leaves the bar open. It is put away so that the next round does not
        // start from an open bar.
        if (!tab->isSearchBtnClick()) tab->MoveAnimations();
    }
}

// The search bar slides in above the strip, which the table follows; the dimming button under it,
// either right bar button and the menu button put it away again.
TEST_F(MerchantsTest, TheSearchBarPushesTheStripAndTheTableDownAndEveryOtherControlPutsItAway) {
    auto tab = openTab();
    const double bar = tab->searchBarImageView->frame().size.height;
    const double strip = tab->catalogBgView->frame().size.height;
    // Top edges of the strip and the table. Hidden bar: 0 and the strip's height. Shown bar: both
    // moved down by the bar's height.
    auto layout = [&] {
        return std::vector<double>{tab->catalogBgView->frame().origin.y, tab->businessTableView->frame().origin.y};
    };
    // The flag is true while the bar is hidden and false while it shows; the checks below read it
    // that way.
    ASSERT_TRUE(tab->isSearchBtnClick());
    EXPECT_EQ(layout(), (std::vector<double>{0, strip}));
    EXPECT_TRUE(tab->disappearButton->isHidden());

    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // The tag is set on each call because the same button later plays the province button with tag
    // 2. A failed ASSERT in here leaves only the lambda, and the test itself goes on.
    auto showBar = [&] {
        button->setTag(1);
        tab->btnClick(*button);
        ASSERT_FALSE(tab->isSearchBtnClick());
        EXPECT_EQ(layout(), (std::vector<double>{bar, bar + strip}));
        EXPECT_FALSE(tab->disappearButton->isHidden());
        EXPECT_TRUE(tab->searchTextField->isFirstResponder());
    };
    auto expectHidden = [&](const char* by) {
        SCOPED_TRACE(by);
        EXPECT_TRUE(tab->isSearchBtnClick());
        EXPECT_EQ(layout(), (std::vector<double>{0, strip}));
        EXPECT_TRUE(tab->disappearButton->isHidden());
        EXPECT_FALSE(tab->searchTextField->isFirstResponder());
    };
    showBar();
    tab->btnClick(*button);  // the search button again
    expectHidden("the search button");
    showBar();
    // Sends the touch event instead of calling the handler, so the button's wiring is tested along
    // with what it does.
    tab->disappearButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    expectHidden("the dimming button");
    showBar();
    // Set to a value other than 0 beforehand, so that the 0 expected below can only come from the
    // press.
    MySingleton::getInstance().chooseProvinceFromPage = 1;
    button->setTag(2);
    tab->btnClick(*button);
    expectHidden("the province button");
    EXPECT_EQ(MySingleton::getInstance().chooseProvinceFromPage, 0);
    showBar();
    // Made visible first, so the check below shows that the menu button hides it.
    tab->newsTipImageView->setHidden(false);
    tab->leftDrawerButtonPress();
    expectHidden("the menu button");
    EXPECT_TRUE(tab->newsTipImageView->isHidden());
}

TEST_F(MerchantsTest, OfflineNothingIsAskedAndAPullClosesItsHeaderASecondLater) {
    // The mode has to change before the tab is shown, because showing it is what asks for the
    // categories.
    sc::setNetworkMode(sc::NetworkMode::Offline);
    auto tab = show(ui::makeViewController<BusinessViewController>());
    advance(1.5);
    EXPECT_TRUE(tenant.requestsFor("/app/merchantTypeList.do").empty());
    EXPECT_EQ(toasts(), (std::vector<std::string>{"网络无法连接，请检查网络"}));
    auto& header = *tab->refreshHeaderView;
    // A pull works in two steps of about a second each: the reload runs after the first and the
    // header closes after the second. At 1.05 s the header is still loading, at 2.10 s it is
    // closed.
    tab->zoRefreshTableHeaderDidTriggerRefresh(header);
    EXPECT_TRUE(tab->zoRefreshTableHeaderDataSourceIsLoading(header));
    advance(1.05);  // the reload runs, and asks nothing
    EXPECT_TRUE(tab->zoRefreshTableHeaderDataSourceIsLoading(header));
    advance(1.05);
    EXPECT_FALSE(tab->zoRefreshTableHeaderDataSourceIsLoading(header));
    EXPECT_TRUE(tenant.requestsFor("/app/merchantList.do").empty());
    // Back online, a pull lists page one of every merchant.
    sc::setNetworkMode(sc::NetworkMode::Machine);
    tab->zoRefreshTableHeaderDidTriggerRefresh(header);
    // The reload starts only after its delay. Settling straight away would find no request in
    // flight and return before page one was asked for.
    advance(1.05);
    settle(tab);
    EXPECT_EQ(pages(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(sent("/app/merchantList.do", "type"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(tab->businessList()->count(), 10u);
}

// The limit is measured from the remembered offset, not from the top. From 30, an offset of 60 is
// a move of 30 and keeps the bar; 61 is a move of 31 and hides it.
TEST_F(MerchantsTest, TheSearchBarHidesAfterThirtyOnePointsNotThirty) {
    auto tab = openTab();
    struct Case {
        double offset;
        bool hidden;
    } cases[] = {{60, false}, {61, true}};
    for (const auto& c : cases) {
        // The accessor returns a reference to state shared by all tabs, so each case sets its own
        // starting point here and does not depend on what the case before it left.
        BusinessViewController::rememberedOffset() = 30;
        // The second case needs an open bar as well, whatever the first did with it.
        if (tab->isSearchBtnClick()) tab->MoveAnimations();
        ASSERT_FALSE(tab->isSearchBtnClick());
        tab->businessTableView->setContentOffset({0, c.offset});
        auto cell = tab->cellForRowAtIndexPath(*tab->businessTableView, {0, 0});
        tab->willDisplayCell(*tab->businessTableView, *cell, {0, 0});
        EXPECT_EQ(tab->isSearchBtnClick(), c.hidden) << c.offset;
    }
    // Hiding the bar moves the remembered offset to the place where it happened.
    EXPECT_EQ(BusinessViewController::rememberedOffset(), 61);
}

TEST_F(MerchantsTest, RowsShowTheRecordAndTheBadgeOnlyForHeadlineOne) {
    auto tab = openTab();
    for (int style : {1, 2}) {
        // The style is read whenever a height or a cell is asked for, so the open tab follows the
        // change without being loaded again.
        MySingleton::getInstance().businessTableViewStyle = style;
        EXPECT_EQ(tab->heightForRowAtIndexPath(*tab->businessTableView, {0, 0}), style == 1 ? 81 : 99);
        auto first = ns::asRef<BusinessViewCell>(tab->cellForRowAtIndexPath(*tab->businessTableView, {0, 0}));
        auto second = ns::asRef<BusinessViewCell>(tab->cellForRowAtIndexPath(*tab->businessTableView, {0, 1}));
        // A cell of another class turns into a null reference, which is caught here before its
        // labels are read.
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->className(), style == 1 ? "BusinessViewSytleOneCell" : "BusinessViewSytleTwoCell");
        EXPECT_EQ(first->titleLable->text(), "商家1");
        // The intro is sent as HTML, "<p>简介<b>1</b></p>"; the cell shows its text without the
        // tags.
        EXPECT_EQ(first->contentLable->text(), "简介1");
        EXPECT_TRUE(first->vipImageView->isHidden());
        EXPECT_FALSE(second->vipImageView->isHidden());  // "headline" "1" as text
    }
    // A tap on a row opens the merchant's detail with its id.
    tab->didSelectRowAtIndexPath(*tab->businessTableView, {0, 3});
    auto detail = ns::asRef<BusinessDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    // Rows count from 0 and the ids from 1, so row 3 holds merchant 4.
    EXPECT_EQ(ns::intValue(detail->merchantid), 4);
}

TEST(MerchantCells, FramesComeFromTheWidthAtCreation) {
    // These tests use no fixture, so they point the image loader at the app's pictures themselves.
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    auto one = BusinessViewSytleOneCell::make("x");
    EXPECT_EQ(one->titleLable->frame().size.width, 205);
    EXPECT_EQ(one->contentLable->frame().origin.y, 33);
    EXPECT_EQ(one->cellBgImageView->frame().origin.y, 80);
    auto wide = BusinessViewSytleOneCell::make("x", 400);
    // The title takes the cell's width less 115: 205 when no width is given and 285 at 400, so the
    // default width works out at 320.
    EXPECT_EQ(wide->titleLable->frame().size.width, 285);
    wide->setFrame(cg::makeRect(0, 0, 320, 81));
    EXPECT_EQ(wide->titleLable->frame().size.width, 285);  // kept after a resize

    auto two = BusinessViewSytleTwoCell::make("x");
    ASSERT_EQ(two->titleLable->superview(), two->cellBgImageView.get());
    EXPECT_EQ(two->showImageView->superview(), two->cellBgImageView.get());
    const double bg = two->cellBgImageView->frame().size.width;
    // The logo and the description are placed from the card picture's width, while the title below
    // keeps a fixed 280.
    EXPECT_EQ(two->showImageView->frame().origin.x, bg - 80);
    EXPECT_EQ(two->contentLable->frame().size.width, std::max(0.0, bg - 92.5));  // no picture: refused, 0
    EXPECT_EQ(two->titleLable->frame().size.width, 280);
}

// Without the app's pictures the views sized from them are empty and the others keep their places.
TEST(MerchantCells, MissingPicturesLeaveTheirViewsEmptyAndTheOthersInPlace) {
    // The folder is a setting for the whole process. The last line of this test puts the real one
    // back, and the checks use EXPECT so that a failure still reaches it.
    ui::Image::setResourceFolderForTesting(::testing::TempDir() + "/no-pictures");
    auto one = BusinessViewSytleOneCell::make("x");
    // The origin stays at 10, 80 and only the size collapses to zero.
    EXPECT_EQ(one->cellBgImageView->frame(), cg::makeRect(10, 80, 0, 0));
    EXPECT_EQ(one->vipImageView->frame(), cg::makeRect(9, 20, 0, 0));
    EXPECT_EQ(one->showImageView->frame(), cg::makeRect(10, 15, 75, 50));
    EXPECT_EQ(one->titleLable->frame(), cg::makeRect(95, 15, 205, 15));
    EXPECT_EQ(one->contentLable->frame(), cg::makeRect(95, 33, 205, 35));
    auto two = BusinessViewSytleTwoCell::make("x");
    EXPECT_EQ(two->cellBgImageView->frame(), cg::makeRect(5, 5, 0, 0));
    EXPECT_EQ(two->titleLable->frame(), cg::makeRect(7.5, 10, 280, 15));
    EXPECT_EQ(two->vipImageView->frame().size, (cg::Size{0, 0}));
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
}

// The badge sits on the logo's corner in layout one and in the card's top right corner in layout two,
// the logo right of the description there.
TEST(MerchantCells, BadgesAndLogosSitWhereEachLayoutPutsThem) {
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    // Pictures are laid out at half their pixel size. A missing picture gives 0 by 0, which is why
    // the sizes are checked to be above 0 before frames are compared with them.
    auto half = [](const char* name) {
        auto image = ui::Image::imageNamed(name);
        return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
    };
    auto one = BusinessViewSytleOneCell::make("x");
    const cg::Size vipOne = half("SupplyVIPTwo");
    ASSERT_GT(vipOne.width, 0);
    EXPECT_EQ(one->vipImageView->frame(), cg::makeRect(9, 20, vipOne.width, vipOne.height));
    EXPECT_EQ(one->showImageView->frame(), cg::makeRect(10, 15, 75, 50));
    EXPECT_EQ(one->vipImageView->superview(), one->contentView());

    auto two = BusinessViewSytleTwoCell::make("x");
    const cg::Size card = half("BusinessStyleTwoBg");
    const cg::Size vipTwo = half("BuyingAndSupplyVIPTwo");
    ASSERT_GT(card.width, 0);
    EXPECT_EQ(two->cellBgImageView->frame(), cg::makeRect(5, 5, card.width, card.height));
    EXPECT_EQ(two->cellBgImageView->superview(), two.get());
    EXPECT_EQ(two->vipImageView->superview(), two->cellBgImageView.get());
    // The badge's right edge stays 5 points inside the card's right edge, whatever the badge's own
    // width.
    EXPECT_EQ(two->vipImageView->frame(), cg::makeRect(card.width - 5 - vipTwo.width, 0, vipTwo.width, vipTwo.height));
    // Text and logo share the card's width. On a card 310 wide, for example, the text would run
    // from 7.5 to 225 and the logo from 230 to 305, leaving 5 points between them and 5 at the
    // edge.
    EXPECT_EQ(two->contentLable->frame(), cg::makeRect(7.5, 35, card.width - 92.5, 45));
    EXPECT_EQ(two->showImageView->frame(), cg::makeRect(card.width - 80, 35, 75, 50));
    EXPECT_EQ(two->contentLable->numberOfLines(), 3);
}

TEST_F(MerchantsTest, AFailedPageKeepsTheListAndAsksTheSamePageAgain) {
    auto tab = openTab();
    tenant.setFault("/app/merchantList.do", TenantServer::Fault::Drop);
    showFooter(tab);
    settle(tab);
    EXPECT_TRUE(toasted("网络连接失败"));
    // The page number moves on only when a page has come, so the next attempt asks for page 2 and
    // not page 3.
    EXPECT_EQ(tab->currentPageNum(), 1);
    EXPECT_EQ(tab->businessList()->count(), 10u);
    // The footer shown again (the failure redraws it) asks nothing: a tap on it asks the same page.
    showFooter(tab);
    settle(tab);
    // Page 2 appears once although the footer was shown twice. Asking again on display would
    // repeat a failing request each time the failure redraws the footer.
    EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2"}));
    tenant.setFault("/app/merchantList.do", TenantServer::Fault::None);
    // With ten merchants, row 10 is the footer, so this is the retry tap and not the opening of a
    // merchant's detail.
    tab->didSelectRowAtIndexPath(*tab->businessTableView, {0, 10});
    settle(tab);
    EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(tab->businessList()->count(), 20u);
}

TEST_F(MerchantsTest, AfterAFailedNextPageTheFooterOffersItAgainInsteadOfSayingAllIsLoaded) {
    auto tab = openTab();
    auto& table = *tab->businessTableView;
    // An HTTP error status must lead to the same state as the dropped connection in the test
    // before.
    tenant.setFault("/app/merchantList.do", TenantServer::Fault::Status500);
    showFooter(tab);
    settle(tab);
    EXPECT_TRUE(toasted("网络连接失败"));
    EXPECT_EQ(tab->businessList()->count(), 10u);
    // The text changes because showing the footer no longer asks for the page; it tells the user
    // that a tap is needed.
    EXPECT_EQ(tab->cellForRowAtIndexPath(table, {0, 10})->textLabel()->text(), "点击获取更多");
    // A tap on the footer asks for the same page again; once it came the footer reads as before.
    tenant.setFault("/app/merchantList.do", TenantServer::Fault::None);
    tab->didSelectRowAtIndexPath(table, {0, 10});
    settle(tab);
    EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(tab->businessList()->count(), 20u);
    // Page 2 has moved the footer from row 10 to row 20.
    EXPECT_EQ(tab->cellForRowAtIndexPath(table, {0, 20})->textLabel()->text(), "已全部加载");
}

// A category tap stops paging before it asks; a province or a second search from the open bar whose
// first page fails stops it too: the old merchants stay, and the footer never adds the new filter's
// next page under them. A pull asks for the new filter's first page.
TEST_F(MerchantsTest, AFailedFirstPageOfAnotherFilterNeverPagesItUnderTheOldList) {
    // One way of changing the filter, with the type, category, province and title that the pull
    // after the failure must send.
    struct Case {
        const char* what;
        bool search;  // the rows held are a search's
        std::function<void(BusinessViewController&)> change;
        std::string pulledType, pulledCategory, pulledProvince, pulledTitle;
    };
    const Case cases[] = {
        {"a category tap", false,
         [](BusinessViewController& t) {
             // The strip has to exist for this lookup, so the fault is set on the list only after
             // the tab has loaded its categories.
             t.selectSortButton(static_cast<ui::Button&>(*t.catalogView->viewWithTag(2)));
         },
         "2", "2", "0", ""},
        {"a province", false, [](BusinessViewController& t) { t.getBusinessListForprovinceID(33); }, "2", "0", "33",
         ""},
        {"a second search from the open bar", true,
         [](BusinessViewController& t) {
             t.searchTextField->setText("商家2");
             t.textFieldShouldReturn(*t.searchTextField);
         },
         "1", "0", "0", "商家2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BusinessViewController::resetForTesting();
        // Messages from the case before would otherwise satisfy the check for this case's failure
        // message.
        ZTAlertCenter::resetForTesting();
        tenant.setFault("/app/merchantList.do", TenantServer::Fault::None);
        auto tab = openTab();
        if (c.search) {
            tab->MoveAnimations();
            // The text occurs in all 35 titles, so the search also fills a page of ten with more
            // to come, as the other cases need.
            tab->searchTextField->setText("商家");
            tab->textFieldShouldReturn(*tab->searchTextField);
            settle(tab);
        }
        ASSERT_EQ(tab->businessList()->count(), 10u);
        ASSERT_TRUE(tab->isLoadMore());
        tenant.setFault("/app/merchantList.do", TenantServer::Fault::Drop);
        c.change(*tab);
        settle(tab);
        EXPECT_TRUE(toasted("网络连接失败"));
        EXPECT_EQ(tab->businessList()->count(), 10u);
        EXPECT_FALSE(tab->isLoadMore());
        tenant.setFault("/app/merchantList.do", TenantServer::Fault::None);
        // Taken after the failed request, so that both the footer shown and the footer tapped can
        // be seen to ask nothing.
        const std::size_t asked = pages().size();
        showFooter(tab);
        settle(tab);
        // After a failed later page this tap would ask again. Here the failed request was another
        // filter's page one, so there is no next page of the list shown to ask for.
        tab->didSelectRowAtIndexPath(*tab->businessTableView, {0, 10});  // a tap on the footer neither
        settle(tab);
        EXPECT_EQ(pages().size(), asked);
        EXPECT_EQ(tab->businessList()->count(), 10u);

        // The refresh uses the filter chosen last, though its first answer never came. After the
        // category tap, for example, it sends page "1", type "2", category "2" and province "0".
        tab->reloadTableViewDataSource();
        settle(tab);
        EXPECT_EQ(pages().back(), "1");
        EXPECT_EQ(sent("/app/merchantList.do", "type").back(), c.pulledType);
        EXPECT_EQ(sent("/app/merchantList.do", "categoryid").back(), c.pulledCategory);
        EXPECT_EQ(sent("/app/merchantList.do", "provinceid").back(), c.pulledProvince);
        EXPECT_EQ(sent("/app/merchantList.do", "title", true).back(), c.pulledTitle);
    }
}

TEST_F(MerchantsTest, ACategoryRequestReplacedByAnotherChangesNothing) {
    // Still on its way when the menu asks, even on a loaded machine.
    tenant.setDelay("/app/merchantTypeList.do", std::chrono::seconds(3));
    auto tab = show(ui::makeViewController<BusinessViewController>());
    // The load's request must have reached the server: on a busy machine the menu could otherwise cancel it
    // before it is sent, and the server would see one request.
    ASSERT_TRUE(waitFor([&] { return tenant.requestsFor("/app/merchantTypeList.do").size() == 1; }));
    tab->getBussinessSortList();  // the menu's, while the load's is on its way
    settle(tab);
    EXPECT_EQ(tenant.requestsFor("/app/merchantTypeList.do").size(), 2u);
    // One page one, not two: the replaced category request must not start a list of its own.
    EXPECT_EQ(pages(), (std::vector<std::string>{"1"}));
    // Replacing a request is not a failure, so it must not raise a message.
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(tab->businessList()->count(), 10u);
}

// A list request cancels the category request still on its way (one request per model): nothing is
// left waiting for the categories, and the list's answer ends the busy state.
TEST_F(MerchantsTest, AListRequestThatReplacesTheCategoryRequestLeavesNothingWaiting) {
    tenant.setDelay("/app/merchantTypeList.do", std::chrono::seconds(3));
    auto tab = show(ui::makeViewController<BusinessViewController>());
    ASSERT_TRUE(waitFor([&] { return tenant.requestsFor("/app/merchantTypeList.do").size() == 1; }));
    // Called directly, the reload runs at once, without the second a pull waits, and so falls
    // within the three seconds the categories take.
    tab->reloadTableViewDataSource();  // a pull's reload while the categories load
    EXPECT_TRUE(waitFor([&] { return !tab->isRequestInFlight(); }));
    pump();
    EXPECT_EQ(pages(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(tab->businessList()->count(), 10u);
    EXPECT_TRUE(toasts().empty());
    // Row selection is the visible part of the busy state; it must be possible again although the
    // category request was never answered.
    EXPECT_TRUE(tab->businessTableView->allowsSelection());
}

TEST_F(MerchantsTest, CategoryAnswersOfAnyShapeStillOfferAllAndPageOne) {
    using F = TenantServer::Fault;
    struct Case {
        F fault;
        bool late = false;  // the answer comes long after the time-out
    } cases[] = {{F::NotJSON},    {F::ArrayInsteadOfObject},
                 {F::NullValues}, {F::WrongTypes},
                 {F::Status404},  {F::Status500},
                 {F::Drop},       {F::Huge},
                 {F::Empty},      {F::Truncated},
                 {F::HalfJSON},   {F::None, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.fault)) + (c.late ? " late" : ""));
        // The checks expect exactly one list request in each case, so the earlier cases' requests
        // have to go.
        tenant.clearRequests();
        ZTAlertCenter::resetForTesting();
        tenant.setFault("/app/merchantTypeList.do", c.fault);
        // This case stands last in the table, so its long delay does not reach another one.
        if (c.late) tenant.setDelay("/app/merchantTypeList.do", std::chrono::seconds(120));
        auto tab = show(ui::makeViewController<BusinessViewController>());
        // The clock moves only until the categories fail, so that page 1 after them has its own time.
        if (c.late) {
            EXPECT_TRUE(testloop::advanceUntil([&] { return toasted("网络连接失败"); }));
        }
        settle(tab);
        // Whatever the category answer was, the list is still asked for, once and for all
        // categories.
        EXPECT_EQ(pages(), (std::vector<std::string>{"1"}));
        EXPECT_EQ(sent("/app/merchantList.do", "categoryid"), (std::vector<std::string>{"0"}));
        // An answer with odd fields builds the strip with "全部"; a failed call (dropped, refused or
        // unreadable) builds none and says so.
        const bool failed = c.fault != F::NullValues && c.fault != F::WrongTypes;
        if (!failed) {
            ASSERT_TRUE(tab->catalogView);
            EXPECT_TRUE(tab->catalogView->viewWithTag(0));
        } else {
            EXPECT_TRUE(toasted("网络连接失败"));
        }
        EXPECT_EQ(tab->businessList()->count(), 10u);
        // A failed category call must not leave the table locked against taps.
        EXPECT_TRUE(tab->businessTableView->allowsSelection());
    }
}

TEST_F(MerchantsTest, ListAnswersOfAnyShapeNeverCrashAndAFailureKeepsTheList) {
    auto tab = openTab();
    using F = TenantServer::Fault;
    struct Case {
        F fault;
        // Whether the ten merchants must still be there afterwards; false would expect an emptied
        // list. Answers with null or wrongly typed fields count as failures here, whereas the
        // categories accept them.
        bool keeps;
        bool late = false;  // the answer comes long after the time-out
    } cases[] = {{F::NotJSON, true},    {F::ArrayInsteadOfObject, true},
                 {F::NullValues, true}, {F::WrongTypes, true},  // no list in them: not an empty list
                 {F::Status404, true},  {F::Status500, true},
                 {F::Drop, true},       {F::Huge, true},
                 {F::Empty, true},      {F::Truncated, true},
                 {F::HalfJSON, true},   {F::None, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.fault)) + (c.late ? " late" : ""));
        // Each round first loads a good page one, so that the list kept afterwards is known to be
        // ten merchants and not what the case before left.
        tenant.setFault("/app/merchantList.do", F::None);
        tab->reloadTableViewDataSource();
        settle(tab);
        ASSERT_EQ(tab->businessList()->count(), 10u);
        // Cleared after the good load and before the bad one, so the message checked below belongs
        // to this case's failure.
        ZTAlertCenter::resetForTesting();
        tenant.setFault("/app/merchantList.do", c.fault);
        if (c.late) tenant.setDelay("/app/merchantList.do", std::chrono::seconds(120));
        tab->reloadTableViewDataSource();
        if (c.late) {
            // The answer is two minutes away, so the clock is moved until the request gives up by
            // itself; settling comes after that.
            EXPECT_TRUE(testloop::advanceUntil([&] { return !tab->isRequestInFlight(); }));
        }
        settle(tab);
        EXPECT_EQ(tab->businessList()->count(), c.keeps ? 10u : 0u);
        EXPECT_TRUE(tab->businessTableView->allowsSelection());
        if (c.keeps) {
            EXPECT_TRUE(toasted("网络连接失败"));
            // The kept list stays on screen: neither the table's hiding nor the empty prompt may
            // follow from a failure.
            EXPECT_FALSE(tab->businessTableView->isHidden());
            EXPECT_TRUE(tab->promptLabel->isHidden());
        }
        // Takes back the late case's delay, so that it does not stay with the server after its
        // round.
        tenant.setDelay("/app/merchantList.do", std::chrono::milliseconds(0));
    }
}

}  // namespace
