/*
 * Logs a user in to the microblog service, keeps the resulting token and sends API calls with it.
 * Whichever way a login succeeds, its result lands in weiboObj, which the methods here share, is
 * archived to the keychain and is reported to the auth delegate. Outgoing requests take numbers
 * from one process-wide counter and stay in reqDic until they finish; answers that come back to
 * this object are sorted by number into token checks and refreshes. weiboObj has to be set, as
 * initWithAppKey does, before a login or request, since those dereference it.
 */
#include "social/tencent/WeiboApi.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/AppConfiguration.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Number.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/system/Device.h"
#include "social/tencent/AppleRequest.h"
#include "social/tencent/AuthorizeDelegate.h"
#include "social/tencent/TCCommon.h"
#include "social/tencent/TCWBLoger.h"
#include "social/tencent/WBDataManager.h"
#include "social/tencent/WBDataManagerV2.h"
#include "social/tencent/ZSKeychainUtils.h"

namespace {

constexpr const char* kKeychainAccount = "WeiboObj";
// Shared by the clients of the whole process, so two of them do not draw the same number. Numbers
// start at 0, which leaves -1 free to mean that nothing was sent.
std::atomic<int32_t> gReqNo{0};

double now() {
    using namespace std::chrono;
    // Wall-clock time is needed here: expiry times are saved to the keychain and compared again
    // after a restart, when a steady clock could have begun anew.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

ns::Ref<ns::Error> tcError(long code, const std::string& errcode) {
    return ns::Error::make(kTCSDKErrorDomain, code,
                           ns::Dictionary::withStringPairs({{"errcode", ns::String::make(errcode)}}));
}

}  // namespace

void WeiboApi::resetForTesting() {
    gReqNo = 0;
    WBDataManager::resetForTesting();
    WBDataManagerV2::resetForTesting();
}

std::string WeiboApi::baseURL() {
    std::string base = AppConfiguration::shared().tencentAPIURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

int WeiboApi::getReqNo() { return gReqNo.fetch_add(1); }

ns::Ref<WeiboApi> WeiboApi::initWithAppKey(const std::string& appKey, const std::string& appSecret,
                                           const std::string& redirectUri, int authModeFlag, int cachePolicy) {
    auto api = std::make_shared<WeiboApi>();
    // Policy 0 prefers a saved login. When its key, secret and redirect address are all present,
    // its copy is used instead of the arguments, the mode flag included; a saved object lacking
    // one of them is passed over and a fresh one is built.
    if (cachePolicy == 0) {
        auto saved = initWeiboApiObjFromCache(appKey);
        if (saved && !saved->appKey.empty() && !saved->appSecret.empty() && !saved->redirectUri.empty()) {
            api->weiboObj = std::static_pointer_cast<WeiboApiObject>(saved->copy());
        }
    }
    if (!api->weiboObj) {
        auto o = std::make_shared<WeiboApiObject>();
        o->appKey = appKey;
        o->appSecret = appSecret;
        o->redirectUri = redirectUri;
        o->authMode = authModeFlag;
        api->weiboObj = o;
    }
    api->setLogLevel(0);
    return api;
}

void WeiboApi::setLogLevel(int level) { TCWBLoger::sharedInstance().setLoglevel(level); }

bool WeiboApi::checkAuthLocal() const {
    const auto& o = *weiboObj;
    // Either route counts as logged in: an unexpired token with its openid, or a system account
    // marked 1. The expiry comparison is strict, so a token that expires at 1600 passes at 1599
    // and fails at 1600.
    return (now() < o.expires && !o.accessToken.empty() && !o.openid.empty()) || o.systemSSOUsable == 1;
}

bool WeiboApi::checkRefreshAble() const { return !weiboObj->appKey.empty() && !weiboObj->refreshToken.empty(); }

bool WeiboApi::checkVersion() const {
    double version = ns::doubleValue(ui::Device::currentDevice()->systemVersion());
    if (version < 7.0) return false;
    TCWBLOG("system version is %f", version);
    return true;
}

// Takes over just the token fields and the delegate; the app key, secret, redirect address and
// modes stay, and nothing is written to the keychain. A null token changes nothing.
void WeiboApi::SetToken(const ns::Ref<WeiboApiObject>& token) {
    if (!token) return;
    weiboObj->accessToken = token->accessToken;
    weiboObj->openid = token->openid;
    weiboObj->expires = token->expires;
    weiboObj->refreshToken = token->refreshToken;
    weiboObj->authDelegate = token->authDelegate;
}

// Tries the ways that need no user first and stops at the first that applies: a login still valid,
// a refresh, then the app, the system account and the web page, as far as the mode bits allow.
// After a refresh, app or web page start, the delegate hears the outcome through a callback.
void WeiboApi::loginWithDelegate(const std::weak_ptr<TCWBAuthDelegate>& delegate,
                                 const ns::Ref<ui::ViewController>& root) {
    weiboObj->authDelegate = delegate;
    TCWBLOG("login begin 1 : %@", weiboObj->appKey);
    if (checkAuthLocal()) {
        if (auto d = authDelegate()) d->DidAuthFinished(weiboObj);
        TCWBLOG("old auth token is valid, use it and return!");
        return;
    }
    if (checkRefreshAble()) {
        refreshAuthWithAppKey(weiboObj->appKey, weiboObj->refreshToken, delegate);
        TCWBLOG("refreshtoken is valid, refresh token here!");
        return;
    }
    // The mode is a bit mask: 1 is the app, 2 the system account, 4 the web page. 0 stands for all
    // three, 1 + 2 + 4 = 7, while 5 would skip the system account.
    if (weiboObj->authMode == 0) weiboObj->authMode = 7;
    int mode = weiboObj->authMode;
    TCWBLOG("start auth process, authmode=%d", mode);
    // AppSSOUsable becomes 2 when the app answers with -4, and later logins of this client then go
    // past the app.
    if ((mode & 1) && weiboObj->AppSSOUsable != 2 && WBApi::isWeiboAppSupport()) {
        WBApi::loginApp(weiboObj->appKey, weiboObj->appSecret, "");
        weiboObj->realAuthMode = 1;
        TCWBLOG("enter app sso auth!");
        return;
    }
    if ((mode & 2) && loginFromSystem()) {
        weiboObj->realAuthMode = 2;
        TCWBLOG("enter system sso auth!");
        return;
    }
    if (mode & 4) {
        loginFromWebviewWithRootController(root);
        weiboObj->realAuthMode = 4;
        TCWBLOG("enter webview auth suc!");
    }
}

// Waits for the system account's answer before returning. A false result reports nothing to the
// delegate, so loginWithDelegate can move on to the web page without announcing a failure in
// between.
bool WeiboApi::loginFromSystem() {
    if (!checkVersion() || weiboObj->systemSSOUsable == 2) return false;
    auto holder = std::make_shared<AuthorizeDelegate>(ns::RunLoop::current());
    weiboObj->authDelegate2 = holder;
    auto request = std::make_shared<AppleRequest>();
    request->CheckLogin(weiboObj);
    auto object = holder->waitForAnswer();
    weiboObj->authDelegate2.reset();
    if (!object) return false;
    saveAuthToCache();
    if (auto d = authDelegate()) d->DidAuthFinished(object);
    return true;
}

void WeiboApi::loginFromWebviewWithRootController(const ns::Ref<ui::ViewController>& root) {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::String::make(weiboObj->appKey), "client_id");
    // With response_type "token" OAuth 2.0 returns the access token in the redirect's fragment,
    // which is what authorizeDidSucceedWithAccessToken parses; no code is exchanged afterwards.
    params->setObject(ns::String::make("token"), "response_type");
    params->setObject(ns::String::make(weiboObj->redirectUri), "redirect_uri");
    params->setObject(ns::String::make("iossdkv3"), "appfrom");
    params->setObject(ns::Number::numberWithInt(1), "htmlVersion");
    auto controller = ui::makeViewController<AutherizeViewController>();
    controller->requestURLString = TCCommon::serializeURL(authorizeURL(), params, "GET");
    controller->delegate = std::static_pointer_cast<AutherizeDelegate>(self());
    // The root is not kept: the screen that logs in usually owns this client, and holding it back would
    // keep both alive for good.
    if (!root) return;
    root->presentViewController(ui::NavigationController::withRootViewController(controller), true);
}

// Checks the reply before changing weiboObj, so a false result leaves the old login as it was. The
// web login demands an openid because there may be no earlier one; a refresh may omit it and keeps
// the stored one.
bool WeiboApi::saveAuth(const std::string& reply, bool requireOpenid) {
    auto d = TCCommon::createDicforAccesstoken(reply);
    if ((*d)["errorCode"]) return false;
    std::string token = d->textForKey("access_token");
    // A reply without a token is no login: counting it as one would post with nothing and fail later.
    if (token.empty() || (requireOpenid && d->textForKey("openid").empty())) return false;
    weiboObj->accessToken = token;
    // Turns a lifetime into a point in time: 7200 seconds received at 1000000 gives 1007200.
    weiboObj->expires = now() + d->intForKey("expires_in");
    weiboObj->userName = d->textForKey("name");
    weiboObj->userNick = d->textForKey("nick");
    weiboObj->refreshToken = d->textForKey("refresh_token");
    if ((*d)["openid"]) weiboObj->openid = d->textForKey("openid");
    saveAuthToCache();
    return true;
}

void WeiboApi::saveAuthToCache() {
    WeiboApiObject::registerCoding();
    auto archive = ns::KeyedArchiver::archivedDataWithRootObject(weiboObj);
    ns::Ref<ns::Error> error;
    if (!ZSKeychainUtils::storeUsername(kKeychainAccount, archive, TCCommon::keychainServiceName(weiboObj->appKey),
                                        true, &error)) {
        // The login stays in memory for this run; it just will not survive a restart.
        TCWBLOG("keychain save failed: %@", error);
    }
}

void WeiboApi::deleteCache(const std::string& appKey) {
    ZSKeychainUtils::deleteItemForUsername(kKeychainAccount, TCCommon::keychainServiceName(appKey));
}

// Null means starting logged out, whatever the cause: no item, a failed read, or bytes that do not
// unarchive to this class.
ns::Ref<WeiboApiObject> WeiboApi::initWeiboApiObjFromCache(const std::string& appKey) {
    WeiboApiObject::registerCoding();
    ns::Ref<ns::Error> error;
    auto data =
        ZSKeychainUtils::getPasswordForUsername(kKeychainAccount, TCCommon::keychainServiceName(appKey), &error);
    if (!data) {
        if (error) TCWBLOG("keychain read failed, starting logged out: %@", error);
        return nullptr;
    }
    auto object = std::dynamic_pointer_cast<WeiboApiObject>(ns::KeyedUnarchiver::unarchiveObjectWithData(*data));
    if (!object) TCWBLOG("saved login does not unarchive, starting afresh");
    return object;
}

void WeiboApi::cancelAuth() {
    {
        // A refresh still out must not log the user back in when it answers.
        std::lock_guard lock(checkMutex_);
        refreshNos_.clear();
    }
    // The saved copy goes too, or a client created later with policy 0 would load the login again.
    deleteCache(weiboObj->appKey);
    weiboObj->openid.clear();
    weiboObj->accessToken.clear();
    weiboObj->refreshToken.clear();
    weiboObj->expires = 0;
    // Left at 1, this flag alone would make checkAuthLocal report a login.
    weiboObj->systemSSOUsable = 0;
}

bool WeiboApi::handleOpenURL(const std::string& url) { return WBApi::handleOpenURL(url, self()); }

int WeiboApi::refreshAuthWithAppKey(const std::string& appKey, const std::string& refreshToken,
                                    const std::weak_ptr<TCWBAuthDelegate>& delegate) {
    weiboObj->authDelegate = delegate;
    int number = getReqNo();
    if (weiboObj->refreshToken.empty()) {
        if (auto d = authDelegate()) d->DidAuthFailWithError(tcError(101, "204"));
        return -1;
    }
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::String::make(refreshToken), "refresh_token");
    params->setObject(ns::String::make("refresh_token"), "grant_type");
    params->setObject(ns::String::make(appKey), "client_id");
    auto request = WeiboRequest::initWithURL(accessTokenURL(), "GET", params, self(), self());
    request->reqNo = number;
    reqDic[std::to_string(number)] = request;
    {
        // The number must be listed before connect: didReceiveRawData drops an answer whose number
        // is not in the set, treating it as one from before a logout.
        std::lock_guard lock(checkMutex_);
        refreshNos_.insert(number);
    }
    request->connect();
    return number;
}

