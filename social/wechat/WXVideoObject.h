// The media object of a message: a video by its addresses. A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Object.h"

class WXVideoObject final : public ns::Object {
  public:
    static ns::Ref<WXVideoObject> object() { return std::make_shared<WXVideoObject>(); }
    std::string className() const override { return "WXVideoObject"; }

    std::optional<std::string> videoUrl;
    std::optional<std::string> videoLowBandUrl;
};
