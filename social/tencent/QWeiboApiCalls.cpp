/*
 * Fills in the credentials and parameters that QWeiboRequest later signs and sends.
 */
#include "social/tencent/QWeiboApiCalls.h"

#include "platform/ns/String.h"

namespace qweibo {

// The verifier and callback stay unset, so signing adds no field for them. A nil token key
// likewise stays nil and leaves "oauth_token" out.
ns::Ref<QOauthKey> makeKey(const Text& consumerKey, const Text& consumerSecret, const Text& tokenKey,
                           const Text& tokenSecret) {
    auto key = std::make_shared<QOauthKey>();
    key->consumerKey = consumerKey;
    key->consumerSecret = consumerSecret;
    key->tokenKey = tokenKey;
    key->tokenSecret = tokenSecret;
    return key;
}

ns::Ref<ns::MutableDictionary> timelineParameters(int resultType, int pageFlag, int reqNum) {
    auto p = ns::MutableDictionary::dictionary();
    p->setObject(ns::str(resultType == 0 ? "xml" : "json"), "format");
    p->setObject(ns::str(std::to_string(pageFlag)), "pageflag");
    p->setObject(ns::str(std::to_string(reqNum)), "reqnum");
    return p;
}

ns::Ref<ns::MutableDictionary> postParameters(const Text& content) {
    auto p = ns::MutableDictionary::dictionary();
    // Nil content is sent as empty text, so the field is still there and signed.
    p->setObject(ns::str(content.value_or("")), "content");
    p->setObject(ns::str("127.0.0.1"), "clientip");
    return p;
}

}  // namespace qweibo
