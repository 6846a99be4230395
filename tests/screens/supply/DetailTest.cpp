// The supply and purchase-request detail: its two layouts, the picture strip and the photo viewer,
// the description's height and share text, links, the call button, sharing, and failure with retry
// and back.
#include <chrono>

#include "screens/base/DetailScreenFactory.h"
#include "images/ZOPhotoViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "tests/screens/supply/TradeFixture.h"

namespace {

using namespace tradetest;
using namespace std::chrono_literals;

// Starts from three plain records and changes each supply to cover one case: the first has three
// pictures, the second a first picture with an empty address, the third neither description nor
// phone. Array positions start at 0 but ids start at 1, so open(false, 1) shows supplies[0]. The
// "{BASE}" part of an image address reaches the screen as the tenant's own base URL, which the
// share test relies on.
json detailTenant() {
    json d = tenantWith(3);
    const std::string img = "{BASE}/images/";
    d["supplies"][0]["showpic"] = json::array(
        {{{"img", img + "p600x400.png"}}, {{"img", img + "p600x300.png"}}, {{"img", img + "p200x100.png"}}});
    d["supplies"][0]["address"] = "杭州市中山路1号";
    d["supplies"][0]["userid"] = "5";
    d["supplies"][0]["modifytime"] = 1419836400;  // 29 December 2014, 15:00 in UTC+8
    // The second picture has a usable address on purpose: the empty first one alone must decide
    // that there is no strip.
    d["supplies"][1]["showpic"] = json::array({{{"img", ""}}, {{"img", img + "p600x400.png"}}});
    // A bare number instead of text, so that the price label has to format it.
    d["supplies"][1]["pirce"] = 25;
    // The keys are removed, not set to empty text, so the screen has to cope with a field that is
    // absent.
    d["supplies"][2].erase("infointro");
    d["supplies"][2].erase("phone");
    // The request gets the same three pictures as the first supply, so a hidden strip there can
    // only come from its being a purchase request.
    d["askbuys"][0]["showpic"] = d["supplies"][0]["showpic"];
    d["askbuys"][0]["infointro"] = "<p>求购正文</p><p><a href=\"http://example.invalid/x\">链接</a></p>";
    return d;
}

class DetailTest : public TradeFixture {
  protected:
    DetailTest() : TradeFixture(detailTenant()) {}
    void TearDown() override {
        // A maker registered by a test captures that test's local variables by reference. It has
        // to go before the next test, or a later call would reach variables that no longer exist.
        DetailScreenFactory::resetForTesting();
        TradeFixture::TearDown();
    }
    // Shows the detail and returns once it has settled, which may mean with the retry alert up
    // instead of a page; the tests of failed loads depend on that. An ASSERT that fails inside
    // loaded() leaves only loaded(), so the screen is still returned.
    ns::Ref<BuyingAndSupplyDetailsViewController> open(bool buying, long id) {
        auto detail = BuyingAndSupplyDetailsViewController::make(buying, id);
        show(detail);
        loaded(*detail);
        return detail;
    }
    /// Waits for the description to finish loading (or the failure alert).
    static void loaded(BuyingAndSupplyDetailsViewController& d) {
        // A web view that has not begun to load also reports that it is not loading, so the
        // merchant button's width is asked for too: the button is placed under the description and
        // has a size only after the layout. This works for a record with a hidden button as well,
        // since that button still gets its frame.
        ASSERT_TRUE(spinUntil([&] {
            return shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag) ||
                   (!d.buyingAndSupplyDescriptionWebview->isLoading() &&
                    d.businessDetailsButton->frame().size.width > 0);
        }));
        pump();
    }
};

TEST_F(DetailTest, ASupplyWithPicturesShowsAStripThatOpensTheViewerAtTheTappedPicture) {
    auto d = open(false, 1);
    EXPECT_EQ(d->title(), std::optional<std::string>("供应详情"));
    auto& strip = *d->supplyShowPictureScrollView;
    EXPECT_FALSE(strip.isHidden());
    // Three pictures of 300 points each.
    EXPECT_EQ(strip.contentSize().width, 900);
    ASSERT_EQ(strip.subviews().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& picture = strip.subviews()[i];
        // The pictures stand at x = 0, 300 and 600, all 300 by 175, although their files have
        // three different sizes.
        EXPECT_EQ(picture->frame(), cg::makeRect(300.0 * double(i), 0, 300, 175));
        // The tag is the picture's index, and showPicture takes it to choose the page of the
        // viewer.
        EXPECT_EQ(picture->tag(), long(i));
        ASSERT_EQ(picture->gestureRecognizers().size(), 1u);
        EXPECT_TRUE(ns::as<ui::TapGestureRecognizer>(picture->gestureRecognizers()[0]));
    }
    // The strip's top margin of 10, its height of 175 and a gap of 15 put the title at 200.
    // Without pictures it starts at 15.
    EXPECT_EQ(d->buyingAndSupplyTitleLabel->frame().origin.y, 10 + 175 + 15);
    EXPECT_EQ(d->buyingAndSupplyDateLabel->text(), "2014年12月29日 15:00:00");
    EXPECT_EQ(d->buyingAndSupplyAddressLabel->text(), "地址：杭州市中山路1号");
    EXPECT_TRUE(d->buyingNumberLabel->isHidden());

    d->showPicture(strip.subviews()[1]->tag());
    // Lets the push animation finish before the top controller is read.
    advance(0.5);
    auto viewer = ns::asRef<ZOPhotoViewController>(navigation->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->currentPhotoIndex(), 1);
    EXPECT_EQ(viewer->photoSource()->numberOfPhotos(), 3);
}

