// What the microblog client tells the code that uses it: the login delegate hears how a login or a
// validity check ended, a request delegate hears its reply or failure by request number. Every method
// is optional (a default body that does nothing). Callbacks come on the main thread, except those of
// requests carried by the system account, which come on the account framework's queue.
#pragma once

#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

class WeiboApiObject;
class WeiboApi;

inline constexpr const char* kTCSDKErrorDomain = "TCSDKErrorDomain";

class TCWBAuthDelegate {
  public:
    virtual ~TCWBAuthDelegate() = default;
    virtual void DidAuthFinished(const ns::Ref<WeiboApiObject>& /*wbobj*/) {}
    /// The error may be nil.
    virtual void DidAuthFailWithError(const ns::Ref<ns::Error>& /*error*/) {}
    virtual void didCheckAuthValid(bool /*valid*/, const std::string& /*suggest*/) {}
};

class TCWBRequestDelegate {
  public:
    virtual ~TCWBRequestDelegate() = default;
    virtual void didReceiveRawData(const ns::Ref<ns::Data>& /*data*/, int /*reqNo*/) {}
    /// The error may be nil (a status outside 200..299 through the system account).
    virtual void didFailWithError(const ns::Ref<ns::Error>& /*error*/, int /*reqNo*/) {}
    virtual void didNeedRelogin(const ns::Ref<ns::Error>& /*error*/, int /*reqNo*/) {}
};
