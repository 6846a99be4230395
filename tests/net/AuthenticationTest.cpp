// Challenges answered end to end against the fake authenticating endpoint.
#include <sys/stat.h>

#include <thread>

#include "RequestFixture.h"
#include "fakes/net/AuthEndpoint.h"
#include "net/ZRRequestHelpers.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/CredentialStorage.h"

namespace {

class AuthTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        ZRHTTPRequest::clearSessionCredentialsStores();
        endpoint.install(server);
        server.start();
    }
    fakes::AuthEndpoint endpoint;
};

struct AuthCase {
    const char* name;
    const char* path;
    const char* user;  // nullptr: none set
    const char* password;
    int status;          // 0: the request fails
    long errorCode;      // when it fails
    const char* scheme;  // accepted scheme when it succeeds
};

class AuthCases : public AuthTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthCases, AnswersOrFailsAsTheChallengeRequires) {
    const auto& c = GetParam();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url(c.path)));
    if (c.user) r->setUsername(std::string(c.user));
    if (c.password) r->setPassword(std::string(c.password));
    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    if (c.status) {
        EXPECT_EQ(rec->finished, 1);
        EXPECT_EQ(r->responseStatusCode(), c.status);
        ASSERT_EQ(endpoint.accepted().size(), 1u);
        EXPECT_EQ(endpoint.accepted()[0], c.scheme);
    } else {
        EXPECT_EQ(rec->failed, 1);
        EXPECT_EQ(errorCode(r), c.errorCode);
        EXPECT_TRUE(endpoint.accepted().empty());
    }
    spinFor(0.1);
    EXPECT_EQ(rec->endings(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, AuthCases,
    ::testing::Values(AuthCase{"Basic", "/basic", "alice", "s3cret", 200, 0, "Basic"},
                      AuthCase{"Digest", "/digest/a?b=c", "alice", "s3cret", 200, 0, "Digest"},
                      AuthCase{"BothPrefersDigest", "/both", "alice", "s3cret", 200, 0, "Digest"},
                      AuthCase{"StaleNonceRetried", "/stale", "alice", "s3cret", 200, 0, "Digest"},
                      AuthCase{"WrongPassword", "/basic", "alice", "nope", 0, ZRAuthenticationErrorType, ""},
                      AuthCase{"WrongDigestPassword", "/digest", "alice", "nope", 0, ZRAuthenticationErrorType, ""},
                      AuthCase{"NoCredentials", "/basic", nullptr, nullptr, 0, ZRAuthenticationErrorType, ""},
                      AuthCase{"NTLM", "/ntlm", "CORP\\alice", "s3cret", 200, 0, "NTLM"},
                      AuthCase{"WrongNTLMPassword", "/ntlm", "CORP\\alice", "nope", 0, ZRAuthenticationErrorType, ""},
                      AuthCase{"GarbageChallenge", "/garbage", "alice", "s3cret", 0,
                               ZRInternalErrorWhileApplyingCredentialsType, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthTest, CredentialsInTheAddressWinOverTheRequestsOwn) {
    std::string address = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/basic";
    auto r = ZRHTTPRequest::requestWithURL(url(address));
    r->setUsername(std::string("mallory"));
    r->setPassword(std::string("wrong"));
    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    EXPECT_EQ(r->responseStatusCode(), 200);
}

struct AskingDelegate : Recorder {
    int asked = 0;
    const char* password = "s3cret";
    bool cancel = false;
    bool respondsToSelector(const ns::Selector& s) const override {
        return s == "authenticationNeededForRequest:" || Recorder::respondsToSelector(s);
    }
    void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& a) override {
        if (s != "authenticationNeededForRequest:") return Recorder::performSelector(s, r, a);
        ++asked;
        EXPECT_TRUE(ns::Thread::isMainThread());
        if (cancel) return r->cancelAuthentication();
        r->setUsername(std::string("alice"));
        r->setPassword(std::string(password));
        r->retryUsingSuppliedCredentials();
    }
};

TEST_F(AuthTest, TheDelegateIsAskedOnceAndItsAnswerResumesTheRequest) {
    struct Case {
        const char* name;
        bool cancel;
        int status;
        long code;
    };
    for (const Case& c : {Case{"answers", false, 200, 0}, Case{"cancels", true, 0, ZRAuthenticationErrorType}}) {
        ZRHTTPRequest::clearSessionCredentialsStores();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/digest")));
        auto rec = std::make_shared<AskingDelegate>();
        rec->cancel = c.cancel;
        run(r, rec);
        EXPECT_EQ(rec->asked, 1) << c.name;
        EXPECT_EQ(r->responseStatusCode(), c.status ? c.status : 401) << c.name;
        EXPECT_EQ(errorCode(r), c.code) << c.name;
    }
}

// While the owner is asked for credentials the challenge's answer has ended but the request has not:
// a plain cancel then ends it (code 4), and a question that reaches nobody (the owner let go before it
// arrived) fails it as refused (code 3). Either way it frees its slot instead of waiting for ever.
TEST_F(AuthTest, ARequestWaitingForCredentialsStillEnds) {
    struct Owner : Recorder {
        bool cancels = false;
        mutable std::atomic<bool> offered{false};
        bool respondsToSelector(const ns::Selector& s) const override {
            if (s == "authenticationNeededForRequest:" && !ns::Thread::isMainThread()) offered = true;
            return s == "authenticationNeededForRequest:" || Recorder::respondsToSelector(s);
        }
        void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& a) override {
            if (s != "authenticationNeededForRequest:") return Recorder::performSelector(s, r, a);
            if (cancels) r->cancel();
        }
    };
    struct Case {
        const char* name;
        bool cancels;  // else the owner lets go before the question arrives
        long code;
        int failedHeard;
    } cases[] = {{"gone", false, ZRAuthenticationErrorType, 0}, {"cancels", true, ZRRequestCancelledErrorType, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_shared<Owner>();
        owner->cancels = c.cancels;
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
        r->setDelegate(owner);
        r->startAsynchronous();
        if (!c.cancels) {
            // The main thread holds the question back until the owner has let go.
            for (int i = 0; i < 10000 && !owner->offered; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(owner->offered);
            r->setDelegate(nullptr);
        }
        ASSERT_TRUE(spinUntil([&] { return r->isFinished() && owner->endings() >= c.failedHeard; }, 5.0));
        spinFor(0.1);
        EXPECT_EQ(errorCode(r), c.code);
        EXPECT_EQ(owner->failed, c.failedHeard);
        EXPECT_EQ(owner->finished, 0);
    }
}

// An answer given twice (a doubled tap, an owner that answers again later) resumes the request once:
// an answer that finds the request under way or ended does nothing, so one callback comes.
TEST_F(AuthTest, CredentialsSuppliedTwiceResumeTheRequestOnce) {
    struct Twice : Recorder {
        ns::Ref<ZRHTTPRequest> asked;
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "authenticationNeededForRequest:" || Recorder::respondsToSelector(s);
        }
        void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& a) override {
            if (s != "authenticationNeededForRequest:") return Recorder::performSelector(s, r, a);
            asked = r;
            r->setUsername(std::string("alice"));
            r->setPassword(std::string("s3cret"));
            r->retryUsingSuppliedCredentials();
            r->retryUsingSuppliedCredentials();
        }
    };
    auto owner = std::make_shared<Twice>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/basic"))), owner);
    // Late answers, after the end.
    r->retryUsingSuppliedCredentials();
    r->cancelAuthentication();
    spinFor(0.5);
    EXPECT_EQ(owner->finished, 1);
    EXPECT_EQ(owner->failed, 0);
    EXPECT_EQ(r->error(), nullptr);
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(endpoint.accepted().size(), 1u);
}

TEST_F(AuthTest, ASynchronousRequestNeverAsks) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
    auto rec = std::make_shared<AskingDelegate>();
    r->setDelegate(rec);
    bool blockCalled = false;
    r->setAuthenticationNeededBlock([&] { blockCalled = true; });
    r->startSynchronous();
    spinFor(0.1);
    EXPECT_EQ(errorCode(r), ZRAuthenticationErrorType);
    EXPECT_EQ(rec->asked, 0);
    EXPECT_FALSE(blockCalled);
}

