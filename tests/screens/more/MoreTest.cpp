// The "more" tab and its detail: the page, which links go outside, the app's own links and how they
// split, the version check's alerts, and the detail's address, picture sizes, body and failures.
#include "platform/ns/Bundle.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/URLRequest.h"
#include "screens/more/MoreDetailslViewController.h"
#include "screens/more/MoreViewController.h"
#include "screens/more/ZepLink.h"
#include "tests/screens/DirectoryFixture.h"
#include "tests/support/TimeOutWait.h"

namespace {

using namespace directorytest;
using fakes::TenantServer;

// Tests follow a link by its visible text, so "关于", "版本", "网站" and "邮件" must stay as they are. The
// titles inside the app's own links are percent-encoded UTF-8: %E5%85%B3%E4%BA%8E decodes to 关于.
// Two tests count 6 links on this page, so adding or removing one means changing them too.
const char* kPage =
    "<html><body><ul>"
    "<li><a href=\"zepprotocol://||||infotype:3||||title:%E5%85%B3%E4%BA%8E||||infoid:7\">关于</a></li>"
    "<li><a href=\"zepprotocol://||||infotype:9||||title:%E7%89%88%E6%9C%AC||||infoid:0\">版本</a></li>"
    "<li><a href=\"zepprotocol://||||infotype:1||||title:%E5%85%B3%E4%BA%8E:%E6%88%91||||infoid:1\">冒号</a></li>"
    "<li><a href=\"zepprotocol://||||infotype:10||||title:%E8%81%94%E7%B3%BB\">缺少</a></li>"
    "<li><a href=\"http://example.invalid/site\">网站</a></li>"
    "<li><a href=\"mailto:demo@example.invalid\">邮件</a></li>"
    "</ul></body></html>";

// Serves kPage as the tab's page, plus answers for the detail and the store lookup, from the local
// tenant. A test normally opens the tab with openTab(), then changes the tenant's answer, fault or
// delay and drives the page through its links.
class MoreTest : public ScreensTest {
  protected:
    MoreTest() : ScreensTest(pageData()) {}
    // An empty showpic means a detail opened from the tab loads no picture. The store answer here
    // is only a starting value: tests that look at versions replace it through store().
    static nlohmann::json pageData() {
        auto d = dataSet({});
        d["mores"] = kPage;
        d["moreDetails"] = {{"showpic", ""}, {"infointro", "<p>正文 0571-88000000</p>"}, {"intro", "<p>联系</p>"}};
        d["store"] = {{"resultCount", 1}, {"results", nlohmann::json::array()}};
        return d;
    }
    // Waits for loading to end, not to succeed, so the tests of a dropped or late page can use it
    // as well. A test that must look at the tab during the load calls show() itself.
    ns::Ref<MoreViewController> openTab() {
        auto tab = show(ui::makeViewController<MoreViewController>());
        EXPECT_TRUE(waitFor([&] { return !tab->moreWebView->isLoading(); }));
        pump();
        return tab;
    }
    // A negative count stands for the number of records, so two records are sent with resultCount
    // 2. Passing a count sends it as given, whatever the records hold.
    void store(const nlohmann::json& results, int count = -1) {
        tenant.setStoreAnswer({{"resultCount", count < 0 ? int(results.size()) : count}, {"results", results}});
    }
    // Passing nullptr as the notes sends a JSON null, the case of a release without notes. The
    // trackViewUrl is the address a test expects to be opened from the new-version alert.
    static nlohmann::json version(const std::string& v, nlohmann::json notes = "修复问题") {
        return {{"version", v}, {"releaseNotes", notes}, {"trackViewUrl", "http://store.invalid/app/id1"}};
    }
    /// Runs the version check through the page's link and waits for its answer.
    void checkVersion(MoreViewController& tab) {
        // Counted before the tap, so lookups made earlier in the same test cannot satisfy the
        // wait: after three of them it waits for a fourth.
        const auto before = tenant.requestsFor("/cn/lookup").size();
        ASSERT_TRUE(tab.moreWebView->followLinkWithText("版本"));
        EXPECT_TRUE(waitFor([&] { return tenant.requestsFor("/cn/lookup").size() > before; }));
        // The request reaching the tenant does not mean its answer was handled, so this waits for
        // a visible outcome: an alert, or a finished or failed status. The result is ignored and
        // the wait is bounded, which leaves the verdict to the caller's own checks. A status left
        // from before would end it at once, hence the ZMProgressHUD reset in tests that expect a
        // failure.
        waitFor(
            [&] {
                const auto& status = ZMProgressHUD::sharedHUD().status();
                return shownAlert() != nullptr || status == "加载完成" || status == MoreViewController::kLoadFailedText;
            },
            5);
        pump();
    }
};

// The request count tells the two similarly named calls apart: cilckRefresh() sets the screen code
// to 105 and leaves the count at 1, while refershClick() loads the page again and brings it to 2.
TEST_F(MoreTest, ThePageLoadsOnceAndTheMenuDoesNotReloadIt) {
    auto tab = openTab();
    EXPECT_EQ(sent("/app/getMores.do", "systype"), (std::vector<std::string>{"ios"}));
    EXPECT_EQ(sent("/app/getMores.do", "tenantid"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(tab->moreWebView->links().size(), 6u);
    tab->cilckRefresh();
    pump();
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 105);
    EXPECT_EQ(tenant.requestsFor("/app/getMores.do").size(), 1u);
    tab->refershClick();
    EXPECT_TRUE(waitFor([&] { return tenant.requestsFor("/app/getMores.do").size() == 2; }));
}

TEST_F(MoreTest, TappedWebAndMailLinksGoOutsideWhileFramesAndRedirectsLoadInside) {
    auto tab = openTab();
    ASSERT_TRUE(tab->moreWebView->followLinkWithText("网站"));
    ASSERT_TRUE(tab->moreWebView->followLinkWithText("邮件"));
    pump();
    auto opened = ui::Application::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].url, "http://example.invalid/site");
    EXPECT_EQ(opened[0].openedBy, "browser");
    EXPECT_EQ(opened[1].openedBy, "mail");
    // The web view's request is still the one for the page itself, so neither tap navigated it
    // away.
    EXPECT_NE(tab->moreWebView->request()->url->absoluteString().find("getMores.do"), std::string::npos);
    // What the page loads by itself (a frame, a redirect) is no tap: it loads in the page.
    auto frame = ns::URLRequest::requestWithURL(ns::URL::withString("http://example.invalid/frame"));
    // The same scheme as the tapped web link, but with the navigation type Other: true tells the
    // web view to load it. The type decides here, not the address, and the list of opened
    // addresses stays at 2.
    EXPECT_TRUE(tab->shouldStartLoadWithRequest(*tab->moreWebView, frame, ui::WebViewNavigationType::Other));
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().size(), 2u);
}

