// Sends the OAuth 1.0 requests synchronously on the calling thread and answers the body as UTF-8
// text: nil when no body came (a failure, a time-out, a body past 2 MiB). The status is not examined.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/URLRequest.h"

class QSyncHttp {
  public:
    static constexpr std::size_t kMaxBodyBytes = 2 * 1024 * 1024;

    static std::optional<std::string> httpGet(const std::string& url, const std::string& queryString);
    static std::optional<std::string> httpPost(const std::string& url, const std::string& queryString);
    static std::optional<std::string> httpPostWithFile(const ns::Ref<ns::Dictionary>& files, const std::string& url,
                                                       const std::string& queryString);
    static std::optional<std::string> getResponseWithRequest(const ns::Ref<ns::URLRequest>& request);

    /// The whole wait of one call (20 s; tests shorten it).
    static void setTotalTimeoutForTesting(double seconds);
};