TEST_F(AuthTest, SessionCredentialsServeTheNextRequestAndRejectedOnesAreRemoved) {
    auto first = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
    first->setUsername(std::string("alice"));
    first->setPassword(std::string("s3cret"));
    run(first, std::make_shared<Recorder>());
    ASSERT_EQ(first->responseStatusCode(), 200);
    ASSERT_EQ(ZRHTTPRequest::sessionCredentialsStore().size(), 1u);

    // Same origin, no credentials of its own: presented before any challenge.
    int challengesBefore = endpoint.challenges();
    auto second = ZRHTTPRequest::requestWithURL(url(server.url("/basic/other")));
    run(second, std::make_shared<Recorder>());
    EXPECT_EQ(second->responseStatusCode(), 200);
    EXPECT_EQ(endpoint.challenges(), challengesBefore);

    // Credentials that stop working are dropped from the store.
    auto entry = ZRHTTPRequest::sessionCredentialsStore()[0];
    auto creds = std::dynamic_pointer_cast<ns::MutableDictionary>(entry->objectForStringKey("Credentials"));
    creds->setObject(ns::str("changed"), ns::str(cfnet::kHTTPAuthenticationPassword));
    auto third = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
    run(third, std::make_shared<Recorder>());
    EXPECT_EQ(errorCode(third), ZRAuthenticationErrorType);
    EXPECT_TRUE(ZRHTTPRequest::sessionCredentialsStore().empty());
}