// Without a local login the answer is false at once in either mode. With one, mode 0 relies on the
// stored login and mode 1 asks the server, whose reply arrives through tokenCheckResultProcess.
void WeiboApi::checkAuthValid(int mode, const std::weak_ptr<TCWBAuthDelegate>& delegate) {
    weiboObj->authDelegate = delegate;
    if (!checkAuthLocal()) {
        if (auto d = authDelegate()) d->didCheckAuthValid(false, "relogin please");
        return;
    }
    if (mode == 1) {
        checkAuthValidReq();
    } else if (mode == 0) {
        if (auto d = authDelegate()) d->didCheckAuthValid(true, "No suggestion");
    }
}

void WeiboApi::checkAuthValidReq() {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::String::make("json"), "format");
    // The call takes the next number; a failure reported inside the call must already count as the check's.
    int expected = gReqNo.load();
    addCheckNo(expected);
    int number = requestWithParams(params, "user/info", "GET", self());
    // Another client may take the number between the load and the call: with 5 expected, the call
    // may go out as 6, which is then listed too. -1 means nothing was sent.
    if (number >= 0 && number != expected) addCheckNo(number);
}

// Every check this client sent stays known as one, not just the last: a second check (or another screen's)
// sent while the first is out would otherwise turn the first reply into a refresh reply, which clears the
// refresh token and reports a failed login.
void WeiboApi::addCheckNo(int number) {
    std::lock_guard lock(checkMutex_);
    checkNos_.insert(number);
}

