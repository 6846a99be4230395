// The media object of a message: a file: its extension and bytes. A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"

class WXFileObject final : public ns::Object {
  public:
    static ns::Ref<WXFileObject> object() { return std::make_shared<WXFileObject>(); }
    std::string className() const override { return "WXFileObject"; }

    std::optional<std::string> fileExtension;
    ns::Ref<ns::Data> fileData;
};
