// Class-wide services: Base64, dates, Content-Type, expiry, session cookies, MIME types, copying.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "net/ZRHTTPRequest.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"

// Checks class-wide helpers of ZRHTTPRequest and the requests it makes from other requests,
// without sending anything. Table-driven cases hand an input to a static function and compare the
// answer. Later tests derive a copy or a HEAD request from a request, then change the original to
// see that the derived one stands apart. Session cookies, the default timeout, the cached user
// agent and the main bundle path belong to the whole process, so what one test leaves in them can
// reach the next; the cookie and user agent tests therefore clear their part before using it.
TEST(RequestServices, Base64) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    // The inputs cover each padding length: three bytes fill four characters, one byte leaves two
    // '=' and two bytes leave one. "abcd" is a full group, YWJj, followed by a lone byte, ZA==.
    for (const auto& c : cases) EXPECT_EQ(ZRHTTPRequest::base64forData(ns::Data::withString(c.in)), c.out) << c.in;
}

TEST(RequestServices, RFC1123Dates) {
    struct Case {
        std::string text;
        bool parses;
        double since1970;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
        {"06 Nov 1994 08:49 GMT", true, 784111740},
        {"Sun, 06 Nov 1994 08:49 GMT", true, 784111740},
        {"yesterday", false, 0},
    };
    // The weekday and the seconds are both optional. Without seconds the time counts from :00, so
    // those two cases land 37 seconds before the first: 784111777 - 37 = 784111740.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = ZRHTTPRequest::dateFromRFC1123String(c.text);
        ASSERT_EQ(static_cast<bool>(d), c.parses);
        // Only a parsed date has a time to compare; "yesterday" has to come back empty.
        if (d) {
            EXPECT_DOUBLE_EQ(d->timeIntervalSince1970(), c.since1970);
        }
    }
}

TEST(RequestServices, ContentTypeParsing) {
    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> mime;
        ns::StringEncoding encoding;
    } cases[] = {
        {"text/html; charset=utf-8", "text/html", ns::UTF8StringEncoding},
        {" text/plain ", "text/plain", static_cast<ns::StringEncoding>(99)},
        {"text/plain; charset=klingon", "text/plain", static_cast<ns::StringEncoding>(99)},
        {"application/json;charset=GBK", "application/json", ns::GBKStringEncoding},
        {"text/html; Charset=UTF-8", "text/html", ns::UTF8StringEncoding},  // parameter names ignore case
        {"text/plain; CHARSET=gbk", "text/plain", ns::GBKStringEncoding},
        {std::nullopt, std::nullopt, static_cast<ns::StringEncoding>(99)},
    };
    for (const auto& c : cases) {
        std::optional<std::string> mime;
        // 99 is a marker set before the call. A case that still expects 99 shows that the parser
        // leaves the encoding alone when the charset is absent or unknown, or when there is no
        // header, so the caller's own default survives.
        auto enc = static_cast<ns::StringEncoding>(99);
        ZRHTTPRequest::parseMimeType(&mime, &enc, c.header);
        // The type is expected without surrounding spaces and without parameters: " text/plain "
        // gives "text/plain". A missing header gives no type at all.
        EXPECT_EQ(mime, c.mime);
        EXPECT_EQ(enc, c.encoding);
    }
}

TEST(RequestServices, SessionCookieWithTheSameSlotReplacesTheFirst) {
    // The list is shared by the process, and cookies from an earlier test would upset the count of
    // two below.
    ZRHTTPRequest::setSessionCookies(std::nullopt);
    ZRHTTPRequest::addSessionCookie(ns::HTTPCookie::make("a", "1", "example.com"));
    ZRHTTPRequest::addSessionCookie(ns::HTTPCookie::make("b", "1", "example.com"));
    ZRHTTPRequest::addSessionCookie(ns::HTTPCookie::make("a", "2", "example.com"));
    auto list = ZRHTTPRequest::sessionCookies();
    ASSERT_EQ(list.size(), 2u);
    // The replacement goes to the end instead of into the old position: a=1, b=1 becomes b=1, a=2.
    EXPECT_EQ(list[0]->name(), "b");
    EXPECT_EQ(list[1]->value(), "2");
    ZRHTTPRequest::clearSession();
    EXPECT_TRUE(ZRHTTPRequest::sessionCookies().empty());
}

TEST(RequestServices, MimeTypes) {
    std::string dir = ns::temporaryDirectory();
    // Each stream is a temporary that closes at the end of its statement, so the file is on disk
    // before its type is asked for.
    for (std::string name : {"a.png", "b.JPG", "c.unknownext", "noext"}) std::ofstream(dir + "/" + name) << "x";
    EXPECT_EQ(ZRHTTPRequest::mimeTypeForFileAtPath(dir + "/a.png"), "image/png");
    // The extension is matched without regard to case.
    EXPECT_EQ(ZRHTTPRequest::mimeTypeForFileAtPath(dir + "/b.JPG"), "image/jpeg");
    EXPECT_EQ(ZRHTTPRequest::mimeTypeForFileAtPath(dir + "/c.unknownext"), "application/octet-stream");
    EXPECT_EQ(ZRHTTPRequest::mimeTypeForFileAtPath(dir + "/noext"), "application/octet-stream");
    // The extension is known but the file does not exist, and that gives no type. The octet-stream
    // fallback is only for files that are there.
    EXPECT_EQ(ZRHTTPRequest::mimeTypeForFileAtPath(dir + "/absent.png"), std::nullopt);
}

