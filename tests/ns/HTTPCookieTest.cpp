// Cookies from Set-Cookie lines and the cookie jar's matching.
#include <gtest/gtest.h>

#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/String.h"

using ns::HTTPCookie;

TEST(HTTPCookie, ParsedFromSetCookieLines) {
    // The defaults come from this address: without a Path the cookie gets the folder /shop, and
    // without a Domain the exact host. A Domain that is given is stored with a leading dot, and
    // one that the host doesn't belong to, such as other.com, rejects the cookie.
    auto url = ns::URL::withString("http://www.example.com/shop/cart");
    struct Case {
        std::string line;
        bool made;
        std::string domain, path;
        // True when the line has neither Max-Age nor Expires. In rejected rows this field and the
        // two above it are fillers.
        bool session;
    } cases[] = {
        {"a=1", true, "www.example.com", "/shop", true},
        {"a=1; Domain=example.com; Path=/", true, ".example.com", "/", true},
        {"a=1; Domain=other.com", false, "", "", true},
        {"a=1; Max-Age=60", true, "www.example.com", "/shop", false},
        {"a=1; Expires=Sun, 06 Nov 2044 08:49:37 GMT", true, "www.example.com", "/shop", false},
        {"=novalue", false, "", "", true},
        {"junk", false, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto list = HTTPCookie::cookiesWithSetCookieLines({c.line}, url);
        // Must stop the test on a wrong count, because list[0] is read below.
        ASSERT_EQ(list.size(), c.made ? 1u : 0u);
        if (!c.made) continue;
        EXPECT_EQ(list[0]->domain(), c.domain);
        EXPECT_EQ(list[0]->path(), c.path);
        EXPECT_EQ(list[0]->isSessionOnly(), c.session);
    }
}

TEST(HTTPCookie, JoinedFieldSplitsOutsideDates) {
    auto headers = ns::MutableDictionary::dictionary();
    // Two commas here are not separators or are only one of them: the one after "Sun" belongs to
    // the date, and just the one before b=2 starts a new cookie.
    headers->setObject(ns::str("a=1; Expires=Sun, 06 Nov 2044 08:49:37 GMT, b=2; Path=/"), ns::str("Set-Cookie"));
    auto list = HTTPCookie::cookiesWithResponseHeaderFields(headers, ns::URL::withString("http://h.example/"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name(), "a");
    EXPECT_EQ(list[1]->name(), "b");
}

TEST(HTTPCookieStorage, MatchesHostPathAndScheme) {
    // The jar is shared by the whole process, so cookies stored earlier would show up in the lists
    // below.
    ns::HTTPCookieStorage::resetForTesting();
    auto jar = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
    auto url = ns::URL::withString("https://www.example.com/shop/cart");
    // The cookie "gone" expires at once through Max-Age=0, so it appears in no expected list.
    jar->setCookies(
        HTTPCookie::cookiesWithSetCookieLines(
            {"host=1", "wide=2; Domain=example.com; Path=/", "secure=3; Secure; Path=/", "gone=4; Max-Age=0"}, url),
        url, nullptr);
    struct Case {
        std::string address;
        std::string names;
    } cases[] = {
        {"https://www.example.com/shop/x", "host wide secure"},
        {"http://www.example.com/shop/x", "host wide"},
        {"http://api.example.com/", "wide"},
        {"http://www.example.com/shopping", "wide"},
        {"http://elsewhere.com/", ""},
    };
    // The names are joined into one string, so their order counts too. "host" stays with its exact
    // host and path: api.example.com doesn't get it, nor does /shopping, which begins with the
    // same letters as /shop but is another folder. "secure" needs https.
    for (const auto& c : cases) {
        std::string names;
        for (const auto& k : jar->cookiesForURL(ns::URL::withString(c.address)))
            names += (names.empty() ? "" : " ") + k->name();
        EXPECT_EQ(names, c.names) << c.address;
    }
}
