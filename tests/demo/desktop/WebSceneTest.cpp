// A scripted run over a web view: `idle` holds until the page and its pictures have loaded, as the
// program wires it, and names the load when it does not end in time.
#include <gtest/gtest.h>

#include <chrono>

#include "demo/desktop/ScriptRunner.h"
#include "fakes/kit/FakeServer.h"
#include "platform/cg/ImageSource.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/web/WebView.h"
#include "tests/demo/desktop/DesktopFixture.h"

namespace {

// Loads pages from a fake HTTP server into a web view to check when the script step `idle` lets
// go. SetUp registers the answers before starting the server, then opens a scene and adds the view
// to its window; a test starts a load and runs a script whose result tells whether loading ended
// in time. The delay before the headers decides the outcome: 300 ms fits the limit of 10, 3000 ms
// overruns the limit of 0.1.
std::string tallPNG() {
    ui::graphicsBeginImageContextWithOptions(cg::Size{100, 700}, true, 1);
    ui::graphicsGetCurrentContext()->setRGBFillColor(0.2, 0.5, 0.8, 1);
    ui::graphicsGetCurrentContext()->fillRect(cg::Rect(0, 0, 100, 700));
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    auto data = cg::pngRepresentation(image->cgImage());
    // PNG data contains zero bytes, so the length must be passed; a string built from the pointer
    // alone would stop at the first zero.
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

class WebSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        server.get("/page.html", [](const fakes::RecordedRequest&) {
            fakes::Response r = fakes::Response::text("<body style='margin:0'><img src='/tall.png'></body>");
            r.contentType = "text/html; charset=utf-8";
            return r;
        });
        std::string png = tallPNG();
        // The handler keeps its own copy of the picture, because the local string is gone when
        // SetUp returns and requests arrive later.
        server.get("/tall.png", [png](const fakes::RecordedRequest&) {
            fakes::Response r = fakes::Response::text(png);
            r.contentType = "image/png";
            r.delayBeforeHeaders = std::chrono::milliseconds(300);
            return r;
        });
        server.get("/stuck.html", [](const fakes::RecordedRequest&) {
            fakes::Response r = fakes::Response::text("<p>late</p>");
            r.delayBeforeHeaders = std::chrono::milliseconds(3000);
            return r;
        });
        server.start();
        open("controls");
        view = ui::makeView<ui::WebView>(cg::makeRect(0, 0, 320, 480));
        window->addSubview(view);
    }
    void TearDown() override {
        view->removeFromSuperview();
        view.reset();
        SceneTest::TearDown();
    }
    desktop::RunOptions webOptions() const { return options(); }
    void load(const std::string& path) {
        view->loadRequest(ns::URLRequest::requestWithURL(ns::URL::withString(server.url(path))));
    }

    fakes::FakeServer server;
    ns::Ref<ui::WebView> view;
};

TEST_F(WebSceneTest, IdleWaitsForThePageAndItsPictures) {
    load("/page.html");
    // Guards against a hollow pass: with no load under way, `idle` would have nothing to wait for.
    ASSERT_TRUE(ui::WebView::isAnyLoading());
    auto result = desktop::ScriptRunner(webOptions()).runText("idle 10\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(ui::WebView::isAnyLoading());
    // The img tag gives no size, so the page reaches 700 only once the picture's own height is
    // known.
    EXPECT_GE(view->pageHeight(), 700) << "the picture was in when idle ended";
}

TEST_F(WebSceneTest, AStuckPageHoldsIdleUpAndIsNamed) {
    load("/stuck.html");
    auto result = desktop::ScriptRunner(webOptions()).runText("idle 0.1\n");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("web pages or their pictures loading"), std::string::npos) << result.message;
    view->stopLoading();
    EXPECT_FALSE(ui::WebView::isAnyLoading());
}

}  // namespace
