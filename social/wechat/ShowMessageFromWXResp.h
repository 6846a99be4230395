// This app's answer to a shown message. A plain value; main thread.
#pragma once

#include "social/wechat/BaseResp.h"

class ShowMessageFromWXResp final : public BaseResp {
  public:
    std::string className() const override { return "ShowMessageFromWXResp"; }
};
