/*
 * Checks how an authentication object is made from a 401 or 407 answer, puts credentials on a
 * request and judges the next answer. The tests build small responses and requests in memory, so
 * nothing goes over a network. An object starts from a challenge, applies a dictionary of
 * credentials to a request, then is updated with the following response and asked whether it is
 * still valid. That order matters, because a repeated challenge counts as a rejection only after
 * credentials were applied.
 */
#include <gtest/gtest.h>

#include "platform/cfnet/Authentication.h"
#include "platform/ns/String.h"

namespace {

// Builds a response line by line: the status line, at most one header, then the end of the
// headers. An empty header name gives an answer without a challenge.
ns::Ref<cfnet::HTTPMessage> answer(int status, const std::string& header, const std::string& value) {
    auto m = cfnet::HTTPMessage::createEmptyResponse();
    m->appendResponseHeaderLine("HTTP/1.1 " + std::to_string(status) + " X");
    if (!header.empty()) m->appendResponseHeaderLine(header + ": " + value);
    // In HTTP an empty line ends the header section.
    m->appendResponseHeaderLine("");
    return m;
}

// Holds only the user and password; the NTLM test copies these entries and adds a domain.
ns::Ref<ns::Dictionary> creds(const std::string& user, const std::string& password) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::str(user), ns::str(cfnet::kHTTPAuthenticationUsername));
    d->setObject(ns::str(password), ns::str(cfnet::kHTTPAuthenticationPassword));
    return d;
}

// The URL has both a path and a query so that the Digest test can see the two in the uri field.
ns::Ref<cfnet::HTTPMessage> request() {
    return cfnet::HTTPMessage::createRequest("GET", ns::URL::withString("http://h/dir/a?b=1"), cfnet::kHTTPVersion1_1);
}

struct ChallengeCase {
    // Also becomes the end of the test's name, so it must be unique and keep to letters and
    // digits, as GoogleTest requires.
    const char* name;
    int status;
    const char* header;
    const char* value;
    const char* method;  // nullptr: no object
    const char* realm;
};

class ChallengeChoice : public ::testing::TestWithParam<ChallengeCase> {};

TEST_P(ChallengeChoice, PicksTheStrongestSupportedScheme) {
    const auto& c = GetParam();
    auto a = cfnet::HTTPAuthentication::createFromResponse(answer(c.status, c.header, c.value));
    // Rows without a method end here, before anything dereferences the null object.
    if (!c.method) {
        EXPECT_FALSE(a);
        return;
    }
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->method(), c.method);
    EXPECT_EQ(a->realm().value_or("<none>"), c.realm);
    EXPECT_EQ(a->isProxy(), c.status == 407);
}

