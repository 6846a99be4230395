// A request exchanged with the chat app; the base of every request. A plain value; main thread.
#pragma once

#include "platform/ns/Object.h"

class BaseReq : public ns::Object {
  public:
    std::string className() const override { return "BaseReq"; }
    int type = 0;
};
