/*
 * Drives a web view against a local fake server and checks what its delegate is asked and told,
 * what the server receives and what the page then holds. The fixture registers the routes and
 * starts the server; a test then creates a page, starts a navigation and spins the run loop until
 * a finish or fail is recorded. The delegate's event list grows across navigations, so tests that
 * navigate more than once remember its length, or clear it, before the next step.
 */
#include <gtest/gtest.h>

#include "fakes/kit/FakeServer.h"
#include "platform/ui/system/Application.h"
#include "tests/ui/web/WebFixture.h"

namespace {

using webtest::Page;
using Nav = ui::WebViewNavigationType;

fakes::Response html(const std::string& body) {
    fakes::Response r = fakes::Response::text(body);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

fakes::Response png(const std::string& bytes) {
    fakes::Response r = fakes::Response::text(bytes);
    r.contentType = "image/png";
    return r;
}

ns::Ref<ns::URLRequest> requestFor(const std::string& url) {
    return ns::URLRequest::requestWithURL(ns::URL::withString(url));
}

// The server is a member and the pages are locals of the test bodies, so a page is destroyed
// before the server it loads from.
class WebViewLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        server.get("/pictures.html", [](const fakes::RecordedRequest&) {
            return html(
                "<body style='margin:0'><img src='/ok.png'><br><img src='/missing.png'>"
                "<img src='/corrupt.png'><p>text</p></body>");
        });
        server.get("/ok.png", [](const fakes::RecordedRequest&) { return png(webtest::pngOfSize(200, 600)); });
        server.get("/corrupt.png", [](const fakes::RecordedRequest&) {
            // Forty bytes keep the 8-byte signature, the 25-byte header chunk and 7 bytes of what
            // follows. The data therefore still starts like a PNG but cannot be decoded as a
            // whole.
            return png(webtest::pngOfSize(50, 50).substr(0, 40) + "garbage");
        });
        // Three hops of mixed status, 302, 301 and 302, lead from /r1 to /final, so one load makes
        // four requests.
        server.get("/r1", [](const fakes::RecordedRequest&) { return fakes::Response::redirect(302, "/r2"); });
        server.get("/r2", [](const fakes::RecordedRequest&) { return fakes::Response::redirect(301, "/r3"); });
        server.get("/r3", [](const fakes::RecordedRequest&) { return fakes::Response::redirect(302, "/final"); });
        server.get("/final", [](const fakes::RecordedRequest&) { return html("<p>arrived</p>"); });
        server.get("/form.html", [](const fakes::RecordedRequest&) {
            return html(
                "<form action='/submit' method='post'><input name='user'><input type='password' name='pw'>"
                "<input type='hidden' name='lang' value='zh CN'><input type='submit' value='登录'></form>"
                "<form action='/search'><input name='q'></form>");
        });
        server.post("/submit", [](const fakes::RecordedRequest& r) { return html("<p>posted " + r.body + "</p>"); });
        server.get("/search", [](const fakes::RecordedRequest& r) { return html("<p>found " + r.query + "</p>"); });
        server.get("/links.html", [](const fakes::RecordedRequest&) {
            return html(
                "<body style='margin:0'><p><a href='/next.html'>下一页</a></p><p><a href='tel:10086'>call</a>"
                "</p><p>电话 0571-88888888</p></body>");
        });
        server.get("/next.html", [](const fakes::RecordedRequest&) { return html("<p>next page</p>"); });
        server.get("/slow.html", [](const fakes::RecordedRequest&) {
            fakes::Response r = html("<p>late</p>");
            // The headers are held back for 1.5 s. Tests that wait 1.8 s rely on this being
            // shorter, so raise both together.
            r.delayBeforeHeaders = std::chrono::milliseconds(1500);
            return r;
        });
        server.start();
    }
    std::string url(const std::string& path) { return server.url(path); }

    fakes::FakeServer server;
};

