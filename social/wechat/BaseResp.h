// A response exchanged with the chat app; the result is errCode. A plain value; main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Object.h"

class BaseResp : public ns::Object {
  public:
    std::string className() const override { return "BaseResp"; }
    int errCode = 0;
    std::optional<std::string> errStr;
    int type = 0;
};
