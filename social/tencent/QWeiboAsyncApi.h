// The OAuth 1.0 timeline and posting calls through a connection delegate, which hears the answer on
// the current run loop. Each returns the started connection (nil for a call that cannot be made).
#pragma once

#include <optional>
#include <string>

#include "social/tencent/QAsyncHttp.h"

class QWeiboAsyncApi : public ns::Object {
  public:
    std::string className() const override { return "QWeiboAsyncApi"; }
    using Text = std::optional<std::string>;

    ns::Ref<ns::URLConnection> getHomeMsgWithConsumerKey(const Text& consumerKey, const Text& consumerSecret,
                                                         const Text& accessTokenKey, const Text& accessTokenSecret,
                                                         int resultType, int pageFlage, int nReqNum,
                                                         const QAsyncHttp::Delegate& delegate);
    /// "/api/t/add_pic_url" with an image reference (sent as "pic_url" and as a file part of that
    /// name), else "/api/t/add".
    ns::Ref<ns::URLConnection> publishMsgWithConsumerKey(const Text& consumerKey, const Text& consumerSecret,
                                                         const Text& accessTokenKey, const Text& accessTokenSecret,
                                                         const Text& content, const Text& imageFile, int resultType,
                                                         const QAsyncHttp::Delegate& delegate);
};