TEST_F(MoreTest, TheAppsOwnLinksOpenTheDetailOrLoadAsTheirPartsSay) {
    auto tab = openTab();
    ASSERT_TRUE(tab->moreWebView->followLinkWithText("关于"));
    advance(0.5);
    auto detail = ns::asRef<MoreDetailslViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    // The tab holds on to the detail it pushed; the test of a closed detail further down depends
    // on this.
    EXPECT_EQ(detail, tab->moreDetailsViewController);
    EXPECT_EQ(detail->nameStr, "关于");
    EXPECT_EQ(detail->strInfoType, "3");
    EXPECT_EQ(detail->strInfoId, "7");
    EXPECT_EQ(detail->title(), "关于");
    // Back to the tab alone, so that the stack size checked at the end counts only what the links
    // below might open.
    navigation->popToRootViewControllerAnimated(false);

    // As the page hands them over: "|" escaped as "%7C".
    auto ask = [&](std::string href) {
        // The search goes on from the place just replaced. "%7C" holds no "|", so the loop moves
        // forward and ends after the last one.
        for (std::size_t at = href.find('|'); at != std::string::npos; at = href.find('|', at))
            href.replace(at, 1, "%7C");
        auto request = ns::URLRequest::requestWithURL(ns::URL::withString(href));
        // Asks the delegate directly and returns its decision: true lets the page load the
        // address, false stops it. A link the app handles itself must therefore be told apart by
        // what was opened, not by the false alone.
        return tab->shouldStartLoadWithRequest(*tab->moreWebView, request, ui::WebViewNavigationType::LinkClicked);
    };
    // A title holding ":" makes a part of three pieces: the page loads it.
    EXPECT_TRUE(ask("zepprotocol://||||infotype:1||||title:%E5%85%B3%E4%BA%8E:%E6%88%91||||infoid:1"));
    // Fewer than three parts: not loaded, nothing opened.
    EXPECT_FALSE(ask("zepprotocol://||||infotype:10||||title:%E8%81%94%E7%B3%BB"));
    // Other keys: not loaded either.
    EXPECT_FALSE(ask("zepprotocol://||||type:3||||title:x||||id:7"));
    pump();
    // Only the tab is on the stack, so none of the three addresses opened a detail, including the
    // one the page was allowed to load.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// Takes text that is already percent-decoded. The parts are separated by "||||" and matched by
// position: the same three keys with title first give OtherKeys. An empty value is still a Link, a
// part without ":" or with two of them is Malformed, and a part after the third is ignored.
TEST(ZepLinkSplit, PartsKeysAndValues) {
    using K = more::ZepLink::Kind;
    struct Case {
        const char* decoded;
        K kind;
        // Expected to be empty for every kind but Link, so a caller never sees values from a
        // half-read address.
        const char *type, *title, *id;
    } cases[] = {
        {"zepprotocol://||||infotype:3||||title:关于||||infoid:7", K::Link, "3", "关于", "7"},
        {"zepprotocol://||||infotype:9||||title:||||infoid:", K::Link, "9", "", ""},
        {"zepprotocol://||||infotype:3||||title:a:b||||infoid:7", K::Malformed, "", "", ""},
        {"zepprotocol://||||infotype3||||title:a||||infoid:7", K::Malformed, "", "", ""},
        {"zepprotocol://||||infotype:3||||title:a", K::TooFewParts, "", "", ""},
        {"zepprotocol://", K::TooFewParts, "", "", ""},
        {"zepprotocol://||||title:a||||infotype:3||||infoid:7", K::OtherKeys, "", "", ""},
        {"zepprotocol://||||infotype:3||||title:a||||infoid:7||||extra", K::Link, "3", "a", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decoded);
        auto link = more::splitZepLink(c.decoded);
        EXPECT_EQ(link.kind, c.kind);
        EXPECT_EQ(link.infotype, c.type);
        EXPECT_EQ(link.title, c.title);
        EXPECT_EQ(link.infoid, c.id);
    }
}

// Versions are compared number by number: "1.10" is offered although as text it sorts before
// "1.2", and "1.2.0" counts as no newer than "1.2". Without release notes the message is empty,
// with no "更新内容:" heading. An empty result list is a valid answer and reads as up to date, unlike
// the failed lookups tested below.
TEST_F(MoreTest, TheVersionCheckOffersOnlyANewerStoreVersion) {
    auto tab = openTab();
    struct Case {
        nlohmann::json results;
        int count;
        const char* title;
        const char* message;
    } cases[] = {
        {nlohmann::json::array({version("1.3")}), -1, "发现新版本v1.3", "更新内容:\n修复问题"},
        {nlohmann::json::array({version("1.10", nullptr)}), -1, "发现新版本v1.10", ""},
        {nlohmann::json::array({version("1.2")}), -1, "提示", "已是最新版本"},
        {nlohmann::json::array({version("1.2.0")}), -1, "提示", "已是最新版本"},
        {nlohmann::json::array({version("1.1")}), -1, "提示", "已是最新版本"},  // older: not offered
        {nlohmann::json::array(), 0, "提示", "已是最新版本"},
        {nlohmann::json::array({version("1.2"), version("1.3")}), -1, "提示", "已是最新版本"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + std::string(" ") + c.results.dump());
        store(c.results, c.count);
        checkVersion(*tab);
        auto* alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        // Closes the alert so that the next pass finds its own and not this one. Button 0 must
        // open nothing, which the check after the loop confirms for all the cases.
        alert->dismissWithClickedButtonIndex(0, false);
        advance(0.5);
    }
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());

    // "马上去试试" opens the store's address.
    store(nlohmann::json::array({version("2.0")}));
    checkVersion(*tab);
    auto* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), MoreViewController::kNewVersionAlertTag);
    // Button 1 opens the trackViewUrl that version() put in the record. The tag checked just
    // before is what marks the alert as the new-version one.
    alert->pressButtonAtIndexForTesting(1);
    advance(0.5);
    auto opened = ui::Application::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, "http://store.invalid/app/id1");
}