// Digest and NTLM each win over Basic, whatever the order in the header for Digest. A Digest
// challenge is passed over when it lacks a nonce, names SHA-256 or offers only auth-int; Basic is
// then taken if it is there too. The header must also fit the status: Proxy-Authenticate on a 401
// gives no object, nor does a challenge on a 200.
INSTANTIATE_TEST_SUITE_P(
    Headers, ChallengeChoice,
    ::testing::Values(
        ChallengeCase{"Basic", 401, "WWW-Authenticate", "Basic realm=\"r 1\"", "Basic", "r 1"},
        ChallengeCase{"Digest", 401, "WWW-Authenticate", "Digest realm=\"d\", nonce=\"n\", qop=\"auth,auth-int\"",
                      "Digest", "d"},
        ChallengeCase{"BothDigestWins", 401, "WWW-Authenticate", "Basic realm=\"b\", Digest realm=\"d\", nonce=\"n\"",
                      "Digest", "d"},
        ChallengeCase{"DigestFirstStillDigest", 401, "WWW-Authenticate",
                      "Digest realm=\"d\", nonce=\"n\", Basic realm=\"b\"", "Digest", "d"},
        ChallengeCase{"UnsupportedDigestFallsBackToBasic", 401, "WWW-Authenticate",
                      "Digest realm=\"d\", nonce=\"n\", algorithm=SHA-256, Basic realm=\"b\"", "Basic", "b"},
        ChallengeCase{"DigestWithoutNonce", 401, "WWW-Authenticate", "Digest realm=\"d\"", nullptr, ""},
        ChallengeCase{"AuthIntOnly", 401, "WWW-Authenticate", "Digest realm=\"d\", nonce=\"n\", qop=\"auth-int\"",
                      nullptr, ""},
        ChallengeCase{"NTLM", 401, "WWW-Authenticate", "NTLM", "NTLM", "<none>"},
        ChallengeCase{"NTLMOverBasic", 401, "WWW-Authenticate", "Basic realm=\"b\", NTLM", "NTLM", "<none>"},
        ChallengeCase{"ProxyNTLM", 407, "Proxy-Authenticate", "NTLM", "NTLM", "<none>"},
        ChallengeCase{"NegotiateToken", 401, "WWW-Authenticate", "Negotiate YIIBhwYGKwYBBQUCoIIBezCC==", nullptr, ""},
        ChallengeCase{"Garbage", 401, "WWW-Authenticate", "\"=,,= ===\"\"", nullptr, ""},
        ChallengeCase{"UnclosedQuote", 401, "WWW-Authenticate", "Basic realm=\"open", nullptr, ""},
        ChallengeCase{"NoHeader", 401, "", "", nullptr, ""},
        ChallengeCase{"NotAChallengeStatus", 200, "WWW-Authenticate", "Basic realm=\"b\"", nullptr, ""},
        ChallengeCase{"Proxy", 407, "Proxy-Authenticate", "Basic realm=\"p\"", "Basic", "p"},
        ChallengeCase{"ProxyHeaderOnA401", 401, "Proxy-Authenticate", "Basic realm=\"p\"", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Basic joins user and password with a colon and encodes the result in base64: "a" and "b" give
// "a:b", which becomes YTpi.
TEST(Authentication, BasicHeaderCarriesUserAndPassword) {
    auto a = cfnet::HTTPAuthentication::createFromResponse(answer(401, "WWW-Authenticate", "Basic realm=\"r\""));
    auto r = request();
    ASSERT_TRUE(a->applyCredentialDictionary(r, creds("Aladdin", "open sesame")));
    EXPECT_EQ(r->headerField("Authorization").value_or(""), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    // The same scheme from a 407 writes to Proxy-Authorization instead, so one request can carry
    // credentials for both the server and the proxy.
    auto p = cfnet::HTTPAuthentication::createFromResponse(answer(407, "Proxy-Authenticate", "Basic realm=\"r\""));
    ASSERT_TRUE(p->applyCredentialDictionary(r, creds("a", "b")));
    EXPECT_EQ(r->headerField("Proxy-Authorization").value_or(""), "Basic YTpi");
}

// NTLM's handshake runs in the transport: the object hands it the credentials, with the domain, and
// writes no header.
TEST(Authentication, NTLMHandsTheCredentialsToTheTransport) {
    // Runs once for the server and once for the proxy, as the request keeps separate handshake
    // credentials for each.
    for (bool proxy : {false, true}) {
        auto a = cfnet::HTTPAuthentication::createFromResponse(
            answer(proxy ? 407 : 401, proxy ? "Proxy-Authenticate" : "WWW-Authenticate", "NTLM"));
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->requiresAccountDomain());
        auto r = request();
        auto d = ns::MutableDictionary::dictionary();
        d->addEntriesFromDictionary(*creds("alice", "pw"));
        d->setObject(ns::str("CORP"), ns::str(cfnet::kHTTPAuthenticationAccountDomain));
        ASSERT_TRUE(a->applyCredentialDictionary(r, d));
        ASSERT_TRUE(r->handshakeCredentials(proxy));
        EXPECT_EQ(r->handshakeCredentials(proxy)->user, "alice");
        EXPECT_EQ(r->handshakeCredentials(proxy)->password, "pw");
        EXPECT_EQ(r->handshakeCredentials(proxy)->domain, "CORP");
        // The other side must stay empty: credentials meant for the proxy must not appear as the
        // server's, or the reverse.
        EXPECT_FALSE(r->handshakeCredentials(!proxy));
        EXPECT_FALSE(r->headerField(proxy ? "Proxy-Authorization" : "Authorization"));
    }
}

// The uri field is the path with its query, without scheme or host, and opaque comes back as the
// server sent it.
TEST(Authentication, DigestHeaderNamesTheRequestTargetAndCountsNonces) {
    auto a = cfnet::HTTPAuthentication::createFromResponse(
        answer(401, "WWW-Authenticate", "Digest realm=\"d\", nonce=\"abc\", qop=\"auth\", opaque=\"o\""));
    auto r = request();
    ASSERT_TRUE(a->applyCredentialDictionary(r, creds("u", "p")));
    std::string h = r->headerField("Authorization").value_or("");
    EXPECT_NE(h.find("uri=\"/dir/a?b=1\""), std::string::npos) << h;
    EXPECT_NE(h.find("nc=00000001"), std::string::npos) << h;
    EXPECT_NE(h.find("opaque=\"o\""), std::string::npos) << h;
    // Applying again with the same nonce must raise the count from 00000001 to 00000002, since nc
    // tells the server how often the nonce was used. A new object here would not test that.
    ASSERT_TRUE(a->applyCredentialDictionary(r, creds("u", "p")));
    EXPECT_NE(r->headerField("Authorization").value_or("").find("nc=00000002"), std::string::npos);
}

// A colon in the user name would shift the split: "a:b" with "p" becomes "a:b:p", which reads as
// user "a" and password "b:p". Line breaks are refused in either value, and the error code tells
// which one was at fault.
TEST(Authentication, RefusesCredentialsThatCannotBeSentSafely) {
    auto basic = cfnet::HTTPAuthentication::createFromResponse(answer(401, "WWW-Authenticate", "Basic realm=\"r\""));
    struct Case {
        const char* user;
        const char* password;
        long code;
    };
    for (const Case& c : {Case{"a:b", "p", cfnet::kHTTPAuthenticationBadUserName},
                          Case{"a\r\nX-Evil: 1", "p", cfnet::kHTTPAuthenticationBadUserName},
                          Case{"a", "p\nq", cfnet::kHTTPAuthenticationBadPassword}}) {
        // A fresh request and error for each case, so a result left by an earlier one cannot
        // satisfy the checks.
        auto r = request();
        ns::Ref<ns::Error> e;
        EXPECT_FALSE(basic->applyCredentialDictionary(r, creds(c.user, c.password), &e)) << c.user;
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), c.code);
        // A refusal must leave the request without the header, not with a partly written one.
        EXPECT_FALSE(r->headerField("Authorization"));
    }
    // A dictionary with neither user nor password is refused as well; the error argument may be
    // left out.
    auto r = request();
    EXPECT_FALSE(basic->applyCredentialDictionary(r, ns::MutableDictionary::dictionary()));
}

struct ValidityCase {
    const char* name;
    const char* first;
    // When false, the second challenge arrives before any credentials were tried, so it rejects
    // nothing.
    bool apply;
    const char* user;
    const char* again;  // the challenge of the next answer
    bool valid;
    // Compared only when valid is false; the valid rows put 0 here.
    long code;
};

class Validity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, AChallengeAfterApplyingInvalidates) {
    const auto& c = GetParam();
    auto a = cfnet::HTTPAuthentication::createFromResponse(answer(401, "WWW-Authenticate", c.first));
    ASSERT_TRUE(a);
    if (c.apply) {
        // The request is dropped at once, because only the state this leaves in the object matters
        // to the test.
        ASSERT_TRUE(a->applyCredentialDictionary(request(), creds(c.user, "p")));
    }
    // The next answer is a 401 in each row; what differs is the challenge in it and whether
    // credentials went before.
    a->updateWithResponse(answer(401, "WWW-Authenticate", c.again));
    ns::Ref<ns::Error> e;
    EXPECT_EQ(a->isValid(&e), c.valid);
    if (!c.valid) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain(), cfnet::kStreamErrorDomainHTTP);
        EXPECT_EQ(e->code(), c.code);
    }
}