TEST_F(WebViewLoad, FinishesAfterEveryPictureAndCountsThemInTheHeight) {
    Page p;
    p.view->loadRequest(requestFor(url("/pictures.html")));
    // The run loop has not been spun yet, so the loading state has to be set by loadRequest
    // itself.
    EXPECT_TRUE(p.view->isLoading());
    EXPECT_TRUE(ui::WebView::isAnyLoading());
    ASSERT_TRUE(p.waitForEnd(0));
    EXPECT_EQ(p.delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(p.view->isLoading());
    EXPECT_FALSE(ui::WebView::isAnyLoading());
    // Every picture was asked for before the page finished.
    int asked = 0;
    // The comparison yields 0 or 1, so the sum is the number of requests for a picture: ok,
    // missing and corrupt make 3.
    for (const auto& r : server.requests()) asked += r.path.find(".png") != std::string::npos;
    EXPECT_EQ(asked, 3);
    // The good picture's 600 points are in the height; the bad ones take no room and break nothing.
    EXPECT_GE(std::stod(p.js("document.body.scrollHeight")), 600);
    EXPECT_EQ(p.js("document.body.innerText"), "text");
}

TEST_F(WebViewLoad, TheDelegateSeesEveryRedirectHop) {
    Page p;
    p.view->loadRequest(requestFor(url("/r1")));
    ASSERT_TRUE(p.waitForEnd(0));
    std::vector<std::string> asked;
    // The list holds the first request as well as the three redirects, and a redirect keeps the
    // type Other of the load that led to it.
    for (const auto& n : p.delegate->asked) {
        asked.push_back(n.url);
        EXPECT_EQ(n.type, Nav::Other);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{url("/r1"), url("/r2"), url("/r3"), url("/final")}));
    EXPECT_EQ(p.delegate->events.back(), "finish");
    EXPECT_EQ(p.js("document.body.innerText"), "arrived");
    EXPECT_EQ(p.js("window.location.href"), url("/final"));
}

TEST_F(WebViewLoad, ARefusedHopEndsTheLoadThere) {
    Page p;
    // Returning true refuses the address. /r1 and /r2 pass and /r3 is the third question, hence
    // the 3 below.
    p.delegate->refuse = [](const std::string& u) { return u.find("/r3") != std::string::npos; };
    p.view->loadRequest(requestFor(url("/r1")));
    ASSERT_TRUE(p.waitForEnd(0));
    EXPECT_EQ(p.delegate->asked.size(), 3u);
    EXPECT_EQ(p.delegate->events.back(), "fail");
    ASSERT_EQ(p.delegate->errors.size(), 1u);
    EXPECT_EQ(p.delegate->errors[0]->code(), ui::WebViewErrorFrameLoadInterrupted);
    // The delegate is asked before a hop is requested, so neither the refused address nor the one
    // behind it may show up at the server.
    for (const auto& r : server.requests()) {
        EXPECT_NE(r.path, "/r3");
        EXPECT_NE(r.path, "/final");
    }
}