TEST_F(DetailTest, AFirstPictureWithoutAnAddressMeansTheLayoutWithoutPictures) {
    auto d = open(false, 2);
    EXPECT_TRUE(d->supplyShowPictureScrollView->isHidden());
    // The strip is shrunk to no size as well as hidden, and the column moves up into its place.
    EXPECT_EQ(d->supplyShowPictureScrollView->frame(), cg::makeRect(10, 10, 0, 0));
    EXPECT_EQ(d->buyingAndSupplyTitleLabel->frame().origin.y, 15);
    // The title starts at 15 and takes 18, then a gap of 10 follows, so the date starts at 43.
    EXPECT_EQ(d->buyingAndSupplyDateLabel->frame().origin.y, 15 + 18 + 10);
    EXPECT_EQ(d->buyingAndSupplyPriceLabel->text(), "单价：25");  // a number as sent
    // The description under the column, the merchant button under the description.
    const auto web = d->buyingAndSupplyDescriptionWebview->frame();
    EXPECT_EQ(web.origin.y, d->descriptionLabel->frame().origin.y + 15 + 15);
    EXPECT_GT(web.size.height, 0);
    EXPECT_EQ(d->businessDetailsButton->frame(), cg::makeRect(10, web.origin.y + web.size.height + 15, 300, 35));
    // The content ends 100 points below the merchant button. If the description ended at 300, the
    // button would start at 315 and end at 350, and the content height would be 450.
    EXPECT_EQ(d->backgroundScrollView->contentSize().height, web.origin.y + web.size.height + 15 + 35 + 100);
    EXPECT_EQ(d->businessDetailsButton->titleForState(ui::ControlStateNormal), std::optional<std::string>("商行2"));
}

TEST_F(DetailTest, APurchaseRequestNeverShowsTheStripAndSharesTheIconAsTypeThree) {
    MySingleton::getInstance().hideShareBtn = true;
    auto d = open(true, 1);
    EXPECT_EQ(d->title(), std::optional<std::string>("求购详情"));
    EXPECT_TRUE(d->supplyShowPictureScrollView->isHidden());
    EXPECT_TRUE(d->supplyShowPictureScrollView->subviews().empty());
    EXPECT_FALSE(d->buyingNumberLabel->isHidden());
    EXPECT_EQ(d->buyingNumberLabel->text(), "数量：1件");
    EXPECT_EQ(d->descriptionLabel->text(), "求购描述");
    // The share fields are read only after this call. With hideShareBtn set, the call must still
    // fill them.
    d->clickRightButton();
    // The icon is shared even though this record has pictures; a supply with the same pictures
    // shares the first of them.
    EXPECT_EQ(d->shareImageUrl, std::optional<std::string>("icon@2x.png"));
    EXPECT_EQ(d->shareType, std::optional<std::string>("3"));
    EXPECT_EQ(d->shareContentID, std::optional<std::string>("1"));
    EXPECT_EQ(d->shareTitleName, std::optional<std::string>("货1"));
}

TEST_F(DetailTest, ASupplyOfferSharesItsFirstPictureOrTheIcon) {
    auto withPictures = open(false, 1);
    withPictures->clickRightButton();
    EXPECT_EQ(withPictures->shareImageUrl, std::optional<std::string>(tenant.baseURL() + "/images/p600x400.png"));
    EXPECT_EQ(withPictures->shareType, std::optional<std::string>("2"));
    dismissAlerts();
    // detailTenant gives the third supply no pictures of its own, so this one covers the fallback
    // to the icon.
    auto without = open(false, 3);
    without->clickRightButton();
    EXPECT_EQ(without->shareImageUrl, std::optional<std::string>("icon@2x.png"));
}