// The pushed message's id is the same number as the new-version alert's tag. Pressing button 1
// must open message 101 and not be taken for the store button, which would show up as an opened
// address.
TEST_F(MoreTest, APushedMessage101OpensFromItsAlertAndTheNewVersionAlertStaysTheTabs) {
    auto tab = openTab();
    // Sets the tab's own screen code (105) before the push arrives, as the menu does.
    tab->cilckRefresh();
    MySingleton::getInstance().pushNotification = 130;
    postPush(MoreViewController::kNewVersionAlertTag, "新消息", "内容");
    advance(0.3);
    auto* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "查看详情");
    alert->pressButtonAtIndexForTesting(1);
    advance(0.6);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->infoid, 101);
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
}

// The tab keeps the detail it opened last, still observing pushes, and the detail's screen code stays
// the app state's after it was closed: a push then must not bring an alert whose "查看详情" leads
// nowhere (the closed detail is in no navigation stack to open a message on).
TEST_F(MoreTest, AClosedDetailTheTabStillHoldsOffersNoPushItCannotOpen) {
    auto tab = openTab();
    ASSERT_TRUE(tab->moreWebView->followLinkWithText("关于"));
    advance(0.5);
    ASSERT_TRUE(tab->moreDetailsViewController);
    // On show, the detail offers a push and opens it on its stack.
    MySingleton::getInstance().pushNotification = 130;
    postPush(54, "新消息", "内容");
    advance(0.3);
    auto* offered = shownAlert();
    ASSERT_TRUE(offered);
    offered->pressButtonAtIndexForTesting(1);
    advance(0.6);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->infoid, 54);
    EXPECT_EQ(navigation->topViewController(), details[0]);
    // Closes the message first, so that doBack() is called with the detail on top and leads back
    // to the tab.
    navigation->popViewControllerAnimated(false);
    tab->moreDetailsViewController->doBack();
    advance(0.5);
    ASSERT_EQ(navigation->topViewController(), tab);
    // The condition the test is about: the detail is gone from the stack, yet its code 200 is
    // still in the app state. Without it the missing alert below would prove nothing about the
    // closed detail.
    ASSERT_EQ(MySingleton::getInstance().pushTypeView, 200);
    MySingleton::getInstance().pushNotification = 130;
    postPush(55, "新消息", "内容");
    advance(0.3);
    EXPECT_FALSE(shownAlert());
    EXPECT_FALSE(tab->newsTipImageView->isHidden());  // the tab still marks it unread
}

