// One OAuth 1.0 API call: signs it with the key's parts and sends it as GET, form POST or (with
// files) multipart POST, synchronously or through a connection delegate. A nil or empty URL or
// method gives nil.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "social/tencent/QAsyncHttp.h"
#include "social/tencent/QOauthKey.h"

class QWeiboRequest : public ns::Object {
  public:
    std::string className() const override { return "QWeiboRequest"; }

    std::optional<std::string> syncRequestWithUrl(const std::optional<std::string>& url,
                                                  const std::optional<std::string>& httpMethod,
                                                  const ns::Ref<QOauthKey>& oauthKey,
                                                  const ns::Ref<ns::Dictionary>& parameters,
                                                  const ns::Ref<ns::Dictionary>& files);
    ns::Ref<ns::URLConnection> asyncRequestWithUrl(const std::optional<std::string>& url,
                                                   const std::optional<std::string>& httpMethod,
                                                   const ns::Ref<QOauthKey>& oauthKey,
                                                   const ns::Ref<ns::Dictionary>& parameters,
                                                   const ns::Ref<ns::Dictionary>& files,
                                                   const QAsyncHttp::Delegate& delegate);
};
