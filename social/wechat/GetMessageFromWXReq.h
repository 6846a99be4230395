// The chat app asks this app for a message. A plain value; main thread.
#pragma once

#include "social/wechat/BaseReq.h"

class GetMessageFromWXReq final : public BaseReq {
  public:
    std::string className() const override { return "GetMessageFromWXReq"; }
};