// Basic credentials sent before any challenge and accepted are remembered like answered ones.
TEST_F(AuthTest, BasicCredentialsAcceptedUnaskedServeTheNextRequest) {
    for (bool session : {true, false}) {
        SCOPED_TRACE(session ? "session persistence" : "none");
        ZRHTTPRequest::clearSessionCredentialsStores();
        auto first = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
        first->setUsername(std::string("alice"));
        first->setPassword(std::string("s3cret"));
        first->setAuthenticationScheme(std::string(cfnet::kHTTPAuthenticationSchemeBasic));
        first->setUseSessionPersistence(session);
        int challengesBefore = endpoint.challenges();
        run(first, std::make_shared<Recorder>());
        ASSERT_EQ(first->responseStatusCode(), 200);
        EXPECT_EQ(endpoint.challenges(), challengesBefore);  // never challenged
        auto store = ZRHTTPRequest::sessionCredentialsStore();
        ASSERT_EQ(store.size(), session ? 1u : 0u);
        if (!session) continue;
        EXPECT_EQ(zrshared::stringForKey(store[0], "AuthenticationScheme"), "Basic");
        EXPECT_FALSE(store[0]->objectForStringKey("Authentication"));

        auto second = ZRHTTPRequest::requestWithURL(url(server.url("/basic/next")));
        run(second, std::make_shared<Recorder>());
        EXPECT_EQ(second->responseStatusCode(), 200);
        EXPECT_EQ(endpoint.challenges(), challengesBefore);
    }
}

// A redirect leads to an address with a challenge of its own: it is answered afresh, and the
// credentials that opened the first address are not taken for rejected ones.
TEST_F(AuthTest, ARedirectedRequestAnswersTheNewAddressesChallengeAfresh) {
    fakes::FakeServer own;
    fakes::AuthEndpoint guarded;
    guarded.install(own);
    own.get("/login", [](const fakes::RecordedRequest& q) {
        if (!q.hasHeader("Authorization")) {
            return fakes::Response::text("", 401).header("WWW-Authenticate", "Basic realm=\"login\"");
        }
        return fakes::Response::redirect(302, "/digest/after");
    });
    own.start();
    auto r = ZRHTTPRequest::requestWithURL(url(own.url("/login")));
    r->setUsername(std::string("alice"));
    r->setPassword(std::string("s3cret"));
    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    EXPECT_EQ(errorCode(r), 0);
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->url()->path(), "/digest/after");
    ASSERT_EQ(guarded.accepted().size(), 1u);
    EXPECT_EQ(guarded.accepted()[0], "Digest");
    auto store = ZRHTTPRequest::sessionCredentialsStore();
    ASSERT_FALSE(store.empty());
    auto creds = std::dynamic_pointer_cast<ns::Dictionary>(store.back()->objectForStringKey("Credentials"));
    EXPECT_EQ(zrshared::stringForKey(creds, cfnet::kHTTPAuthenticationPassword), "s3cret");
}

