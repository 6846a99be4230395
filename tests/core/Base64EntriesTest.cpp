// The app's Base64 entries share one codec but keep their own faces: what each gives for the same input.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ZGBase64_ZEP.h"
#include "net/ZRHTTPRequest.h"
#include "platform/cfnet/Authentication.h"
#include "platform/ns/String.h"

namespace {

using Text = std::optional<std::string>;

// The Basic header's value: cfnet encodes "user:password".
Text basicCredentials(const std::string& userColonPassword) {
    auto colon = userColonPassword.find(':');
    auto answer = cfnet::HTTPMessage::createEmptyResponse();
    answer->appendResponseHeaderLine("HTTP/1.1 401 X");
    answer->appendResponseHeaderLine("WWW-Authenticate: Basic realm=\"r\"");
    answer->appendResponseHeaderLine("");
    auto auth = cfnet::HTTPAuthentication::createFromResponse(answer);
    auto request = cfnet::HTTPMessage::createRequest("GET", ns::URL::withString("http://h/"), cfnet::kHTTPVersion1_1);
    auto creds = ns::MutableDictionary::dictionary();
    creds->setObject(ns::str(userColonPassword.substr(0, colon)), ns::str(cfnet::kHTTPAuthenticationUsername));
    creds->setObject(ns::str(userColonPassword.substr(colon + 1)), ns::str(cfnet::kHTTPAuthenticationPassword));
    if (!auth || !auth->applyCredentialDictionary(request, creds)) return std::nullopt;
    auto header = request->headerField("Authorization").value_or("");
    return header.rfind("Basic ", 0) == 0 ? Text(header.substr(6)) : std::nullopt;
}

TEST(Base64Entries, EachKeepsItsAlphabetPaddingAndEmptyAnswer) {
    struct Case {
        const char* name;
        Text in;              // nullopt: no data at all
        Text standard;        // ZGBase64_ZEP, standard alphabet, padded
        Text webSafe;         // ZGBase64_ZEP, web-safe, unpadded
        Text webSafePad;      // ZGBase64_ZEP, web-safe, padded
        std::string forData;  // ZRHTTPRequest::base64forData
    };
    const Case cases[] = {
        {"no data", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
        {"empty", "", std::nullopt, std::nullopt, std::nullopt, ""},
        {"slash, two pads", "u:?>", "dTo/Pg==", "dTo_Pg", "dTo_Pg==", "dTo/Pg=="},
        {"plus, one pad", "u:~~~", "dTp+fn4=", "dTp-fn4", "dTp-fn4=", "dTp+fn4="},
        {"whole quanta", "ab:", "YWI6", "YWI6", "YWI6", "YWI6"},
        {"plus and slash", "u:>>>?", "dTo+Pj4/", "dTo-Pj4_", "dTo-Pj4_", "dTo+Pj4/"},
        {"UTF-8", "u:\xc3\xbf\xc3\xbe", "dTrDv8O+", "dTrDv8O-", "dTrDv8O-", "dTrDv8O+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = c.in ? ns::Data::withString(*c.in) : nullptr;
        EXPECT_EQ(ZGBase64_ZEP::stringByEncodingData(data), c.standard);
        EXPECT_EQ(ZGBase64_ZEP::stringByWebSafeEncodingData(data, false), c.webSafe);
        EXPECT_EQ(ZGBase64_ZEP::stringByWebSafeEncodingData(data, true), c.webSafePad);
        EXPECT_EQ(ZRHTTPRequest::base64forData(data), c.forData);
        // A Basic header always has a colon to encode, so it never meets empty input.
        if (c.in && !c.in->empty()) {
            EXPECT_EQ(basicCredentials(*c.in), c.forData);
        }
    }
}

}  // namespace
