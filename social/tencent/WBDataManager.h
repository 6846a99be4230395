// The first generation of the app-to-app login: the request and the reply travel on a named pasteboard
// that the microblog app (3.9.5 and later) makes, and the app is opened by "tencentweibo://sdk".
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "social/tencent/WBToken.h"

class WBDataManager {
  public:
    static constexpr const char* kURL = "tencentweibo://sdk";
    /// The exchange pasteboard's name.
    static std::string pasteboardName();
    static bool isWeiboAppSupport();
    /// 1 when a is the later version, -1 when b is, else 0.
    static int compareVersion(const std::string& a, const std::string& b);
    static bool loginApp(const std::string& appKey, const std::string& secret, const std::string& reserver);
    /// Reads the reply from the pasteboard (the address itself carries nothing).
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WBApiDelegate>& delegate);
    static void resetForTesting();
};
