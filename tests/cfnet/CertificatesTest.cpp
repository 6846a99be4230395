// Importing a client identity from a PKCS#12 file.
#include <gtest/gtest.h>

#include "fakes/kit/TestCertificates.h"
#include "platform/cfnet/Certificates.h"

TEST(Certificates, PKCS12ImportGivesTheIdentityAndItsChainOrSaysWhyNot) {
    fakes::TestCertificates pki;
    std::string p12 = fakes::TestCertificates::read(pki.clientPKCS12File());
    // Bad passwords and bad bytes are told apart: a wrong or empty password gives kSecAuthFailed,
    // while data that cannot be parsed gives kSecDecode, even beside the right password as in the
    // file cut in half.
    struct Case {
        const char* name;
        std::string data, password;
        long code;  // 0: imported
    } cases[] = {
        {"right password", p12, fakes::TestCertificates::clientPKCS12Password(), 0},
        {"wrong password", p12, "guess", cfnet::kSecAuthFailed},
        {"empty password", p12, "", cfnet::kSecAuthFailed},
        {"not PKCS#12", "hello", "x", cfnet::kSecDecode},
        {"cut short", p12.substr(0, p12.size() / 2), fakes::TestCertificates::clientPKCS12Password(),
         cfnet::kSecDecode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfnet::PKCS12Contents out;
        auto error = cfnet::importPKCS12(c.data, c.password, out);
        if (c.code) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), c.code);
            EXPECT_FALSE(error->localizedDescription().empty());
            // A failed import must leave no identity behind, so a caller cannot go on with half a
            // result.
            EXPECT_FALSE(out.identity);
            continue;
        }
        ASSERT_FALSE(error) << error->localizedDescription();
        ASSERT_TRUE(out.identity);
        EXPECT_EQ(out.identity->certificatePEM, fakes::TestCertificates::read(pki.client().certFile));
        // The client's own certificate sits in the identity and is not repeated here, so the list
        // holds the intermediate alone.
        ASSERT_EQ(out.certificates.size(), 1u);
        EXPECT_EQ(out.certificates[0]->pem, fakes::TestCertificates::read(pki.intermediateFile()));
        // The identity and the list must fit together just as the import returned them.
        EXPECT_FALSE(cfnet::checkClientChain(*out.identity, out.certificates));
    }
}
