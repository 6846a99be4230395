// What the chat app knows of a registered app (names, descriptions, icon and watermark addresses,
// update state): an archivable record that nothing in this app makes. "appinfoflag" and
// "appupdateversion" are archived as 32-bit integers. %@ prints "{ name:<appName> appid:<appID>}".
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/Object.h"

class AppRegisterInfo final : public ns::Object, public ns::Coding {
  public:
    std::string className() const override { return "AppRegisterInfo"; }
    std::string description() const override;
    std::string codingClassName() const override { return "AppRegisterInfo"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    /// Makes the class known to the unarchiver (done once, also when the class is first used).
    static void registerCoding();

    bool appAddedByUser = false;
    std::optional<std::string> appID;
    std::optional<std::string> appIdentifier;
    std::optional<std::string> appName;
    std::optional<std::string> appName4ZhTw;
    std::optional<std::string> appName4EnUs;
    std::optional<std::string> appDescription;
    std::optional<std::string> appDescription4EnUs;
    std::optional<std::string> appDescription4ZhTw;
    std::optional<std::string> appInstallUrl;
    bool needUpdateInfo = false;
    bool needUpdateIcon = false;
    bool needUpdateWatermark = false;
    unsigned appInfoVer = 0;
    std::optional<std::string> appIconUrl;
    std::optional<std::string> appWatermarkUrl;
    unsigned long lastUpdateInfoTime = 0;
    unsigned long lastUpdateWatermarkTime = 0;
    unsigned long lastUpdateIconTime = 0;
    std::optional<std::string> appTypeList;
    std::optional<std::string> appDevInfo;
    unsigned long appInfoFlag = 0;
    unsigned long appUpdateVersion = 0;
    bool appCanShowNew = false;
    bool isNewApp = false;
};
