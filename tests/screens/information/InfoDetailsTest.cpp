// The information and message detail: which call and key per type, the time, the share button, a
// long title, the page's height and share text, and failures.
#include <gtest/gtest.h>

#include "platform/ns/Number.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "tests/screens/TenantScreensFixture.h"
#include "tests/support/TimeOutWait.h"

namespace {

nlohmann::json detailData() {
    std::string longTitle;
    for (int i = 0; i < 40; ++i) longTitle += "很长的标题";
    return {
        {"tenantid", 8},
        {"informations",
         {{{"id", 1},
           {"title", "短标题"},
           {"createtime", 1400000000},
           {"infomemo", "<p>资讯正文</p>"},
           {"showpic", "p.png"}},
          {{"id", 2}, {"title", longTitle}, {"infomemo", "<p>第二条</p>"}},
          {{"id", 3},
           {"title", "<script>alert(1)</script>标题"},
           {"createtime", 1400000000},
           {"infomemo",
            "<p>能看到的文字</p><script>while(true){}</script><img src=\"http://127.0.0.1:9/none.png\">"
            "<img src=\"data:image/png;base64,AAAA\"><table><tr><td><table><tr><td>表"
            "<iframe src=\"http://127.0.0.1:9/\"></iframe><p style=\"width:99999px\">宽"}}}},
        {"messages",
         {{{"id", 5}, {"type", 0}, {"title", "当前消息"}, {"createtime", 1400000000}, {"intro", "<p>消息正文</p>"}},
          {{"id", 6}, {"type", 1}, {"title", "历史消息"}, {"createtime", 1400000000}, {"intro", "<p>历史正文</p>"}}}},
    };
}

class InfoDetails : public screenstest::TenantScreensTest {
  protected:
    InfoDetails() : TenantScreensTest(detailData()) {}
    void TearDown() override {
        detail.reset();
        TenantScreensTest::TearDown();
    }
    /// Opens the detail on a navigation controller in the window and waits for its answer.
    void open(long type, long infoid, bool infoType, bool hideShareBtn = true, bool wait = true) {
        MySingleton::getInstance().hideShareBtn = hideShareBtn;
        detail = ui::makeViewController<InfoDetailsViewController>();
        detail->type = type;
        detail->infoid = infoid;
        detail->infoType = infoType;
        auto root = ui::makeViewController<ui::ViewController>();
        navigation = ui::NavigationController::withRootViewController(root);
        window->setRootViewController(navigation);
        navigation->pushViewController(detail, false);
        pump();
        if (wait) {
            // The overlay closes with the outcome.
            ASSERT_TRUE(waitFor([&] { return hudStatus() == "加载完成" || hudStatus() == "加载失败"; }, 20));
            pump();
        }
    }
    std::string hudStatus() { return ZMProgressHUD::sharedHUD().status(); }

