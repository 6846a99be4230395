// Requests over TLS against the https fake: certificate checks, trusted extra roots, client
// certificate chains, and http/https redirects and secure cookies.
#include <memory>

#include "RequestFixture.h"
#include "fakes/kit/TestCertificates.h"
#include "net/ZRDownloadCache.h"
#include "net/ZRHTTPRequestError.h"
#include "platform/cfnet/Certificates.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/AppHome.h"

namespace {

using Pair = fakes::TestCertificates::Pair;

// The certificates are built on the first call and live until the process ends, so tests that run
// in one process share them and the file paths they hand out stay the same from call to call.
const fakes::TestCertificates& pki() {
    static fakes::TestCertificates certificates;
    return certificates;
}

std::shared_ptr<cfnet::Certificate> certificateFile(const std::string& path) {
    return std::make_shared<cfnet::Certificate>(cfnet::Certificate{fakes::TestCertificates::read(path)});
}

// An identity is the leaf certificate and its private key. Certificates between the leaf and the
// root are not part of it; a test that needs them passes them through setClientCertificates.
std::shared_ptr<cfnet::Identity> identityOf(const Pair& pair) {
    return std::make_shared<cfnet::Identity>(
        cfnet::Identity{fakes::TestCertificates::read(pair.certFile), fakes::TestCertificates::read(pair.keyFile)});
}

// Replaces the list of extra roots instead of adding to it: true leaves exactly the test root,
// false leaves none. The list is not tied to a request, so it has to be set before the request
// that depends on it runs.
void trustTestRoot(bool trust) {
    cfnet::setAdditionalTrustedRoots(trust ? std::vector<cfnet::Certificate>{*certificateFile(pki().rootFile())}
                                           : std::vector<cfnet::Certificate>{});
}

// Compared as a whole with the request's description, so a change of wording there has to be made
// here too. The two literals join into one string, and the space before the closing quote of the
// first one is part of it.
const char* kSSLText =
    "A connection failure occurred: SSL problem (Possible causes may include a bad/expired/self-signed "
    "certificate, clock set to wrong date)";

// The outer domain, code and text are the same for each TLS failure checked here, so it is the
// status of the underlying error that tells a rejected certificate from, say, a closed handshake.
// The ASSERT lines leave this helper but not its caller: a test goes on after a failure in here.
void expectSSLFailure(const ns::Ref<ZRHTTPRequest>& r, long osStatus) {
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->domain(), kZRHTTPRequestErrorDomain);
    EXPECT_EQ(r->error()->code(), ZRConnectionFailureErrorType);
    EXPECT_EQ(r->error()->localizedDescription(), kSSLText);
    auto under = r->error()->underlyingError();
    ASSERT_TRUE(under);
    EXPECT_EQ(under->domain(), cfnet::kErrorDomainOSStatus);
    EXPECT_EQ(under->code(), osStatus) << under->localizedDescription();
}

class SecureTransportTest : public RequestTest {
  protected:
    // The extra roots are set through a free function and outlive the fixture object. Without this
    // reset, a root trusted by one test would still be trusted in the next.
    void TearDown() override { cfnet::setAdditionalTrustedRoots({}); }

    ns::Ref<ZRHTTPRequest> get(const std::string& address, bool validates = true) {
        auto r = ZRHTTPRequest::requestWithURL(url(address));
        r->setValidatesSecureCertificate(validates);
        // Handshakes under a sanitizer with many tests at once take seconds.
        r->setTimeOutSeconds(20);
        return run(r, std::make_shared<Recorder>(), 40);
    }
};

// The returned server is already started, so callers can ask for its url at once; some still add
// routes of their own afterwards. With a clientCA the server demands a client certificate that
// verifies against it, and /hello then answers "subject by issuer" in place of "hello". The caller
// owns the server, which goes away with the test.
std::unique_ptr<fakes::FakeServer> secureServer(const Pair& pair, const std::string& clientCA = {}) {
    auto s = std::make_unique<fakes::FakeServer>(fakes::FakeServer::TLSOptions{pair.certFile, pair.keyFile, clientCA});
    s->get("/hello", [](const fakes::RecordedRequest& q) {
        return fakes::Response::text(q.clientSubject.empty() ? "hello" : q.clientSubject + " by " + q.clientIssuer);
    });
    s->start();
    return s;
}

}  // namespace

