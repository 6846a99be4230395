// The media object of a message: an emoticon's bytes. A plain value; main thread.
#pragma once

#include <memory>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"

class WXEmoticonObject final : public ns::Object {
  public:
    static ns::Ref<WXEmoticonObject> object() { return std::make_shared<WXEmoticonObject>(); }
    std::string className() const override { return "WXEmoticonObject"; }

    ns::Ref<ns::Data> emoticonData;
};