bool WeiboApi::isCheckNo(int number) const {
    std::lock_guard lock(checkMutex_);
    return checkNos_.count(number) > 0;
}

int WeiboApi::requestWithParams(const ns::Ref<ns::MutableDictionary>& given, const std::string& apiName,
                                const std::string& httpMethod, const std::weak_ptr<TCWBRequestDelegate>& delegate) {
    if (weiboObj->realAuthMode != 2 && !checkAuthLocal()) {
        if (auto d = delegate.lock())
            d->didNeedRelogin(tcError(100, ns::format("%d:auth invalid,please login again", 203)), 0);
        return -1;
    }
    int number = getReqNo();
    // The caller's own dictionary is filled in below, not a copy, so on the token route it holds
    // the login fields after the call.
    auto params = given ? given : ns::MutableDictionary::dictionary();
    std::string url = apiURL(apiName);
    if (weiboObj->realAuthMode == 2) {
        auto pic = TCCommon::getImageFromDic(params);
        auto request = std::make_shared<AppleRequest>();
        request->reqNo = number;
        reqDic[std::to_string(number)] = request;
        request->requestWithURL(url, httpMethod, params, pic, weiboObj, self(), delegate);
        return number;
    }
    // Asked again because the token can expire between the two tests; the call then ends with code
    // 101 instead of going out with a stale token.
    if (checkAuthLocal()) {
        params->setObject(ns::String::make(weiboObj->accessToken), "access_token");
        params->setObject(ns::String::make(weiboObj->openid), "openid");
        params->setObject(ns::String::make(""), "clientip");
        params->setObject(ns::String::make("2.a"), "oauth_version");
        params->setObject(ns::String::make("all"), "scope");
        params->setObject(ns::String::make("iossdkv3"), "appfrom");
        params->setObject(ns::String::make(weiboObj->appKey), "oauth_consumer_key");
        auto request = WeiboRequest::initWithURL(url, httpMethod, params, self(), delegate);
        request->reqNo = number;
        reqDic[std::to_string(number)] = request;
        request->connect();
        return number;
    }
    if (auto d = delegate.lock()) d->didFailWithError(tcError(101, "203"), number);
    return -1;
}

