/*
 * Builds the blocking microblog calls: each method makes a signing key from the consumer pair and,
 * once there is one, the token pair, then passes it with an address and parameters to a new
 * QWeiboRequest and returns the answer text unparsed. The login runs in order: the request token
 * call comes first, its token pair goes with the verifier into the access token call, and the pair
 * from that reply signs the timeline and posting calls. Nothing is kept between calls, so the
 * caller must parse and carry the tokens itself.
 */
#include "social/tencent/QWeiboSyncApi.h"

#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "platform/ns/String.h"
#include "social/tencent/QWeiboApiCalls.h"
#include "social/tencent/QWeiboRequest.h"

std::string QWeiboSyncApi::requestTokenURL() {
    return AppConfiguration::shared().tencentAPIURL + "/cgi-bin/request_token";
}
std::string QWeiboSyncApi::accessTokenURL() {
    return AppConfiguration::shared().tencentAPIURL + "/cgi-bin/access_token";
}
std::string QWeiboSyncApi::authorizeURL() { return AppConfiguration::shared().tencentAPIURL + "/cgi-bin/authorize"; }
// The path is appended as it is, so it must begin with "/". The address is read from the
// configuration on each call, so a changed setting applies to the next request.
std::string QWeiboSyncApi::apiURL(const std::string& path) { return AppConfiguration::shared().tencentAPIURL + path; }

QWeiboSyncApi::Text QWeiboSyncApi::getRequestTokenWithConsumerKey(const Text& consumerKey, const Text& consumerSecret) {
    // No token exists at this first step, so both token parts stay unset and the consumer pair
    // alone identifies the app; the callback address is set in their place.
    auto key = qweibo::makeKey(consumerKey, consumerSecret, std::nullopt, std::nullopt);
    key->callbackUrl = MySingleton::getInstance().tencentCallbackString();
    return std::make_shared<QWeiboRequest>()->syncRequestWithUrl(requestTokenURL(), "GET", key, nullptr, nullptr);
}

QWeiboSyncApi::Text QWeiboSyncApi::getAccessTokenWithConsumerKey(const Text& consumerKey, const Text& consumerSecret,
                                                                 const Text& requestTokenKey,
                                                                 const Text& requestTokenSecret, const Text& verify) {
    auto key = qweibo::makeKey(consumerKey, consumerSecret, requestTokenKey, requestTokenSecret);
    key->verify = verify;
    return std::make_shared<QWeiboRequest>()->syncRequestWithUrl(accessTokenURL(), "GET", key, nullptr, nullptr);
}

QWeiboSyncApi::Text QWeiboSyncApi::getHomeMsgWithConsumerKey(const Text& consumerKey, const Text& consumerSecret,
                                                             const Text& accessTokenKey, const Text& accessTokenSecret,
                                                             int resultType, int pageFlage, int nReqNum) {
    return std::make_shared<QWeiboRequest>()->syncRequestWithUrl(
        apiURL("/api/statuses/home_timeline"), "GET",
        qweibo::makeKey(consumerKey, consumerSecret, accessTokenKey, accessTokenSecret),
        qweibo::timelineParameters(resultType, pageFlage, nReqNum), nullptr);
}

QWeiboSyncApi::Text QWeiboSyncApi::publishMsgWithConsumerKey(const Text& consumerKey, const Text& consumerSecret,
                                                             const Text& accessTokenKey, const Text& accessTokenSecret,
                                                             const Text& content, const Text& imageFile,
                                                             int /*resultType*/) {
    // The dictionary is passed even when it stays empty, which is the case for a post of text
    // only.
    auto files = ns::MutableDictionary::dictionary();
    // The test is whether a file name was given, not whether it has any characters; the same test
    // picks the path below, so "pic" and "/api/t/add_pic" always go together.
    if (imageFile) files->setObject(ns::str(*imageFile), "pic");
    return std::make_shared<QWeiboRequest>()->syncRequestWithUrl(
        apiURL(imageFile ? "/api/t/add_pic" : "/api/t/add"), "POST",
        qweibo::makeKey(consumerKey, consumerSecret, accessTokenKey, accessTokenSecret),
        qweibo::postParameters(content), files);
}
