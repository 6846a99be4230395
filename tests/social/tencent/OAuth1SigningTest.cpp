// OAuth 1.0 signing and request building: base strings and signatures for fixed inputs (checked
// against values computed outside this code and against the fake platform's own signer), the nonce's
// range, and the bytes of GET, form and multipart requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fakes/tencent/OAuth1Signature.h"
#include "fakes/tencent/TencentPlatform.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/String.h"
#include "social/tencent/QMutableURLRequest.h"
#include "social/tencent/QOauth.h"

namespace {

// The nonce and the time are part of what gets signed, so fixed values are what makes a signature
// repeatable. The setting is static and would reach other tests, so TearDown takes it back.
class OAuth1SigningTest : public ::testing::Test {
  protected:
    void SetUp() override { QOauth::setFixedNonceAndTimestampForTesting("1234567", "1700000000"); }
    void TearDown() override { QOauth::setFixedNonceAndTimestampForTesting(std::nullopt, std::nullopt); }
};

TEST_F(OAuth1SigningTest, SignsFixedCallsAsTheProtocolAndTheFakeDo) {
    // The expected values are the address and the sorted pairs as they are signed, and the
    // signature in plain Base64, before it is escaped for sending. An empty optional means that
    // the call passes nothing for that argument.
    struct Case {
        const char* what;
        std::string url, method;
        std::optional<std::string> secret, token, tokenSecret, callback;
        std::vector<std::pair<std::string, std::string>> params;
        std::string normalizedUrl, normalizedParams, signature;
    };
    const Case cases[] = {
        {"b = 2 and a = x y: a first with %20, the OAuth pairs after b; the named port kept",
         "http://127.0.0.1:8080/api/t/add",
         "POST",
         "cs",
         "tk",
         "ts",
         std::nullopt,
         {{"b", "2"}, {"a", "x y"}},
         "http://127.0.0.1:8080/api/t/add",
         "a=x%20y&b=2&oauth_consumer_key=ck&oauth_nonce=1234567&oauth_signature_method=HMAC-SHA1&oauth_timestamp="
         "1700000000&oauth_token=tk&oauth_version=1.0",
         "rvSgl94JewOuw1C5JBsvU1rmNjo="},
        {"no token secret: the key ends at \"&\"; \"/\" and \":\" escaped; no port named",
         "https://open.example/cgi-bin/request_token",
         "GET",
         "c s",
         std::nullopt,
         std::nullopt,
         "http://cb.example/x:y",
         {},
         "https://open.example/cgi-bin/request_token",
         "oauth_callback=http%3A%2F%2Fcb.example%2Fx%3Ay&oauth_consumer_key=ck&oauth_nonce=1234567&oauth_signature_"
         "method=HMAC-SHA1&oauth_timestamp=1700000000&oauth_version=1.0",
         "Uh+L0jZgfcJauKo0Dk8slDoh7v8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto params = ns::MutableDictionary::dictionary();
        for (const auto& [k, v] : c.params) params->setObject(ns::str(v), k);
        std::string query;
        auto url = QOauth::getOauthUrl(c.url, c.method, "ck", c.secret, c.token, c.tokenSecret, std::nullopt,
                                       c.callback, params, &query);
        ASSERT_TRUE(url);
        EXPECT_EQ(*url, c.normalizedUrl);
        const std::string suffix = "&oauth_signature=";
        // The signature must follow the sorted pairs instead of being sorted in among them, since
        // it cannot be part of the text it signs.
        ASSERT_EQ(query.rfind(c.normalizedParams + suffix, 0), 0u) << query;
        // The signature travels escaped ("+" and "=" as %2B and %3D).
        std::string sent = query.substr(c.normalizedParams.size() + suffix.size());
        // The rest of the query has to be the escaped signature and nothing more: the first case
        // ends in "Njo=" and is sent with "Njo%3D".
        EXPECT_EQ(sent, fakes::oauth1::encode(c.signature));

        // The fake's signer takes the plain values, as a server has them after parsing: "x y"
        // here, not "x%20y". It sorts and escapes on its own, which makes it an independent check.
        std::map<std::string, std::string> decoded;
        for (const auto& [k, v] : c.params) decoded[k] = v;
        decoded.insert({{"oauth_consumer_key", "ck"},
                        {"oauth_nonce", "1234567"},
                        {"oauth_timestamp", "1700000000"},
                        {"oauth_version", "1.0"},
                        {"oauth_signature_method", "HMAC-SHA1"}});
        // An absent token or callback is left out altogether. An empty pair in its place would
        // change the signed text and with it the signature.
        if (c.token) decoded["oauth_token"] = *c.token;
        if (c.callback) decoded["oauth_callback"] = *c.callback;
        // Compares the fake's signer with the expected constant, not with the query from above, so
        // the constants themselves are confirmed as well. A missing token secret counts as empty.
        EXPECT_EQ(fakes::oauth1::signature(c.method, c.normalizedUrl, decoded, c.secret.value_or(""),
                                           c.tokenSecret.value_or("")),
                  c.signature);
    }
}

TEST_F(OAuth1SigningTest, TheBaseStringEncodesTheUrlAndTheParametersOnceMore) {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::str("a/b:c"), "v");
    std::string url, normalized;
    const std::string base =
        QOauth::generateSignatureBase(ns::URL::withString("http://h.example/p?q=1"), "GET", params, &url, &normalized);
    // The address is signed without its query part. The "q=1" does not turn up among the
    // normalized parameters either, which hold just what the dictionary had.
    EXPECT_EQ(url, "http://h.example/p");
    EXPECT_EQ(normalized, "v=a%2Fb%3Ac");
    // The parameters are escaped a second time as a block: "/" becomes %2F and then %252F, ":"
    // becomes %3A and then %253A, and the "=" between name and value becomes %3D. The two "&" that
    // join the three parts stay plain.
    EXPECT_EQ(base, "GET&http%3A%2F%2Fh.example%2Fp&v%3Da%252Fb%253Ac");
}

TEST_F(OAuth1SigningTest, AnAddressThatMakesNoUrlSignsNothing) {
    // A marker value: if the failing call wrote anything to its output, the last check would see
    // it.
    std::string query = "untouched";
    EXPECT_FALSE(QOauth::getOauthUrl("ftp://h.example/x", "GET", "ck", "cs", std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, nullptr, &query));
    EXPECT_EQ(query, "untouched");
}

TEST(OAuth1Nonce, StaysWithinItsRangeAndNeverHasFewerThanSixDigits) {
    // The nonce is random, so its range can only be sampled; many draws make a value outside the
    // limits likely to show.
    for (int i = 0; i < 20000; ++i) {
        const std::string nonce = QOauth::generateNonce();
        ASSERT_GE(nonce.size(), 6u) << nonce;
        const long value = std::stol(nonce);
        ASSERT_GE(value, 123400);
        ASSERT_LE(value, 9999998);
    }
    const long stamp = std::stol(QOauth::generateTimeStamp());
    // The clock may move on between the two readings, so a few seconds of difference are allowed.
    EXPECT_NEAR(double(stamp), double(std::time(nullptr)), 5);
}

TEST(OAuth1Requests, GetAndFormPostCarryTheSignedQuery) {
    auto get = QMutableURLRequest::requestGet("http://h.example/api/x", "a=1&b=2");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->HTTPMethod, "GET");
    EXPECT_EQ(get->url->absoluteString(), "http://h.example/api/x?a=1&b=2");
    EXPECT_DOUBLE_EQ(get->timeoutInterval, 20.0);
    // The pairs of a GET travel in the address, so there must be no body.
    EXPECT_FALSE(get->HTTPBody);

