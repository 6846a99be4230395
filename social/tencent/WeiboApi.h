// The microblog client: logs the user in the quickest way at hand (a saved token, a refresh, the
// microblog app, the system account, the web page), keeps the login in the keychain, checks it, and
// numbers every API call so that replies can be matched. All calls on the main thread; callbacks of
// calls carried by the system account come on its queue. Request numbers are process-wide from 0.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ui/ViewController.h"
#include "social/tencent/AutherizeViewController.h"
#include "social/tencent/TCWBProtocols.h"
#include "social/tencent/WBToken.h"
#include "social/tencent/WeiboApiObject.h"
#include "social/tencent/WeiboRequest.h"

class WeiboApi : public ns::Object,
                 public TCWBRequestOwner,
                 public TCWBRequestDelegate,
                 public WBApiDelegate,
                 public AutherizeDelegate {
  public:
    std::string className() const override { return "WeiboApi"; }

    /// Cache policy 0 loads the saved login for the app key (it wins over the given values).
    static ns::Ref<WeiboApi> initWithAppKey(const std::string& appKey, const std::string& appSecret,
                                            const std::string& redirectUri, int authModeFlag, int cachePolicy);

    void loginWithDelegate(const std::weak_ptr<TCWBAuthDelegate>& delegate, const ns::Ref<ui::ViewController>& root);
    /// The request number, or -1 (the delegate has heard why).
    int requestWithParams(const ns::Ref<ns::MutableDictionary>& params, const std::string& apiName,
                          const std::string& httpMethod, const std::weak_ptr<TCWBRequestDelegate>& delegate);
    void checkAuthValid(int mode, const std::weak_ptr<TCWBAuthDelegate>& delegate);
    void cancelAuth();
    bool handleOpenURL(const std::string& url);

    ns::Ref<WeiboApiObject> getToken() const { return weiboObj; }
    void SetToken(const ns::Ref<WeiboApiObject>& token);
    int refreshAuthWithAppKey(const std::string& appKey, const std::string& refreshToken,
                              const std::weak_ptr<TCWBAuthDelegate>& delegate);
    void setLogLevel(int level);
    bool checkAuthLocal() const;
    bool checkRefreshAble() const;
    bool checkVersion() const;
    static int getReqNo();
    /// Reads a token reply; NO for an error reply or one without an access token (or without an openid
    /// when it must carry one).
    bool saveAuth(const std::string& text, bool requireOpenid = false);
    void saveAuthToCache();
    void deleteCache(const std::string& appKey);
    static ns::Ref<WeiboApiObject> initWeiboApiObjFromCache(const std::string& appKey);
    /// Lets go of a request that ended (answered, failed or cancelled): its entry leaves `reqDic`.
    void requestDidFinish(const ns::Ref<ns::Object>& request) override;

    // Replies of its own refresh and check requests.
    void didReceiveRawData(const ns::Ref<ns::Data>& data, int reqNo) override;
    void didFailWithError(const ns::Ref<ns::Error>& error, int reqNo) override;
    // The web login.
    void authorizeDidSucceedWithAccessToken(AutherizeViewController&, const std::string& fragment) override;
    void authorizeDidFailuredWithError(AutherizeViewController&, const ns::Ref<ns::Error>& error) override;
    // The app login.
    void onLoginSuccessed(const std::string& name, const ns::Ref<WBToken>& token) override;
    void onLoginFailed(int errCode, const std::string& msg) override;

    /// The open platform's base address ("Tencent API URL" of the configuration) and its endpoints.
    static std::string baseURL();
    static std::string authorizeURL() { return baseURL() + "/cgi-bin/oauth2/authorize/ios"; }
    static std::string accessTokenURL() { return baseURL() + "/cgi-bin/oauth2/access_token"; }
    static std::string apiURL(const std::string& apiName) { return baseURL() + "/api/" + apiName; }

    /// The request counter back to 0, no check number, no remembered app-login secrets.
    static void resetForTesting();

    ns::Ref<WeiboApiObject> weiboObj;
    /// The requests still out, by the decimal text of their number (main thread only).
    std::map<std::string, ns::Ref<ns::Object>> reqDic;

  private:
    std::shared_ptr<WeiboApi> self() { return std::static_pointer_cast<WeiboApi>(shared_from_this()); }
    std::shared_ptr<TCWBAuthDelegate> authDelegate() const { return weiboObj->authDelegate.lock(); }
    bool loginFromSystem();
    void loginFromWebviewWithRootController(const ns::Ref<ui::ViewController>& root);
    void checkAuthValidReq();
    void addCheckNo(int number);
    bool isCheckNo(int number) const;
    void refreshResultProcess(const std::string& result);
    void tokenCheckResultProcess(const std::string& result);
    void forgetRequest(const ns::Ref<ns::Object>& request);

    // Numbers of the validity checks sent, and of the refreshes still out (a logout forgets them); read on
    // the system account's queue too.
    mutable std::mutex checkMutex_;
    std::set<int> checkNos_;
    std::set<int> refreshNos_;
};
