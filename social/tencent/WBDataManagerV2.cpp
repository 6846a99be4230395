/*
 * Sends a login request as encrypted parameters in an address and reads the reply from the address
 * the microblog app opens in return. The V2 calls build the request with TMSSOAuthRequest, and
 * check the decrypted type of a reply before its data goes to TMSSOAuthResponse. The WBApi calls
 * sit in front and pass logins and replies to this generation or to WBDataManager, depending on
 * whether the newer address can be opened at that moment.
 */
#include "social/tencent/WBDataManagerV2.h"

#include <mutex>

#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/system/Application.h"
#include "social/tencent/TMEncryption.h"
#include "social/tencent/TMSSOAuthRequest.h"
#include "social/tencent/TMWBDataUtility.h"
#include "social/tencent/TMWBKeys.h"
#include "social/tencent/WBDataManager.h"

namespace {
std::mutex gMutex;
std::string gSecret;

bool secondGeneration() { return ui::Application::sharedApplication()->canOpenURL(WBDataManagerV2::kURL); }
}  // namespace

std::string WBDataManagerV2::getSecret() {
    std::lock_guard lock(gMutex);
    return gSecret;
}

void WBDataManagerV2::resetForTesting() {
    std::lock_guard lock(gMutex);
    gSecret.clear();
}

// The third argument is not used in this generation. An empty key or secret ends the call before
// anything is stored or written.
bool WBDataManagerV2::loginApp(const std::string& appKey, const std::string& secret, const std::string&) {
    if (appKey.empty() || secret.empty()) return false;
    auto request = std::make_shared<TMSSOAuthRequest>();
    request->setAppid(appKey);
    request->setSecret(secret);
    {
        std::lock_guard lock(gMutex);
        gSecret = secret;
    }
    request->setPasteboardData();
    auto id = TMEncryption::stringEncryption(appKey, TMWBRequestKey());
    auto type = TMSSOAuthRequest::getTypeString();
    auto data = request->getDataString();
    // The pasteboard step has already run by now; a missing part stops the app from being opened
    // with an incomplete address.
    if (!id || !type || !data) return false;
    return ui::Application::sharedApplication()->openURL(
        ns::format("%@?version=%d&id=%@&type=%@&data=%@", kURL, 1, *id, *type, *data));
}

bool WBDataManagerV2::handleOpenURL(const std::string& url, const std::shared_ptr<WBApiDelegate>& delegate) {
    std::size_t q = url.find('?');
    if (q == std::string::npos) return false;
    std::string query = url.substr(q + 1);
    query = query.substr(0, query.find('#'));
    auto params = TMWBDataUtility::parametersFromQuery(query);
    if (!params) return false;
    auto type = ns::stringValue((*params)["type"]);
    if (!type) return false;
    auto typeText = TMEncryption::stringDecryption(*type, TMWBReplyKey());
    // Just the first line of the decrypted type names the message; what follows the newline is
    // ignored.
    if (!typeText || typeText->substr(0, typeText->find('\n')) != "TMSSOAuthResponse") return false;
    auto data = ns::stringValue((*params)["data"]);
    if (!data) return false;
    auto reply = TMEncryption::stringDecryption(*data, TMWBReplyKey());
    if (!reply) return false;
    return TMSSOAuthResponse::handleData(*reply, delegate);
}

// The first generation's pasteboard is looked at just when the newer address does not open.
bool WBApi::isWeiboAppSupport() { return secondGeneration() || WBDataManager::isWeiboAppSupport(); }

bool WBApi::loginApp(const std::string& appKey, const std::string& secret, const std::string& reserver) {
    return secondGeneration() ? WBDataManagerV2::loginApp(appKey, secret, reserver)
                              : WBDataManager::loginApp(appKey, secret, reserver);
}

bool WBApi::handleOpenURL(const std::string& url, const std::shared_ptr<WBApiDelegate>& delegate) {
    return secondGeneration() ? WBDataManagerV2::handleOpenURL(url, delegate)
                              : WBDataManager::handleOpenURL(url, delegate);
}

std::string WBApi::getWBAppInstallUrl() { return "https://apps.example.com/cn/app/id370130751"; }

TD_RESET_HOOK("WBDataManagerV2", &WBDataManagerV2::resetForTesting);