TEST_F(SecureTransportTest, ServerCertificatesAreCheckedUnlessTheRequestSaysNot) {
    struct Case {
        const char* name;
        Pair pair;
        bool trustRoot;
        bool validSecure;  // passes the checks
    } cases[] = {
        {"trusted root", pki().server(), true, true},
        {"root nobody trusts", pki().server(), false, false},
        {"issued by a stranger", pki().unknownRoot(), true, false},
        {"expired", pki().expired(), true, false},
        {"wrong host name", pki().wrongHost(), true, false},
    };
    // Each case gets its own server, so no connection kept from an earlier case can answer for it.
    // "issued by a stranger" runs with the test root trusted, which shows that trusting one root
    // does not let in certificates from another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trustTestRoot(c.trustRoot);
        auto s = secureServer(c.pair);
        for (bool validates : {true, false}) {
            SCOPED_TRACE(validates ? "validating" : "not validating");
            auto r = get(s->url("/hello"), validates);
            // For "expired" the validating pass takes the else branch, and the pass without
            // validation expects "hello" from the same server. For "trusted root" both passes
            // expect "hello".
            if (c.validSecure || !validates) {
                // The streamed message is evaluated only when the expectation fails, so error() is
                // not null where it is dereferenced. The same holds for the other checks of this
                // form.
                EXPECT_FALSE(r->error()) << r->error()->localizedDescription();
                EXPECT_EQ(r->responseString(), "hello");
            } else {
                expectSSLFailure(r, cfnet::kSSLErrorCertificateRejected);
            }
        }
    }
}

TEST_F(SecureTransportTest, ConnectionsMadeUnderOtherTrustedRootsAreNotReused) {
    auto s = secureServer(pki().server());
    struct Step {
        const char* name;
        bool trustRoot;
        bool passes;
        std::size_t connections;  // that the served requests came on, after the step
    } steps[] = {
        {"trusted", true, true, 1},
        {"still trusted: the kept connection", true, true, 1},
        {"withdrawn", false, false, 1},
        {"trusted again", true, true, 2},
    };
    // The first step opens connection 1, and the second uses it again although the same root was
    // set anew in between. In the third the kept connection would still have answered, so the
    // failure shows it was passed over; the refused handshake carried no request and the count
    // stays 1. The fourth step trusts the root again but comes on a new connection, which makes 2.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        trustTestRoot(step.trustRoot);
        auto r = get(s->url("/hello"));
        if (step.passes) {
            EXPECT_FALSE(r->error()) << r->error()->localizedDescription();
            EXPECT_EQ(r->responseString(), "hello");
        } else {
            expectSSLFailure(r, cfnet::kSSLErrorCertificateRejected);
        }
        EXPECT_EQ(s->connectionCount(), step.connections);
    }
}

TEST_F(SecureTransportTest, TheClientChainReachesTheServer) {
    trustTestRoot(true);
    // The server is given just the root as its client CA, while the client's leaf is issued by the
    // intermediate. The server can link the two only if the client sends the intermediate along.
    auto s = secureServer(pki().server(), pki().rootFile());
    auto r = ZRHTTPRequest::requestWithURL(url(s->url("/hello")));
    r->setClientCertificateIdentity(identityOf(pki().client()));
    r->setClientCertificates({certificateFile(pki().intermediateFile())});
    run(r, std::make_shared<Recorder>());
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    ASSERT_EQ(s->requestCount(), 1u);
    auto seen = s->requests()[0];
    EXPECT_NE(seen.clientSubject.find("CN=fake client"), std::string::npos) << seen.clientSubject;
    EXPECT_NE(seen.clientIssuer.find("CN=Fake Intermediate CA"), std::string::npos) << seen.clientIssuer;
    // The chain the server records holds the further certificate and not the leaf, which is
    // reported through clientSubject and clientIssuer.
    ASSERT_EQ(seen.clientChain.size(), 1u);
    EXPECT_NE(seen.clientChain[0].find("CN=Fake Intermediate CA"), std::string::npos);

    // Without its intermediate the leaf does not verify at the server, and without any identity the
    // server refuses the handshake.
    struct Case {
        const char* name;
        bool identity;
    } cases[] = {{"leaf alone", true}, {"no identity", false}};
    // These requests go to the server that has just accepted the full chain. If either were sent
    // on the connection kept from that request it would succeed, so the errors also show that a
    // connection is not shared between different client identities.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bare = ZRHTTPRequest::requestWithURL(url(s->url("/hello")));
        if (c.identity) bare->setClientCertificateIdentity(identityOf(pki().client()));
        run(bare, std::make_shared<Recorder>());
        ASSERT_TRUE(bare->error());
        EXPECT_EQ(bare->error()->code(), ZRConnectionFailureErrorType);
    }
    // Still the one request from the first part: neither of the refused ones got as far as a
    // handler.
    EXPECT_EQ(s->requestCount(), 1u);
}

