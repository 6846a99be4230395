// Helpers of the app-to-app login: this app's name, identifier and icon, the mapping of the microblog
// app's error numbers, and the reply address's query. Main thread (reads the bundle and the screen).
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "social/tencent/WBToken.h"

class TMWBDataUtility {
  public:
    static std::string appName();
    static std::string bundleIdentifier();
    static std::string iconName();
    /// 2..5 -> -4, 201 and 205 -> -3, 202 and 203 -> -5, 204 -> -2, else -1.
    static int errCodeFromWeiboErr(int err);
    /// nil for an empty query; keys in lower case; pieces without "=" or with an empty key or value skipped.
    static ns::Ref<ns::Dictionary> parametersFromQuery(const std::string& query);
    /// The reply fields (split at "\n") handed to the delegate: YES when they were a well-formed reply.
    static bool handleReplyFields(const std::string& text, const std::string& secret,
                                  const std::shared_ptr<WBApiDelegate>& delegate);
    /// Seconds since 1970 and a random number, as the requests carry them.
    static uint32_t timestamp();
    static uint32_t randomNumber();
};