    ns::Ref<InfoDetailsViewController> detail;
    ns::Ref<ui::NavigationController> navigation;
};

TEST_F(InfoDetails, EachTypeAsksItsCallAndReadsItsKey) {
    struct Case {
        long type, infoid;
        const char* path;
        const char* title;
        const char* screenTitle;
        const char* body;
    };
    const Case cases[] = {
        {0, 5, "/app/getMsgDetails.do", "当前消息", "详情", "消息正文"},
        {1, 6, "/app/getMsgDetails.do", "历史消息", "详情", "历史正文"},
        {3, 1, "/app/infoDetails.do", "短标题", "资讯详情", "资讯正文"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        relaunch(detailData());
        open(c.type, c.infoid, c.type == 3);
        ASSERT_EQ(tenant.requests().size(), 1u);
        const auto r = tenant.requests().front();
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.once.at("infoid"), std::to_string(c.infoid));
        EXPECT_EQ(r.once.at("tenantid"), "8");
        if (c.type != 3) {
            EXPECT_EQ(r.once.at("type"), std::to_string(c.type));
        }
        EXPECT_EQ(detail->title(), c.screenTitle);
        EXPECT_EQ(detail->titleLabel->text(), c.title);
        EXPECT_EQ(detail->timeLabel->text(), "2014-05-14 00:53");
        EXPECT_EQ(MySingleton::getInstance().pushTypeView, 107);
        // The page is laid out: its height from the page, the share text its words.
        ASSERT_TRUE(waitFor([&] { return !ui::WebView::isAnyLoading(); }));
        pump();
        EXPECT_NE(ns::stringValue(detail->shareContent).value_or("").find(c.body), std::string::npos);
        const cg::Rect page = detail->detailsWebView->frame();
        EXPECT_EQ(page.origin.y, detail->timeLabel->frame().origin.y + 10 + 10);
        // The body (inside the page's 8-point margin) fills the title's column, x 10 and 300 wide, so a
        // picture fitted to 300 points stands centred in it.
        EXPECT_EQ(page.origin.x + InfoDetailsViewController::kPageMargin, 10);
        EXPECT_EQ(page.size.width - 2 * InfoDetailsViewController::kPageMargin, 300);
        EXPECT_GT(page.size.height, 0);
        EXPECT_EQ(detail->scrollView->contentSize().height, page.origin.y + page.size.height);
        EXPECT_EQ(hudStatus(), "加载完成");
    }
}

TEST_F(InfoDetails, ALongTitleWithoutATimeMovesThePageDown) {
    open(3, 2, true);
    const cg::Rect title = detail->titleLabel->frame();
    EXPECT_GT(title.size.height, 18 * 3);
    EXPECT_LE(title.size.width, 300);
    EXPECT_EQ(detail->timeLabel->frame().origin.y, title.origin.y + title.size.height + 7.5);
    EXPECT_EQ(detail->timeLabel->text(), "1970-01-01 08:00");
}

TEST_F(InfoDetails, AHostilePageShowsWhatItCan) {
    open(3, 3, true);
    EXPECT_EQ(detail->titleLabel->text(), "<script>alert(1)</script>标题");
    EXPECT_EQ(detail->timeLabel->text(), "2014-05-14 00:53");
    ASSERT_TRUE(waitFor([&] { return !ui::WebView::isAnyLoading(); }, 20));
    pump();
    EXPECT_NE(ns::stringValue(detail->shareContent).value_or("").find("能看到的文字"), std::string::npos);
    EXPECT_GT(detail->detailsWebView->frame().size.height, 0);
}

TEST_F(InfoDetails, TheShareButtonNeedsBothTheItemAndTheKeys) {
    const std::tuple<long, bool, bool, bool> cases[] = {
        {3, true, true, true}, {3, true, false, false}, {3, false, true, false}, {0, false, true, false}};
    for (const auto& [type, infoType, keys, shown] : cases) {
        relaunch(detailData());
        open(type, type == 3 ? 1 : 5, infoType, keys, false);
        EXPECT_EQ(bool(detail->navigationItem()->rightBarButtonItem()), shown) << type << infoType << keys;
        settle();
    }
}

TEST_F(InfoDetails, SharingHandsTheItemToTheSheet) {
    open(3, 1, true);
    ASSERT_TRUE(waitFor([&] { return !ui::WebView::isAnyLoading(); }));
    pump();
    detail->shareClick();
    EXPECT_EQ(detail->shareTitleName, "短标题");
    EXPECT_EQ(detail->shareType, "1");
    EXPECT_EQ(detail->shareContentID, "1");
    EXPECT_EQ(detail->shareImageUrl, "p.png");
    EXPECT_TRUE(detail->shownActionSheet());
}

TEST_F(InfoDetails, AFailedOrUnreadableAnswerSaysItCouldNotLoad) {
    using F = fakes::TenantServer::Fault;
    struct Case {
        F fault;
        bool late;  // the answer comes long after the time-out
        const char* status;
    };
    const Case cases[] = {
        {F::Drop, false, "加载失败"},
        {F::NotJSON, false, "加载失败"},
        {F::ArrayInsteadOfObject, false, "加载失败"},
        {F::Status404, false, "加载失败"},
        {F::Huge, false, "加载失败"},
        {F::NullValues, false, "加载失败"},
        {F::WrongTypes, false, "加载失败"},  // a number for the title: no page of a date alone
        {F::Status500, false, "加载失败"},
        {F::Empty, false, "加载失败"},
        {F::Truncated, false, "加载失败"},
        {F::HalfJSON, false, "加载失败"},
        {F::None, true, "加载失败"},
    };
    // The item's detail and the message's one (current and past messages share the route).
    struct Route {
        std::string path;
        long type, infoid;
    };
    const Route routes[] = {{"/app/infoDetails.do", 3, 1}, {"/app/getMsgDetails.do", 0, 5}};
    for (const Route& route : routes) {
        const std::string& path = route.path;
        const long type = route.type, infoid = route.infoid;
        for (const auto& c : cases) {
            SCOPED_TRACE(path + " " + std::to_string(int(c.fault)) + (c.late ? " late" : ""));
            relaunch(detailData());
            tenant.setFault(path, c.fault);
            if (c.late) {
                tenant.setDelay(path, std::chrono::seconds(120));
                open(type, infoid, type == 3, true, false);
                ASSERT_TRUE(waitFor([&] { return tenant.requestsFor(path).size() > 0; }));
                ASSERT_TRUE(testloop::advanceUntil([&] { return hudStatus() == "加载失败"; }));
                pump();
            } else {
                open(type, infoid, type == 3);
            }
            EXPECT_EQ(hudStatus(), c.status);
            // A failure shows the error mark, not the success one.
            auto& hud = ZMProgressHUD::sharedHUD();
            const bool failed = std::string(c.status) == "加载失败";
            EXPECT_EQ(hud.hud()->imageView()->image(), failed ? hud.errorImage() : hud.successImage());
            advance(1.0);
            if (failed) {
                EXPECT_EQ(detail->titleLabel->text(), "");
            }
        }
    }
}

// Closed while its huge answer still streams in, the detail goes with its model and request on the
// main thread: the network thread, asking the screen (the request's delegate) whether it takes the
// body piece by piece, must not be left holding the last reference (a model destroyed on another
// thread aborts on its thread contract). Closed after the request reached the server, several
// times per route, at moments spread over the arrival of the body.
TEST_F(InfoDetails, ClosedWhileItsAnswerStreamsInItGoesOnTheMainThread) {
    struct Route {
        std::string path;
        long type, infoid;
    };
    const Route routes[] = {{"/app/infoDetails.do", 3, 1}, {"/app/getMsgDetails.do", 0, 5}};
    for (const Route& route : routes) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(route.path + " round " + std::to_string(round));
            relaunch(detailData());
            tenant.setFault(route.path, fakes::TenantServer::Fault::Huge);
            open(route.type, route.infoid, route.type == 3, true, false);
            ASSERT_TRUE(waitFor([&] { return requestsFor(route.path) > 0; }));
            // Each round closes a little later into the body (nothing here depends on how long it
            // takes: the close is right at any moment).
            ns::Thread::sleepForTimeInterval(0.003 * round);
            std::weak_ptr<InfoDetailsViewController> screen = detail;
            navigation->popViewControllerAnimated(false);
            detail.reset();
            navigation.reset();
            window->setRootViewController(nullptr);
            ASSERT_TRUE(waitFor([&] { return screen.expired(); }, 30));
            EXPECT_TRUE(settle());
        }
    }
}

}  // namespace

