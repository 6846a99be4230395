// Helpers of the chat-app transport: the chat app's and this app's addresses, the system checks
// (version above 6.9, a 2x screen; both read once from ui::systemFacts()), binary property-list coding
// and the chat app's published SDK version. Class methods only; main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"

class WeChatApiUtil {
  public:
    /// The system version is above 6.9: records travel on the general pasteboard.
    static bool isiOS7plus();
    /// The main screen's scale is exactly 2 (1 when the screen has none).
    static bool is2xScreen();
    /// The system version as a number, read once ("8.1" by default).
    static double systemVersion();
    /// Forgets the cached version and scale (tests install new facts first).
    static void resetForTesting();

    /// Bytes above this are not parsed.
    static constexpr std::size_t kMaxPropertyListBytes = 16u << 20;
    /// An immutable parse; nil for nil, more than 16 MiB, or bytes that are not a property list.
    static ns::Id propertyListFromData(const ns::Ref<ns::Data>& data);
    /// The binary property list; nil for nil or a graph that cannot be encoded.
    static ns::Ref<ns::Data> dataFromPropertyList(const ns::Id& plist);

    /// "weixin://app/<id>/".
    static std::string getWeChatUrl(const std::string& appID);
    /// The base address followed by extra, when extra is not empty.
    static std::string getWeChatUrl(const std::string& appID, const std::string& extra);
    /// "<id>://".
    static std::string getAppUrl(const std::string& appID);
    /// "<id>://platformId=wechat".
    static std::string getAppUrlWithPlatformId(const std::string& appID);
    /// The address begins with "<id>://"; false for a nil id.
    static bool isAppOpenUrl(const std::string& url, const std::optional<std::string>& appID);
    static bool isAppInstalled(const std::string& appID);
    static bool launchApp(const std::string& appID);
    /// The system can open "wechat://".
    static bool isWXAppSupportApi();
    /// The "version" of the dictionary on "wechat_sdk_infomation"; nil when the pasteboard, its data
    /// or a text version is missing.
    static std::optional<std::string> _internal_getSDKVersion();
    /// That version, else "1.0" when the chat app supports the interface, else "".
    static std::string getSDKVersion();
};
