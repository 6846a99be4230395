// An authorisation request read from the chat app: the scope asked for and the caller's state.
// A plain value; main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Object.h"

class WXAuthInternal final : public ns::Object {
  public:
    std::string className() const override { return "WXAuthInternal"; }

    std::optional<std::string> scope;
    std::optional<std::string> state;
};
