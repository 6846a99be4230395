// Obtains the microblog service's access token: through its login page (the code grant) or with a
// user name and password (the password grant). Main thread only; the delegate and the root view
// controller are not retained. One exchange at a time: a new one cancels the old, which reports
// nothing; destroying the authoriser ends its exchange silently.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/Object.h"
#include "platform/ui/ViewController.h"
#include "social/sina/SinaLoginViewController.h"
#include "social/sina/WBRequest.h"

class WBAuthorize;

/// Every method is optional.
class WBAuthorizeDelegate {
  public:
    virtual ~WBAuthorizeDelegate() = default;
    virtual void authorizeDidSucceedWithAccessToken(WBAuthorize&, const std::string& /*accessToken*/,
                                                    const std::string& /*userID*/, long /*expiresIn*/) {}
    virtual void authorizeDidFailWithError(WBAuthorize&, const ns::Ref<ns::Error>&) {}
};

class WBAuthorize : public ns::Object, public WBAuthorizeWebViewDelegate, public WBRequestDelegate {
  public:
    WBAuthorize(std::string appKey, std::string appSecret);
    ~WBAuthorize() override;
    std::string className() const override { return "WBAuthorize"; }

    std::string appKey;
    std::string appSecret;
    std::string redirectURI;
    ns::Weak<ui::ViewController> rootViewController;
    ns::Weak<WBAuthorizeDelegate> delegate;

    /// Pushes the login page, not animated, onto the root view controller's navigation controller.
    void startAuthorize();
    void startAuthorizeUsingUserID(const std::string& userID, const std::string& password);
    void requestAccessTokenWithAuthorizeCode(const std::string& code);
    void requestAccessTokenWithUserID(const std::string& userID, const std::string& password);
    void dismissModalViewController();

    /// The authorise page's address.
    std::string authorizePageAddress() const;
    const ns::Ref<WBRequest>& request() const { return request_; }

    void authorizeWebViewDidReceiveAuthorizeCode(SinaLoginViewController& page, const std::string& code) override;
    void requestDidFinishLoadingWithResult(WBRequest&, const ns::Id& result) override;
    void requestDidFailWithError(WBRequest&, const ns::Ref<ns::Error>& error) override;

  private:
    void requestAccessToken(const ns::Ref<ns::Dictionary>& params);
    template <class T>
    ns::Weak<T> weakAs() {
        return std::shared_ptr<T>(shared_from_this(), static_cast<T*>(this));
    }

    ns::Ref<WBRequest> request_;
};

/// The service's API base ("Sina API URL" of the configuration) without a trailing "/".
std::string sinaAPIBase();
