// Links written with characters an address may not hold ("|", spaces, Chinese) reach the delegate
// percent-escaped, as a browser hands them over; an app's own scheme may carry an authority of its
// own, while the network schemes still need a host and a numeric port.
#include "platform/ns/URL.h"
#include "tests/ui/web/WebFixture.h"

namespace {

using namespace webtest;

TEST(WebViewWrittenAddress, IllegalCharactersAreEscapedBeforeTheDelegateIsAsked) {
    Page p;
    ASSERT_TRUE(
        p.load("<a href=\"zepprotocol://||||infotype:1||||title:%E5%85%B3||||infoid:1\">own</a>"
               "<a href=\"http://example.invalid/a b|c\">web</a>"
               "<a href=\"http://example.invalid/%zz\">broken</a>",
               "http://example.invalid/"));
    p.delegate->refuse = [](const std::string&) { return true; };  // nothing is followed
    const std::size_t asked = p.delegate->asked.size();
    ASSERT_TRUE(p.view->followLinkWithText("own"));
    ASSERT_TRUE(p.view->followLinkWithText("web"));
    ASSERT_TRUE(p.view->followLinkWithText("broken"));  // a stray "%" stays unreadable: not followed
    ASSERT_EQ(p.delegate->asked.size(), asked + 2);
    EXPECT_EQ(p.delegate->asked[asked].url,
              "zepprotocol://%7C%7C%7C%7Cinfotype:1%7C%7C%7C%7Ctitle:%E5%85%B3%7C%7C%7C%7Cinfoid:1");
    EXPECT_EQ(p.delegate->asked[asked].type, ui::WebViewNavigationType::LinkClicked);
    EXPECT_EQ(p.delegate->asked[asked + 1].url, "http://example.invalid/a%20b%7Cc");
}

TEST(URLAuthority, OnlyNetworkSchemesNeedAHostAndANumericPort) {
    struct Case {
        const char* text;
        bool parses;
    } cases[] = {
        {"zepprotocol://%7C%7Cinfotype:1%7C%7Ctitle:a", true},
        {"myapp://a:b:c", true},
        {"http://host:abc/", false},
        {"https://host:12x/", false},
        {"ftp://a:b:c/", false},
        {"http://host:8080/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::URL::withString(c.text) != nullptr, c.parses) << c.text;
}

}  // namespace
