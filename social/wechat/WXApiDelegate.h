// Who hears what the chat app sends back to WXApi::handleOpenURL: its requests (onReq) and its
// answers (onResp). Both optional. WXApi does not keep the delegate. Main thread.
#pragma once

#include <memory>

#include "social/wechat/BaseReq.h"
#include "social/wechat/BaseResp.h"

class WXApiDelegate {
  public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const ns::Ref<BaseReq>& /*req*/) {}
    virtual void onResp(const ns::Ref<BaseResp>& /*resp*/) {}
};
