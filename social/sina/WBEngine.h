// The front of the microblog client: login state kept in the keychain, logging in through the
// service's login page or a password, and posting statuses. Main thread only; the delegate and the
// root view controller are not retained. One request at a time: a new one cancels the old, which
// reports nothing; destroying the engine ends its request and login silently.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Object.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/graphics/Image.h"
#include "social/sina/WBAuthorize.h"
#include "social/sina/WBRequest.h"

class WBEngine;

/// Every method is optional.
class WBEngineDelegate {
  public:
    virtual ~WBEngineDelegate() = default;
    virtual void engineAlreadyLoggedIn(WBEngine&) {}
    virtual void engineDidLogIn(WBEngine&) {}
    virtual void engineDidFailToLogInWithError(WBEngine&, const ns::Ref<ns::Error>&) {}
    virtual void engineDidLogOut(WBEngine&) {}
    virtual void engineNotAuthorized(WBEngine&) {}
    virtual void engineAuthorizeExpired(WBEngine&) {}
    virtual void engineRequestDidSucceedWithResult(WBEngine&, const ns::Id&) {}
    virtual void engineRequestDidFailWithError(WBEngine&, const ns::Ref<ns::Error>&) {}
};

class WBEngine : public ns::Object, public WBAuthorizeDelegate, public WBRequestDelegate {
  public:
    /// Reads the stored login at once.
    static ns::Ref<WBEngine> initWithAppKey(const std::string& appKey, const std::string& appSecret);
    WBEngine(std::string appKey, std::string appSecret);
    ~WBEngine() override;
    std::string className() const override { return "WBEngine"; }

    std::string appKey;
    std::string appSecret;
    std::string redirectURI;
    std::string userID;
    std::string accessToken;
    double expireTime = 0;  // seconds since 1970
    bool isUserExclusive = false;
    ns::Weak<WBEngineDelegate> delegate;
    ns::Weak<ui::ViewController> rootViewController;

    /// "WB_" + app key.
    std::string urlSchemeString() const;
    /// The keychain service of this app's login.
    std::string keychainServiceName() const;
    void saveAuthorizeDataToKeychain();
    void readAuthorizeDataFromKeychain();
    void deleteAuthorizeDataInKeychain();

    void logIn();
    void logInUsingUserID(const std::string& userID, const std::string& password);
    void logOut();
    bool isLoggedIn() const;
    /// Erases the stored login when it has expired.
    bool isAuthorizeExpired();

    void loadRequestWithMethodName(const std::string& methodName, const std::string& httpMethod,
                                   const ns::Ref<ns::Dictionary>& params, int postDataType,
                                   const ns::Ref<ns::Dictionary>& httpHeaderFields);
    void sendWeiBoWithText(const std::optional<std::string>& text, const ns::Ref<ui::Image>& image);

    const ns::Ref<WBRequest>& request() const { return request_; }
    const ns::Ref<WBAuthorize>& authorize() const { return authorize_; }

    void authorizeDidSucceedWithAccessToken(WBAuthorize&, const std::string& accessToken, const std::string& userID,
                                            long expiresIn) override;
    void authorizeDidFailWithError(WBAuthorize&, const ns::Ref<ns::Error>& error) override;
    void requestDidFinishLoadingWithResult(WBRequest&, const ns::Id& result) override;
    void requestDidFailWithError(WBRequest&, const ns::Ref<ns::Error>& error) override;

  private:
    void startLogIn(const std::optional<std::pair<std::string, std::string>>& credentials);
    template <class T>
    ns::Weak<T> weakAs() {
        return std::shared_ptr<T>(shared_from_this(), static_cast<T*>(this));
    }

    ns::Ref<WBRequest> request_;
    ns::Ref<WBAuthorize> authorize_;
};
