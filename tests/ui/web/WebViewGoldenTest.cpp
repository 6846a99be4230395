/*
 * Loads one HTML page into a web view and compares its rendering with a stored picture. The HTML
 * is handed over as a string, while a local server supplies the photo it refers to. The load must
 * have ended with "finish" and the title must be readable through script before the view is drawn,
 * so the picture shows a completed page.
 */
#include <gtest/gtest.h>

#include "fakes/kit/FakeServer.h"
#include "platform/ui/Renderer.h"
#include "tests/ui/Golden.h"
#include "tests/ui/web/WebFixture.h"

namespace {

// Headings, paragraphs of Chinese text, a floated picture, a table and links: the page every detail
// screen resembles.
constexpr const char* kPage = R"HTML(<!DOCTYPE html>
<html><head><title>钢材供应</title>
<style>
  body { margin: 10px; color: #333; }
  h1 { font-size: 20px; color: #1a4f8b; margin: 0 0 6px 0; }
  h2 { font-size: 16px; margin: 10px 0 4px 0; border-bottom: 1px solid #ccc; }
  p { font-size: 14px; margin: 4px 0; line-height: 1.5; }
  img.photo { float: right; margin: 0 0 6px 8px; border: 1px solid #999; }
  table { border-collapse: collapse; margin-top: 6px; }
  td, th { border: 1px solid #999; padding: 2px 6px; font-size: 13px; }
  th { background-color: #e8eef6; }
</style></head>
<body>
<h1>优质螺纹钢 现货供应</h1>
<p><img class="photo" src="/steel.png" width="90" height="60">本公司长期供应各种规格螺纹钢、线材、盘螺，质量保证，价格合理，欢迎广大客户来电咨询洽谈。</p>
<p>所有产品均附有质量证明书，可按客户要求加工配送，全国各地均可发货。</p>
<h2>规格与价格</h2>
<table>
<tr><th>规格</th><th>材质</th><th>价格（元/吨）</th></tr>
<tr><td>Φ12</td><td>HRB400</td><td>3850</td></tr>
<tr><td>Φ16</td><td>HRB400</td><td>3800</td></tr>
</table>
<h2>联系方式</h2>
<ul><li><a href="/company">公司主页</a></li><li><a href="mailto:sales@example.cn">发送邮件</a></li></ul>
</body></html>)HTML";

TEST(WebViewGolden, ADetailPageRenders) {
    fakes::FakeServer server;
    server.get("/steel.png", [](const fakes::RecordedRequest&) {
        // The text factory carries the raw PNG bytes; the content type is then replaced so that
        // the answer counts as an image.
        fakes::Response r = fakes::Response::text(webtest::pngOfSize(90, 60, 0.55, 0.6, 0.68));
        r.contentType = "image/png";
        return r;
    });
    server.start();
    webtest::Page p(320, 480);
    // The address given with the string is the base that turns "/steel.png" into an address on the
    // fake server.
    ASSERT_TRUE(p.load(kPage, server.url("/detail.html")));
    EXPECT_EQ(p.delegate->events.back(), "finish");
    EXPECT_EQ(p.js("document.title"), "钢材供应");
    // Scale 2 draws the 320 by 480 point view as 640 by 960 pixels.
    auto image = ui::Renderer::renderView(*p.view, 2);
    uitest::expectMatchesGolden(image, "ui/web_detail_page.png");
}

}  // namespace