// A request that ended is let go, with the answer's bytes it still holds: a client kept for a screen's life
// would otherwise keep every answer it ever had. Calls carried by the system account end on its queue,
// and the map belongs to the main thread: the entry goes there.
void WeiboApi::requestDidFinish(const ns::Ref<ns::Object>& request) {
    if (!request) return;
    if (ns::Thread::isMainThread()) {
        forgetRequest(request);
        return;
    }
    // The client is captured weakly, so a queued clean-up does not prolong its life. The request
    // is captured strongly, which keeps its address from being reused before the comparison by
    // identity.
    auto weak = weak_from_this();
    ns::performOnMainThread(
        [weak, request] {
            if (auto me = std::static_pointer_cast<WeiboApi>(weak.lock())) me->forgetRequest(request);
        },
        false);
}

// By identity, not number: another client's numbers come from the same counter.
void WeiboApi::forgetRequest(const ns::Ref<ns::Object>& request) {
    for (auto it = reqDic.begin(); it != reqDic.end(); ++it) {
        if (it->second != request) continue;
        reqDic.erase(it);
        return;
    }
}

void WeiboApi::didReceiveRawData(const ns::Ref<ns::Data>& data, int reqNo) {
    std::string result = data ? data->toString() : "";
    TCWBLOG("result = %@", result);
    if (isCheckNo(reqNo)) {
        tokenCheckResultProcess(result);
        return;
    }
    bool outstanding = false;
    {
        std::lock_guard lock(checkMutex_);
        // erase both tests and removes the number, so a refresh is accepted once. The lock ends
        // with this block because the delegate may call cancelAuth, which takes the same
        // non-recursive mutex.
        outstanding = refreshNos_.erase(reqNo) > 0;
    }
    if (!outstanding) {
        // The user logged out while this refresh was out: storing its token would undo the logout.
        TCWBLOG("refresh answered after logout, dropped");
        if (auto d = authDelegate()) d->DidAuthFailWithError(nullptr);
        return;
    }
    refreshResultProcess(result);
}

