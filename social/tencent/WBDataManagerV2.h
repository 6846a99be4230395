// The second generation of the app-to-app login: the request object is archived on the general
// pasteboard, the signed login data and the reply travel in the addresses ("tencentweiboSdkv2://sdk"
// out, this app's own scheme back). Main thread.
#pragma once

#include <memory>
#include <string>

#include "social/tencent/WBToken.h"

class WBDataManagerV2 {
  public:
    static constexpr const char* kURL = "tencentweiboSdkv2://sdk";
    static bool loginApp(const std::string& appKey, const std::string& secret, const std::string& reserver);
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WBApiDelegate>& delegate);
    /// The secret of the last request.
    static std::string getSecret();
    static void resetForTesting();
};

/// Chooses the generation: the second when "tencentweiboSdkv2://sdk" opens, else the first.
class WBApi {
  public:
    static bool isWeiboAppSupport();
    static bool loginApp(const std::string& appKey, const std::string& secret, const std::string& reserver);
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WBApiDelegate>& delegate);
    static std::string getWBAppInstallUrl();
};
