// The media object of a message: a web page by its address (what the share sheet sends). A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Object.h"

class WXWebpageObject final : public ns::Object {
  public:
    static ns::Ref<WXWebpageObject> object() { return std::make_shared<WXWebpageObject>(); }
    std::string className() const override { return "WXWebpageObject"; }

    std::optional<std::string> webpageUrl;
};
