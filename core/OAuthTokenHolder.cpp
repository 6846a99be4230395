/*
 * Holds an OAuth token pair in memory and moves it between a server answer, the keychain and the
 * login page. Parsing fills both fields, saving writes them under two fixed account names, and
 * loading reads them back from the same names. Saving, loading and removing must be given the same
 * service name to meet the same items. Clearing memory and removing from the keychain are separate
 * steps, so a full logout needs both.
 */
#include "core/OAuthTokenHolder.h"

#include <string_view>

#include "core/ZSKeychainUtils_ZEP.h"
#include "platform/ns/Log.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ui/system/Application.h"

namespace {

// Items already stored are found by these names; changing one would orphan the tokens saved under
// it.
constexpr const char* kKeyAccount = "accessToken";
constexpr const char* kSecretAccount = "accessSecret";

// The value of one key of a query string: pieces split at "&", each with exactly one "=", the value
// percent-unescaped as UTF-8; the last piece with the key wins.
std::optional<std::string> queryValue(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    std::size_t start = 0;
    // For "a=1&b=2" the pieces start at 0 and 4; the next start, 8, is past the length of 7 and
    // ends the loop.
    while (!text.empty() && start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        std::size_t eq = piece.find('=');
        // The whole key must match, so "oauth_token" does not pick up "oauth_token_secret". A
        // piece such as "a=1=2" is skipped.
        if (eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos &&
            piece.substr(0, eq) == key) {
            // A value that cannot be unescaped leaves an earlier match in place.
            if (auto value =
                    ns::stringByReplacingPercentEscapesUsingEncoding(piece.substr(eq + 1), ns::UTF8StringEncoding))
                found = std::move(value);
        }
        start = end + 1;
    }
    return found;
}

}  // namespace

void OAuthTokenHolder::clearLoginInfo() {
    tokenKey.reset();
    tokenSecret.reset();
}

void OAuthTokenHolder::saveShareUserInfo(const std::string& serviceName) {
    const std::pair<const char*, const std::optional<std::string>*> items[] = {{kKeyAccount, &tokenKey},
                                                                               {kSecretAccount, &tokenSecret}};
    // A failed store is logged and the loop goes on, so the secret is still tried when the key
    // fails.
    for (const auto& [account, value] : items) {
        ns::Ref<ns::Error> error;
        if (!ZSKeychainUtils_ZEP::storeUsername(std::string(account), *value, serviceName, true, &error))
            ns::log(std::string("OAuthTokenHolder: could not store ") + account + " in the keychain (" +
                    std::to_string(error ? error->code() : 0) + ")");
    }
}

void OAuthTokenHolder::loadShareUserInfo(const std::string& serviceName) {
    tokenKey = ZSKeychainUtils_ZEP::getPasswordForUsername(std::string(kKeyAccount), serviceName, nullptr);
    tokenSecret = ZSKeychainUtils_ZEP::getPasswordForUsername(std::string(kSecretAccount), serviceName, nullptr);
}

void OAuthTokenHolder::removeShareUserInfo(const std::string& serviceName) {
    ZSKeychainUtils_ZEP::deleteItemForUsername(std::string(kKeyAccount), serviceName, nullptr);
    ZSKeychainUtils_ZEP::deleteItemForUsername(std::string(kSecretAccount), serviceName, nullptr);
}

void OAuthTokenHolder::parseTokenKeyWithResponse(const std::optional<std::string>& response) {
    // The view borrows from response, which outlives both lookups; a nil response is parsed as
    // empty text.
    const std::string_view text = response ? std::string_view(*response) : std::string_view();
    tokenKey = queryValue(text, "oauth_token");
    tokenSecret = queryValue(text, "oauth_token_secret");
}

OAuthTokenHolder* OAuthTokenOwner::ofApplication() {
    // The cast goes sideways from the delegate's type to an interface it may not implement, and
    // gives null then. The returned pointer is not owned by the caller.
    auto* owner = dynamic_cast<OAuthTokenOwner*>(ui::Application::sharedApplication()->delegate().get());
    return owner ? &owner->oauthTokenHolder() : nullptr;
}
