// OAuth 1.0 signing with HMAC-SHA1: the normalised URL, the signature base string, the signature and
// the signed query string of one call. Pure functions apart from the nonce and the clock; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/URL.h"

class QOauth {
  public:
    /// Signs a call: the normalised URL (nil when the address does not make a URL), the signed query
    /// string in `queryString`. `parameters` may be nil.
    static std::optional<std::string> getOauthUrl(const std::string& url, const std::string& httpMethod,
                                                  const std::optional<std::string>& consumerKey,
                                                  const std::optional<std::string>& consumerSecret,
                                                  const std::optional<std::string>& tokenKey,
                                                  const std::optional<std::string>& tokenSecret,
                                                  const std::optional<std::string>& verify,
                                                  const std::optional<std::string>& callbackUrl,
                                                  const ns::Ref<ns::Dictionary>& parameters, std::string* queryString);

    /// Base64 of the HMAC-SHA1 of the base string under "consumer secret & token secret" (each
    /// URL-encoded; nothing after "&" without a token secret).
    static std::string generateSignature(const ns::Ref<ns::URL>& url, const std::optional<std::string>& consumerSecret,
                                         const std::optional<std::string>& tokenSecret, const std::string& httpMethod,
                                         const ns::Ref<ns::Dictionary>& parameters, std::string* normalizedUrl,
                                         std::string* normalizedRequestParameters);
    /// "method&encoded normalised URL&encoded normalised parameters".
    static std::string generateSignatureBase(const ns::Ref<ns::URL>& url, const std::string& httpMethod,
                                             const ns::Ref<ns::Dictionary>& parameters, std::string* normalizedUrl,
                                             std::string* normalizedRequestParameters);
    /// The pairs "key=value", unencoded, in enumeration order, joined by "&".
    static std::string normalizedRequestParameters(const ns::Ref<ns::Dictionary>& parameters);
    /// From 123400 to 9999998.
    static std::string generateNonce();
    /// Whole seconds since 1970.
    static std::string generateTimeStamp();

    /// Fixes the nonce and the timestamp of every later call (nullopt: random and the clock again).
    static void setFixedNonceAndTimestampForTesting(std::optional<std::string> nonce,
                                                    std::optional<std::string> timestamp);
};
