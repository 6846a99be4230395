/*
 * Signs one OAuth 1.0 call. The caller's parameters are copied and joined by the OAuth fields,
 * then sorted and encoded into one string that serves twice: it goes into the signature base, and
 * it is sent as the query with the signature added at its end. What is signed and what is sent
 * therefore cannot drift apart. The nonce and the timestamp come from a random generator and the
 * clock unless fixed values were set, and a mutex guards those two shared values.
 */
#include "social/tencent/QOauth.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <random>
#include <vector>

#include "core/ZGBase64_ZEP.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/sec/Hmac.h"
#include "social/sina/NSString+WBEncode.h"

namespace {

std::mutex gFixedMutex;
std::optional<std::string> gFixedNonce;
std::optional<std::string> gFixedTimestamp;

// A value with no string form falls back to its description. The fallback is evaluated even when
// it is not needed, so the null test must stay in front of description().
std::string textOf(const ns::Id& value) { return ns::stringValue(value).value_or(value ? value->description() : ""); }

// Copies the dictionary into text pairs in its enumeration order, which callers must not take as
// sorted. A null dictionary gives no pairs.
std::vector<std::pair<std::string, std::string>> pairsOf(const ns::Ref<ns::Dictionary>& parameters) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!parameters) return pairs;
    parameters->enumerateKeysAndObjects(
        [&](const ns::Id& key, const ns::Id& value, bool&) { pairs.emplace_back(textOf(key), textOf(value)); });
    return pairs;
}

// A missing value leaves the field out altogether, so it is neither signed nor sent; that differs
// from a field present with empty text.
void addIfPresent(const ns::Ref<ns::MutableDictionary>& to, const char* name, const std::optional<std::string>& value) {
    if (value) to->setObject(ns::str(*value), name);
}

}  // namespace

std::string QOauth::normalizedRequestParameters(const ns::Ref<ns::Dictionary>& parameters) {
    std::string out;
    for (const auto& [key, value] : pairsOf(parameters)) out += (out.empty() ? "" : "&") + key + "=" + value;
    return out;
}

// The lock covers only the look at the fixed value; the random draw needs none because each thread
// has its own generator, seeded once at its first use.
std::string QOauth::generateNonce() {
    {
        std::lock_guard lock(gFixedMutex);
        if (gFixedNonce) return *gFixedNonce;
    }
    static thread_local std::mt19937 random{std::random_device{}()};
    const uint32_t draw = static_cast<uint32_t>(random());
    // The remainder runs from 0 to 9876598, so a draw of 0 gives 123400, 9876598 gives 9999998,
    // and 9876599 wraps round to 123400 again.
    return std::to_string(draw % 9876599u + 123400u);
}

std::string QOauth::generateTimeStamp() {
    {
        std::lock_guard lock(gFixedMutex);
        if (gFixedTimestamp) return *gFixedTimestamp;
    }
    return std::to_string(static_cast<int>(std::time(nullptr)));
}

// Each value is set or cleared on its own: a nonce with a nullopt timestamp fixes the nonce and
// leaves the time to the clock.
void QOauth::setFixedNonceAndTimestampForTesting(std::optional<std::string> nonce,
                                                 std::optional<std::string> timestamp) {
    std::lock_guard lock(gFixedMutex);
    gFixedNonce = std::move(nonce);
    gFixedTimestamp = std::move(timestamp);
}

std::string QOauth::generateSignatureBase(const ns::Ref<ns::URL>& url, const std::string& httpMethod,
                                          const ns::Ref<ns::Dictionary>& parameters, std::string* normalizedUrl,
                                          std::string* normalizedParameters) {
    std::string base;
    if (url) {
        base = url->scheme().value_or("") + "://" + url->host().value_or("");
        if (auto port = url->port()) base += ":" + std::to_string(*port);
        base += url->path();
    }
    // Keys are unique, so ordering by key alone is the whole order.
    auto pairs = pairsOf(parameters);
    // The server sorts the parameters before it checks the signature, so the dictionary's own
    // order would not do. The comparison goes byte by byte: "Z" comes before "a", and "a10" before
    // "a2".
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& [key, value] : pairs) joined += (joined.empty() ? "" : "&") + key + "=" + URLEncodedString(value);
    if (normalizedUrl) *normalizedUrl = base;
    if (normalizedParameters) *normalizedParameters = joined;
    // Values are encoded once in the joined string and again here with the whole of it, as OAuth
    // 1.0 requires: a space that became "%20" ends up as "%2520". The only plain "&" signs left
    // are the two that separate the three fields.
    return httpMethod + "&" + URLEncodedString(base) + "&" + URLEncodedString(joined);
}

