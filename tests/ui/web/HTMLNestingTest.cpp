/*
 * These tests check the limiter that cuts excess element nesting out of HTML text. They cover
 * ordinary markup that must pass through byte for byte, deep nesting that must lose tags but not
 * text, and input ending inside an unfinished construct. Long inputs are built by repetition, and
 * the kept tags are counted in the output.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/web/HTMLNesting.h"

namespace {

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The search resumes one byte after a hit, so overlapping matches would count; the tags searched
// for here cannot overlap, as each holds a single "<".
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST(HTMLNesting, OrdinaryPagesComeBackUnchanged) {
    const char* pages[] = {
        "<html><head><title>t</title></head><body><h1>a</h1><p>b<p>c</body></html>",
        "<ul><li>one<li>two<li>three</ul><table><tr><td>1<td>2<tr><td>3</table>",
        "<p>a < b and c > d</p><img src=\"x.png\"><br/><!-- <div><div> -->",
        "<script>if (a < b) { document.write('<div><div><div>'); }</script><div>x</div>",
        "<a href='x>y'>link</a><input value=\"a>b\">",
        "",
        "<<<>>>",
        "<!doctype html><?xml version='1.0'?>text",
    };
    for (const char* page : pages) EXPECT_EQ(ui::capNesting(page), page) << page;
}

TEST(HTMLNesting, DeepNestingIsCappedKeepingTheText) {
    struct Case {
        std::string html;
        std::size_t maxDepth;
        // Counts only the tag named in the case. With b and i alternating under a cap of 50, each
        // takes half the levels, which leaves 25 b tags.
        std::size_t keptOpenTags;
        std::string tag;
    };
    Case cases[] = {
        {repeat("<div>", 1000) + "deep" + repeat("</div>", 1000), 200, 200, "<div>"},
        {repeat("<b><i>", 300) + "deep", 50, 25, "<b>"},
        // Paragraphs close each other: a long run of them is flat, not deep.
        {repeat("<p>para", 1000), 10, 1000, "<p>"},
        {repeat("<li>item", 500), 10, 500, "<li>"},
        {repeat("<span>", 5) + "x", 3, 3, "<span>"},
        // Tables nest far less deep than other elements.
        {repeat("<table><tr><td>", 50) + "deep", 200, ui::kMaxTableNesting, "<table>"},
    };
    for (const auto& c : cases) {
        std::string out = ui::capNesting(c.html, c.maxDepth);
        EXPECT_EQ(count(out, c.tag), c.keptOpenTags) << c.html.substr(0, 40);
        // Picks the text the case was built with; div, b and table cases all fall through to
        // "deep".
        EXPECT_NE(out.find(c.tag == "<p>"      ? "para"
                           : c.tag == "<li>"   ? "item"
                           : c.tag == "<span>" ? "x"
                                               : "deep"),
                  std::string::npos);
    }
}

TEST(HTMLNesting, UnclosedTagsAndCommentsEndTheText) {
    EXPECT_EQ(ui::capNesting("<div class=\"a"), "<div class=\"a");
    EXPECT_EQ(ui::capNesting("text <!-- open comment <div>"), "text <!-- open comment <div>");
    EXPECT_EQ(ui::capNesting("<script>never closed <div>"), "<script>never closed <div>");
}

TEST(HTMLNesting, AMegabyteOfNestingIsCutDownQuickly) {
    // 200000 tags of five bytes make 1,000,000 bytes, with no closing tags, so the depth only
    // grows.
    std::string html = repeat("<div>", 200000);
    std::string out = ui::capNesting(html);
    EXPECT_EQ(count(out, "<div>"), ui::kMaxHTMLNesting);
}

}  // namespace