TEST(RequestServices, DefaultsAndCopy) {
    // This holds only while nothing in the process has changed the default, so it has to come
    // before the setter.
    EXPECT_EQ(ZRHTTPRequest::defaultTimeOutSeconds(), 10.0);
    ZRHTTPRequest::setDefaultTimeOutSeconds(30);
    // Made after the default was changed, so it starts with 30 without being given a timeout
    // itself.
    auto r = ZRHTTPRequest::requestWithURL(ns::URL::withString("http://example.com/x"));
    EXPECT_EQ(r->timeOutSeconds(), 30.0);
    EXPECT_EQ(r->requestMethod(), "GET");
    r->setTag(7);
    r->addRequestHeader("X-A", "1");
    r->setRequestMethod("PUT");
    auto c = r->copy();
    EXPECT_EQ(c->tag(), 7);
    EXPECT_EQ(c->requestMethod(), "PUT");
    EXPECT_FALSE(c->shouldAttemptPersistentConnection());
    // The header changes on the original after the copy was made. If both shared one dictionary,
    // the copy would read "2" as well.
    r->addRequestHeader("X-A", "2");
    EXPECT_NE(c->requestHeaders()->objectForStringKey("X-A")->description(), "2");
    // Copied as an object, it is a request of its own too.
    auto asObject = std::dynamic_pointer_cast<ZRHTTPRequest>(static_cast<const ns::Object&>(*r).copy());
    // copy() was called through the ns::Object base, so its result has to be cast back. A null
    // here would mean that the object made was not a full request.
    ASSERT_TRUE(asObject);
    EXPECT_NE(asObject, r);
    EXPECT_EQ(asObject->requestMethod(), "PUT");
}

