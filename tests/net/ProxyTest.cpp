// Proxies: explicit, from the settings, from PAC scripts (served, local, looping), SOCKS5 and
// CONNECT through the relay, proxy authentication.
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "RequestFixture.h"
#include "fakes/kit/TestCertificates.h"
#include "fakes/net/HTTPProxy.h"
#include "fakes/net/Relay.h"
#include "platform/cfnet/Authentication.h"
#include "platform/cfnet/Certificates.h"
#include "platform/cfnet/ProxySettings.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace {

// Sends requests to a local server by way of proxies that log what they carry, and reads from
// those logs which route was taken. ProxyTest resets the shared settings and credentials, then
// starts a plain server and an HTTP proxy. A test names a proxy on the request, in the settings,
// in the environment or in pacScript, runs the request, and compares its answer or error with the
// proxy's log. TunnelTest adds a TLS server and a relay for CONNECT. Its relay is started by the
// test itself, after the relay's authentication has been chosen.
class ProxyTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        // Session credentials and system settings outlive a single request, so both are emptied
        // before a test starts. Otherwise a password accepted in one test could answer the proxy's
        // challenge in the next.
        ZRHTTPRequest::clearSessionCredentialsStores();
        cfnet::setSystemProxySettings(ns::Dictionary::dictionary());
        server.get("/hello", [](const fakes::RecordedRequest&) { return fakes::Response::text("hello"); });
        // "/to/HOST" redirects to "/hello" on that host.
        server.get("/to/*", [this](const fakes::RecordedRequest& q) {
            return fakes::Response::redirect(302, origin(q.path.substr(4)) + "/hello");
        });
        // The handler captures the fixture and not the text, so it serves whatever pacScript holds
        // when the script is asked for. A test can therefore set the script after SetUp has
        // started the server.
        server.get("/pac", [this](const fakes::RecordedRequest&) { return fakes::Response::text(pacScript); });
        server.get("/slowpac", [this](const fakes::RecordedRequest&) {
            auto r = fakes::Response::text(pacScript);
            r.delayBeforeHeaders = std::chrono::milliseconds(3000);
            return r;
        });
        // Far slower than any request's time-out here: only the time-out ends its download.
        server.get("/slowerpac", [this](const fakes::RecordedRequest&) {
            auto r = fakes::Response::text(pacScript);
            r.delayBeforeHeaders = std::chrono::milliseconds(20000);
            return r;
        });
        server.start();
        proxy.start();
    }
    void TearDown() override {
        // Settings made by a test name the port of its own proxy, which goes away with the
        // fixture, so they must not reach the next test.
        cfnet::setSystemProxySettings(ns::Dictionary::dictionary());
        // The handlers read pacScript, which goes before the base fixture's server does: a request
        // still being served (the slow script's) must be over first.
        server.stop();
    }

    std::string origin(const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(server.port());
    }

    fakes::HTTPProxy proxy;
    // Read by the server's handlers while a request is served. Set it before starting a request
    // that fetches it, and leave it unchanged until that request is over.
    std::string pacScript;
};

TEST_F(ProxyTest, AnExplicitProxyCarriesTheRequest) {
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    r->setProxyHost(std::string("127.0.0.1"));
    r->setProxyPort(proxy.port());
    run(r, std::make_shared<Recorder>());
    EXPECT_EQ(r->responseString().value_or(""), "hello");
    ASSERT_EQ(proxy.log().size(), 1u);
    // The proxy logs the full address, scheme, host and port included, since that is what a client
    // sends to an HTTP proxy in place of a bare path.
    EXPECT_EQ(proxy.log()[0], origin() + "/hello");
    // Named without a type, it is an HTTP proxy, and the request says so.
    EXPECT_EQ(r->proxyType(), cfnet::kProxyTypeHTTP);
}

TEST_F(ProxyTest, SystemSettingsNameTheProxy) {
    // The request itself names no proxy here. The enable flag, host and port come from the
    // settings alone, and the proxy's port can afterwards be read back from the request.
    auto settings = ns::MutableDictionary::dictionary();
    settings->setObject(ns::num(1), ns::str(cfnet::kHTTPEnable));
    settings->setObject(ns::str("127.0.0.1"), ns::str(cfnet::kHTTPProxy));
    settings->setObject(ns::num(proxy.port()), ns::str(cfnet::kHTTPPort));
    cfnet::setSystemProxySettings(settings);
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    run(r, std::make_shared<Recorder>());
    EXPECT_EQ(r->responseString().value_or(""), "hello");
    EXPECT_EQ(proxy.log().size(), 1u);
    EXPECT_EQ(r->proxyPort(), proxy.port());
}