// A repeated Basic challenge blames the password, or the user name if that was empty. For Digest,
// stale=true means that only the nonce had expired, so the object lives on with nonce 2, while
// stale=false counts as a rejection.
INSTANTIATE_TEST_SUITE_P(
    Answers, Validity,
    ::testing::Values(ValidityCase{"RejectedPassword", "Basic realm=\"r\"", true, "u", "Basic realm=\"r\"", false,
                                   cfnet::kHTTPAuthenticationBadPassword},
                      ValidityCase{"RejectedEmptyUser", "Basic realm=\"r\"", true, "", "Basic realm=\"r\"", false,
                                   cfnet::kHTTPAuthenticationBadUserName},
                      ValidityCase{"NotYetApplied", "Basic realm=\"r\"", false, "u", "Basic realm=\"r\"", true, 0},
                      ValidityCase{"DigestStale", "Digest realm=\"r\", nonce=\"1\"", true, "u",
                                   "Digest realm=\"r\", nonce=\"2\", stale=true", true, 0},
                      ValidityCase{"DigestNotStale", "Digest realm=\"r\", nonce=\"1\"", true, "u",
                                   "Digest realm=\"r\", nonce=\"2\", stale=false", false,
                                   cfnet::kHTTPAuthenticationBadPassword},
                      // Its user counts the NTLM attempts.
                      ValidityCase{"NTLMChallengedAgain", "NTLM", true, "u", "NTLM", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the answer after applying has status 200 and no challenge, so the credentials are not
// counted as rejected.
TEST(Authentication, ASuccessfulAnswerKeepsTheObjectValid) {
    auto a = cfnet::HTTPAuthentication::createFromResponse(answer(401, "WWW-Authenticate", "Basic realm=\"r\""));
    ASSERT_TRUE(a->applyCredentialDictionary(request(), creds("u", "p")));
    a->updateWithResponse(answer(200, "", ""));
    EXPECT_TRUE(a->isValid());
}

}  // namespace
