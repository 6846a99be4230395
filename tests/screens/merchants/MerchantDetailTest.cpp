// The merchant detail: the merchant through the model, then its supply page and (once) its purchase
// requests through requests of their own; the tabs, the lists' paging, the header badge, the contact
// buttons (statistics event, dialler, map, web site), failures and answers of any shape.
#include "platform/ns/Coercion.h"
#include "platform/ns/Number.h"
#include "screens/map/MapViewController.h"
#include "screens/merchants/BusinessDetailViewController.h"
#include "screens/supply/BuyingAndSupplyDetailsViewController.h"
#include "tests/screens/DirectoryFixture.h"
#include "tests/support/TimeOutWait.h"
#include "widgets/hud/ZMHud.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {

using namespace directorytest;
using fakes::TenantServer;

// Opens the merchant detail against a fake tenant server and checks its requests, its views and
// what its buttons open. The merchant and trade builders supply the records, the fixture loads
// them into the tenant, and open() shows the screen and waits until its requests are done. The
// calls form a chain: merchant first, then supplies, then purchase requests. A failed merchant
// call ends the chain, while a failed supply list still lets the purchase requests follow. The
// overlay, the toasts and the request log outlive a single screen, so loops that judge them clear
// them between cases.
nlohmann::json merchant(int id, int headline) {
    // x is the longitude, given as a number, and y the latitude, given as text, so one record
    // takes both forms through to the map.
    return {{"id", id},
            {"title", "丝绸公司"},
            {"intro", "<p>公司概述</p>"},
            {"logo", ""},
            {"headline", headline},
            {"phone", "0571-88000001"},
            {"username", "商家用户"},
            {"x", 116.4},
            {"y", "39.9"},
            {"provincename", "北京"},
            {"address", "朝阳区1号"},
            {"url", "http://example.invalid/m"}};
}

// Builds n records whose fields follow from i, which is one more than the row. Row 2 therefore has
// id 103, phone "13800003", seller "卖家3" and userid 3. With n at 0 the result is an empty array,
// not null.
nlohmann::json trades(int n, const char* mid) {
    auto list = nlohmann::json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"id", 100 + i},
                        {"title", "货品" + std::to_string(i)},
                        {"pirce", "9.5"},
                        {"number", 3},
                        {"modifytime", 1400000000},
                        {"mid", mid},
                        {"phone", "1380000" + std::to_string(i)},
                        {"merchantname", "卖家" + std::to_string(i)},
                        {"userid", i}});
    return list;
}

