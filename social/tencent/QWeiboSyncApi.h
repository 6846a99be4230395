// The OAuth 1.0 calls of the microblog answered synchronously as text (nil when no answer came):
// request token, access token, home timeline and posting. They block the calling thread for up to
// the requests' time-out. Hosts under the configuration's "Tencent API URL".
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Object.h"

class QWeiboSyncApi : public ns::Object {
  public:
    std::string className() const override { return "QWeiboSyncApi"; }
    using Text = std::optional<std::string>;

    static std::string requestTokenURL();
    static std::string accessTokenURL();
    static std::string authorizeURL();
    static std::string apiURL(const std::string& path);

    Text getRequestTokenWithConsumerKey(const Text& consumerKey, const Text& consumerSecret);
    Text getAccessTokenWithConsumerKey(const Text& consumerKey, const Text& consumerSecret, const Text& requestTokenKey,
                                       const Text& requestTokenSecret, const Text& verify);
    /// "xml" for result type 0, "json" otherwise.
    Text getHomeMsgWithConsumerKey(const Text& consumerKey, const Text& consumerSecret, const Text& accessTokenKey,
                                   const Text& accessTokenSecret, int resultType, int pageFlage, int nReqNum);
    /// "/api/t/add_pic" with the picture file as part "pic", else "/api/t/add".
    Text publishMsgWithConsumerKey(const Text& consumerKey, const Text& consumerSecret, const Text& accessTokenKey,
                                   const Text& accessTokenSecret, const Text& content, const Text& imageFile,
                                   int resultType);
};