// Each fault must end in the failed status, with no alert and with the right bar button enabled
// again, so the user can go on. "已是最新版本" may only follow a readable answer.
TEST_F(MoreTest, AVersionLookupThatFailsInAnyWaySaysSoAndNeverThatTheAppIsUpToDate) {
    auto tab = openTab();
    using F = TenantServer::Fault;
    // A count or records of another kind (null, a text for the count) is no answer either.
    for (F fault : {F::NotJSON, F::ArrayInsteadOfObject, F::NullValues, F::WrongTypes, F::Status404, F::Status500,
                    F::Huge, F::Drop, F::Empty, F::Truncated, F::HalfJSON}) {
        SCOPED_TRACE(int(fault));
        // Without the reset, the failed status of the pass before would satisfy the wait of this
        // one.
        ZMProgressHUD::resetForTesting();
        tenant.setFault("/cn/lookup", fault);
        checkVersion(*tab);
        EXPECT_TRUE(waitFor([] { return ZMProgressHUD::sharedHUD().status() == MoreViewController::kLoadFailedText; }))
            << ZMProgressHUD::sharedHUD().status();
        EXPECT_FALSE(shownAlert());
        EXPECT_TRUE(tab->navigationItem()->rightBarButtonItem()->isEnabled());
    }
    tenant.setFault("/cn/lookup", F::None);
    // A record whose version is no text names no version: a failed check, not "已是最新版本".
    ZMProgressHUD::resetForTesting();
    // The count and the list are well formed here, so the version being the number 13 instead of a
    // text is the only thing that can make the check fail.
    store(nlohmann::json::array({{{"version", 13}}}), 1);
    checkVersion(*tab);
    EXPECT_TRUE(waitFor([] { return ZMProgressHUD::sharedHUD().status() == MoreViewController::kLoadFailedText; }))
        << ZMProgressHUD::sharedHUD().status();
    EXPECT_FALSE(shownAlert());
}