namespace {

// A push over the detail: an alert offers it, or, when the push launched the app, the message opens at
// once on top of this detail; once another screen took the screen code, the detail leaves it alone.
TEST_F(InfoDetails, APushOverTheDetailIsOfferedOrOpensAnotherDetailOnTop) {
    open(3, 1, true);
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("新消息"), "title");
    payload->setObject(ns::str("有一条新消息"), "msg");
    payload->setObject(ns::str("5"), "type");
    auto alertTagged = [](long tag) {
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto* a = ns::as<ui::AlertView>(v); a && a->isVisible() && a->tag() == tag) return true;
        return false;
    };

    push(payload);
    EXPECT_TRUE(alertTagged(5));
    EXPECT_EQ(navigation->topViewController(), detail);

    MySingleton::getInstance().pushNotification = 10000;
    push(payload);
    advance(1);
    auto top = ns::asRef<InfoDetailsViewController>(navigation->topViewController());
    ASSERT_TRUE(top);
    EXPECT_NE(top, detail);
    EXPECT_EQ(top->infoid, 5);
    EXPECT_EQ(top->type, 0);
    EXPECT_FALSE(top->infoType);
    // The message's own call: its title comes (the overlay already read "加载完成" for the item).
    EXPECT_TRUE(waitFor([&] { return top->titleLabel->text() == "当前消息"; }, 20));

    // Another screen's code: neither detail answers.
    navigation->popViewControllerAnimated(false);
    MySingleton::getInstance().pushTypeView = 100;
    push(payload);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), detail);
    advance(3);
}

// A push over two details stacked (the second opened by a push over the first) is answered once: one
// alert, or, when the push launched the app, one more detail on top.
TEST_F(InfoDetails, OnePushOverTwoStackedDetailsIsAnsweredOnce) {
    open(3, 1, true);
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("新消息"), "title");
    payload->setObject(ns::str("有一条新消息"), "msg");
    payload->setObject(ns::str("5"), "type");
    MySingleton::getInstance().pushNotification = 10000;
    push(payload);
    advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);  // the root, the item, the message
    auto second = ns::asRef<InfoDetailsViewController>(navigation->topViewController());
    ASSERT_TRUE(second);
    EXPECT_TRUE(waitFor([&] { return second->titleLabel->text() == "当前消息"; }, 20));
    pump();

    // Every alert shown, each in its window.
    auto alerts = [] {
        std::vector<ns::Ref<ui::AlertView>> shown;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto a = ns::asRef<ui::AlertView>(v); a && a->isVisible()) shown.push_back(a);
        return shown;
    };
    MySingleton::getInstance().pushNotification = 0;
    push(payload);
    advance(1);
    EXPECT_EQ(alerts().size(), 1u);
    for (const auto& alert : alerts()) alert->dismissWithClickedButtonIndex(0, false);
    advance(1);

    MySingleton::getInstance().pushNotification = 10000;
    push(payload);
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 4u);
    advance(3);
}

}  // namespace
