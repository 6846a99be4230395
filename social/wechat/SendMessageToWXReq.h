// Sends a text (bText YES) or a media message to a chat (scene 0) or the timeline (scene 1). A plain value; main
// thread.
#pragma once

#include <optional>
#include <string>

#include "social/wechat/BaseReq.h"
#include "social/wechat/WXMediaMessage.h"

class SendMessageToWXReq final : public BaseReq {
  public:
    std::string className() const override { return "SendMessageToWXReq"; }
    std::optional<std::string> text;
    ns::Ref<WXMediaMessage> message;
    bool bText = false;
    int scene = 0;
};
