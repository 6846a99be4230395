/*
 * Keeps a login for an app key and sends API requests with its token. The user ID, token and
 * expiry live in memory and in the keychain: read on construction, written after a login succeeds,
 * wiped on logout or when found expired. A login runs through a WBAuthorize, whose outcome returns
 * to the engine and is passed to its delegate. Requests check the stored login first, then go out
 * through a WBRequest, a new one cancelling the old. The engine must be owned by a shared pointer,
 * as logging in and sending use shared_from_this.
 */
#include "social/sina/WBEngine.h"

#include <cstdio>
#include <cstdlib>

#include "core/ZSKeychainUtils_ZEP.h"
#include "platform/ns/Date.h"
#include "platform/ns/Log.h"
#include "platform/ns/String.h"

namespace {

// These names and the service name locate the stored login; changing one makes logins saved
// earlier unreadable.
constexpr const char* kUserIDAccount = "WeiBoUserID";
constexpr const char* kAccessTokenAccount = "WeiBoAccessToken";
constexpr const char* kExpireTimeAccount = "WeiBoExpireTime";

double now() { return ns::Date::date()->timeIntervalSince1970(); }

// The stored expiry as written with "%lf"; anything that is not wholly a number reads as 0, which
// counts as logged out.
double expiryFromText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != '\0') return 0;
    return value;
}

}  // namespace

ns::Ref<WBEngine> WBEngine::initWithAppKey(const std::string& appKey, const std::string& appSecret) {
    return std::make_shared<WBEngine>(appKey, appSecret);
}

WBEngine::WBEngine(std::string key, std::string secret) : appKey(std::move(key)), appSecret(std::move(secret)) {
    readAuthorizeDataFromKeychain();
}

WBEngine::~WBEngine() {
    if (request_) request_->cancelSilently();
    // Someone else may still hold the authoriser; without its delegate it has nothing to report
    // to.
    if (authorize_) authorize_->delegate.reset();
}

std::string WBEngine::urlSchemeString() const { return "WB_" + appKey; }

// For the key "42" this is "WB_42_WeiBoServiceName", so engines with different keys keep separate
// logins.
std::string WBEngine::keychainServiceName() const { return urlSchemeString() + "_WeiBoServiceName"; }

void WBEngine::saveAuthorizeDataToKeychain() {
    const std::string service = keychainServiceName();
    char expiry[64];
    // "%lf" writes six decimals, so 1700000000 is stored as "1700000000.000000", which
    // expiryFromText reads back.
    std::snprintf(expiry, sizeof expiry, "%lf", expireTime);
    const std::pair<const char*, std::string> items[] = {
        {kUserIDAccount, userID}, {kAccessTokenAccount, accessToken}, {kExpireTimeAccount, expiry}};
    for (const auto& [account, value] : items) {
        ns::Ref<ns::Error> error;
        // The login still holds for this engine's life; only the next launch will not see it.
        if (!ZSKeychainUtils_ZEP::storeUsername(std::string(account), value, service, true, &error))
            ns::log(std::string("WBEngine: could not store ") + account + " in the keychain (" +
                    std::to_string(error ? error->code() : 0) + ")");
    }
}

void WBEngine::readAuthorizeDataFromKeychain() {
    const std::string service = keychainServiceName();
    // A missing item reads as "" or 0, and isLoggedIn then says no; a partly stored login
    // therefore counts as none.
    userID = ZSKeychainUtils_ZEP::getPasswordForUsername(std::string(kUserIDAccount), service, nullptr).value_or("");
    accessToken =
        ZSKeychainUtils_ZEP::getPasswordForUsername(std::string(kAccessTokenAccount), service, nullptr).value_or("");
    expireTime =
        expiryFromText(ZSKeychainUtils_ZEP::getPasswordForUsername(std::string(kExpireTimeAccount), service, nullptr));
}

void WBEngine::deleteAuthorizeDataInKeychain() {
    userID.clear();
    accessToken.clear();
    expireTime = 0;
    const std::string service = keychainServiceName();
    for (const char* account : {kUserIDAccount, kAccessTokenAccount, kExpireTimeAccount})
        ZSKeychainUtils_ZEP::deleteItemForUsername(std::string(account), service, nullptr);
}

// Looks only at whether the fields are filled. A login past its expiry still counts here until
// isAuthorizeExpired wipes it.
bool WBEngine::isLoggedIn() const { return !userID.empty() && !accessToken.empty() && expireTime > 0; }