TEST_F(SecureTransportTest, AnIdentityThatCannotBeSentFailsBeforeConnecting) {
    // Nothing listens in a way that could answer: the count of accepted connections shows that none was made.
    fakes::RawServer listener([](fakes::RawConnection& c) { c.hold(); });
    listener.start();
    auto client = identityOf(pki().client());
    // A valid key that belongs to the server's certificate, so in "another key" both halves can be
    // read but do not match each other.
    auto otherKey = identityOf(pki().server())->privateKeyPEM;
    struct Case {
        const char* name;
        cfnet::Identity identity;
        std::vector<std::shared_ptr<cfnet::Certificate>> further;
        long osStatus;
    } cases[] = {
        {"no key", {client->certificatePEM, ""}, {}, cfnet::kSSLErrorGeneric},
        {"not a certificate",
         {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", client->privateKeyPEM},
         {},
         cfnet::kSSLErrorGeneric},
        {"another key", {client->certificatePEM, otherKey}, {}, cfnet::kSSLErrorGeneric},
        {"further certificate is junk",
         *client,
         {std::make_shared<cfnet::Certificate>(cfnet::Certificate{"junk"})},
         cfnet::kSSLErrorGeneric},
        {"chain skips the intermediate",
         *client,
         {certificateFile(pki().rootFile())},
         cfnet::kSSLErrorCertificateRejected},
    };
    // The first four cases fail with the general status because the identity or a further
    // certificate cannot be used as given. In the last one each piece is readable, but the leaf
    // was issued by the intermediate and not by the root sent with it, so the chain does not link
    // up and the status is the one for a rejected certificate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ZRHTTPRequest::requestWithURL(url("https://127.0.0.1:" + std::to_string(listener.port()) + "/"));
        r->setClientCertificateIdentity(std::make_shared<cfnet::Identity>(c.identity));
        r->setClientCertificates(c.further);
        run(r, std::make_shared<Recorder>());
        expectSSLFailure(r, c.osStatus);
    }
    EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(SecureTransportTest, AnIdentityFromAPKCS12FileIsSent) {
    trustTestRoot(true);
    auto s = secureServer(pki().server(), pki().rootFile());
    cfnet::PKCS12Contents contents;
    // A null result means success, and contents then holds the identity and the certificates that
    // came with it. Both are handed to the request, since the leaf alone is refused by a server
    // that knows just the root.
    ASSERT_FALSE(cfnet::importPKCS12(fakes::TestCertificates::read(pki().clientPKCS12File()),
                                     fakes::TestCertificates::clientPKCS12Password(), contents));
    auto r = ZRHTTPRequest::requestWithURL(url(s->url("/hello")));
    r->setClientCertificateIdentity(contents.identity);
    r->setClientCertificates(contents.certificates);
    run(r, std::make_shared<Recorder>());
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    // /hello puts " by " straight after the subject, so this match needs the common name to be the
    // last part of the subject.
    EXPECT_NE(r->responseString()->find("CN=fake client by"), std::string::npos);
}

TEST_F(SecureTransportTest, RedirectsCrossBetweenHttpAndHttps) {
    trustTestRoot(true);
    // The path is http /start, https /to-plain, http /end. The handlers capture the servers by
    // reference and build the addresses when a request arrives, so it does not matter that the
    // routes are added before the plain server is started.
    auto s = secureServer(pki().server());
    s->get("/to-plain",
           [&](const fakes::RecordedRequest&) { return fakes::Response::redirect(302, server.url("/end")); });
    server.get("/start",
               [&](const fakes::RecordedRequest&) { return fakes::Response::redirect(302, s->url("/to-plain")); });
    server.get("/end", [](const fakes::RecordedRequest&) { return fakes::Response::text("done"); });
    server.start();
    auto r = get(server.url("/start"));
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    EXPECT_EQ(r->responseString(), "done");
    // After the redirects url() is the last address and not the one the request was made with.
    EXPECT_EQ(r->url()->absoluteString(), server.url("/end"));
    EXPECT_EQ(s->requestCount(), 1u);
}

TEST_F(SecureTransportTest, ASecureCookieGoesOnlyOverHttps) {
    trustTestRoot(true);
    auto s = secureServer(pki().server());
    s->get("/set", [](const fakes::RecordedRequest&) {
        return fakes::Response::text("").header("Set-Cookie", "token=abc; Path=/; Secure");
    });
    // Both /echo routes return the Cookie header they received, so the body shows what was sent,
    // and an empty body means no cookie came.
    s->get("/echo", [](const fakes::RecordedRequest& q) { return fakes::Response::text(q.header("Cookie")); });
    server.get("/echo", [](const fakes::RecordedRequest& q) { return fakes::Response::text(q.header("Cookie")); });
    server.start();
    // This has to come first, as it stores the cookie that the later requests, each a new object,
    // draw on. Cookies are not kept apart by port, so the plain server would receive this one too
    // if it were not marked Secure.
    ASSERT_FALSE(get(s->url("/set"))->error());
    EXPECT_EQ(get(s->url("/echo"))->responseString(), "token=abc");
    // The plain server is on the same host.
    EXPECT_EQ(get(server.url("/echo"))->responseString(), "");
}

TEST_F(SecureTransportTest, HostileHandshakesEndWithASecureTransportError) {
    // A TLS record header that promises 64 bytes, two of them, then the connection closes.
    fakes::RawServer truncated([](fakes::RawConnection& c) { c.send(std::string("\x16\x03\x03\x00\x40\x02\x00", 7)); });
    // The length 7 is passed with the bytes above because they contain a zero: without it the
    // string would end after the first three.
    truncated.start();
    auto r = get("https://127.0.0.1:" + std::to_string(truncated.port()) + "/");
    expectSSLFailure(r, cfnet::kSSLErrorClosedDuringHandshake);

    // A leaf that comes with fifty unrelated certificates: refused when checked, and whatever
    // happens unchecked, the request ends.
    auto s = secureServer(pki().longChain(50));
    expectSSLFailure(get(s->url("/hello")), cfnet::kSSLErrorCertificateRejected);
    auto unchecked = get(s->url("/hello"), false);
    // Either outcome will do. What counts is that get() returned at all.
    EXPECT_TRUE(unchecked->error() || unchecked->responseString() == "hello");
}

TEST_F(SecureTransportTest, TheCacheKeepsHttpsAnswersUnderTheirHttpsAddress) {
    trustTestRoot(true);
    auto s = secureServer(pki().server());
    // The quotes are part of the tag, so they appear in the header comparison as well as in the
    // reply.
    s->get("/doc", [](const fakes::RecordedRequest& q) {
        if (q.header("If-None-Match") == "\"d\"") return fakes::Response::notModified("\"d\"");
        return fakes::Response::text("secure body").header("ETag", "\"d\"");
    });
    auto cache = std::make_shared<ZRDownloadCache>();
    ASSERT_EQ(cache->setStoragePath(ns::cachesDirectory() + "/SecureCache"), nullptr);
    // The policy makes the request ask the server even when a copy is stored. The first fetch gets
    // the body and its tag; the second sends the tag back, is answered with "not modified" and
    // takes the body from the cache.
    auto fetch = [&] {
        auto r = ZRHTTPRequest::requestWithURL(url(s->url("/doc")), cache, ZRAskServerIfModifiedCachePolicy);
        r->setTimeOutSeconds(20);
        return run(r, std::make_shared<Recorder>(), 40);
    };
    ASSERT_FALSE(fetch()->error());
    EXPECT_TRUE(cache->cachedResponseHeadersForURL(url(s->url("/doc"))));
    std::string plain = "http" + s->url("/doc").substr(5);
    EXPECT_FALSE(cache->cachedResponseHeadersForURL(url(plain)));
    auto again = fetch();
    EXPECT_TRUE(again->didUseCachedResponse());
    EXPECT_EQ(again->responseString(), "secure body");
    // An ASSERT, because the next line indexes the second request. Two requests also show that the
    // cached answer was checked with the server and not served blindly.
    ASSERT_EQ(s->requestCount(), 2u);
    EXPECT_EQ(s->requests()[1].header("If-None-Match"), "\"d\"");
}
