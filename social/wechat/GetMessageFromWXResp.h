// This app's answer to a GetMessageFromWXReq: a text or a media message. A plain value; main thread.
#pragma once

#include <optional>
#include <string>

#include "social/wechat/BaseResp.h"
#include "social/wechat/WXMediaMessage.h"

class GetMessageFromWXResp final : public BaseResp {
  public:
    std::string className() const override { return "GetMessageFromWXResp"; }
    std::optional<std::string> text;
    ns::Ref<WXMediaMessage> message;
    bool bText = false;
};
