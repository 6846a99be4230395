// The media object of a message: a picture by address or by its bytes. A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"

class WXImageObject final : public ns::Object {
  public:
    static ns::Ref<WXImageObject> object() { return std::make_shared<WXImageObject>(); }
    std::string className() const override { return "WXImageObject"; }

    std::optional<std::string> imageUrl;
    ns::Ref<ns::Data> imageData;
};
