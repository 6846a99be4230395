/*
 * Maps the timeline and posting calls onto QWeiboRequest: each picks the path and method, gathers
 * key and parameters with the shared helpers, and returns the connection that comes back.
 */
#include "social/tencent/QWeiboAsyncApi.h"

#include "platform/ns/String.h"
#include "social/tencent/QWeiboApiCalls.h"
#include "social/tencent/QWeiboRequest.h"
#include "social/tencent/QWeiboSyncApi.h"

// The QWeiboRequest lives only for this expression; what carries on is the returned connection,
// which reports to the delegate.
ns::Ref<ns::URLConnection> QWeiboAsyncApi::getHomeMsgWithConsumerKey(
    const Text& consumerKey, const Text& consumerSecret, const Text& accessTokenKey, const Text& accessTokenSecret,
    int resultType, int pageFlage, int nReqNum, const QAsyncHttp::Delegate& delegate) {
    return std::make_shared<QWeiboRequest>()->asyncRequestWithUrl(
        QWeiboSyncApi::apiURL("/api/statuses/home_timeline"), "GET",
        qweibo::makeKey(consumerKey, consumerSecret, accessTokenKey, accessTokenSecret),
        qweibo::timelineParameters(resultType, pageFlage, nReqNum), nullptr, delegate);
}

ns::Ref<ns::URLConnection> QWeiboAsyncApi::publishMsgWithConsumerKey(
    const Text& consumerKey, const Text& consumerSecret, const Text& accessTokenKey, const Text& accessTokenSecret,
    const Text& content, const Text& imageFile, int /*resultType*/, const QAsyncHttp::Delegate& delegate) {
    auto parameters = qweibo::postParameters(content);
    // The image reference is a parameter as well as a file, so its text is covered by the
    // signature, while the file's bytes are not. Without an image it goes as empty text.
    parameters->setObject(ns::str(imageFile.value_or("")), "pic_url");
    auto files = ns::MutableDictionary::dictionary();
    // Without an image the dictionary stays empty, which makes QWeiboRequest send a plain form
    // POST instead of a multipart one. An image reference that is present but empty still counts
    // as an image.
    if (imageFile) files->setObject(ns::str(*imageFile), "pic_url");
    return std::make_shared<QWeiboRequest>()->asyncRequestWithUrl(
        QWeiboSyncApi::apiURL(imageFile ? "/api/t/add_pic_url" : "/api/t/add"), "POST",
        qweibo::makeKey(consumerKey, consumerSecret, accessTokenKey, accessTokenSecret), parameters, files, delegate);
}