TEST_F(WebViewLoad, ARefusedFirstRequestLoadsNothing) {
    Page p;
    p.delegate->refuse = [](const std::string&) { return true; };
    p.view->loadRequest(requestFor(url("/r1")));
    // The condition is never true, so this simply runs the loop for 0.2 s and gives an unwanted
    // event or request time to appear.
    webtest::spinUntil([] { return false; }, 0.2);
    EXPECT_TRUE(p.delegate->events.empty());
    EXPECT_FALSE(p.view->isLoading());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebViewLoad, AFormPostsItsFields) {
    Page p;
    p.view->loadRequest(requestFor(url("/form.html")));
    ASSERT_TRUE(p.waitForEnd(0));
    EXPECT_TRUE(p.view->fillField("user", "张三"));
    // The "&" and the space would break the body apart if sent as they are; they must travel as
    // %26 and "+".
    EXPECT_TRUE(p.view->fillField("pw", "p&ss w"));
    // The form page has already recorded a finish. Waiting from the current length keeps that old
    // event from being taken for the end of the submission.
    std::size_t before = p.delegate->events.size();
    EXPECT_TRUE(p.view->submitFormAtIndex(0));
    ASSERT_TRUE(p.waitForEnd(before));
    const auto& nav = p.delegate->asked.back();
    EXPECT_EQ(nav.type, Nav::FormSubmitted);
    EXPECT_EQ(nav.method, "POST");
    EXPECT_EQ(nav.url, url("/submit"));
    auto posted = server.requests().back();
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.params.at("user"), "张三");
    EXPECT_EQ(posted.params.at("pw"), "p&ss w");
    EXPECT_EQ(posted.params.at("lang"), "zh CN");
    // Fields go in document order with their UTF-8 bytes escaped, so 张 becomes %E5%BC%A0. The
    // untouched hidden field is included, while the submit button has no name and adds nothing.
    EXPECT_EQ(posted.body, "user=%E5%BC%A0%E4%B8%89&pw=p%26ss+w&lang=zh+CN");

    // A GET form puts its fields in the address.
    ASSERT_TRUE(p.waitForEnd(0));
    before = p.delegate->events.size();
    // The view now shows the answer to the post, which has no forms. Going back brings the form
    // page up again, and index 1 there is the search form.
    p.view->goBack();
    ASSERT_TRUE(p.waitForEnd(before));
    EXPECT_TRUE(p.view->fillField("q", "钢材"));
    before = p.delegate->events.size();
    EXPECT_TRUE(p.view->submitFormAtIndex(1));
    ASSERT_TRUE(p.waitForEnd(before));
    EXPECT_EQ(server.requests().back().params.at("q"), "钢材");
    EXPECT_FALSE(p.view->submitFormAtIndex(5));
}

// Walks links, next, back to links, reload, then forward to next. The length of the event list is
// taken anew before each step so that each wait sees only its own load.
TEST_F(WebViewLoad, LinksBackAndForward) {
    Page p;
    p.view->loadRequest(requestFor(url("/links.html")));
    ASSERT_TRUE(p.waitForEnd(0));
    EXPECT_FALSE(p.view->canGoBack());
    std::size_t before = p.delegate->events.size();
    EXPECT_TRUE(p.view->followLinkWithText("下一页"));
    ASSERT_TRUE(p.waitForEnd(before));
    EXPECT_EQ(p.delegate->asked.back().type, Nav::LinkClicked);
    EXPECT_EQ(p.delegate->asked.back().url, url("/next.html"));
    EXPECT_EQ(p.js("document.body.innerText"), "next page");
    EXPECT_TRUE(p.view->canGoBack());
    EXPECT_FALSE(p.view->canGoForward());

    before = p.delegate->events.size();
    p.view->goBack();
    ASSERT_TRUE(p.waitForEnd(before));
    EXPECT_EQ(p.delegate->asked.back().type, Nav::BackForward);
    // The current request follows the history, so it names the links page again.
    EXPECT_EQ(p.view->request()->url->absoluteString(), url("/links.html"));
    EXPECT_TRUE(p.view->canGoForward());

    before = p.delegate->events.size();
    p.view->reload();
    ASSERT_TRUE(p.waitForEnd(before));
    EXPECT_EQ(p.delegate->asked.back().type, Nav::Reload);
    // A reload stays on the same history entry and must not drop the page ahead, or goForward
    // below would have nowhere to go.
    EXPECT_TRUE(p.view->canGoForward());

    before = p.delegate->events.size();
    p.view->goForward();
    ASSERT_TRUE(p.waitForEnd(before));
    EXPECT_EQ(p.js("document.body.innerText"), "next page");
    // A text or an index that matches no link is reported by false.
    EXPECT_FALSE(p.view->followLinkWithText("no such link"));
    EXPECT_FALSE(p.view->followLinkAtIndex(9));
}