TEST_F(MoreTest, AVersionLookupThatIsLateSaysItTimedOut) {
    auto tab = openTab();

    // An answer long after the time-out.
    tenant.setFault("/cn/lookup", TenantServer::Fault::None);
    tenant.setDelay("/cn/lookup", std::chrono::seconds(120));
    // Follows the link directly instead of through checkVersion(), whose bounded wait is meant for
    // an answer that comes soon, not one 120 s away.
    ASSERT_TRUE(tab->moreWebView->followLinkWithText("版本"));
    EXPECT_TRUE(testloop::advanceUntil(
        [&] { return ZMProgressHUD::sharedHUD().status() == MoreViewController::kLoadFailedText; }));
    pump();
    EXPECT_FALSE(shownAlert());
    EXPECT_TRUE(tab->navigationItem()->rightBarButtonItem()->isEnabled());
    tenant.setDelay("/cn/lookup", std::chrono::milliseconds(0));
}

TEST_F(MoreTest, TheNetworkIndicatorShowsWhileThePageLoads) {
    auto* app = ui::Application::sharedApplication().get();
    // Cleared first, so the indicator seen below was switched on by this load.
    app->setNetworkActivityIndicatorVisible(false);
    // Holds the answer back for a second, which leaves time to look at the indicator between the
    // request's arrival and the end of the load.
    tenant.setDelay("/app/getMores.do", std::chrono::milliseconds(1000));
    auto tab = show(ui::makeViewController<MoreViewController>());
    ASSERT_TRUE(waitFor([&] { return !tenant.requestsFor("/app/getMores.do").empty(); }));
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(waitFor([&] { return !tab->moreWebView->isLoading(); }));
    pump();
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    tenant.setDelay("/app/getMores.do", std::chrono::milliseconds(0));
}

TEST_F(MoreTest, APageThatFailsToLoadSaysSoAndEnablesTheScreen) {
    // The page's time-out runs in real time: a short one stands for its 60 s.
    MoreViewController::setPageTimeOutForTesting(1);
    // Two ways to get no page: a dropped connection with no delay, and a good answer 120 s away
    // against a time-out of 1 s. Each pass opens a new tab, so its first load is the one that
    // fails.
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "drop");
        ZMProgressHUD::resetForTesting();
        tenant.setFault("/app/getMores.do", late ? TenantServer::Fault::None : TenantServer::Fault::Drop);
        tenant.setDelay("/app/getMores.do", std::chrono::seconds(late ? 120 : 0));
        auto tab = openTab();
        EXPECT_EQ(ZMProgressHUD::sharedHUD().status(), MoreViewController::kLoadFailedText);
        EXPECT_TRUE(tab->navigationItem()->rightBarButtonItem()->isEnabled());
        EXPECT_FALSE(ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
    }
    tenant.setDelay("/app/getMores.do", std::chrono::milliseconds(0));
    // The time-out is a static setting and would carry over into later tests; nullopt removes the
    // override.
    MoreViewController::setPageTimeOutForTesting(std::nullopt);
}

// The first load succeeds and only the reloads fail. A failed reload must leave the earlier page
// in place, report the failure and enable the right bar button again.
TEST_F(MoreTest, AnErrorStatusOrAnAnswerThatIsNoPageFailsAndKeepsThePageShown) {
    auto tab = openTab();
    using F = TenantServer::Fault;
    // Every way the page can fail: an error status, a dropped connection, a body cut short, one too
    // large to show, and an empty answer.
    for (F fault : {F::Status404, F::Status500, F::Drop, F::Truncated, F::Huge, F::Empty}) {
        SCOPED_TRACE(int(fault));
        ZMProgressHUD::resetForTesting();
        tenant.setFault("/app/getMores.do", fault);
        tab->refershClick();
        EXPECT_TRUE(waitFor([&] { return !tab->moreWebView->isLoading(); }));
        pump();
        EXPECT_EQ(ZMProgressHUD::sharedHUD().status(), MoreViewController::kLoadFailedText);
        EXPECT_TRUE(tab->navigationItem()->rightBarButtonItem()->isEnabled());
        // The page before stays, with its links.
        EXPECT_EQ(tab->moreWebView->links().size(), 6u);
    }
    tenant.setFault("/app/getMores.do", F::None);
    ZMProgressHUD::resetForTesting();
    // After all the failures, a good answer still loads and ends in the finished status.
    tab->refershClick();
    EXPECT_TRUE(waitFor([&] { return ZMProgressHUD::sharedHUD().status() == "加载完成"; }));
}

