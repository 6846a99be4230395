/*
 * Signs OAuth 1.0 calls: baseString() turns method, address and parameters into one text, and
 * signature() keys an HMAC-SHA1 over it with both secrets.
 */
#include "fakes/tencent/OAuth1Signature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "fakes/kit/PercentEscape.h"

namespace fakes::oauth1 {

std::string encode(const std::string& text) { return percentEscape(text); }

std::string baseString(const std::string& method, const std::string& url,
                       const std::map<std::string, std::string>& params) {
    std::string joined;
    for (const auto& [k, v] : params) joined += (joined.empty() ? "" : "&") + k + "=" + encode(v);
    // Values are escaped a second time here: a space becomes %20 in the joined text, then %2520.
    return method + "&" + encode(url) + "&" + encode(joined);
}

std::string signature(const std::string& method, const std::string& url,
                      const std::map<std::string, std::string>& params, const std::string& consumerSecret,
                      const std::string& tokenSecret) {
    // The ampersand stays even when the token secret is empty.
    const std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    const std::string base = baseString(method, url, params);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
         digest, &length);
    // SHA-1's 20 bytes give 4 * (22 / 3) = 28 characters; EVP_EncodeBlock's closing NUL lands on
    // the string's own terminator.
    std::string out(4 * ((length + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, int(length));
    return out;
}

}  // namespace fakes::oauth1