// Holds two merchants and the lists of merchant "5". The counts are constructor arguments because
// the data set goes to the base class when the fixture is constructed; a variant is a subclass
// that passes other numbers.
class MerchantDetailTest : public ScreensTest {
  protected:
    // By default there are nine supplies, one short of a full page of ten, no purchase requests,
    // and a headline of 1, which shows the badge.
    MerchantDetailTest(int supplies = 9, int askbuys = 0, int headline = 1)
        : ScreensTest(dataSet({{"merchants", nlohmann::json::array({merchant(5, headline), merchant(6, 0)})},
                               {"supplies", trades(supplies, "5")},
                               {"askbuys", trades(askbuys, "5")}})) {}
    void SetUp() override {
        ScreensTest::SetUp();
        // The screen class keeps state beyond one instance, so it is reset on both sides of a
        // test: nothing is inherited and nothing is left behind.
        BusinessDetailViewController::resetForTesting();
    }
    void TearDown() override {
        BusinessDetailViewController::resetForTesting();
        ScreensTest::TearDown();
    }
    ns::Ref<BusinessDetailViewController> open(ns::Id merchantid = ns::str("5")) {
        auto detail = ui::makeViewController<BusinessDetailViewController>();
        // Set before show(), because showing the screen starts the merchant request that carries
        // this id.
        detail->merchantid = merchantid;
        show(detail);
        settle(detail);
        return detail;
    }
    // Waits until the screen reports no request in flight, then pumps so that work queued by the
    // last answer has run. After the first load this covers the whole chain, so tests may count
    // the purchase-request call right after it.
    void settle(const ns::Ref<BusinessDetailViewController>& d) {
        EXPECT_TRUE(waitFor([&] { return !d->isRequestInFlight(); }, 30));
        pump();
    }
    static void tapTab(BusinessDetailViewController& d, long tag) {
        auto* button = ns::as<ui::Button>(d.titleView->viewWithTag(tag));
        // Inside a helper this assertion leaves only the helper. A missing button marks the test
        // as failed, but the caller carries on.
        ASSERT_TRUE(button);
        d.detailBtnClick(*button);
    }
    // Tag 300 is the call button, 301 the map and 302 the web site. The handler is called
    // directly, so this works on a hidden button too, and a tag that none of the three has does
    // nothing.
    static void tapContact(BusinessDetailViewController& d, long tag) {
        for (const auto& b : {d.contactBtn, d.comAdressBtn, d.comWebSite})
            if (b->innerButton->tag() == tag) d.composeBtnClick(*b->innerButton);
    }
    // The footer is the row after the last record: with ten records in rows 0 to 9 it is row 10.
    // Displaying it is what asks for the next page, so count must be the number of records
    // currently loaded.
    void showFooter(BusinessDetailViewController& d, std::size_t count) {
        auto cell = d.cellForRowAtIndexPath(*d.detailTableView, {0, long(count)});
        d.willDisplayCell(*d.detailTableView, *cell, {0, long(count)});
    }
    // Counts what reached the server, including calls it was told to drop.
    std::size_t requests(const char* path) const { return tenant.requestsFor(path).size(); }
};

// Nineteen purchase requests arrive as one page of ten and one of nine, so both lists have rows
// and the second one has a page to load.
class DetailWithTwelveRequests : public MerchantDetailTest {
  protected:
    DetailWithTwelveRequests() : MerchantDetailTest(9, 19) {}
};
// No supplies, no purchase requests, and a headline of 0.
class DetailWithoutBadge : public MerchantDetailTest {
  protected:
    DetailWithoutBadge() : MerchantDetailTest(0, 0, 0) {}
};