// A copy to send again and the HEAD request both carry the connection and account settings; only the
// copy carries what belongs to one send (tag, destination, body, scheme).
TEST(RequestServices, RequestsMadeFromARequestCarryItsSettings) {
    auto r = ZRHTTPRequest::requestWithURL(ns::URL::withString("http://example.com/x"));
    // Related settings get different values, such as "secret" and "proxy secret" or "CORP" and
    // "PROXYDOM", so a field filled from its neighbour would show up below.
    r->setTimeOutSeconds(42);
    r->setShouldAttemptPersistentConnection(false);
    r->setPersistentConnectionTimeoutSeconds(7);
    r->setProxyHost("proxy.test");
    r->setProxyPort(3128);
    r->setProxyType("kCFProxyTypeSOCKS");
    r->setUsername("ann");
    r->setPassword("secret");
    r->setDomain("CORP");
    r->addRequestHeader("X-A", "1");
    r->setTag(9);
    r->setDownloadDestinationPath("/tmp/dest");
    r->setAuthenticationScheme("Digest");
    r->appendPostData(ns::Data::withString("body"));
    // The identity and the certificate are compared by pointer later: the requests made have to
    // refer to these same objects, not to equal ones.
    auto identity = std::make_shared<cfnet::Identity>(cfnet::Identity{"cert", "key"});
    auto further = std::make_shared<cfnet::Certificate>(cfnet::Certificate{"intermediate"});
    r->setClientCertificateIdentity(identity);
    r->setClientCertificates({further});
    r->setProxyUsername("pat");
    r->setProxyPassword("proxy secret");
    r->setProxyDomain("PROXYDOM");
    r->setPACurl(ns::URL::withString("http://example.com/proxy.pac"));
    r->setShouldPresentAuthenticationDialog(true);  // both switches the other way from their defaults
    r->setShouldPresentProxyAuthenticationDialog(false);
    struct Bar : ZRProgressDelegate {};
    // Two separate objects, so that swapped upload and download delegates would be noticed. The
    // test holds them until it ends, whatever way the requests hold their delegates.
    auto up = std::make_shared<Bar>(), down = std::make_shared<Bar>();
    r->setUploadProgressDelegate(up);
    r->setDownloadProgressDelegate(down);
    r->setShouldResetUploadProgress(false);
    r->setShouldResetDownloadProgress(false);
    r->setShowAccurateProgress(false);

    struct Case {
        const char* name;
        ns::Ref<ZRHTTPRequest> made;
        // True where the request made should also carry what belongs to one send; the expectations
        // in the loop turn on it.
        bool sendFields;
    } cases[] = {{"copy", r->copy(), true}, {"HEAD", r->HEADRequest(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& m = c.made;
        EXPECT_EQ(m->timeOutSeconds(), 42.0);
        EXPECT_FALSE(m->shouldAttemptPersistentConnection());
        EXPECT_EQ(m->persistentConnectionTimeoutSeconds(), 7.0);
        EXPECT_EQ(m->proxyHost(), "proxy.test");
        EXPECT_EQ(m->proxyPort(), 3128);
        EXPECT_EQ(m->proxyType(), "kCFProxyTypeSOCKS");
        EXPECT_EQ(m->username(), "ann");
        EXPECT_EQ(m->password(), "secret");
        EXPECT_EQ(m->domain(), "CORP");
        // Stops here if there are no headers, since the next check goes through the pointer.
        ASSERT_TRUE(m->requestHeaders());
        EXPECT_EQ(m->requestHeaders()->objectForStringKey("X-A")->description(), "1");
        // The HEAD request has the tag of a fresh request, 0, and not the 9 given to the original.
        EXPECT_EQ(m->tag(), c.sendFields ? 9 : 0);
        EXPECT_EQ(m->downloadDestinationPath(), c.sendFields ? std::optional<std::string>("/tmp/dest") : std::nullopt);
        EXPECT_EQ(m->authenticationScheme(), c.sendFields ? std::optional<std::string>("Digest") : std::nullopt);
        EXPECT_EQ(m->postBody() != nullptr, c.sendFields);
        EXPECT_EQ(m->clientCertificateIdentity(), identity);
        ASSERT_EQ(m->clientCertificates().size(), 1u);
        EXPECT_EQ(m->clientCertificates()[0], further);
        EXPECT_EQ(m->proxyUsername(), "pat");
        EXPECT_EQ(m->proxyPassword(), "proxy secret");
        EXPECT_EQ(m->proxyDomain(), "PROXYDOM");
        ASSERT_TRUE(m->PACurl());
        EXPECT_EQ(m->PACurl()->absoluteString(), "http://example.com/proxy.pac");
        EXPECT_TRUE(m->shouldPresentAuthenticationDialog());
        EXPECT_FALSE(m->shouldPresentProxyAuthenticationDialog());
        // Progress belongs to the copy only; the HEAD request reports through its main request.
        EXPECT_EQ(m->uploadProgressDelegate(), c.sendFields ? up : nullptr);
        EXPECT_EQ(m->downloadProgressDelegate(), c.sendFields ? down : nullptr);
        // Inverted on purpose: the original has these three switched off, so the copy reads false,
        // while the HEAD request does not take them over and reads true.
        EXPECT_EQ(m->shouldResetUploadProgress(), !c.sendFields);
        EXPECT_EQ(m->shouldResetDownloadProgress(), !c.sendFields);
        EXPECT_EQ(m->showAccurateProgress(), !c.sendFields);
    }
    // Each request has its own list of client certificates.
    r->setClientCertificates({});
    // The copy was made while the original had one certificate; a shared list would now be empty.
    EXPECT_EQ(cases[0].made->clientCertificates().size(), 1u);
    // Each request has its own headers.
    r->addRequestHeader("X-A", "2");
    // cases[1] is the HEAD request, made while X-A was still "1".
    EXPECT_EQ(cases[1].made->requestHeaders()->objectForStringKey("X-A")->description(), "1");
}

TEST(RequestServices, DefaultUserAgentReadsTheNameAsLatin1) {
    std::string dir = ns::temporaryDirectory() + "/UABundle";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleDisplayName</key><string>贸易</string>
<key>CFBundleShortVersionString</key><string>1.2</string>
<key>CFBundleVersion</key><string>34</string>
</dict></plist>)";
    ns::Bundle::setMainBundlePath(dir);
    // The agent is cached after its first use, so it is cleared once the new bundle is in place. A
    // cached one would hide this Info.plist.
    ZRHTTPRequest::setDefaultUserAgentString(std::nullopt);
    auto agent = ZRHTTPRequest::defaultUserAgentString();
    ASSERT_TRUE(agent);
    // 贸 is E8 B4 B8 and 易 is E6 98 93 in UTF-8; each byte read back as a Latin-1 character.
    EXPECT_EQ(agent->substr(0, agent->find(' ')), "\u00e8\u00b4\u00b8\u00e6\u0098\u0093");
    // After the name come the short version and then, behind "rv:", the bundle version. What
    // follows the bracket is left unchecked.
    EXPECT_NE(agent->find(" 1.2 rv:34 ("), std::string::npos) << *agent;
    // Built once, then cached.
    EXPECT_EQ(ZRHTTPRequest::defaultUserAgentString(), agent);
}

// Without a name there is nothing to say who is asking: no User-Agent rather than a made-up one.
TEST(RequestServices, NoDefaultUserAgentWithoutAnAppName) {
    std::string dir = ns::temporaryDirectory() + "/NamelessBundle";
    std::filesystem::create_directories(dir);
    // Holds a version but no name, so the missing name alone decides the result.
    std::ofstream(dir + "/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>1.2</string>
</dict></plist>)";
    ns::Bundle::setMainBundlePath(dir);
    // Clears the agent cached by an earlier test, which would otherwise be returned in place of
    // nothing.
    ZRHTTPRequest::setDefaultUserAgentString(std::nullopt);
    EXPECT_EQ(ZRHTTPRequest::defaultUserAgentString(), std::nullopt);
}