TEST_F(AuthTest, SessionStoreMatchesByAddressOriginAndRealm) {
    auto make = [&](const std::string& address, const char* realm, const char* user) {
        auto e = ns::MutableDictionary::dictionary();
        auto creds = ns::MutableDictionary::dictionary();
        creds->setObject(ns::str(user), ns::str(cfnet::kHTTPAuthenticationUsername));
        creds->setObject(ns::str("pw"), ns::str(cfnet::kHTTPAuthenticationPassword));
        e->setObject(creds, ns::str("Credentials"));
        e->setObject(url(address), ns::str("URL"));
        e->setObject(ns::str("Basic"), ns::str("AuthenticationScheme"));
        if (realm) e->setObject(ns::str(realm), ns::str("AuthenticationRealm"));
        ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(e);
        return e;
    };
    auto userOf = [](const ns::Ref<ns::Dictionary>& e) -> std::string {
        if (!e) return "none";
        auto c = std::dynamic_pointer_cast<ns::Dictionary>(e->objectForStringKey("Credentials"));
        return *ns::asString(c->objectForStringKey(cfnet::kHTTPAuthenticationUsername));
    };
    make("http://h:81/a", "r1", "close");
    make("http://h:81/exact", "r1", "exact");
    make("http://h:82/a", nullptr, "otherPort");
    struct Case {
        const char* address;
        const char* expected;
    };
    for (const Case& c :
         {Case{"http://h:81/exact", "exact"}, Case{"http://h:81/else", "close"}, Case{"http://h:82/x", "otherPort"},
          Case{"http://h/x", "none"}, Case{"https://h:81/a", "none"}}) {
        auto r = ZRHTTPRequest::requestWithURL(url(c.address));
        EXPECT_EQ(userOf(r->findSessionAuthenticationCredentials()), c.expected) << c.address;
    }
}

TEST_F(AuthTest, ADomainAndUserSplitsOnlyAtASingleBackslash) {
    // Schemes offered here need no account domain: the user name goes unchanged.
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
    r->setUsername(std::string("CORP\\alice"));
    r->setPassword(std::string("pw"));
    auto found = r->findCredentials();
    ASSERT_TRUE(found);
    EXPECT_EQ(*ns::asString(found->objectForStringKey(cfnet::kHTTPAuthenticationUsername)), "CORP\\alice");
    EXPECT_FALSE(found->objectForStringKey(cfnet::kHTTPAuthenticationAccountDomain));
}

