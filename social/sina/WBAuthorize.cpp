/*
 * Runs the OAuth 2 exchange that turns a login into an access token. The code grant pushes a login
 * page, receives its code through the page's delegate call and posts it; the password grant posts
 * the credentials directly. Both end in requestAccessToken, whose answer is checked and passed to
 * the delegate as a token, user ID and lifetime, or as an error. The app key, secret and redirect
 * address must be set before a start, since they are read when a request is built.
 */
#include "social/sina/WBAuthorize.h"

#include <cmath>
#include <cstdlib>

#include "core/AppConfiguration.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/NavigationController.h"

namespace {

ns::Ref<ns::Error> authorizeError() {
    return WBRequest::errorWithCode(
        kWBErrorCodeSDK, ns::Dictionary::withStringPairs(
                             {{kWBSDKErrorCodeKey, ns::str(std::to_string(kWBSDKErrorCodeAuthorizeError))}}));
}

// A non-empty text, or a number as its decimal text; nothing for any other value.
std::optional<std::string> tokenField(const ns::Id& value) {
    if (auto* s = ns::as<ns::String>(value)) {
        if (s->str().empty()) return std::nullopt;
        return s->str();
    }
    if (auto* n = ns::as<ns::Number>(value)) {
        // Booleans are numbers too; without this test a true could pass as the user ID "1".
        if (n->isBoolean()) return std::nullopt;
        return std::to_string(n->longLongValue());
    }
    return std::nullopt;
}

// Seconds from a number or numeric text; anything else, or a negative value, is 0, so such a login
// counts as expired at once.
long expiresInOf(const ns::Id& value) {
    double seconds = 0;
    if (auto* n = ns::as<ns::Number>(value)) {
        seconds = n->doubleValue();
    } else if (auto* s = ns::as<ns::String>(value)) {
        const char* text = s->str().c_str();
        char* end = nullptr;
        seconds = std::strtod(text, &end);
        // The whole text must be a number: "3600" gives 3600, while "3600s" stops at the "s" and
        // gives 0. An empty text leaves end at text and also gives 0.
        if (end == text || *end != '\0') seconds = 0;
    }
    // Infinity and NaN are dropped before the cast, because converting either to an integer is
    // undefined.
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return seconds > 1e12 ? long(1e12) : long(seconds);
}

}  // namespace

std::string sinaAPIBase() {
    std::string base = AppConfiguration::shared().sinaAPIURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

WBAuthorize::WBAuthorize(std::string key, std::string secret) : appKey(std::move(key)), appSecret(std::move(secret)) {}

WBAuthorize::~WBAuthorize() {
    if (request_) request_->cancelSilently();
}

std::string WBAuthorize::authorizePageAddress() const {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::str(appKey), "client_id");
    params->setObject(ns::str("code"), "response_type");
    params->setObject(ns::str(redirectURI), "redirect_uri");
    params->setObject(ns::str("mobile"), "display");
    return WBRequest::serializeURL(sinaAPIBase() + "/oauth2/authorize", params, "GET");
}

void WBAuthorize::startAuthorize() {
    auto root = rootViewController.lock();
    ui::NavigationController* nav = root ? root->navigationController() : nullptr;
    if (!nav) {
        ns::log("WBAuthorize: the root view controller has no navigation controller; no login page shown");
        return;
    }
    auto page = ui::makeViewController<SinaLoginViewController>();
    // The page holds this object only weakly, so the owner must keep it alive until the code
    // arrives. weakAs uses shared_from_this, so the object must already be owned by a shared
    // pointer.
    page->delegate = weakAs<WBAuthorizeWebViewDelegate>();
    page->setUrlString(authorizePageAddress());
    nav->pushViewController(page, false);
}

void WBAuthorize::startAuthorizeUsingUserID(const std::string& userID, const std::string& password) {
    requestAccessTokenWithUserID(userID, password);
}

void WBAuthorize::requestAccessTokenWithAuthorizeCode(const std::string& code) {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::str(appKey), "client_id");
    params->setObject(ns::str(appSecret), "client_secret");
    params->setObject(ns::str("authorization_code"), "grant_type");
    params->setObject(ns::str(redirectURI), "redirect_uri");
    params->setObject(ns::str(code), "code");
    requestAccessToken(params);
}

void WBAuthorize::requestAccessTokenWithUserID(const std::string& userID, const std::string& password) {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::str(appKey), "client_id");
    params->setObject(ns::str(appSecret), "client_secret");
    params->setObject(ns::str("password"), "grant_type");
    params->setObject(ns::str(userID), "username");
    params->setObject(ns::str(password), "password");
    requestAccessToken(params);
}

void WBAuthorize::requestAccessToken(const ns::Ref<ns::Dictionary>& params) {
    // The old exchange is silenced before its reference is replaced, so a late answer cannot be
    // taken for the new one's.
    if (request_) request_->cancelSilently();
    request_ = WBRequest::requestWithURL(sinaAPIBase() + "/oauth2/access_token", "POST", params,
                                         kWBRequestPostDataTypeNormal, nullptr, weakAs<WBRequestDelegate>());
    request_->connect();
}

void WBAuthorize::dismissModalViewController() {
    if (auto root = rootViewController.lock()) root->dismissViewControllerAnimated(true);
}

void WBAuthorize::authorizeWebViewDidReceiveAuthorizeCode(SinaLoginViewController& page, const std::string& code) {
    // Closing the page or calling out may release the last outside reference; this one keeps the
    // object until the method returns.
    auto keep = shared_from_this();
    // A cancelled login carries no code, so the page closes and no token request is sent; the
    // WBAuthorize delegate hears nothing.
    if (code == "21330") {
        page.cancelAction();
        return;
    }
    page.loginSuccessAction();
    requestAccessTokenWithAuthorizeCode(code);
}

void WBAuthorize::requestDidFinishLoadingWithResult(WBRequest&, const ns::Id& result) {
    auto keep = shared_from_this();
    auto d = delegate.lock();
    auto* dict = ns::as<ns::Dictionary>(result);
    auto token = dict ? tokenField(dict->objectForKey(ns::str("access_token"))) : std::nullopt;
    // The user ID may come as a number: 17 becomes "17". A result that is not a dictionary gives
    // neither field and ends as an error below.
    auto uid = dict ? tokenField(dict->objectForKey(ns::str("uid"))) : std::nullopt;
    // The token must be text; a number there is not a token.
    if (token && !ns::as<ns::String>(dict->objectForKey(ns::str("access_token")))) token.reset();
    if (!token || !uid) {
        if (d) d->authorizeDidFailWithError(*this, authorizeError());
        return;
    }
    // A missing or malformed lifetime does not fail the login; it is reported as 0.
    if (d)
        d->authorizeDidSucceedWithAccessToken(*this, *token, *uid,
                                              expiresInOf(dict->objectForKey(ns::str("expires_in"))));
}

void WBAuthorize::requestDidFailWithError(WBRequest&, const ns::Ref<ns::Error>& error) {
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->authorizeDidFailWithError(*this, error);
}
