// A media message for the chat app: title, description, thumbnail, tag name and one media object
// (WXImageObject ... WXEmoticonObject). Its description is what %@ prints. The limits on its fields
// are checked when the transport packs it. A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"
#include "platform/ui/graphics/Image.h"

class WXMediaMessage final : public ns::Object {
  public:
    static ns::Ref<WXMediaMessage> message() { return std::make_shared<WXMediaMessage>(); }
    std::string className() const override { return "WXMediaMessage"; }
    /// The description property; "(null)" when there is none.
    std::string description() const override { return description_ ? *description_ : "(null)"; }

    const std::optional<std::string>& messageDescription() const { return description_; }
    void setDescription(std::optional<std::string> description) { description_ = std::move(description); }
    /// Stores the picture's JPEG encoding at quality 0.6 as thumbData; nil changes nothing.
    void setThumbImage(const ns::Ref<ui::Image>& image);

    std::optional<std::string> title;
    ns::Ref<ns::Data> thumbData;
    std::optional<std::string> mediaTagName;
    /// One of the media objects; any other object makes the message unsendable.
    ns::Id mediaObject;

  private:
    std::optional<std::string> description_;
};