void WeiboApi::didFailWithError(const ns::Ref<ns::Error>& error, int reqNo) {
    // A check or refresh that fails in transport still answers, so that nobody waits for good.
    if (isCheckNo(reqNo)) {
        if (auto d = authDelegate()) d->didCheckAuthValid(false, "relogin please");
        return;
    }
    // A refresh lost in transport keeps its refresh token, so the next login can try it again.
    if (auto d = authDelegate()) d->DidAuthFailWithError(error);
}

void WeiboApi::refreshResultProcess(const std::string& result) {
    if (saveAuth(result)) {
        if (auto d = authDelegate()) d->DidAuthFinished(weiboObj);
        return;
    }
    // A refused refresh token is dropped, so checkRefreshAble fails next time and the login goes
    // on to the app, system account or web page.
    weiboObj->refreshToken.clear();
    if (auto d = authDelegate()) d->DidAuthFailWithError(nullptr);
}

void WeiboApi::tokenCheckResultProcess(const std::string& result) {
    TCWBLOG("strResult:%@", result);
    // Looks for the text "ret":3 without parsing: an answer with "ret":0 passes, an empty answer
    // fails.
    bool valid = !result.empty() && result.find("\"ret\":3") == std::string::npos;
    if (auto d = authDelegate()) {
        d->didCheckAuthValid(valid, valid ? "No suggestion. Token is valid now!" : "relogin please");
    }
}

void WeiboApi::authorizeDidSucceedWithAccessToken(AutherizeViewController&, const std::string& fragment) {
    if (saveAuth(fragment, true)) {
        if (auto d = authDelegate()) d->DidAuthFinished(weiboObj);
        return;
    }
    if (auto d = authDelegate()) d->DidAuthFailWithError(tcError(100, "203"));
}

void WeiboApi::authorizeDidFailuredWithError(AutherizeViewController&, const ns::Ref<ns::Error>& error) {
    if (auto d = authDelegate()) d->DidAuthFailWithError(error);
}

void WeiboApi::onLoginSuccessed(const std::string& name, const ns::Ref<WBToken>& token) {
    if (!token) return;
    weiboObj->userNick = name;
    weiboObj->expires = now() + token->expires;
    weiboObj->accessToken = token->accessToken;
    weiboObj->openid = token->openid;
    weiboObj->refreshToken = token->refreshToken;
    weiboObj->AppSSOUsable = 1;
    saveAuthToCache();
    if (auto d = authDelegate()) d->DidAuthFinished(weiboObj);
}

void WeiboApi::onLoginFailed(int errCode, const std::string& msg) {
    TCWBLOG("login failed , errcode = %d, msg = %@", errCode, msg);
    // Code -4 takes the app out of later logins for this client; other codes leave it to be tried
    // again. The delegate gets 100 and "206" whichever code came.
    if (errCode == -4) weiboObj->AppSSOUsable = 2;
    if (auto d = authDelegate()) d->DidAuthFailWithError(tcError(100, "206"));
}

TD_RESET_HOOK("WeiboApi", &WeiboApi::resetForTesting);
