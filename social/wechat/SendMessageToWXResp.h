// The chat app's answer to a sent message; the result is errCode. A plain value; main thread.
#pragma once

#include "social/wechat/BaseResp.h"

class SendMessageToWXResp final : public BaseResp {
  public:
    std::string className() const override { return "SendMessageToWXResp"; }
};