TEST_F(ProxyTest, EnvironmentVariablesServeWhenNothingIsConfigured) {
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port()) + "/").c_str(), 1);
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    run(r, std::make_shared<Recorder>());
    ::setenv("no_proxy", "127.0.0.1", 1);
    auto exempt = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    run(exempt, std::make_shared<Recorder>());
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    EXPECT_EQ(r->responseString().value_or(""), "hello");
    EXPECT_EQ(exempt->responseString().value_or(""), "hello");
    // Both requests get the same "hello", so the answers can't tell the routes apart. The single
    // log entry does: the first request was carried, and the one made under no_proxy went direct.
    EXPECT_EQ(proxy.log().size(), 1u);
}

// The environment's choice is kept between requests: it must follow each request's host and every
// change of the variables, in either direction.
TEST_F(ProxyTest, TheEnvironmentsChoiceFollowsTheHostAndTheVariables) {
    ::setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    ::setenv("no_proxy", "localhost", 1);
    // One request of a sequence whose order matters. A variable taken away in one step stays away
    // in the later ones, so the last step runs with neither http_proxy nor no_proxy set.
    struct Step {
        const char* host;
        const char* unset;  // a variable taken away before the request
        bool proxied;
    };
    for (const Step& s :
         {Step{"127.0.0.1", nullptr, true}, Step{"localhost", nullptr, false}, Step{"127.0.0.1", nullptr, true},
          Step{"localhost", "no_proxy", true}, Step{"127.0.0.1", "http_proxy", false}}) {
        // Taken away before the request is made, with no other notice to the code under test, so a
        // choice kept from the previous step has to be dropped on the strength of the variables
        // themselves.
        if (s.unset) ::unsetenv(s.unset);
        auto r = ZRHTTPRequest::requestWithURL(url(origin(s.host) + "/hello"));
        run(r, std::make_shared<Recorder>());
        std::string step = std::string(s.host) + (s.unset ? std::string(" without ") + s.unset : "");
        EXPECT_EQ(r->responseString().value_or(""), "hello") << step;
        // A request that went direct must show no proxy host at all, although the step before it
        // may have used one.
        EXPECT_EQ(r->proxyHost().has_value(), s.proxied) << step;
    }
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    // Steps one, three and four are carried. Step two is exempt through no_proxy, and step five
    // finds no http_proxy.
    EXPECT_EQ(proxy.log().size(), 3u);
}

TEST_F(ProxyTest, APACScriptPicksTheProxyByHost) {
    pacScript =
        "function FindProxyForURL(url, host) {\n"
        "  if (host == '127.0.0.1') return 'PROXY 127.0.0.1:" +
        std::to_string(proxy.port()) +
        "; DIRECT';\n"
        "  return 'DIRECT';\n}\n";
    // The same script answers differently for two names of the same server, so the route can
    // depend on nothing but the host passed to it.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        auto r = ZRHTTPRequest::requestWithURL(url(origin(host) + "/hello"));
        r->setPACurl(url(origin() + "/pac"));
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(r->responseString().value_or(""), "hello") << host;
    }
    // One entry for two requests and their scripts: the localhost request went direct, and
    // fetching "/pac" did not pass through the proxy either.
    ASSERT_EQ(proxy.log().size(), 1u);
    EXPECT_EQ(proxy.log()[0], origin() + "/hello");
    // The shared queue is one wider while a script downloads, 5 instead of 4, as the cancelling
    // tests below wait to see. Back at 4, the extra place has been returned.
    EXPECT_EQ(ZRHTTPRequest::sharedQueue()->maxConcurrentOperationCount(), 4);
}

