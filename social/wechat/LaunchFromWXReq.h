// The chat app launched this app. A plain value; main thread.
#pragma once

#include "social/wechat/BaseReq.h"

class LaunchFromWXReq final : public BaseReq {
  public:
    std::string className() const override { return "LaunchFromWXReq"; }
};