TEST_F(WebViewLoad, TapsFollowLinksAndDetectedNumbers) {
    auto app = ui::Application::sharedApplication();
    std::vector<std::string> dialled;
    // The handler records the address instead of dialling. It holds a reference to a local list
    // but lives in the shared application, so it has to be unregistered before this test returns.
    app->registerURLHandler("tel", [&](const std::string& u) {
        dialled.push_back(u);
        return true;
    });
    Page p;
    p.view->loadRequest(requestFor(url("/links.html")));
    ASSERT_TRUE(p.waitForEnd(0));
    // The first paragraph starts at 16 (its margin); its link is the first thing on the line.
    std::size_t asked = p.delegate->asked.size();
    // The body has no margin, so x 10 is inside the link's text and y 22 is 6 points below the top
    // of its line. The delegate is asked during the tap itself, which is why no wait follows.
    p.view->tapAtPagePoint(cg::Point{10, 22});
    EXPECT_EQ(p.delegate->asked.size(), asked + 1);
    EXPECT_EQ(p.delegate->asked.back().url, url("/next.html"));
    EXPECT_EQ(p.delegate->asked.back().type, Nav::LinkClicked);
    // Dropping the navigation keeps the links page on show; the steps below still need its other
    // link and its number.
    p.view->stopLoading();

    // A tel: link goes to whoever dials; data detectors make the number in the text tappable too.
    p.view->followLinkWithText("call");
    EXPECT_EQ(dialled, (std::vector<std::string>{"tel:10086"}));
    // The number's line lies somewhere below the link's: a tap down the page finds it.
    bool tapped = false;
    // Steps of 4 points are finer than a line of text, so the sweep cannot pass over the number.
    // It stops at the second recorded call, the first being tel:10086.
    for (double ty = 60; ty < 200 && !tapped; ty += 4) {
        p.view->tapAtPagePoint(cg::Point{60, ty});
        tapped = dialled.size() == 2;
    }
    ASSERT_TRUE(tapped);
    // Comparing the address also shows that the tap hit the detected number and not the "call"
    // link again.
    EXPECT_EQ(dialled[1], "tel:0571-88888888");
    // With data detectors off the number is plain text.
    p.view->setDataDetectorTypes(ui::DataDetectorTypeNone);
    // The same column is swept to the end this time; the count stays at 2 because there is no link
    // left under these points.
    for (double ty = 60; ty < 200; ty += 4) p.view->tapAtPagePoint(cg::Point{60, ty});
    EXPECT_EQ(dialled.size(), 2u);
    app->unregisterURLHandler("tel");
}

