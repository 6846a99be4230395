// The flattened form of a media message (its object's fields by name, with the object type 2 to 8),
// as a ShowMessageFromWXReq carries it to and from the chat app. Like WXMediaMessage, its description
// is what %@ prints. A plain value; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"

class WXMediaInternalMessage final : public ns::Object {
  public:
    static ns::Ref<WXMediaInternalMessage> message() { return std::make_shared<WXMediaInternalMessage>(); }
    std::string className() const override { return "WXMediaInternalMessage"; }
    std::string description() const override { return description_ ? *description_ : "(null)"; }

    const std::optional<std::string>& messageDescription() const { return description_; }
    void setDescription(std::optional<std::string> description) { description_ = std::move(description); }

    std::optional<std::string> title;
    ns::Ref<ns::Data> thumbData;
    std::optional<std::string> mediaTagName;
    unsigned objectType = 0;
    std::optional<std::string> mediaUrl;
    std::optional<std::string> mediaLowBandUrl;
    std::optional<std::string> mediaDataUrl;
    std::optional<std::string> mediaLowBandDataUrl;
    std::optional<std::string> extInfo;
    std::optional<std::string> fileExt;
    ns::Ref<ns::Data> fileData;

  private:
    std::optional<std::string> description_;
};
