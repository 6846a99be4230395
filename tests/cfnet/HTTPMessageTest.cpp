// HTTP messages: canonical names, heads fed line by line, interim answers, joined fields.
#include <gtest/gtest.h>

#include "platform/cfnet/HTTPMessage.h"
#include "platform/ns/String.h"

using cfnet::HTTPMessage;

// Each part between hyphens gets a capital first letter and small letters after it, whatever the
// input's case: ETAG becomes Etag, not the customary ETag.
TEST(HTTPMessage, CanonicalHeaderNames) {
    struct Case {
        std::string in, out;
    } cases[] = {{"content-length", "Content-Length"},
                 {"ETAG", "Etag"},
                 {"x-a-b", "X-A-B"},
                 {"WWW-authenticate", "Www-Authenticate"}};
    for (const auto& c : cases) EXPECT_EQ(HTTPMessage::canonicalHeaderName(c.in), c.out);
}

TEST(HTTPMessage, RequestNeedsMethodURLAndAKnownVersion) {
    auto url = ns::URL::withString("http://example.com/");
    EXPECT_TRUE(HTTPMessage::createRequest("GET", url, cfnet::kHTTPVersion1_1));
    EXPECT_FALSE(HTTPMessage::createRequest("", url, cfnet::kHTTPVersion1_1));
    EXPECT_FALSE(HTTPMessage::createRequest("GET", nullptr, cfnet::kHTTPVersion1_1));
    EXPECT_FALSE(HTTPMessage::createRequest("GET", url, "HTTP/2"));
    auto m = HTTPMessage::createRequest("GET", url, cfnet::kHTTPVersion1_0);
    // Names match without regard to case, so the second call replaces the first one's value and
    // one field holding 2 is left.
    m->setHeaderField("x-one", "1");
    m->setHeaderField("X-One", "2");
    ASSERT_EQ(m->headerFields().size(), 1u);
    EXPECT_EQ(m->headerField("X-ONE"), "2");
    // Setting nullopt removes the field instead of storing an empty value.
    m->setHeaderField("x-one", std::nullopt);
    EXPECT_FALSE(m->headerField("X-One"));
}

TEST(HTTPMessage, ResponseHeadLineByLine) {
    auto m = HTTPMessage::createEmptyResponse();
    // The first empty line ends just the interim 100 head; the status line after it starts a new
    // head, so 404 is what remains. The line that begins with spaces continues X-Folded and is
    // joined to it with one space.
    for (const char* line :
         {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "content-type: text/plain\r\n",
          "Set-Cookie: a=1; Expires=Sun, 06 Nov 2044 08:49:37 GMT\r\n", "Set-Cookie: b=2\r\n", "X-Folded: one\r\n",
          "  two\r\n", "\r\n"}) {
        EXPECT_TRUE(m->appendResponseHeaderLine(line)) << line;
    }
    EXPECT_TRUE(m->isHeaderComplete());
    EXPECT_EQ(m->responseStatusCode(), 404);
    EXPECT_EQ(m->responseStatusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(m->version(), "HTTP/1.1");
    EXPECT_EQ(m->headerField("Content-Type"), "text/plain");
    EXPECT_EQ(m->headerField("X-Folded"), "one two");
    // The cookies are also kept apart, because the comma inside the Expires date makes the joined
    // field ambiguous to split.
    ASSERT_EQ(m->setCookieLines().size(), 2u);
    auto all = m->allHeaderFields();
    EXPECT_EQ(*ns::asString(all->objectForStringKey("Set-Cookie")), "a=1; Expires=Sun, 06 Nov 2044 08:49:37 GMT, b=2");
}

TEST(HTTPMessage, GarbageFirstLineIsRefused) {
    auto m = HTTPMessage::createEmptyResponse();
    // Both lines go to the same message: the second has the right prefix but no numeric status,
    // and is refused too.
    EXPECT_FALSE(m->appendResponseHeaderLine("SSH-2.0-OpenSSH\r\n"));
    EXPECT_FALSE(m->appendResponseHeaderLine("HTTP/1.1 abc\r\n"));
    EXPECT_FALSE(m->isHeaderComplete());
}
