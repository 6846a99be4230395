// Starts the OAuth 1.0 requests as connections on the current run loop with the caller's delegate,
// which hears the answer and any failure; no answer goes to the disk cache (the calls carry the token).
// Nil when the address does not make a URL.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/URLConnection.h"

class QAsyncHttp {
  public:
    using Delegate = std::shared_ptr<ns::URLConnectionDelegate>;
    static ns::Ref<ns::URLConnection> httpGet(const std::string& url, const std::string& queryString,
                                              const Delegate& delegate);
    static ns::Ref<ns::URLConnection> httpPost(const std::string& url, const std::string& queryString,
                                               const Delegate& delegate);
    static ns::Ref<ns::URLConnection> httpPostWithFile(const ns::Ref<ns::Dictionary>& files, const std::string& url,
                                                       const std::string& queryString, const Delegate& delegate);
};