bool WBEngine::isAuthorizeExpired() {
    // With expireTime 1000, a clock at 1000 is still valid and 1001 is expired. The test also
    // erases an expired login, so the token is gone once this returns true.
    if (now() > expireTime) {
        deleteAuthorizeDataInKeychain();
        return true;
    }
    return false;
}

void WBEngine::logIn() { startLogIn(std::nullopt); }

void WBEngine::logInUsingUserID(const std::string& user, const std::string& password) {
    userID = user;
    startLogIn(std::make_pair(user, password));
}

void WBEngine::startLogIn(const std::optional<std::pair<std::string, std::string>>& credentials) {
    auto keep = shared_from_this();
    if (isLoggedIn()) {
        if (auto d = delegate.lock()) d->engineAlreadyLoggedIn(*this);
        // A non-exclusive engine goes on to a new login although it has one.
        if (isUserExclusive) return;
    }
    // An earlier attempt still under way loses its delegate, so its result cannot overwrite the
    // new one's.
    if (authorize_) authorize_->delegate.reset();
    authorize_ = std::make_shared<WBAuthorize>(appKey, appSecret);
    // The fields must be set before the start call, which builds the page address or the token
    // request from them at once.
    authorize_->rootViewController = rootViewController;
    authorize_->delegate = weakAs<WBAuthorizeDelegate>();
    authorize_->redirectURI = redirectURI.empty() ? "http://" : redirectURI;
    if (credentials)
        authorize_->startAuthorizeUsingUserID(credentials->first, credentials->second);
    else
        authorize_->startAuthorize();
}

void WBEngine::logOut() {
    auto keep = shared_from_this();
    deleteAuthorizeDataInKeychain();
    if (auto d = delegate.lock()) d->engineDidLogOut(*this);
}

void WBEngine::loadRequestWithMethodName(const std::string& methodName, const std::string& httpMethod,
                                         const ns::Ref<ns::Dictionary>& params, int postDataType,
                                         const ns::Ref<ns::Dictionary>& httpHeaderFields) {
    auto keep = shared_from_this();
    // This check comes first because an absent login has expireTime 0 and would otherwise be
    // reported as expired.
    if (!isLoggedIn()) {
        if (auto d = delegate.lock()) d->engineNotAuthorized(*this);
        return;
    }
    if (isAuthorizeExpired()) {
        if (auto d = delegate.lock()) d->engineAuthorizeExpired(*this);
        return;
    }
    if (request_) request_->cancelSilently();
    request_ = WBRequest::requestWithAccessToken(accessToken, sinaAPIBase() + "/2/" + methodName, httpMethod, params,
                                                 postDataType, httpHeaderFields, weakAs<WBRequestDelegate>());
    request_->connect();
}

void WBEngine::sendWeiBoWithText(const std::optional<std::string>& text, const ns::Ref<ui::Image>& image) {
    auto params = ns::MutableDictionary::dictionary();
    // A missing text is sent as an empty "status", so the parameter is present either way.
    params->setObject(ns::str(text.value_or("")), "status");
    if (image) {
        params->setObject(image, "pic");
        loadRequestWithMethodName("statuses/upload.json", "POST", params, kWBRequestPostDataTypeMultipart, nullptr);
    } else {
        loadRequestWithMethodName("statuses/update.json", "POST", params, kWBRequestPostDataTypeNormal, nullptr);
    }
}

void WBEngine::authorizeDidSucceedWithAccessToken(WBAuthorize&, const std::string& token, const std::string& user,
                                                  long expiresIn) {
    auto keep = shared_from_this();
    accessToken = token;
    userID = user;
    // Turns the lifetime into an absolute time: 3600 seconds granted at 1000 gives 4600. A
    // lifetime of 0 gives the present moment, which is expired as soon as the clock moves on.
    expireTime = now() + double(expiresIn);
    saveAuthorizeDataToKeychain();
    if (auto d = delegate.lock()) d->engineDidLogIn(*this);
}

void WBEngine::authorizeDidFailWithError(WBAuthorize&, const ns::Ref<ns::Error>& error) {
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->engineDidFailToLogInWithError(*this, error);
}

void WBEngine::requestDidFinishLoadingWithResult(WBRequest&, const ns::Id& result) {
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->engineRequestDidSucceedWithResult(*this, result);
}

void WBEngine::requestDidFailWithError(WBRequest&, const ns::Ref<ns::Error>& error) {
    auto keep = shared_from_this();
    // A failed request leaves the stored login as it is.
    if (auto d = delegate.lock()) d->engineRequestDidFailWithError(*this, error);
}
