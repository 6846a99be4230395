// The media object of a message: content only this app understands: an address, extra text and bytes. A plain value;
// main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"

class WXAppExtendObject final : public ns::Object {
  public:
    static ns::Ref<WXAppExtendObject> object() { return std::make_shared<WXAppExtendObject>(); }
    std::string className() const override { return "WXAppExtendObject"; }

    std::optional<std::string> url;
    std::optional<std::string> extInfo;
    ns::Ref<ns::Data> fileData;
};
