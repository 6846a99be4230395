// The microblog client's calls carried by the system's account (platform/accounts): the login check
// and API calls. Access is asked with the app key; every answer and every delegate callback comes on the
// account store's global queue, not the main thread. An account store that answers twice is heard once.
#pragma once

#include <memory>
#include <string>

#include "platform/accounts/AccountStore.h"
#include "platform/ns/Dictionary.h"
#include "social/tencent/TCWBProtocols.h"
#include "social/tencent/WeiboApiObject.h"
#include "social/tencent/WeiboRequest.h"

class AppleRequest : public ns::Object {
  public:
    std::string className() const override { return "AppleRequest"; }

    /// Asks for the account: granted sets the object's realAuthMode 2 and systemSSOUsable 1 and calls
    /// its authDelegate2's DidAuthFinished; refused sets systemSSOUsable 2 and calls DidAuthFailWithError.
    void CheckLogin(const ns::Ref<WeiboApiObject>& object);
    /// Sends one call; refused access reports didFailWithError, then requestDidFinish, like any failure.
    void requestWithURL(const std::string& url, const std::string& httpMethod, const ns::Ref<ns::Dictionary>& params,
                        const ns::Ref<ns::Data>& pic, const ns::Ref<WeiboApiObject>& weiboObject,
                        const std::weak_ptr<TCWBRequestOwner>& weiboApi,
                        const std::weak_ptr<TCWBRequestDelegate>& delegate);

    ns::Ref<accounts::AccountStore> accountStore();
    int reqNo = 0;

  private:
    ns::Ref<accounts::AccountStore> accountStore_;
};
