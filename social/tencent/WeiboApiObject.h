// Everything the microblog client knows about the app and the logged-in user. Archived with keyed
// coding (the client keeps the archive in the keychain) and copied; the app-login state, the
// delegates and the root controller are neither archived nor copied. Main thread, except that the
// system-account login sets the two mode fields from the account queue before the main thread reads them.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/Object.h"
#include "platform/ui/ViewController.h"
#include "social/tencent/TCWBProtocols.h"

class WeiboApiObject : public ns::Object, public ns::Coding {
  public:
    std::string className() const override { return "WeiboApiObject"; }
    std::string codingClassName() const override { return "WeiboApiObject"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    /// Reads every archive key; registered with the unarchiver under the class name.
    static ns::Id initWithCoder(ns::KeyedUnarchiver& coder);
    static void registerCoding();
    ns::Id copy() const override;

    std::string appKey, appSecret, redirectUri, accessToken, openid, userName, userNick, refreshToken;
    double expires = 0;
    int realAuthMode = 0;
    int authMode = 0;
    int systemSSOUsable = 0;
    int AppSSOUsable = 0;
    std::weak_ptr<TCWBAuthDelegate> authDelegate;
    std::weak_ptr<TCWBAuthDelegate> authDelegate2;
    std::weak_ptr<TCWBRequestDelegate> reqDelegate;
    ns::Ref<ui::ViewController> rootViewCtrl;
};