// The proxy a script chose for one host is not carried to another by a redirect: the script is asked
// again for the new address.
TEST_F(ProxyTest, ARedirectAsksTheScriptAgainForItsNewHost) {
    pacScript =
        "function FindProxyForURL(url, host) {\n"
        "  if (host == '127.0.0.1') return 'PROXY 127.0.0.1:" +
        std::to_string(proxy.port()) +
        "';\n"
        "  return 'DIRECT';\n}\n";
    struct Case {
        const char* from;
        const char* to;
        std::string proxied;  // what the proxy carried
    } cases[] = {{"127.0.0.1", "localhost", origin() + "/to/localhost"},
                 {"localhost", "127.0.0.1", origin() + "/hello"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The proxy and its log are shared by both cases, so each one counts from where the log
        // stood. Exactly one more entry means that one of the two hops went through the proxy and
        // the other did not.
        size_t before = proxy.log().size();
        auto r = ZRHTTPRequest::requestWithURL(url(origin(c.from) + "/to/" + c.to));
        r->setPACurl(url(origin() + "/pac"));
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(r->responseString().value_or(""), "hello");
        ASSERT_EQ(proxy.log().size(), before + 1);
        EXPECT_EQ(proxy.log().back(), c.proxied);
    }
}

TEST_F(ProxyTest, APACAddressFromTheSettingsIsFetchedAndRun) {
    pacScript = "function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "'; }";
    auto settings = ns::MutableDictionary::dictionary();
    settings->setObject(ns::num(1), ns::str(cfnet::kProxyAutoConfigEnable));
    settings->setObject(ns::str(origin() + "/pac"), ns::str(cfnet::kProxyAutoConfigURLString));
    cfnet::setSystemProxySettings(settings);
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    run(r, std::make_shared<Recorder>());
    EXPECT_EQ(r->responseString().value_or(""), "hello");
    // This script names the proxy for every address, yet only the request is logged: its own
    // download is not sent through a proxy.
    EXPECT_EQ(proxy.log().size(), 1u);
}

struct FallbackCase {
    const char* name;
    const char* script;
    const char* pacPath;  // on the fake server, or "file" for a local file, or a full address
};

class PACFallback : public ProxyTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(PACFallback, AFailingScriptMeansDirect) {
    // Resolves pacPath in three ways: "file" writes the script to disk and uses a file address, a
    // leading slash is put behind the fake server's origin, and anything else, such as the ftp
    // address, is used as it stands.
    const auto& c = GetParam();
    pacScript = c.script;
    std::string pac = c.pacPath;
    std::string file;
    if (pac == "file") {
        // Named for this process and case: the suite's processes run side by side.
        file = ::testing::TempDir() + "proxy-" + std::to_string(::getpid()) + "-" + c.name + ".pac";
        std::ofstream(file) << pacScript;
        pac = "file://" + file;
    } else if (pac[0] == '/') {
        pac = origin() + pac;
    }
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    r->setPACurl(url(pac));
    // Short enough to cut a looping or slow script well inside the bound below, long enough for the request
    // itself under the thread checker's load: a looping or slow script spends one time-out, the direct
    // request gets a second, and its server thread may stall a second or more the first time the thread
    // checker looks at the server library's shared state.
    const double timeOut = 3;
    r->setTimeOutSeconds(timeOut);
    double start = ns::Clock::realNow();
    // The limit handed to run is 16 seconds, well past the 7 allowed below, so a request that is
    // too slow still gets to finish and is reported with its case name by the time check.
    run(r, std::make_shared<Recorder>(), 2 * timeOut + 10);
    EXPECT_LT(ns::Clock::realNow() - start, 2 * timeOut + 1) << c.name;
    // A script that fails must cost the request nothing but time: it still ends with the server's
    // answer, and the script's failure does not become the request's error.
    EXPECT_EQ(r->responseString().value_or(""), "hello")
        << c.name << ": " << (r->error() ? r->error()->localizedDescription() : std::string("no error"));
    EXPECT_FALSE(r->proxyHost()) << c.name;
    EXPECT_TRUE(proxy.log().empty()) << c.name;
    if (!file.empty()) std::remove(file.c_str());
}

// Some scripts fail while running or give no usable answer, some can't be fetched in time or at
// all, and two plainly answer DIRECT as a comparison. LocalFileLooping has no download to time
// out, so there the limit has to stop the running script itself.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PACFallback,
    ::testing::Values(FallbackCase{"Looping", "function FindProxyForURL(u, h) { for (;;) {} }", "/pac"},
                      FallbackCase{"Throwing", "function FindProxyForURL(u, h) { throw 'x'; }", "/pac"},
                      FallbackCase{"Garbage", "function FindProxyForURL(u, h) { return 'nonsense'; }", "/pac"},
                      FallbackCase{"NotAScript", "<html>gateway page</html>", "/pac"},
                      FallbackCase{"Missing", "", "/absent.pac"},
                      FallbackCase{"SlowDownload", "function FindProxyForURL(u, h) { return 'DIRECT'; }", "/slowerpac"},
                      FallbackCase{"Direct", "function FindProxyForURL(u, h) { return 'DIRECT'; }", "/pac"},
                      FallbackCase{"LocalFileDirect", "function FindProxyForURL(u, h) { return 'DIRECT'; }", "file"},
                      FallbackCase{"LocalFileLooping", "function FindProxyForURL(u, h) { while (1) {} }", "file"},
                      FallbackCase{"OtherScheme", "", "ftp://127.0.0.1/proxy.pac"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyTest, ALocalPACFileNamesTheProxy) {
    std::string file = ::testing::TempDir() + "named-" + std::to_string(::getpid()) + ".pac";
    std::ofstream(file) << "function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" << proxy.port() << "'; }";
    // A time-out of 0 is no time-out: the file is read whole, not abandoned at once.
    for (double timeOut : {10.0, 0.0}) {
        SCOPED_TRACE(timeOut);
        // Both rounds use the same proxy, so the log is compared with its length before the round.
        size_t before = proxy.log().size();
        auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
        r->setPACurl(ns::URL::fileURLWithPath(file));
        r->setTimeOutSeconds(timeOut);
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(r->responseString().value_or(""), "hello");
        EXPECT_EQ(proxy.log().size(), before + 1);
    }
    std::remove(file.c_str());
}

TEST_F(ProxyTest, CancellingWhileTheScriptDownloadsGivesTheQueueWidthBack) {
    pacScript = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    r->setPACurl(url(origin() + "/slowpac"));
    auto rec = std::make_shared<Recorder>();
    r->setDelegate(rec);
    r->startAsynchronous();
    // A width of 5 shows that the script's download is under way. Cancelling before that would
    // prove nothing about giving the place back.
    ASSERT_TRUE(spinUntil([&] { return ZRHTTPRequest::sharedQueue()->maxConcurrentOperationCount() == 5; }));
    // Lets go of the delegate as well as cancelling, so the recorder must hear of no ending, not
    // even a cancelled one. The next test uses plain cancel, where the delegate is told.
    r->clearDelegatesAndCancel();
    EXPECT_TRUE(spinUntil([&] { return ZRHTTPRequest::sharedQueue()->maxConcurrentOperationCount() == 4; }, 10));
    EXPECT_EQ(rec->endings(), 0);
}

// The script's download stops with the request it was for: it holds no slot of the queue afterwards.
TEST_F(ProxyTest, CancellingARequestStopsItsScriptDownload) {
    pacScript = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    r->setPACurl(url(origin() + "/slowerpac"));
    r->setTimeOutSeconds(60);  // the script's download would wait for the server's 20 seconds
    auto rec = std::make_shared<Recorder>();
    r->setDelegate(rec);
    r->startAsynchronous();
    auto queue = ZRHTTPRequest::sharedQueue();
    ASSERT_TRUE(spinUntil([&] { return queue->maxConcurrentOperationCount() == 5; }));
    // Waits until the script's request has reached the server, so that the cancel meets a download
    // already waiting for its answer and not one still about to start.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    r->cancel();
    ASSERT_TRUE(spinUntil([&] { return rec->endings() == 1; }));
    EXPECT_EQ(errorCode(r), ZRRequestCancelledErrorType);
    // The 8 seconds lie far below the server's 20 second delay and the request's 60 second
    // time-out. Neither of those can empty the queue in time, so passing means the cancel itself
    // stopped the download.
    EXPECT_TRUE(
        spinUntil([&] { return queue->operationCount() == 0 && queue->maxConcurrentOperationCount() == 4; }, 8));
}

// A 407 is answered with the request's proxy name and password. With wrong ones, or none, the
// request ends in an authentication error.
TEST_F(ProxyTest, ProxyCredentialsAnswerA407) {
    proxy.requireBasic("pat", "pw");
    struct Case {
        const char* user;
        const char* password;
        long code;
    };
    for (const Case& c : {Case{"pat", "pw", 0}, Case{"pat", "bad", ZRAuthenticationErrorType},
                          Case{nullptr, nullptr, ZRAuthenticationErrorType}}) {
        // The first case leaves accepted credentials behind. Without this, the case with no name
        // could be let in by them and not fail.
        ZRHTTPRequest::clearSessionCredentialsStores();
        auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
        r->setProxyHost(std::string("127.0.0.1"));
        r->setProxyPort(proxy.port());
        if (c.user) {
            r->setProxyUsername(std::string(c.user));
            r->setProxyPassword(std::string(c.password));
        }
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(errorCode(r), c.code) << (c.password ? c.password : "none");
        if (!c.code) {
            EXPECT_EQ(r->responseString().value_or(""), "hello");
        }
    }
}

TEST_F(ProxyTest, SOCKS5RelayCarriesTheRequest) {
    fakes::Relay relay;
    relay.start();
    auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
    r->setProxyHost(std::string("127.0.0.1"));
    r->setProxyPort(relay.port());
    // The type has to be given: a proxy named by host and port alone is taken for an HTTP proxy,
    // which would not speak the SOCKS handshake the relay logs.
    r->setProxyType(std::string(cfnet::kProxyTypeSOCKS));
    run(r, std::make_shared<Recorder>());
    EXPECT_EQ(r->responseString().value_or(""), "hello");
    ASSERT_EQ(relay.log().size(), 1u);
    EXPECT_EQ(relay.log()[0], "SOCKS 127.0.0.1:" + std::to_string(server.port()));
    relay.stop();
}

TEST_F(ProxyTest, ARelayThatClosesMidHandshakeFailsTheRequestPromptly) {
    fakes::Relay relay;
    relay.setCloseMidHandshake(true);
    relay.start();
    for (const char* type : {cfnet::kProxyTypeSOCKS, cfnet::kProxyTypeHTTPS}) {
        // A CONNECT handshake takes place for https addresses only, so that type gets one. It
        // points at the plain server's port, which does no harm because the relay closes before
        // any TLS could begin.
        auto r = ZRHTTPRequest::requestWithURL(url(std::string(type) == cfnet::kProxyTypeSOCKS
                                                       ? origin() + "/hello"
                                                       : "https://127.0.0.1:" + std::to_string(server.port()) + "/"));
        r->setProxyHost(std::string("127.0.0.1"));
        r->setProxyPort(relay.port());
        r->setProxyType(std::string(type));
        r->setTimeOutSeconds(3);
        auto rec = std::make_shared<Recorder>();
        run(r, rec);
        EXPECT_EQ(rec->failed, 1) << type;
        // The code is what shows promptness: had the request merely waited out its 3 seconds, it
        // would have ended as timed out and not as a connection failure.
        EXPECT_EQ(errorCode(r), ZRConnectionFailureErrorType) << type;
    }
    relay.stop();
}

}  // namespace

// https through a CONNECT tunnel: the proxy's 407 to the CONNECT is answered like any proxy challenge.
class TunnelTest : public ProxyTest {
  protected:
    void SetUp() override {
        ProxyTest::SetUp();
        // The TLS server uses a certificate from the test's own pki, so its root has to be trusted
        // before a request can complete the handshake. TearDown takes it away again.
        cfnet::setAdditionalTrustedRoots({cfnet::Certificate{fakes::TestCertificates::read(pki.rootFile())}});
        // Proxy credentials belong to the CONNECT and must not travel on to the server inside the
        // tunnel. If they do, the answer is "leaked", so every check for "secure hello" in these
        // tests also covers that.
        secure.get("/hello", [](const fakes::RecordedRequest& q) {
            return fakes::Response::text(q.hasHeader("Proxy-Authorization") ? "leaked" : "secure hello");
        });
        secure.start();
    }
    void TearDown() override {
        cfnet::setAdditionalTrustedRoots({});
        ProxyTest::TearDown();
    }

    // Runs one https request through the fixture's relay, which must have been started, and
    // returns the request for its error and answer to be read. A user needs a password with it,
    // since both are made into strings. With freshConnection the request does not take part in
    // keeping connections, so it opens a tunnel of its own.
    ns::Ref<ZRHTTPRequest> throughRelay(const char* user = nullptr, const char* password = nullptr,
                                        bool freshConnection = false) {
        auto r = ZRHTTPRequest::requestWithURL(url(secure.url("/hello")));
        if (freshConnection) r->setShouldAttemptPersistentConnection(false);
        r->setProxyHost(std::string("127.0.0.1"));
        r->setProxyPort(relay.port());
        r->setTimeOutSeconds(20);  // a handshake through the tunnel under a loaded sanitizer's build
        if (user) {
            r->setProxyUsername(std::string(user));
            r->setProxyPassword(std::string(password));
        }
        return run(r, std::make_shared<Recorder>(), 40);
    }

    // Must stay declared before secure: members are built in the order of declaration, and
    // secure's initializer reads the certificate and key files from pki.
    fakes::TestCertificates pki;
    fakes::FakeServer secure{fakes::FakeServer::TLSOptions{pki.server().certFile, pki.server().keyFile, ""}};
    fakes::Relay relay;
};

TEST_F(TunnelTest, ProxyCredentialsOpenTheTunnel) {
    relay.requireBasic("pat", "pw");
    relay.start();
    std::string connect = "CONNECT 127.0.0.1:" + std::to_string(secure.port());
    // The cases build on each other and the credential stores are deliberately not cleared between
    // them. "right" leaves behind an open tunnel and accepted credentials. The next case uses that
    // tunnel and so logs no CONNECT at all. The last one opens a new tunnel and sends the kept
    // credentials at once, so no 407 comes first.
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        bool freshConnection;
        long code;
        std::vector<std::string> log;
    } cases[] = {
        {"none", nullptr, nullptr, false, ZRAuthenticationErrorType, {connect + " 407"}},
        {"wrong", "pat", "bad", false, ZRAuthenticationErrorType, {connect + " 407", connect + " 407"}},
        {"right", "pat", "pw", false, 0, {connect + " 407", connect}},
        {"the kept tunnel", nullptr, nullptr, false, 0, {}},
        {"a new tunnel with the session's credentials", nullptr, nullptr, true, 0, {connect}},
    };
    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = throughRelay(c.user, c.password, c.freshConnection);
        EXPECT_EQ(errorCode(r), c.code);
        if (!c.code) {
            EXPECT_EQ(r->responseString(), "secure hello");
        }
        auto log = relay.log();
        // Compares only the entries added by this case. For "wrong" these are two refusals, the
        // CONNECT without credentials and then the one with the bad password.
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(logged), log.end()), c.log);
        logged = log.size();
    }
}

