/*
 * These tests drive the page model directly, without a web view or network. A page is built from
 * HTML and a base address, laid out at a given size, and then asked for heights, text, links, form
 * submissions and styles. Sizes come from the last layout, so a change of style needs another
 * layout call before it shows. Broken and extremely nested input is included to show that a usable
 * page still results.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/web/WebPage.h"

namespace {

std::unique_ptr<ui::WebPage> laidOut(const std::string& html, double width = 320, double height = 480,
                                     const std::string& base = "http://example.com/dir/page.html") {
    auto page = std::make_unique<ui::WebPage>(html, ns::URL::withString(base), std::make_shared<ui::WebImageMap>());
    page->layout(width, height);
    return page;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(WebPage, HeightsOfKnownPages) {
    struct Case {
        std::string html;
        double content;  // expected content height (body margins of 8 included)
    };
    Case cases[] = {
        {"<body style='margin:0'><div style='height:1000px'></div></body>", 1000},
        {"<div style='height:1000px'></div>", 1016},
        {"<body style='margin:0'><div style='height:100px'></div><div style='height:50px'></div></body>", 150},
        {"<body style='margin:0'><img width=200 height=300></body>", 300},
    };
    for (const auto& c : cases) {
        auto page = laidOut(c.html);
        // The default body margin adds 8 above and 8 below, so a 1000 pixel div gives 1016; with
        // margin 0 it stays 1000. The tolerance of 4 leaves room for small layout differences.
        EXPECT_NEAR(page->contentHeight(), c.content, 4) << c.html;
        // Scroll height is the larger of content and viewport: content of 150 scrolls as 480,
        // content of 1016 as 1016.
        EXPECT_EQ(page->scrollHeight(), std::max(page->contentHeight(), 480.0)) << c.html;
    }
    // A short page still scrolls as high as the viewport.
    EXPECT_EQ(laidOut("<p>short</p>")->scrollHeight(), 480);
}

TEST(WebPage, InnerTextShowsBlocksOnLinesAndLeavesHiddenThingsOut) {
    struct Case {
        std::string html;
        std::string text;
    };
    // Runs of spaces collapse to one, blocks and br start a new line, and head, style and script
    // text is left out.
    Case cases[] = {
        {"<p>Hello   <b>world</b></p><p>again</p>", "Hello world\nagain"},
        {"<h1>标题</h1><div>第一段</div><div>第二段</div>", "标题\n第一段\n第二段"},
        {"<head><title>T</title><style>p{color:red}</style></head><p>x</p>", "x"},
        {"<p>a<br>b</p><script>var s = 'hidden';</script>", "a\nb"},
        {"<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(laidOut(c.html)->innerText(), c.text) << c.html;
}

TEST(WebPage, ChineseTextWithoutSpacesWrapsAtTheWidth) {
    // 180 characters without a single space, so the text can only fit if lines break between
    // characters.
    std::string para = "<p>" + repeat("中文内容没有空格，", 20) + "</p>";
    auto wide = laidOut(para, 320);
    auto narrow = laidOut(para, 160);
    EXPECT_LE(wide->contentWidth(), 320);
    EXPECT_LE(narrow->contentWidth(), 160);
    // Half the width needs about twice the lines. The factor is 1.5 rather than 2 because the
    // margins do not grow with the line count.
    EXPECT_GT(narrow->contentHeight(), wide->contentHeight() * 1.5);
    // Kana breaks as well.
    auto kana = laidOut("<p>" + repeat("ひらがなカタカナ", 20) + "</p>", 160);
    EXPECT_LE(kana->contentWidth(), 160);
}

TEST(WebPage, TitleLinksAndTags) {
    auto page = laidOut(
        "<title> 资讯 </title><p><a href='a.html'>First</a> and <a href='/b'>第二个 链接</a> "
        "<a name='anchor'>no href</a></p><p>x</p>");
    // The spaces around the title in the markup are trimmed.
    EXPECT_EQ(page->title(), "资讯");
    auto links = page->links();
    // The third anchor has a name but no href, so it is not counted as a link.
    ASSERT_EQ(links.size(), 2u);
    // The href is kept as the page wrote it; resolve() turns it into a full address.
    EXPECT_EQ(links[0].href, "a.html");
    EXPECT_EQ(links[0].text, "First");
    EXPECT_EQ(links[1].text, "第二个 链接");
    EXPECT_EQ(page->resolve(links[0].href), "http://example.com/dir/a.html");
    // A leading slash replaces the whole path, so /dir/ is dropped.
    EXPECT_EQ(page->resolve(links[1].href), "http://example.com/b");
    EXPECT_EQ(page->countOfTag("p"), 2u);
    // Tag names match without regard to case.
    EXPECT_EQ(page->countOfTag("P"), 2u);
    EXPECT_EQ(page->countOfTag("body"), 1u);
    EXPECT_EQ(page->countOfTag("p[onclick]"), 0u);  // not a tag name
    // A <base> moves where links resolve.
    auto based = laidOut("<head><base href='http://other.cn/x/'></head><a href='y'>y</a>");
    EXPECT_EQ(based->resolve("y"), "http://other.cn/x/y");
}

TEST(WebPage, AFormSubmitsItsFieldsInOrder) {
    auto page = laidOut(
        "<form action='/login?old=1' method='post'>"
        "<input name='user' value='amy'><input type='password' name='pass'>"
        "<input type='hidden' name='token' value='t 1'>"
        "<input type='checkbox' name='keep'><input type='checkbox' name='agree' checked>"
        "<input name='off' value='x' disabled><textarea name='note'>hello</textarea>"
        "<select name='city'><option value='hz'>杭州<option value='bj' selected>北京</select>"
        "<input type='submit' name='go' value='Go'></form>"
        "<form><input name='q'></form>");
    EXPECT_EQ(page->formCount(), 2u);
    // Setting a value reports whether a field of that name exists. The new value must then show in
    // both fieldValue() and the submission.
    EXPECT_TRUE(page->setFieldValue("pass", "secret"));
    EXPECT_FALSE(page->setFieldValue("missing", "x"));
    EXPECT_EQ(page->fieldValue("pass"), "secret");
    auto s = page->submission(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->method, "POST");
    EXPECT_EQ(s->action, "http://example.com/login?old=1");
    // Fields follow document order. The unchecked box, the disabled input and the submit button
    // are left out; a checked box without a value sends "on", and the select sends the chosen
    // option's value, not its label.
    std::vector<std::pair<std::string, std::string>> expected = {{"user", "amy"}, {"pass", "secret"}, {"token", "t 1"},
                                                                 {"agree", "on"}, {"note", "hello"},  {"city", "bj"}};
    EXPECT_EQ(s->fields, expected);
    auto second = page->submission(1);
    ASSERT_TRUE(second);
    // A form without method or action falls back to GET and the page's own address.
    EXPECT_EQ(second->method, "GET");
    EXPECT_EQ(second->action, "http://example.com/dir/page.html");
    // Form indexes start at 0, so with two forms index 2 is past the end and gives nothing.
    EXPECT_FALSE(page->submission(2));
}

TEST(WebPage, BadInputGivesAPageOfWhatCouldBeRead) {
    // The string with an embedded zero byte needs its length of 10 spelled out; built from the
    // literal alone it would stop after "nul".
    const std::string cases[] = {
        "<html><body><p>unclosed <b>bold <i>both",
        "</div></p></table>stray ends",
        "<table><tr><td>cell<table><td>inner</table>",
        "<<<<>>>>&&&&;;;;&#xFFFFFFFF;&#0;&bogus;",
        std::string("nul\0inside", 10),
        "\xFF\xFE\xC0\x80 not utf-8 \xE4\xB8",
        "<div style='width:-5px;height:99999999999px;font-size:1e9px;margin:-1e9px'>huge</div>",
        "<style>@media (((( { p { color: } } }} </style><p style='color:'>css garbage</p>",
        "<img src='::::'><img src=''><a href='javascript:alert(1)'>js</a>",
        repeat("<div>", 200000) + "deep" + repeat("</div>", 10),
        repeat("<table><tr><td>", 3000) + "cells",
        repeat("<b><i><u>", 50000) + "formatting",
        repeat("<div style='display:table'><div style='display:table-cell'>", 60) + "styled tables",
        repeat("<div style='float:left'><span style='display:inline-block'>", 60) + "floats",
    };
    for (const auto& html : cases) {
        auto page = laidOut(html);
        // The exact result is left open for such input. What must hold is that layout returns, the
        // page is at least as high as the viewport, and the text and link walks below complete.
        EXPECT_GE(page->scrollHeight(), 480) << html.substr(0, 40);
        (void)page->innerText();
        (void)page->links();
    }
    // Text below 200000 open elements must survive, however the nesting is handled.
    EXPECT_NE(laidOut(repeat("<div>", 200000) + "deep")->innerText().find("deep"), std::string::npos);
}

TEST(WebPage, AddedStylesTakeEffectAtTheNextLayout) {
    auto page = laidOut("<body style='margin:0'><div>a</div><div>b</div></body>");
    double before = page->contentHeight();
    // The index counts from 0 among elements of that tag. Index 1 is the second div; index 2 does
    // not exist and is reported as false.
    EXPECT_TRUE(page->addStyle("div", 1, "height: 500px"));
    EXPECT_FALSE(page->addStyle("div", 2, "height: 500px"));
    page->layout(320, 480);
    // The div grows from one line of text to 500, so the gain is 500 less that line; 400 leaves
    // room for the font's line height.
    EXPECT_GT(page->contentHeight(), before + 400);
    EXPECT_NEAR(page->elementHeight("div", 1), 500, 1);
}

}  // namespace