std::string QOauth::generateSignature(const ns::Ref<ns::URL>& url, const std::optional<std::string>& consumerSecret,
                                      const std::optional<std::string>& tokenSecret, const std::string& httpMethod,
                                      const ns::Ref<ns::Dictionary>& parameters, std::string* normalizedUrl,
                                      std::string* normalizedParameters) {
    const std::string base = generateSignatureBase(url, httpMethod, parameters, normalizedUrl, normalizedParameters);
    // Each secret is encoded before joining, so an "&" within one cannot be taken for the
    // separator.
    const std::string key =
        URLEncodedString(consumerSecret.value_or("")) + "&" + URLEncodedString(tokenSecret.value_or(""));
    // The digest is 20 raw bytes, which Base64 turns into 28 characters, the last of them "=".
    const auto digest = sec::hmacSha1(key, base);
    return ZGBase64_ZEP::stringByEncodingBytes(digest.data(), digest.size()).value_or("");
}

// Checks first that the address makes a URL, then gathers the fields, signs them and writes the
// query. On failure it returns nullopt and leaves `queryString` untouched. The returned address
// carries no query, so the caller has to send both.
std::optional<std::string> QOauth::getOauthUrl(const std::string& url, const std::string& httpMethod,
                                               const std::optional<std::string>& consumerKey,
                                               const std::optional<std::string>& consumerSecret,
                                               const std::optional<std::string>& tokenKey,
                                               const std::optional<std::string>& tokenSecret,
                                               const std::optional<std::string>& verify,
                                               const std::optional<std::string>& callbackUrl,
                                               const ns::Ref<ns::Dictionary>& parameters, std::string* queryString) {
    auto escaped = ns::stringByAddingPercentEscapesUsingEncoding(url, ns::UTF8StringEncoding);
    if (escaped && parameters && parameters->count() > 0) {
        // The escaping leaves "#" as it is, and a text with two of them (a topic, "#话题#") made no URL at
        // all, so the call went nowhere. Only the scheme, host, port and path of this URL are used.
        auto query = ns::stringByAddingPercentEscapesUsingEncoding(normalizedRequestParameters(parameters),
                                                                   ns::UTF8StringEncoding);
        // Parameters that cannot be escaped fail the whole call: with the address reset, no URL is
        // made below.
        if (!query) escaped.reset();
        // Moves on by 3, the length of "%23", to go on behind each replacement: "#a#" becomes
        // "%23a#", and the search from position 3 finds the second mark.
        for (std::size_t at = 0; query && (at = query->find('#', at)) != std::string::npos; at += 3)
            query->replace(at, 1, "%23");
        if (query) *escaped += "?" + *query;
    }
    auto requestURL = escaped ? smartURLForString(*escaped) : nullptr;
    if (!requestURL) return std::nullopt;

    // Works on a copy so the caller's dictionary does not gain the OAuth fields. They are set
    // after the caller's entries, so they replace any of the same name.
    auto all = ns::MutableDictionary::dictionary();
    if (parameters)
        parameters->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) { all->setObject(v, k); });
    all->setObject(ns::str(generateNonce()), "oauth_nonce");
    all->setObject(ns::str(generateTimeStamp()), "oauth_timestamp");
    all->setObject(ns::str("1.0"), "oauth_version");
    all->setObject(ns::str("HMAC-SHA1"), "oauth_signature_method");
    all->setObject(ns::str(consumerKey.value_or("")), "oauth_consumer_key");
    addIfPresent(all, "oauth_token", tokenKey);
    addIfPresent(all, "oauth_verifier", verify);
    addIfPresent(all, "oauth_callback", callbackUrl);

    std::string normalizedUrl, normalizedParameters;
    const std::string signature = generateSignature(requestURL, consumerSecret, tokenSecret, httpMethod, all,
                                                    &normalizedUrl, &normalizedParameters);
    // The signature cannot be part of what it signs, so it is added after the sorted string. It
    // needs encoding because Base64 may contain "+", "/" and "=", which have meanings of their own
    // in a query.
    if (queryString) *queryString = normalizedParameters + "&oauth_signature=" + URLEncodedString(signature);
    return normalizedUrl;
}