// ---- the detail ----

class MoreDetailTest : public ScreensTest {
  protected:
    // The detail is opened directly here, without the tab, so the data needs neither the page nor
    // a store answer.
    MoreDetailTest() : ScreensTest(MoreTestData()) {}
    static nlohmann::json MoreTestData() {
        auto d = dataSet({});
        d["moreDetails"] = {{"showpic", ""}, {"infointro", "<p>正文 0571-88000000</p>"}, {"intro", "<p>联系</p>"}};
        return d;
    }
    void SetUp() override {
        ScreensTest::SetUp();
        // Static limits shared by all details, so TearDown() clears them again. The second one, 8
        // << 20, is 8388608.
        MoreDetailslViewController::setPictureLimitsForTesting(cg::ImageSourceURLLimits{2, std::size_t(8) << 20});
    }
    void TearDown() override {
        MoreDetailslViewController::setPictureLimitsForTesting(std::nullopt);
        ScreensTest::TearDown();
    }
    std::string picture(const std::string& name) const { return tenant.baseURL() + "/images/" + name; }
    // The tenant's data must be in place before show(), because showing the detail is what sends
    // its request. The type is passed as text, as it comes from a link.
    ns::Ref<MoreDetailslViewController> open(const std::string& type, const std::string& showpic) {
        auto d = MoreTestData();
        d["moreDetails"]["showpic"] = showpic;
        tenant.setData(d);
        auto detail = ui::makeViewController<MoreDetailslViewController>();
        detail->nameStr = "关于";
        detail->strInfoType = type;
        detail->strInfoId = "7";
        show(detail);
        // bodyWebView is tested for null first because the detail has none until its answer has
        // arrived.
        EXPECT_TRUE(waitFor([&] { return detail->bodyWebView && !detail->bodyWebView->isLoading(); }));
        pump();
        return detail;
    }
};

// A picture wider than 300 is scaled down to that width: 600x400 is halved to 300x200. A narrower
// one keeps its size, as 200x100 does. One that is broken, missing or too slow still gets a head
// view, of 300x202.
TEST_F(MoreDetailTest, PictureSizesFitThreeHundredPoints) {
    struct Case {
        std::string address;
        double w, h;
    } cases[] = {
        {picture("p600x400.png"), 300, 200},         {picture("p200x100.png"), 200, 100},
        {picture("broken.png"), 300, 202},           {picture("missing.png"), 300, 202},
        {picture("p600x400.png?stall=1"), 300, 202},  // past the time bound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto detail = open("1", c.address);
        ASSERT_TRUE(detail->headView);
        EXPECT_EQ(detail->headView->frame(), cg::makeRect(10, 0, c.w, c.h));
        // The body starts 5 below the picture, at 205 for a picture 200 high. The scrolled height
        // is the body's height plus the picture's, without that gap.
        EXPECT_EQ(detail->bodyWebView->frame().origin.y, c.h + 5);
        EXPECT_DOUBLE_EQ(detail->backScr->contentSize().height, detail->bodyWebView->frame().size.height + c.h);
    }
    // 300 / (700 / 300) through its six-decimal text.
    const cg::Size odd = MoreDetailslViewController::fittedPictureSize(cg::ImageProperties{700, 300});
    EXPECT_EQ(odd.width, 300);
    // Compared as floats because the exact quotient, 128.5714..., has no finite decimal form; the
    // width must be exactly 300.
    EXPECT_FLOAT_EQ(float(odd.height), 128.571426f);
}

// The type chooses the text: "10" shows intro and gets no picture even though the answer names
// one, while "1" shows infointro. With no head view the body moves up to 5, the gap alone.
TEST_F(MoreDetailTest, TypeTenShowsIntroWithoutAPictureAndOthersInfointro) {
    auto ten = open("10", picture("p600x400.png"));
    EXPECT_FALSE(ten->headView);
    EXPECT_EQ(ten->bodyWebView->frame().origin.y, 5);
    EXPECT_NE(ten->bodyWebView->stringByEvaluatingJavaScriptFromString("document.body.innerText").find("联系"),
              std::string::npos);
    auto one = open("1", "");
    EXPECT_FALSE(one->headView);
    EXPECT_NE(one->bodyWebView->stringByEvaluatingJavaScriptFromString("document.body.innerText").find("正文"),
              std::string::npos);
    EXPECT_EQ(one->bodyWebView->dataDetectorTypes(), ui::DataDetectorTypeAll);
    // Showing a detail sets the screen code to 200, the one that stays in the app state after it
    // is closed.
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 200);
}

