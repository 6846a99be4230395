/*
 * These tests evaluate JavaScript against loaded pages through the web view and compare the
 * answers, which are strings. They cover reading document properties, style assignments that
 * change the layout, and scripts that fail or never end. A page has to be loaded first; the last
 * test shows the answers without one. Scripts inside the page's own HTML do not run, so only those
 * passed in by the test have an effect.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "tests/ui/web/WebFixture.h"

namespace {

using webtest::Page;

TEST(WebScript, AnswersThePagePropertiesTheScreensRead) {
    Page p;
    ASSERT_TRUE(
        p.load("<html><head><title>资讯详情</title></head><body style='margin:0'>"
               "<div style='height:700px'>第一段</div><p>second</p></body></html>",
               "http://example.com/a/b.html"));
    std::string height = p.js("eval(document.body.scrollHeight)");
    // The script answers a whole number, while the view's height is a double; the cast drops the
    // fraction and keeps std::to_string from printing decimals.
    EXPECT_EQ(height, std::to_string(static_cast<int>(p.view->pageHeight())));
    // The paragraph below the 700 pixel div must add to the height.
    EXPECT_GT(std::stod(height), 700);
    struct Case {
        const char* script;
        std::string answer;
    };
    // The heights reuse the value read above, so body and documentElement must agree with it. An
    // assignment answers the assigned value, and undefined and null both answer the empty string.
    Case cases[] = {
        {"document.body.scrollHeight", height},
        {"document.documentElement.scrollHeight", height},
        {"document.body.innerText", "第一段\nsecond"},
        {"document.title", "资讯详情"},
        {"window.location.href", "http://example.com/a/b.html"},
        {"document.location.href", "http://example.com/a/b.html"},
        {"decodeURIComponent('%E4%B8%AD%E6%96%87')", "中文"},
        {"encodeURIComponent('中 文')", "%E4%B8%AD%20%E6%96%87"},
        {"document.getElementsByTagName('div').length", "1"},
        {"document.getElementsByTagName('P')[0].innerText", "second"},
        {"document.getElementsByTagName('body')[0].style.webkitTextSizeAdjust= '100%'", "100%"},
        {"document.getElementsByTagName('nothing').length", "0"},
        {"undefined", ""},
        {"null", ""},
        {"1 + 1", "2"},
        {"'text'", "text"},
    };
    for (const auto& c : cases) EXPECT_EQ(p.js(c.script), c.answer) << c.script;
}

TEST(WebScript, OffsetHeightIsTheBodyBox) {
    Page p;
    ASSERT_TRUE(p.load("<body style='margin:0'><div style='height:300px'></div></body>"));
    // The body box is as high as its content, 300, although the view is 480 high.
    EXPECT_EQ(p.js("document.body.offsetHeight"), "300");
    EXPECT_EQ(p.js("document.body.scrollHeight"), "480");  // at least the view's height
}

TEST(WebScript, StyleAssignmentsTheLayoutCanApplyTakeEffect) {
    Page p;
    ASSERT_TRUE(p.load("<body style='margin:0'><div>a</div><div>b</div></body>"));
    // Index 1 is the second div. The new height must reach the layout by the next script call,
    // with no explicit layout step here.
    EXPECT_EQ(p.js("document.getElementsByTagName('div')[1].style.height = '900px'"), "900px");
    EXPECT_GE(std::stod(p.js("document.body.scrollHeight")), 900);
    // The view and the script must report the same height after the change, not only after a load.
    EXPECT_EQ(p.js("document.body.scrollHeight"), std::to_string(static_cast<int>(p.view->pageHeight())));
    EXPECT_NEAR(std::stod(p.js("document.getElementsByTagName('div')[1].offsetHeight")), 900, 1);
    // Unknown properties are accepted and change nothing.
    EXPECT_EQ(p.js("document.body.style.fooBar = 'x'; document.body.style.fooBar"), "x");
    // A value cannot smuggle in more declarations.
    p.js("document.getElementsByTagName('div')[0].style.color = 'red; height: 5000px'");
    // Had the part after the semicolon been applied as its own declaration, the page would be at
    // least 5000 high; only the 900 from above may count.
    EXPECT_LT(std::stod(p.js("document.body.scrollHeight")), 5000);
}

TEST(WebScript, ThrowingOrLoopingScriptsAnswerEmptyWithinTheirBudget) {
    Page p;
    ASSERT_TRUE(p.load("<p>x</p>"));
    // A short budget keeps the endless scripts from holding up the test; it stays in force for the
    // calls that follow on this view.
    p.view->setScriptBudget(0.2);
    struct Case {
        const char* script;
    };
    // Three scripts never end by themselves: an empty loop, one that allocates arrays and one that
    // doubles a string. The others fail by a throw, by reading a property of undefined, or while
    // parsing.
    Case cases[] = {
        {"while (true) {}"},         {"for (;;) { var a = [1,2,3].map(function (x) { return x * 2; }); }"},
        {"throw new Error('boom')"}, {"document.nothing.at.all"},
        {"syntax error here ((("},   {"var s = 'x'; while (true) { s = s + s; }"},
    };
    // Measured in the process's processor time: on a busy machine the wall clock also counts the time the
    // interpreter waited for a core. The budget is checked every few hundred thousand instructions, which a
    // sanitizer build stretches to about a second: the bound only has to tell ending from hanging.
    const auto cpuSeconds = [] { return double(std::clock()) / CLOCKS_PER_SEC; };
    for (const auto& c : cases) {
        const double start = cpuSeconds();
        // A failure and a script that ran out of budget look the same to the caller: an empty
        // string.
        EXPECT_EQ(p.js(c.script), "") << c.script;
        EXPECT_LT(cpuSeconds() - start, 8.0) << c.script;
    }
    // The interpreter is still usable afterwards.
    EXPECT_EQ(p.js("2 * 21"), "42");
}

TEST(WebScript, PageScriptsAreNotRun) {
    Page p;
    ASSERT_TRUE(p.load("<script>var ran = 1; document.title = 'changed';</script><title>kept</title><p>x</p>"));
    // typeof answers "undefined" even for an undeclared name. Reading ran directly would throw and
    // answer an empty string, which says less.
    EXPECT_EQ(p.js("typeof ran"), "undefined");
    // The script in the page would have set the title to "changed"; the title element's text must
    // stand.
    EXPECT_EQ(p.js("document.title"), "kept");
}

TEST(WebScript, BeforeAnyPageTheDocumentIsEmpty) {
    // Made without the fixture, since nothing is loaded and no delegate is needed.
    auto view = ui::makeView<ui::WebView>(cg::Rect(0, 0, 320, 480));
    // With no page the height is 0, not the view's 480 that a short loaded page would give.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.body.scrollHeight"), "0");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.body.innerText"), "");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window.location.href"), "about:blank");
}

}  // namespace
