/*
 * Builds and tests the custom-scheme addresses by which the two apps open each other, codes
 * property lists to and from bytes, and answers questions about the system and the chat app. The
 * install, launch and support checks all hand an address to the shared Application. The system
 * facts sit in two file-level optionals with no lock, filled at first use and emptied through the
 * reset hook. The SDK version is read from a named pasteboard by way of propertyListFromData, and
 * falls back to asking whether the chat app's scheme can be opened.
 */
#include "social/wechat/WeChatApiUtil.h"

#include <cmath>

#include "platform/ns/Coercion.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

// Read once, as the platform's values do not change while the app runs.
std::optional<double> cachedVersion;
std::optional<double> cachedScale;

double screenScale() {
    if (!cachedScale) {
        double s = ui::systemFacts().scale;
        // A NaN, infinite, zero or negative scale is stored as 1.0, so the cache holds a finite
        // positive number.
        cachedScale = std::isfinite(s) && s > 0 ? s : 1.0;
    }
    return *cachedScale;
}

}  // namespace

double WeChatApiUtil::systemVersion() {
    if (!cachedVersion) cachedVersion = ns::doubleValue(ui::systemFacts().systemVersion);
    return *cachedVersion;
}

// "7.0" gives 7.0 and passes, "6.1" gives 6.1 and does not.
bool WeChatApiUtil::isiOS7plus() { return systemVersion() > 6.9; }

// An exact comparison: a scale of 3.0 answers false.
bool WeChatApiUtil::is2xScreen() { return screenScale() == 2.0; }

void WeChatApiUtil::resetForTesting() {
    cachedVersion.reset();
    cachedScale.reset();
}

// The size is checked before the parser sees the bytes; exactly 16 MiB is still parsed.
ns::Id WeChatApiUtil::propertyListFromData(const ns::Ref<ns::Data>& data) {
    // A record is at most a few megabytes past its 10 MiB of file data; anything far larger is not one.
    if (!data || data->length() > kMaxPropertyListBytes) return nullptr;
    return ns::PropertyList::read(data->view(), ns::PropertyList::Mutability::Immutable);
}

ns::Ref<ns::Data> WeChatApiUtil::dataFromPropertyList(const ns::Id& plist) {
    if (!plist) return nullptr;
    return ns::PropertyList::dataWithPropertyList(plist, ns::PropertyList::Format::Binary);
}

std::string WeChatApiUtil::getWeChatUrl(const std::string& appID) { return "weixin://app/" + appID + "/"; }

std::string WeChatApiUtil::getWeChatUrl(const std::string& appID, const std::string& extra) {
    return extra.empty() ? getWeChatUrl(appID) : getWeChatUrl(appID) + extra;
}

std::string WeChatApiUtil::getAppUrl(const std::string& appID) { return appID + "://"; }

std::string WeChatApiUtil::getAppUrlWithPlatformId(const std::string& appID) { return appID + "://platformId=wechat"; }

bool WeChatApiUtil::isAppOpenUrl(const std::string& url, const std::optional<std::string>& appID) {
    if (!appID) return false;
    return url.starts_with(getAppUrl(*appID));
}

bool WeChatApiUtil::isAppInstalled(const std::string& appID) {
    return ui::Application::sharedApplication()->canOpenURL(getAppUrl(appID));
}

bool WeChatApiUtil::launchApp(const std::string& appID) {
    return ui::Application::sharedApplication()->openURL(getAppUrl(appID));
}

bool WeChatApiUtil::isWXAppSupportApi() { return ui::Application::sharedApplication()->canOpenURL("wechat://"); }

std::optional<std::string> WeChatApiUtil::_internal_getSDKVersion() {
    auto board = ui::Pasteboard::pasteboardWithName("wechat_sdk_infomation", false);
    if (!board) return std::nullopt;
    auto info = ns::asRef<ns::Dictionary>(propertyListFromData(board->dataForPasteboardType("content")));
    if (!info) return std::nullopt;
    const std::string* version = ns::asString(info->objectForStringKey("version"));
    return version ? std::optional<std::string>(*version) : std::nullopt;
}

std::string WeChatApiUtil::getSDKVersion() {
    // A published version that is empty text still counts as an answer and is returned without the
    // fallback.
    if (auto version = _internal_getSDKVersion()) return *version;
    return isWXAppSupportApi() ? "1.0" : "";
}

TD_RESET_HOOK("WeChatApiUtil", &WeChatApiUtil::resetForTesting);