TEST_F(WebViewLoad, FailuresReachTheDelegate) {
    struct Case {
        std::string address;
        long code;
    };
    // Port 1 on the local machine is expected to have no listener, so the connection is refused at
    // once. The ftp address fails by its scheme, yet it too is announced with a start before the
    // fail.
    Case cases[] = {
        {"http://127.0.0.1:1/nothing", ns::URLErrorCannotConnectToHost},
        {"ftp://example.com/x", ns::URLErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        // A fresh page for each case keeps the events and errors of one from mixing with the next.
        Page p;
        p.view->loadRequest(requestFor(c.address));
        ASSERT_TRUE(p.waitForEnd(0)) << c.address;
        EXPECT_EQ(p.delegate->events, (std::vector<std::string>{"start", "fail"})) << c.address;
        ASSERT_EQ(p.delegate->errors.size(), 1u);
        EXPECT_EQ(p.delegate->errors[0]->code(), c.code) << c.address;
    }
    // A page that answers 404 is still a page.
    Page p;
    p.view->loadRequest(requestFor(url("/not-there.html")));
    ASSERT_TRUE(p.waitForEnd(0));
    EXPECT_EQ(p.delegate->events.back(), "finish");
}

TEST_F(WebViewLoad, ARefusedAnswerFailsAndLeavesThePageShownBefore) {
    Page p;
    p.view->loadRequest(requestFor(url("/final")));
    ASSERT_TRUE(p.waitForEnd(0));
    // The delegate refuses an error status; the 404 "page" is never shown.
    p.delegate->refuseAnswer = [](const ns::Ref<ns::URLResponse>& r) {
        // An answer that is not HTTP gives null here and is let through.
        auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(r);
        return http && http->statusCode() >= 400;
    };
    // With the first load's events gone, waiting from 0 can only be satisfied by the second load.
    p.delegate->events.clear();
    p.view->loadRequest(requestFor(url("/not-there.html")));
    ASSERT_TRUE(p.waitForEnd(0));
    EXPECT_EQ(p.delegate->events, (std::vector<std::string>{"start", "fail"}));
    ASSERT_EQ(p.delegate->errors.size(), 1u);
    EXPECT_EQ(p.delegate->errors[0]->code(), ui::WebViewErrorFrameLoadInterrupted);
    EXPECT_FALSE(p.view->isLoading());
    // The refusal arrives before the new page replaces the old one, so the document is still that
    // of /final, and no history entry was added for the failed load.
    EXPECT_EQ(p.js("document.body.innerText"), "arrived");
    EXPECT_FALSE(p.view->canGoBack());
}

TEST_F(WebViewLoad, StoppingEndsTheLoadSilentlyAndANewLoadInterruptsTheOld) {
    Page p;
    p.view->loadRequest(requestFor(url("/slow.html")));
    // A start without an end means the request is in flight, held by the server's delay.
    ASSERT_TRUE(webtest::spinUntil([&] { return !p.delegate->events.empty(); }));
    p.view->stopLoading();
    EXPECT_FALSE(p.view->isLoading());
    EXPECT_FALSE(ui::WebView::isAnyLoading());
    // Waiting 1.8 s outlasts the 1.5 s delay, so a late answer would have had time to add an
    // event.
    webtest::spinUntil([] { return false; }, 1.8);
    EXPECT_EQ(p.delegate->events, (std::vector<std::string>{"start"}));

    // A load that replaces one in flight reports the old one cancelled, then runs its own course.
    p.view->loadRequest(requestFor(url("/slow.html")));
    // The list still holds the first start, so a length of 2 means that the second load has begun.
    ASSERT_TRUE(webtest::spinUntil([&] { return p.delegate->events.size() == 2; }));
    p.view->loadHTMLString("<p>instead</p>", nullptr);
    ASSERT_TRUE(webtest::spinUntil([&] { return p.delegate->count("finish") == 1; }));
    // In order: the stopped load, the replaced load, its cancellation, then the start and finish
    // of the string.
    EXPECT_EQ(p.delegate->events, (std::vector<std::string>{"start", "start", "fail", "start", "finish"}));
    EXPECT_EQ(p.delegate->errors[0]->code(), ns::URLErrorCancelled);
    // Waits past the slow answer once more: it must not overwrite the page that replaced it.
    webtest::spinUntil([] { return false; }, 1.8);
    EXPECT_EQ(p.js("document.body.innerText"), "instead");
}

// The view dies before the run loop is spun, so not even the start has been delivered. The test
// keeps its own reference to the delegate in order to read it afterwards.
TEST_F(WebViewLoad, DestroyingTheViewMidLoadCallsNobody) {
    auto delegate = std::make_shared<webtest::RecordingDelegate>();
    {
        auto view = ui::makeView<ui::WebView>(cg::Rect(0, 0, 320, 480));
        view->setDelegate(delegate);
        view->loadRequest(requestFor(url("/pictures.html")));
        EXPECT_TRUE(ui::WebView::isAnyLoading());
    }
    // The loading state is shared by all web views, so a dying view has to take its own load out
    // of it, or it would read as loading from then on.
    EXPECT_FALSE(ui::WebView::isAnyLoading());
    webtest::spinUntil([] { return false; }, 0.5);
    EXPECT_TRUE(delegate->events.empty());
}

}  // namespace