TEST_F(TunnelTest, ABrokenTunnelEndsTheRequestWithinItsTimeOut) {
    // The error must name what went wrong. A closed tunnel is a connection failure, while an
    // answer whose headers never end leaves the request waiting until its time-out.
    struct Case {
        const char* name;
        bool closeTunnel, unended;
        long code;
    } cases[] = {
        {"tunnel closed at once", true, false, ZRConnectionFailureErrorType},
        {"CONNECT answer without its blank line", false, true, ZRRequestTimedOutErrorType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case breaks a relay of its own. The fixture's relay stays untouched for the closing
        // check that an ordinary tunnel still opens.
        fakes::Relay broken;
        broken.setCloseTunnel(c.closeTunnel);
        broken.setUnendedConnectAnswer(c.unended);
        broken.start();
        auto r = ZRHTTPRequest::requestWithURL(url(secure.url("/hello")));
        r->setProxyHost(std::string("127.0.0.1"));
        r->setProxyPort(broken.port());
        r->setTimeOutSeconds(5);  // a tunnel closed at once must fail as such before it, even under load
        auto started = ns::Clock::now();
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(errorCode(r), c.code);
        EXPECT_LT(ns::Clock::now() - started, 10.0);
        broken.stop();
    }
    // Other requests are not disturbed.
    relay.start();
    EXPECT_EQ(throughRelay()->responseString(), "secure hello");
}

// A proxy speaking NTLM (account CORP\alice): where the name, the domain and the password come from.
TEST_F(ProxyTest, NTLMProxyCredentialsAndTheirDomainFallbacks) {
    // The cases that succeed must all arrive at the account CORP\alice. The domain comes from the
    // proxy domain, from a prefix on the proxy user name or from the server's domain. In the
    // fourth case no proxy account is given, and the server's name and password stand in for it.
    struct Case {
        const char* name;
        const char *proxyUser, *proxyDomain, *user, *domain, *password;
        long code;
    } cases[] = {
        {"proxy domain", "alice", "CORP", nullptr, nullptr, "s3cret", 0},
        {"domain in the proxy user name", "CORP\\alice", nullptr, nullptr, nullptr, "s3cret", 0},
        {"the server's domain", "alice", nullptr, nullptr, "CORP", "s3cret", 0},
        {"the server's account", nullptr, nullptr, "CORP\\alice", nullptr, "s3cret", 0},
        {"wrong password", "alice", "CORP", nullptr, nullptr, "nope", ZRAuthenticationErrorType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZRHTTPRequest::clearSessionCredentialsStores();
        // A new proxy for each case starts with no recorded attempts and no connection already
        // authenticated by the case before.
        fakes::HTTPProxy ntlmProxy;
        ntlmProxy.requireNTLM({});
        ntlmProxy.start();
        auto r = ZRHTTPRequest::requestWithURL(url(origin() + "/hello"));
        r->setProxyHost(std::string("127.0.0.1"));
        r->setProxyPort(ntlmProxy.port());
        // Turns a null entry of the table into an absent value and not an empty string, so that
        // the fallback for something not set is what gets tested.
        auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
        if (c.proxyUser) {
            r->setProxyUsername(opt(c.proxyUser));
            r->setProxyPassword(opt(c.password));
        } else {
            r->setUsername(opt(c.user));
            r->setPassword(opt(c.password));
        }
        r->setProxyDomain(opt(c.proxyDomain));
        r->setDomain(opt(c.domain));
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(errorCode(r), c.code);
        // Checked for the wrong password too: the scheme the proxy asked for stays readable on a
        // request that failed.
        EXPECT_EQ(r->proxyAuthenticationScheme(), std::optional<std::string>(cfnet::kHTTPAuthenticationSchemeNTLM));
        if (!c.code) {
            EXPECT_EQ(r->responseString(), "hello");
        }
        auto attempts = ntlmProxy.ntlm()->attempts();
        ASSERT_FALSE(attempts.empty());
        // The last attempt counts, because a refused password may be tried more than once. Its
        // first part is the account as the proxy received it, its second whether it was accepted.
        EXPECT_EQ(attempts.back().first, "CORP\\alice");
        EXPECT_EQ(attempts.back().second, c.code == 0);
    }
}

TEST_F(TunnelTest, AnNTLMProxyOpensTheTunnelAfterItsHandshake) {
    relay.requireNTLM({});
    relay.start();
    // The right password needs one completed handshake. The wrong one is refused twice before the
    // request gives up, hence two false entries.
    struct Case {
        const char* name;
        const char* password;
        long code;
        std::vector<bool> attempts;
    } cases[] = {
        {"right", "s3cret", 0, {true}},
        {"wrong", "nope", ZRAuthenticationErrorType, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZRHTTPRequest::clearSessionCredentialsStores();
        std::size_t before = relay.ntlm()->attempts().size();
        // Asks for a fresh connection so that the second case can't slip through the tunnel opened
        // by the first. The stores are cleared above for the same reason: the good password must
        // not replace the bad one.
        auto r = throughRelay("CORP\\alice", c.password, true);
        EXPECT_EQ(errorCode(r), c.code);
        EXPECT_EQ(r->proxyAuthenticationScheme(), std::optional<std::string>(cfnet::kHTTPAuthenticationSchemeNTLM));
        if (!c.code) {
            EXPECT_EQ(r->responseString(), "secure hello");
        }
        std::vector<bool> seen;
        auto all = relay.ntlm()->attempts();
        // The relay serves both cases and keeps all their attempts, so the ones from before this
        // request are skipped and only the accepted flags of the new ones are compared.
        for (auto it = all.begin() + static_cast<long>(before); it != all.end(); ++it) seen.push_back(it->second);
        EXPECT_EQ(seen, c.attempts);
    }
}