    auto post = QMutableURLRequest::requestPost("h.example/api/x", "a=1&b=%20");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->HTTPMethod, "POST");
    EXPECT_EQ(post->url->absoluteString(), "http://h.example/api/x");
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    ASSERT_TRUE(post->HTTPBody);
    // The query arrives already escaped and is sent as it is. Escaping it again would turn %20
    // into %2520, and the content would no longer match its signature.
    EXPECT_EQ(post->HTTPBody->view(), "a=1&b=%20");
    EXPECT_DOUBLE_EQ(post->timeoutInterval, 20.0);

    EXPECT_FALSE(QMutableURLRequest::requestGet("ftp://h.example/x", "a=1"));
    EXPECT_FALSE(QMutableURLRequest::requestPost("ftp://h.example/x", "a=1"));
}

TEST(OAuth1Requests, MultipartBodyIsClosedTypedPlainlyAndCounted) {
    const std::string folder = ns::homeDirectory() + "/tmp";
    std::filesystem::create_directories(folder);
    const std::string picture = folder + "/photo.jpg";
    // The length is given because the data holds a zero byte, where a plain C string would end: 2
    // bytes, then "jpeg" with 4, the zero, and "bytes" with 5 make 12.
    std::ofstream(picture, std::ios::binary) << std::string("\xFF\xD8jpeg\0bytes", 12);
    auto files = ns::MutableDictionary::dictionary();
    files->setObject(ns::str(picture), "pic");
    // This file is never created. Its part is still expected in the body, with a name and a type
    // but no content. The parts follow the order of insertion, as "other" comes after "pic".
    files->setObject(ns::str(folder + "/missing.png"), "other");

    auto request = QMutableURLRequest::requestPostWithFile(files, "http://h.example/api/t/add_pic",
                                                           "content=%E4%BD%A0%20x&clientip=127.0.0.1");
    ASSERT_TRUE(request);
    const std::string type = request->valueForHTTPHeaderField("Content-Type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=Boundary-";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    // The search is case-sensitive, so it passes over "boundary=" and starts at the value itself.
    const std::string boundary = type.substr(type.find("Boundary-"));
    EXPECT_EQ(boundary.size(), std::string("Boundary-").size() + 36);  // a UUID's text form

    // The line break belongs to the delimiter and ends the part before it, which is why the body
    // also begins with one.
    const std::string d = "\r\n--" + boundary;
    // The fields are expected unescaped, since a multipart body carries plain bytes:
    // "%E4%BD%A0%20x" from the query appears as "你 x". The final delimiter is marked by the two
    // extra dashes.
    const std::string expected =
        d + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n你 x" + d +
        "\r\nContent-Disposition: form-data; name=\"clientip\"\r\n\r\n127.0.0.1" + d +
        "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"photo.jpg\"\r\nContent-Type: "
        "application/octet-stream\r\n\r\n" +
        std::string("\xFF\xD8jpeg\0bytes", 12) + d +
        "\r\nContent-Disposition: form-data; name=\"other\"; filename=\"missing.png\"\r\nContent-Type: "
        "application/octet-stream\r\n\r\n" +
        d + "--\r\n";
    ASSERT_TRUE(request->HTTPBody);
    EXPECT_EQ(std::string(request->HTTPBody->view()), expected);
    // The length counts bytes, not characters: "你" alone adds 3.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length").value_or(""), std::to_string(expected.size()));

    // The fake takes the body apart into the same fields and files.
    auto upload = fakes::TencentPlatform::parseMultipart(expected, boundary);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->fields.at("content"), "你 x");
    ASSERT_EQ(upload->files.size(), 2u);
    EXPECT_EQ(upload->files[0].contentType, "application/octet-stream");
    // Index 1 is the missing file: the part is there, and its content is empty.
    EXPECT_EQ(upload->files[1].body, "");

    // Each request has its own boundary.
    auto again = QMutableURLRequest::requestPostWithFile(files, "http://h.example/x", "a=1");
    // The rest of the header is the same for both requests, so a difference can only come from the
    // boundary.
    EXPECT_NE(again->valueForHTTPHeaderField("Content-Type"), request->valueForHTTPHeaderField("Content-Type"));
}

}  // namespace
