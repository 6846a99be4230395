// The chat app asks this app to show a media message (an app-extend object). A plain value; main thread.
#pragma once

#include "social/wechat/BaseReq.h"
#include "social/wechat/WXMediaMessage.h"

class ShowMessageFromWXReq final : public BaseReq {
  public:
    std::string className() const override { return "ShowMessageFromWXReq"; }
    ns::Ref<WXMediaMessage> message;
};