TEST_F(MoreDetailTest, OnlyUprightPortrait) {
    auto detail = ui::makeViewController<MoreDetailslViewController>();
    using O = ui::InterfaceOrientation;
    for (O o : {O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight})
        EXPECT_EQ(detail->shouldAutorotateToInterfaceOrientation(o), o == O::Portrait) << int(o);
}

// With no bundle version to send, the address carries the literal text "(null)" instead of leaving
// the parameter out. The one-element lists also show that opening a detail asks once.
TEST_F(MoreDetailTest, TheAddressCarriesTheBundleVersionOrNull) {
    auto detail = open("1", "");
    EXPECT_EQ(sent("/app/getMoresDetails.do", "apkversion"), (std::vector<std::string>{"(null)"}));
    EXPECT_EQ(sent("/app/getMoresDetails.do", "infotype"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(sent("/app/getMoresDetails.do", "infoid"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(sent("/app/getMoresDetails.do", "unpackid"), (std::vector<std::string>{"2001"}));
}

TEST_F(MoreDetailTest, OfflineNothingIsAsked) {
    // Set before show(), since that is when the detail would send its request.
    sc::setNetworkMode(sc::NetworkMode::Offline);
    auto detail = ui::makeViewController<MoreDetailslViewController>();
    detail->nameStr = "关于";
    detail->strInfoType = "1";
    detail->strInfoId = "7";
    show(detail);
    advance(1);
    EXPECT_TRUE(tenant.requestsFor("/app/getMoresDetails.do").empty());
    // The scroll view is built from the answer, so it stays null here, while the title comes from
    // nameStr and is set without the network.
    EXPECT_FALSE(detail->backScr);
    EXPECT_EQ(detail->title(), "关于");
}

// Both types are run for each fault because they read different fields of the entry: intro for
// "10", infointro for the other. Neither may build a page from a bad answer.
TEST_F(MoreDetailTest, AnswersWithoutTheEntrySayTheLoadFailedAndShowNoPage) {
    using F = TenantServer::Fault;
    for (F fault : {F::NotJSON, F::ArrayInsteadOfObject, F::NullValues, F::WrongTypes, F::Status404, F::Status500,
                    F::Huge, F::Empty, F::Truncated, F::HalfJSON}) {
        for (const char* type : {"1", "10"}) {
            SCOPED_TRACE(std::to_string(int(fault)) + " type " + type);
            // Forgets the toast of the pass before, which would otherwise satisfy the wait below
            // at once.
            ZTAlertCenter::resetForTesting();
            tenant.setFault("/app/getMoresDetails.do", fault);
            auto detail = ui::makeViewController<MoreDetailslViewController>();
            detail->strInfoType = type;
            show(detail);
            EXPECT_TRUE(waitFor([&] { return toasted("网络连接失败"); }));
            EXPECT_FALSE(detail->backScr);
            EXPECT_FALSE(detail->headView);
        }
    }
    // A failure and an answer long after the time-out say so.
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "drop");
        ZTAlertCenter::resetForTesting();
        tenant.setFault("/app/getMoresDetails.do", late ? F::None : F::Drop);
        if (late) tenant.setDelay("/app/getMoresDetails.do", std::chrono::seconds(120));
        auto detail = ui::makeViewController<MoreDetailslViewController>();
        detail->strInfoType = "1";
        show(detail);
        if (late) {
            // With the answer 120 s away, the time-out has to be reached before the toast can
            // appear; the common wait below then finds it already there.
            EXPECT_TRUE(testloop::advanceUntil([&] { return toasted("网络连接失败"); }));
        }
        EXPECT_TRUE(waitFor([&] { return toasted("网络连接失败"); }));
        EXPECT_FALSE(detail->headView);
    }
    tenant.setDelay("/app/getMoresDetails.do", std::chrono::milliseconds(0));
}

}  // namespace
