// The media object of a message: a piece of music by its addresses. A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Object.h"

class WXMusicObject final : public ns::Object {
  public:
    static ns::Ref<WXMusicObject> object() { return std::make_shared<WXMusicObject>(); }
    std::string className() const override { return "WXMusicObject"; }

    std::optional<std::string> musicUrl;
    std::optional<std::string> musicLowBandUrl;
    std::optional<std::string> musicDataUrl;
    std::optional<std::string> musicLowBandDataUrl;
};