TEST_F(MerchantDetailTest, TheMerchantThenItsSuppliesThenItsPurchaseRequestsOnce) {
    auto d = open();
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 108);
    EXPECT_EQ(sent("/app/merchantDetails.do", "merchantid"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(sent("/app/supplyList.do", "mid"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(sent("/app/supplyList.do", "type"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(requests("/app/askbuyList.do"), 1u);
    EXPECT_EQ(d->titleLable->text(), "丝绸公司");
    EXPECT_EQ(d->vipImageView->superview(), d->titleView.get());
    EXPECT_EQ(d->supplyArray->count(), 9u);
    EXPECT_FALSE(d->isSupplyNeedLoadMore());  // "totalcount" 9
    // The screen starts on the overview, so the web view is visible although the supplies are
    // already loaded.
    EXPECT_EQ(d->businessDetailInfoType, BusinessDetailViewController::kOverview);
    EXPECT_FALSE(d->comDetailWebView->isHidden());

    // A refresh of the supplies chains no second purchase-request page.
    tapTab(*d, BusinessDetailViewController::kSupplies);
    // Reloads the supplies alone. The supply count goes from 1 to 2 while the purchase requests
    // stay at 1, because only the first load chains them.
    d->reloadTableViewDataSource();
    settle(d);
    EXPECT_EQ(requests("/app/supplyList.do"), 2u);
    EXPECT_EQ(requests("/app/askbuyList.do"), 1u);
}

TEST_F(MerchantDetailTest, SwitchingTabsFetchesNothingAndAnEmptyTabShowsThePrompt) {
    auto d = open();
    // Taken after the first load, so any later growth would come from switching tabs.
    const auto before = tenant.requests().size();
    tapTab(*d, BusinessDetailViewController::kSupplies);
    EXPECT_TRUE(d->comDetailWebView->isHidden());
    EXPECT_FALSE(d->detailTableView->isHidden());
    // Nine records and the footer row.
    EXPECT_EQ(d->numberOfRowsInSection(*d->detailTableView, 0), 10);
    tapTab(*d, BusinessDetailViewController::kOverview);
    EXPECT_FALSE(d->comDetailWebView->isHidden());
    // The overview has no list, so the table reports neither records nor a footer.
    EXPECT_EQ(d->numberOfRowsInSection(*d->detailTableView, 0), 0);
    tapTab(*d, BusinessDetailViewController::kSupplies);
    EXPECT_EQ(d->numberOfRowsInSection(*d->detailTableView, 0), 10);
    // Gives a request started by a tab switch the chance to go out before the count is compared.
    pump();
    EXPECT_EQ(tenant.requests().size(), before);

    tapTab(*d, BusinessDetailViewController::kPurchaseRequests);
    // The list was answered and is empty: the table goes away and the prompt says so. A list that
    // failed keeps its table visible, so that it can be pulled again.
    EXPECT_TRUE(d->detailTableView->isHidden());
    EXPECT_FALSE(d->promptLabel->isHidden());
    EXPECT_EQ(d->promptLabel->text(), "暂无内容");
}

TEST_F(DetailWithTwelveRequests, PurchaseRequestPagesOfNineEndPagingWhateverTheTotal) {
    auto d = open();
    tapTab(*d, BusinessDetailViewController::kPurchaseRequests);
    EXPECT_EQ(d->buyingArray->count(), 10u);
    EXPECT_TRUE(d->isNeedLoadMore());
    // The first display asks for page 2. The repeat comes before any answer, so it must send
    // nothing; a second request would show up in the page numbers below.
    showFooter(*d, 10);
    showFooter(*d, 10);  // once per page in flight
    settle(d);
    EXPECT_EQ(sent("/app/askbuyList.do", "pageNo"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(d->buyingArray->count(), 19u);
    EXPECT_FALSE(d->isNeedLoadMore());  // a page of 9, though "totalcount" is 19
    // A row opens the purchase-request detail with the record's id.
    d->didSelectRowAtIndexPath(*d->detailTableView, {0, 1});
    auto opened = ns::asRef<BuyingAndSupplyDetailsViewController>(navigation->topViewController());
    EXPECT_TRUE(opened);
}

TEST_F(DetailWithoutBadge, HeadlineZeroLeavesTheBadgeOut) {
    auto d = open();
    // The badge view itself exists; having no superview is what keeps it off the header.
    EXPECT_FALSE(d->vipImageView->superview());
}

TEST_F(MerchantDetailTest, ContactButtonsSendTheEventDialOpenTheMapAndTheSite) {
    auto d = open();
    auto* app = ui::Application::sharedApplication().get();
    tapContact(*d, 300);
    // The statistics event is a separate request sent by the tap, so the test waits for it to
    // arrive before reading it.
    EXPECT_TRUE(waitFor([&] { return !tenant.requestsFor("/stats/app/statevent.do").empty(); }, 5));
    auto stat = tenant.requestsFor("/stats/app/statevent.do").at(0);
    EXPECT_EQ(stat.twice["eventid"], "DH01");
    // In this event "mid" carries the phone number that was dialled, not the merchant's id.
    EXPECT_EQ(stat.twice["mid"], "0571-88000001");
    EXPECT_EQ(stat.twice["memo"], "丝绸公司");
    EXPECT_EQ(stat.twice["username"], "商家用户");
    tapContact(*d, 302);
    auto opened = app->openedURLs();
    // The call and the site each open one address. The map is tapped afterwards and pushes a
    // screen of its own instead.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].url, "tel:0571-88000001");
    EXPECT_EQ(opened[0].openedBy, "dialler");
    EXPECT_EQ(opened[1].url, "http://example.invalid/m");
    EXPECT_EQ(opened[1].openedBy, "browser");

    tapContact(*d, 301);
    // Lets the push finish before the top screen is read; the same wait follows doBack.
    advance(0.5);
    auto map = ns::asRef<MapViewController>(navigation->topViewController());
    ASSERT_TRUE(map);
    // Latitude comes from y, the text "39.9", and longitude from x, the number 116.4. Swapping
    // them would put the pin in the wrong place.
    EXPECT_DOUBLE_EQ(map->pinLatitude(), 39.9);
    EXPECT_DOUBLE_EQ(map->pinLongitude(), 116.4);
    EXPECT_EQ(map->zoomLevel(), 15);
    // Province and address are joined without a separator: "北京" and "朝阳区1号".
    EXPECT_EQ(map->pinSubtitle(), "北京朝阳区1号");
    EXPECT_EQ(map->title(), "地图");
    map->doBack();
    advance(0.5);
    EXPECT_EQ(navigation->topViewController(), d);
}

TEST_F(MerchantDetailTest, ARowsCallButtonSendsTheEventWithTheRowsUser) {
    auto d = open();
    tapTab(*d, BusinessDetailViewController::kSupplies);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // The tag is the row, so 2 picks the third record, whose fields end in 3.
    button->setTag(2);
    d->callUp(*button);
    EXPECT_TRUE(waitFor([&] { return !tenant.requestsFor("/stats/app/statevent.do").empty(); }, 5));
    auto stat = tenant.requestsFor("/stats/app/statevent.do").at(0);
    EXPECT_EQ(stat.twice["mid"], "13800003");
    EXPECT_EQ(stat.twice["memo"], "卖家3");
    // The record holds userid as the number 3; the event sends it as text.
    EXPECT_EQ(stat.twice["userid"], "3");
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().at(0).url, "tel:13800003");
}

TEST_F(MerchantDetailTest, AMerchantWithoutPhoneOrSiteOpensNothing) {
    auto data = dataSet({{"merchants", nlohmann::json::array({{{"id", 5}, {"title", "无"}}})}});
    // Replaces the fixture's data before the screen opens. The record keeps a title because a
    // merchant without one counts as a failed call and would build no header or buttons.
    tenant.setData(data);
    // The id is a number here, while the other tests pass text; both find the merchant.
    auto d = open(ns::num(5));
    tapContact(*d, 300);
    tapContact(*d, 302);
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
    EXPECT_TRUE(d->comAdressBtn->isHidden());  // no coordinates: no map of nowhere
}

TEST_F(MerchantDetailTest, TheMapButtonShowsOnlyWithBothCoordinates) {
    // Numeric text is as good as a number, while empty text and null both count as missing. One
    // missing coordinate is enough to hide the button.
    struct Case {
        nlohmann::json x, y;
        bool shown;
    } cases[] = {{116.4, "39.9", true}, {"", "39.9", false}, {116.4, nullptr, false}};
    for (const auto& c : cases) {
        auto m = merchant(5, 1);
        m["x"] = c.x;
        m["y"] = c.y;
        tenant.setData(dataSet({{"merchants", nlohmann::json::array({m})}}));
        auto d = open();
        EXPECT_EQ(d->comAdressBtn->isHidden(), !c.shown) << c.x << " " << c.y;
    }
}

TEST_F(MerchantDetailTest, NumbersForPhoneUserAndMerchantNameAreDialledAndSentAsTheirDecimalText) {
    auto m = merchant(5, 1);
    // Larger than a 32-bit integer can hold, so going through one would spoil the dialled number.
    // The row's phone below is too large as well.
    m["phone"] = 57188000001LL;
    m["username"] = 42;
    auto rows = trades(1, "5");
    rows[0]["phone"] = 13800001111LL;
    rows[0]["merchantname"] = 7;
    tenant.setData(dataSet({{"merchants", nlohmann::json::array({m})}, {"supplies", rows}}));
    auto d = open();
    tapContact(*d, 300);
    // Waiting for exactly one event here and for two further down fixes their order, so at(0) is
    // the merchant's call and at(1) the row's.
    ASSERT_TRUE(waitFor([&] { return tenant.requestsFor("/stats/app/statevent.do").size() == 1; }, 5));
    auto merchantCall = tenant.requestsFor("/stats/app/statevent.do").at(0);
    EXPECT_EQ(merchantCall.twice["mid"], "57188000001");
    EXPECT_EQ(merchantCall.twice["username"], "42");
    tapTab(*d, BusinessDetailViewController::kSupplies);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTag(0);
    d->callUp(*button);
    ASSERT_TRUE(waitFor([&] { return tenant.requestsFor("/stats/app/statevent.do").size() == 2; }, 5));
    auto rowCall = tenant.requestsFor("/stats/app/statevent.do").at(1);
    EXPECT_EQ(rowCall.twice["mid"], "13800001111");
    EXPECT_EQ(rowCall.twice["memo"], "7");
    auto opened = ui::Application::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].url, "tel:57188000001");
    EXPECT_EQ(opened[1].url, "tel:13800001111");
}

TEST_F(MerchantDetailTest, AFailedMerchantToastsAndClosesTheOverlay) {
    tenant.setFault("/app/merchantDetails.do", TenantServer::Fault::Drop);
    auto d = open();
    EXPECT_TRUE(toasted("网络连接失败"));
    EXPECT_FALSE(d->titleView);
    // Without a merchant the chain stops, so the supplies are not even asked for.
    EXPECT_EQ(requests("/app/supplyList.do"), 0u);
}

TEST_F(MerchantDetailTest, OfflineOnlyTheBarShows) {
    sc::setNetworkMode(sc::NetworkMode::Offline);
    auto d = ui::makeViewController<BusinessDetailViewController>();
    d->merchantid = ns::str("5");
    show(d);
    // No request is expected, so the test gives one a second to appear before it checks that none
    // did.
    advance(1);
    EXPECT_TRUE(tenant.requests().empty());
    EXPECT_TRUE(toasted("网络无法连接，请检查网络"));
    EXPECT_FALSE(d->titleView);
    EXPECT_FALSE(d->detailTableView);
    EXPECT_EQ(d->title(), "商家详情");
    EXPECT_FALSE(ZMProgressHUD::sharedHUD().isVisible());
}

TEST_F(MerchantDetailTest, AFailedListKeepsItsRecordsAndPutsThePageBack) {
    auto d = open();
    tapTab(*d, BusinessDetailViewController::kSupplies);
    // Set after the first load has succeeded, so only the refresh fails and there are records to
    // keep.
    tenant.setFault("/app/supplyList.do", TenantServer::Fault::Drop);
    d->reloadTableViewDataSource();
    settle(d);
    EXPECT_EQ(d->supplyArray->count(), 9u);
    // The reload must not leave the page number moved, or the next page asked for would be the
    // wrong one.
    EXPECT_EQ(d->supplyPageNo(), 1);
    // Selection has to be on again after a failed load, or the rows that were kept could not be
    // opened.
    EXPECT_TRUE(d->detailTableView->allowsSelection());
    // The overlay ends with the failure's mark, not the success tick under "加载失败".
    auto& hud = ZMProgressHUD::sharedHUD();
    EXPECT_EQ(hud.hud()->messageText(), "加载失败");
    EXPECT_EQ(hud.hud()->imageView()->image(), hud.errorImage());
}

// A list whose first page failed is no empty list: its tab says "加载失败" over the (empty) table, whose
// pull asks for it again, and never "暂无内容". The purchase requests still follow the failed supply answer.
TEST_F(DetailWithTwelveRequests, AListThatNeverCameCanBePulledAndSaysNotEmpty) {
    tenant.setFault("/app/supplyList.do", TenantServer::Fault::Drop);
    auto d = open();
    ASSERT_EQ(requests("/app/supplyList.do"), 1u);
    // Lifted only after the first load has failed, so the pull below is the request that gets an
    // answer.
    tenant.setFault("/app/supplyList.do", TenantServer::Fault::None);
    tapTab(*d, BusinessDetailViewController::kSupplies);
    EXPECT_FALSE(d->detailTableView->isHidden());
    EXPECT_FALSE(d->promptLabel->isHidden());
    EXPECT_EQ(d->promptLabel->text(), "加载失败");
    d->reloadTableViewDataSource();
    settle(d);
    EXPECT_FALSE(d->detailTableView->isHidden());
    EXPECT_TRUE(d->promptLabel->isHidden());
    EXPECT_EQ(d->numberOfRowsInSection(*d->detailTableView, 0), 10);
    EXPECT_EQ(d->supplyArray->count(), 9u);
    // Still the one request that followed the failed supply answer. The pull that succeeds does
    // not chain another.
    EXPECT_EQ(requests("/app/askbuyList.do"), 1u);
    EXPECT_EQ(d->buyingArray->count(), 10u);
}

// A pull released on a list, then the overview chosen within its second: nothing is reloaded, and the
// header does not stay loading (its inset kept, every later pull refused) for good.
TEST_F(MerchantDetailTest, APullCutShortByTheOverviewEndsItsLoading) {
    auto d = open();
    tapTab(*d, BusinessDetailViewController::kSupplies);
    advance(1.5);  // the load's own closing of the header has run
    const std::size_t before = requests("/app/supplyList.do");
    // Stands in for a released pull by calling the header's callback directly. The reload comes
    // only after a delay, which leaves time to change tabs.
    d->zoRefreshTableHeaderDidTriggerRefresh(*d->refreshHeaderView);
    tapTab(*d, BusinessDetailViewController::kOverview);
    // Long enough for the delayed reload to come due and for the header to close, so an unchanged
    // request count means that the reload was dropped.
    advance(2.5);
    settle(d);
    EXPECT_EQ(requests("/app/supplyList.do"), before);
    EXPECT_FALSE(d->zoRefreshTableHeaderDataSourceIsLoading(*d->refreshHeaderView));
}

TEST_F(MerchantDetailTest, AnswersOfAnyShapeNeverCrash) {
    using F = TenantServer::Fault;
    // A merchant call that failed (dropped, refused, unreadable, or without the merchant's title) says
    // so and builds no empty header.
    struct Case {
        F fault;
        bool failed;
    } cases[] = {{F::NotJSON, true},    {F::ArrayInsteadOfObject, true},
                 {F::NullValues, true}, {F::WrongTypes, true},
                 {F::Status404, true},  {F::Status500, true},
                 {F::Huge, true},       {F::Drop, true},
                 {F::Empty, true},      {F::Truncated, true},
                 {F::HalfJSON, true}};
    MySingleton::getInstance().hideShareBtn = true;  // the tenant offers sharing
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        // Requests, toasts and overlay are cleared before each fault. Otherwise the toast of the
        // previous case would satisfy the check for this one.
        tenant.clearRequests();
        ZTAlertCenter::resetForTesting();
        ZMProgressHUD::resetForTesting();
        tenant.setFault("/app/merchantDetails.do", c.fault);
        auto d = open();
        EXPECT_EQ(toasted("网络连接失败"), c.failed);
        if (c.failed) {
            EXPECT_NE(ZMProgressHUD::sharedHUD().status(), "加载完成");
            EXPECT_FALSE(d->titleView);
            // The share button is on the bar but disabled, since no merchant arrived that could be
            // shared.
            auto share = d->navigationItem()->rightBarButtonItem();
            ASSERT_TRUE(share);
            EXPECT_FALSE(share->isEnabled());
            EXPECT_EQ(requests("/app/supplyList.do"), 0u);
            continue;
        }
        ASSERT_TRUE(d->titleView);
        EXPECT_EQ(d->titleLable->text(), "");
    }
    // The flag lives in a shared object that outlasts this block, so it is put back before the
    // list cases open their screens.
    MySingleton::getInstance().hideShareBtn = false;
    tenant.setFault("/app/merchantDetails.do", F::None);
    // A list call that failed leaves its tab as it was, with the overlay's failure: an empty table a
    // pull can fill, not "暂无内容".
    for (F fault : {F::NotJSON, F::ArrayInsteadOfObject, F::Status404, F::Status500, F::Huge}) {
        SCOPED_TRACE(int(fault));
        // Both lists fail together, so the overlay's last word is a failure whichever request ends
        // last.
        for (const char* path : {"/app/supplyList.do", "/app/askbuyList.do"}) tenant.setFault(path, fault);
        auto d = open();
        ASSERT_TRUE(d->titleView);
        EXPECT_EQ(ZMProgressHUD::sharedHUD().status(), "加载失败");
        tapTab(*d, BusinessDetailViewController::kSupplies);
        // A list that never came has no footer row either, so the count is 0 and not 1.
        EXPECT_EQ(d->numberOfRowsInSection(*d->detailTableView, 0), 0);
        EXPECT_FALSE(d->promptLabel->isHidden());
        EXPECT_EQ(d->promptLabel->text(), "加载失败");
        EXPECT_FALSE(d->detailTableView->isHidden());
    }
    for (const char* path : {"/app/supplyList.do", "/app/askbuyList.do"}) tenant.setFault(path, F::None);
    // An answer long after the time-out: the merchant's ends in the toast without a header or lists,
    // a list's in the overlay's error with that tab's table empty and no prompt.
    struct Late {
        const char* path;
        // 0 marks the merchant call, which has no list tab. The loop uses it to branch to the
        // checks for a screen without a header.
        long tab;
    } late[] = {{"/app/merchantDetails.do", 0},
                {"/app/supplyList.do", BusinessDetailViewController::kSupplies},
                {"/app/askbuyList.do", BusinessDetailViewController::kPurchaseRequests}};
    for (const auto& c : late) {
        SCOPED_TRACE(std::string(c.path) + " late");
        tenant.clearRequests();
        ZTAlertCenter::resetForTesting();
        // Sets all three paths in each round, so the 120000 ms delay of the previous case is
        // cleared while the current path gets it.
        for (const char* path : {"/app/merchantDetails.do", "/app/supplyList.do", "/app/askbuyList.do"}) {
            tenant.setFault(path, F::None);
            tenant.setDelay(path, std::chrono::milliseconds(path == std::string(c.path) ? 120000 : 0));
        }
        // Built by hand because open() would wait for the requests straight away, while here the
        // clock has to be moved past the time-out first.
        auto d = ui::makeViewController<BusinessDetailViewController>();
        d->merchantid = ns::str("5");
        show(d);
        // The requests go one after another: the clock moves only once the late one is the one left.
        ASSERT_TRUE(waitFor([&] { return requests(c.path) > 0; }, 30));
        EXPECT_TRUE(testloop::advanceUntil([&] { return !d->isRequestInFlight(); }));
        settle(d);
        // A late merchant builds no table, and then there is nothing to check. Where a table
        // exists, selection must be on again after the time-out.
        EXPECT_TRUE(d->detailTableView ? d->detailTableView->allowsSelection() : true);
        if (!c.tab) {
            EXPECT_TRUE(toasted("网络连接失败"));
            EXPECT_FALSE(d->titleView);
            EXPECT_EQ(requests("/app/supplyList.do"), 0u);
            continue;
        }
        ASSERT_TRUE(d->titleView);
        // After a late supply answer the purchase requests still come, and their overlay ends last.
        const bool last = c.tab == BusinessDetailViewController::kPurchaseRequests;
        // With the supplies late, the purchase requests still succeed afterwards and the overlay
        // ends on "加载完成". With the purchase requests late, the failure comes last and stays.
        EXPECT_EQ(ZMProgressHUD::sharedHUD().status(), last ? "加载失败" : "加载完成");
        tapTab(*d, c.tab);
        EXPECT_EQ(d->numberOfRowsInSection(*d->detailTableView, 0), 0);
        EXPECT_FALSE(d->promptLabel->isHidden());
        EXPECT_EQ(d->promptLabel->text(), "加载失败");
        EXPECT_FALSE(d->detailTableView->isHidden());
    }
    for (const char* path : {"/app/merchantDetails.do", "/app/supplyList.do", "/app/askbuyList.do"})
        tenant.setDelay(path, std::chrono::milliseconds(0));
}

TEST_F(DetailWithTwelveRequests, AnOwnListThatFailedSaysSoOnItsTabAndTheOtherStillComes) {
    using F = TenantServer::Fault;
    // Each case breaks one list and leaves the other sound. The fixture has records in both lists,
    // so the sound tab must show rows and not merely lack a prompt.
    struct Case {
        const char* path;
        long failedTab, otherTab;
    } cases[] = {{"/app/supplyList.do", BusinessDetailViewController::kSupplies,
                  BusinessDetailViewController::kPurchaseRequests},
                 {"/app/askbuyList.do", BusinessDetailViewController::kPurchaseRequests,
                  BusinessDetailViewController::kSupplies}};
    for (const auto& c : cases) {
        for (F fault : {F::NotJSON, F::NullValues, F::WrongTypes, F::Status404, F::Status500, F::Drop, F::Huge,
                        F::Empty, F::Truncated, F::HalfJSON}) {
            SCOPED_TRACE(std::string(c.path) + " fault " + std::to_string(int(fault)));
            // Both paths are cleared before one is broken, so a fault from an earlier round cannot
            // hit the other list.
            for (const char* path : {"/app/supplyList.do", "/app/askbuyList.do"}) tenant.setFault(path, F::None);
            tenant.setFault(c.path, fault);
            auto d = open();
            ASSERT_TRUE(d->titleView);
            tapTab(*d, c.failedTab);
            EXPECT_FALSE(d->promptLabel->isHidden());
            EXPECT_EQ(d->promptLabel->text(), "加载失败");  // not "暂无内容": nothing said the list is empty
            tapTab(*d, c.otherTab);
            // The failure belongs to its own tab: switching to the other list has to take the
            // prompt away again.
            EXPECT_TRUE(d->promptLabel->isHidden());
            EXPECT_GT(d->numberOfRowsInSection(*d->detailTableView, 0), 0);
            // The overview's own prompt is not the failed list's.
            tapTab(*d, BusinessDetailViewController::kOverview);
            tapTab(*d, c.failedTab);
            EXPECT_EQ(d->promptLabel->text(), "加载失败");
        }
    }
    for (const char* path : {"/app/supplyList.do", "/app/askbuyList.do"}) tenant.setFault(path, F::None);
}

TEST_F(MerchantDetailTest, TheShareSheetCarriesTheMerchantAsTypeFour) {
    auto d = open();
    d->shareBtn();
    EXPECT_EQ(d->shareType, "4");
    EXPECT_EQ(d->shareTitleName, "丝绸公司");
    EXPECT_EQ(d->shareContentID, "5");
    EXPECT_EQ(d->shareImageUrl, "");
    // The intro is "<p>公司概述</p>", so the shared text is the intro with its tags removed.
    EXPECT_EQ(ns::stringValue(d->shareContent), "公司概述");
    EXPECT_TRUE(d->shownActionSheet());
}

TEST_F(MerchantDetailTest, TheDetailFactoryOpensItByItsScreenCodeBesideTheGeneralMaker) {
    DetailScreenFactory::registerMakerForType(108, [](long, long id) -> std::shared_ptr<ui::ViewController> {
        auto d = ui::makeViewController<BusinessDetailViewController>();
        // The factory hands over a plain integer, which is wrapped as a number object because
        // merchantid takes numbers as well as text.
        d->merchantid = ns::num(id);
        return d;
    });
    // Type 108 has a maker of its own and so yields the merchant detail. Type 0 below has none
    // registered here and still gets a RecordedDetail, so adding the special maker has not
    // displaced the general one.
    auto merchant = ns::asRef<BusinessDetailViewController>(DetailScreenFactory::make(108, 5));
    ASSERT_TRUE(merchant);
    EXPECT_EQ(ns::intValue(merchant->merchantid), 5);
    EXPECT_TRUE(ns::asRef<RecordedDetail>(DetailScreenFactory::make(0, 3)));  // pushes keep the general one
}

}  // namespace