TEST_F(DetailTest, TheShareTextIsEmptyUntilTheDescriptionHasLoaded) {
    // The delay leaves a span of time in which the screen is up but has no answer yet. For the
    // same reason the test calls show() itself, as open() would wait until that span is over.
    tenant.setDelay("/app/supplyDetails.do", 200ms);
    auto d = BuyingAndSupplyDetailsViewController::make(false, 1);
    show(d);
    // No text at all, which is different from the empty text of a page that loaded without a
    // description.
    EXPECT_FALSE(ZMBaseViewController::textOf(d->shareContent));
    loaded(*d);
    EXPECT_EQ(ZMBaseViewController::textOf(d->shareContent), std::optional<std::string>("正文1"));
}

TEST_F(DetailTest, AMissingDescriptionLoadsAnEmptyPageAndAMissingPhoneDialsNobody) {
    auto d = open(false, 3);
    // The fallback "x" tells the two cases apart: a page that never loaded has no text and would
    // give "x", while a loaded empty page gives "".
    EXPECT_EQ(ZMBaseViewController::textOf(d->shareContent).value_or("x"), "");
    d->callToBusiness();
    // The event goes out even when there is no number to dial. Waiting for it proves that the call
    // was handled, so the empty list of opened URLs below means something.
    ASSERT_TRUE(spinUntil([&] { return !tenant.requestsFor("/stats/app/statevent.do").empty(); }));
    EXPECT_EQ(tenant.requestsFor("/stats/app/statevent.do")[0].once.at("memo"), "商行3");
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
}

TEST_F(DetailTest, TheCallButtonSendsTheEventThenDials) {
    auto d = open(false, 1);
    // Goes through the button's own action, so the wiring from button to call is tested along with
    // the call.
    d->buyingAndSupplyPhoneButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(spinUntil([&] { return !tenant.requestsFor("/stats/app/statevent.do").empty(); }));
    const auto event = tenant.requestsFor("/stats/app/statevent.do")[0];
    EXPECT_EQ(event.once.at("eventid"), "DH01");
    EXPECT_EQ(event.once.at("mid"), "13800001");
    const auto opened = ui::Application::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, "tel:13800001");
}

TEST_F(DetailTest, TappedWebLinksOpenOutsideAndOtherLoadsStayInside) {
    auto d = open(true, 1);
    auto& web = *d->buyingAndSupplyDescriptionWebview;
    struct Case {
        const char* address;
        ui::WebViewNavigationType type;
        bool loadsInside;
    };
    // Only tapped http, https and mailto links leave the app. The ftp link shows that a tap alone
    // is not enough, and the last case that an http address alone is not enough either: the page's
    // own loads must stay inside.
    const Case cases[] = {
        {"http://example.invalid/x", ui::WebViewNavigationType::LinkClicked, false},
        {"https://example.invalid/x", ui::WebViewNavigationType::LinkClicked, false},
        {"mailto:a@example.invalid", ui::WebViewNavigationType::LinkClicked, false},
        {"ftp://example.invalid/x", ui::WebViewNavigationType::LinkClicked, true},
        {"http://example.invalid/x", ui::WebViewNavigationType::Other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto request = ns::URLRequest::requestWithURL(ns::URL::withString(c.address));
        EXPECT_EQ(d->shouldStartLoadWithRequest(web, request, c.type), c.loadsInside);
    }
    // One opened URL for each of the three cases that were refused inside, so a refused link is
    // handed on and not just dropped.
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().size(), 3u);
}