// The fake's account is CORP\alice; each row is one request, and what the fake saw in each
// authenticate message it got.
TEST_F(AuthTest, NTLMSplitsTheDomainAndGivesUpAfterTheSecondFailure) {
    using Seen = std::vector<std::pair<std::string, bool>>;
    struct Case {
        const char* name;
        const char* user;
        const char* domain;  // nullptr: none set
        const char* password;
        long code;
        Seen seen;
    } cases[] = {
        {"domain set", "alice", "CORP", "s3cret", 0, {{"CORP\\alice", true}}},
        {"domain in the user name", "CORP\\alice", nullptr, "s3cret", 0, {{"CORP\\alice", true}}},
        {"two backslashes are not split",
         "CORP\\alice\\x",
         nullptr,
         "s3cret",
         ZRAuthenticationErrorType,
         {{"\\CORP\\alice\\x", false}, {"\\CORP\\alice\\x", false}}},
        {"wrong password",
         "alice",
         "CORP",
         "nope",
         ZRAuthenticationErrorType,
         {{"CORP\\alice", false}, {"CORP\\alice", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZRHTTPRequest::clearSessionCredentialsStores();
        // A server of its own: no connection kept from an earlier row.
        fakes::FakeServer own;
        fakes::AuthEndpoint ntlm;
        ntlm.install(own);
        own.start();
        auto r = ZRHTTPRequest::requestWithURL(url(own.url("/ntlm")));
        r->setUsername(std::string(c.user));
        r->setPassword(std::string(c.password));
        if (c.domain) r->setDomain(std::string(c.domain));
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(errorCode(r), c.code);
        if (c.code) {
            EXPECT_EQ(r->error()->localizedDescription(), "Authentication needed");
        }
        EXPECT_EQ(r->authenticationScheme(), std::optional<std::string>(cfnet::kHTTPAuthenticationSchemeNTLM));
        EXPECT_EQ(r->authenticationRealm(), std::nullopt);
        EXPECT_EQ(ntlm.ntlm().attempts(), c.seen);
    }
}

// Credentials saved with the keychain switch are permanent: a later process (here: the storage read
// again from its file, with the session stores gone) finds them; without it nothing outlives the session.
TEST_F(AuthTest, KeychainCredentialsOutliveTheProcessAndSessionOnesDoNot) {
    const std::string file = ns::homeDirectory() + "/Library/Credentials.plist";
    for (bool keychain : {true, false}) {
        SCOPED_TRACE(keychain ? "keychain" : "session only");
        ZRHTTPRequest::clearSessionCredentialsStores();
        auto first = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
        first->setUseKeychainPersistence(keychain);
        first->setUsername(std::string("alice"));
        first->setPassword(std::string("s3cret"));
        run(first, std::make_shared<Recorder>());
        ASSERT_EQ(first->responseStatusCode(), 200);

        auto inFile = ns::CredentialStorage(file).credentialForHost("127.0.0.1", server.port());
        EXPECT_EQ(inFile.has_value(), keychain);
        if (inFile) {
            EXPECT_EQ(inFile->user, "alice");
        }
        ZRHTTPRequest::clearSession();             // the session's memory goes with the process
        ns::CredentialStorage::resetForTesting();  // the storage is read again from its file
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        auto later = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
        later->setUseKeychainPersistence(true);
        run(later, std::make_shared<Recorder>());
        EXPECT_EQ(errorCode(later), keychain ? 0L : long{ZRAuthenticationErrorType});
    }
}

TEST_F(AuthTest, ANegotiateChallengeIsNotAnswered) {
    fakes::FakeServer negotiate;
    negotiate.get("/", [](const fakes::RecordedRequest&) {
        return fakes::Response::text("", 401).header("WWW-Authenticate", "Negotiate");
    });
    negotiate.start();
    auto r = ZRHTTPRequest::requestWithURL(url(negotiate.url("/")));
    r->setUsername(std::string("alice"));
    r->setPassword(std::string("s3cret"));
    run(r, std::make_shared<Recorder>());
    EXPECT_EQ(errorCode(r), ZRInternalErrorWhileApplyingCredentialsType);
    EXPECT_EQ(r->error()->localizedDescription(), "Failed to get authentication object from response headers");
}

TEST_F(AuthTest, HostileNTLMChallengesEndTheRequest) {
    for (auto fault : {fakes::NTLMResponder::Fault::ShortChallenge, fakes::NTLMResponder::Fault::TargetInfoPastEnd}) {
        endpoint.ntlm().setFault(fault);
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/ntlm")));
        r->setUsername(std::string("CORP\\alice"));
        r->setPassword(std::string("s3cret"));
        r->setTimeOutSeconds(3);
        auto rec = std::make_shared<Recorder>();
        run(r, rec);
        EXPECT_EQ(rec->failed, 1);
        EXPECT_EQ(errorCode(r), ZRAuthenticationErrorType);
        EXPECT_TRUE(endpoint.ntlm().attempts().empty());
    }
}

}  // namespace

namespace {

TEST(SessionStores, ClearSessionEmptiesOnlyTheServerList) {
    ZRHTTPRequest::clearSessionCredentialsStores();
    auto entry = [](const char* key) {
        auto e = ns::MutableDictionary::dictionary();
        e->setObject(ns::MutableDictionary::dictionary(), ns::str("Credentials"));
        e->setObject(ns::str("x"), ns::str(key));
        return e;
    };
    ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(entry("URL"));
    ZRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(entry("Host"));
    ZRHTTPRequest::clearSession();
    EXPECT_TRUE(ZRHTTPRequest::sessionCredentialsStore().empty());
    EXPECT_EQ(ZRHTTPRequest::sessionProxyCredentialsStore().size(), 1u);
}

TEST(SessionStores, RemovingComparesCredentialsByIdentity) {
    ZRHTTPRequest::clearSessionCredentialsStores();
    auto creds = ns::MutableDictionary::dictionary();
    auto e = ns::MutableDictionary::dictionary();
    e->setObject(creds, ns::str("Credentials"));
    ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(e);
    ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(e);  // replaces, does not add
    EXPECT_EQ(ZRHTTPRequest::sessionCredentialsStore().size(), 1u);
    ZRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(
        ns::MutableDictionary::dictionary());  // equal, not same
    EXPECT_EQ(ZRHTTPRequest::sessionCredentialsStore().size(), 1u);
    ZRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(creds);
    EXPECT_TRUE(ZRHTTPRequest::sessionCredentialsStore().empty());
}

}  // namespace