TEST_F(DetailTest, TheMerchantButtonOpensWhatTheFactoryMakesAndNothingWithoutIt) {
    auto d = open(false, 1);
    // No maker is registered yet, so the tap must leave the stack with its single screen.
    d->gotoBusinessDetails();
    pump();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The value -1 would show that the maker was never called.
    long type = -1, id = -1;
    DetailScreenFactory::registerMaker([&](long t, long i) {
        type = t;
        id = i;
        return ui::makeViewController<ui::ViewController>();
    });
    d->businessDetailsButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(0.5);
    EXPECT_EQ(type, BuyingAndSupplyDetailsViewController::kMerchantDetailType);
    // The id is the record's "userid", sent as the text "5" and turned into a number. It is not
    // the record's own id, which is 1.
    EXPECT_EQ(id, 5);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(DetailTest, AFailedLoadOffersRetryWithoutLimitAndBack) {
    // Gives the back button a screen to return to.
    auto root = ui::makeViewController<ui::ViewController>();
    show(root);
    // Whatever a pushed message's alert would open (its tag is a message id) is recorded here.
    std::vector<long> opened;
    DetailScreenFactory::registerMaker([&](long, long infoid) {
        opened.push_back(infoid);
        return ui::makeViewController<ui::ViewController>();
    });
    tenant.setFault("/app/supplyDetails.do", fakes::TenantServer::Fault::Drop);
    auto d = BuyingAndSupplyDetailsViewController::make(false, 1);
    navigation->pushViewController(d, false);
    // Each round finds the alert, checks it and presses retry. The fault stays on throughout, so
    // every retry fails again, and the third round shows that the offer does not run out.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(spinUntil([] { return shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag); }));
        // The retry reloads this screen and opens no other page.
        EXPECT_EQ(navigation->topViewController(), d);
        EXPECT_EQ(opened, std::vector<long>{});
        // The overlay is gone before the alert comes up.
        EXPECT_FALSE(ZMProgressHUD::sharedHUD().isVisible());
        auto* alert = shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag);
        EXPECT_EQ(alert->title(), std::optional<std::string>("网络连接失败"));
        EXPECT_EQ(alert->buttonTitleAtIndex(0), std::optional<std::string>("返回"));
        EXPECT_EQ(alert->buttonTitleAtIndex(1), std::optional<std::string>("重新加载"));
        // One request per attempt: a failed load is not repeated until the user asks for it.
        EXPECT_EQ(tenant.requestsFor("/app/supplyDetails.do").size(), std::size_t(attempt));
        // Leaves the last alert open, because its back button is pressed after the loop.
        if (attempt == 3) break;
        alert->pressButtonAtIndexForTesting(1);
        // Gives the pressed alert time to go away. Otherwise the next round could take it for the
        // new one.
        advance(0.5);
    }
    tenant.setFault("/app/supplyDetails.do", fakes::TenantServer::Fault::None);
    shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag)->pressButtonAtIndexForTesting(0);
    advance(0.8);
    EXPECT_EQ(navigation->topViewController(), root);
}

// A pushed message's alert carries the message id as its tag, so a message whose id equals
// kRetryAlertTag looks like the retry alert by tag alone. The screen has to tell the two apart in
// some other way, or button 0 would go back and button 1 would reload.
TEST_F(DetailTest, APushAlertForMessage2000IsNoRetryAlert) {
    auto root = ui::makeViewController<ui::ViewController>();
    show(root);
    auto d = BuyingAndSupplyDetailsViewController::make(false, 1);
    navigation->pushViewController(d, false);
    loaded(*d);
    // The requests made so far are the baseline; the count must not grow after either button.
    const auto asked = tenant.requestsFor("/app/supplyDetails.do").size();
    for (long button : {0, 1}) {
        SCOPED_TRACE(button);
        d->thePushOperation("新消息", "内容", BuyingAndSupplyDetailsViewController::kRetryAlertTag);
        advance(0.3);
        ASSERT_TRUE(shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag));
        shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag)->pressButtonAtIndexForTesting(button);
        advance(0.8);
        // Neither back nor a reload: "取消" only closes it ("查看详情" opens the message where a maker is).
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_EQ(tenant.requestsFor("/app/supplyDetails.do").size(), asked);
    }
}

TEST_F(DetailTest, ARefusedOrUnreadableAnswerOrOneWithoutTheRecordOffersTheRetryNotAnEmptyPage) {
    using F = fakes::TenantServer::Fault;
    // These are answers that do arrive but are of no use: wrong status, wrong shape, wrong types,
    // cut short or empty. Each must end in the same alert as a lost connection.
    for (F fault : {F::NotJSON, F::ArrayInsteadOfObject, F::NullValues, F::WrongTypes, F::Status404, F::Status500,
                    F::Huge, F::Empty, F::Truncated, F::HalfJSON}) {
        SCOPED_TRACE(int(fault));
        tenant.setFault("/app/supplyDetails.do", fault);
        auto d = open(false, 1);
        auto* alert = shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), std::optional<std::string>("网络连接失败"));
        EXPECT_EQ(d->buyingAndSupplyDateLabel->text(), "");  // no page dated 1970
        // Closes the alert before the next fault is set, since loaded() would accept a leftover
        // alert at once.
        alert->pressButtonAtIndexForTesting(0);
        advance(0.8);
    }
    // An unknown id is answered with an empty object: no record either.
    tenant.setFault("/app/supplyDetails.do", F::None);
    open(false, 999);
    EXPECT_TRUE(shownAlert(BuyingAndSupplyDetailsViewController::kRetryAlertTag));
}

TEST_F(DetailTest, TheMerchantButtonShowsOnlyForARecordThatNamesItsMerchant) {
    auto named = open(false, 1);  // "userid" "5"
    EXPECT_FALSE(named->businessDetailsButton->isHidden());
    // The second supply is given no "userid" by detailTenant, so there is no merchant page to
    // open.
    auto unnamed = open(false, 2);
    EXPECT_TRUE(unnamed->businessDetailsButton->isHidden());
}

}  // namespace
