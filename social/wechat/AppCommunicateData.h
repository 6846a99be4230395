// One record exchanged with the chat app: packs requests and responses into a property-list
// dictionary (every number as decimal text, the size limits of the message fields applied) and reads
// the chat app's records back into requests, responses, texts, flattened media messages and
// authorisation requests. A field of the wrong type in a received record makes that reading nil.
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "social/wechat/BaseReq.h"
#include "social/wechat/BaseResp.h"
#include "social/wechat/WXAuthInternal.h"
#include "social/wechat/WXMediaInternalMessage.h"
#include "social/wechat/WXMediaMessage.h"

/// The record's "command".
enum WXCommand : unsigned {
    kWXCommandMediaMessage = 1010,
    kWXCommandTextMessage = 1020,
    kWXCommandAuthRequest = 1030,
    kWXCommandShowMessageResp = 1070,
    kWXCommandGetMessageReq = 2000,
    kWXCommandSendMessageRespOld = 2010,
    kWXCommandSendMessageResp = 2020,
    kWXCommandLaunchReq = 2040,
};

class AppCommunicateData final : public ns::Object {
  public:
    std::string className() const override { return "AppCommunicateData"; }

    AppCommunicateData() = default;
    /// A record read from the chat app; nil for nil.
    static ns::Ref<AppCommunicateData> initWithPropertList(const ns::Ref<ns::Dictionary>& record);

    /// Starts a new record with "command", "returnFromApp", "result", "account" (when held), "sdkver".
    void initCommonField(unsigned command);
    void MakeCommand(unsigned command) { initCommonField(command); }
    /// The text of a text message: 1 to 10,240 characters.
    bool MakeTextMessage(const std::optional<std::string>& text);
    /// Title, description, thumbnail (at most 32,768 bytes of a picture) and tag name, then the object.
    bool MakeMediaMessage(const ns::Ref<WXMediaMessage>& message);
    /// The media object's flattened fields and its type; false for any other object or a broken limit.
    bool MakeLinkObject(const ns::Id& mediaObject);
    /// Copies a flattened message as it is (no limits).
    bool MakeMediaInternalMessage(const ns::Ref<WXMediaInternalMessage>& message);
    bool ReqToData(const ns::Ref<BaseReq>& req);
    bool ReqToData(const ns::Ref<BaseReq>& req, const ns::Ref<WXMediaInternalMessage>& internalMessage);
    bool RespToData(const ns::Ref<BaseResp>& resp);

    /// The chat app's request: a ShowMessageFromWXReq (1010 with an app-extend object),
    /// GetMessageFromWXReq (2000) or LaunchFromWXReq (2040); nil otherwise.
    ns::Ref<BaseReq> DataToReq() const;
    /// A SendMessageToWXResp (2010, 2020) whose errCode is the result; nil otherwise.
    ns::Ref<BaseResp> DataToResp() const;
    /// 1020: the text when it has at most 10,240 characters.
    std::optional<std::string> textMessage() const;
    /// 1010: the message with its object (nil object for an unknown type); no limits.
    ns::Ref<WXMediaMessage> mediaMessage() const;
    /// 1010: the flattened message when every limit holds.
    ns::Ref<WXMediaInternalMessage> mediaInternalMessage() const;
    /// 1030: scope (required) and state, each at most 1,024 characters.
    ns::Ref<WXAuthInternal> authRequest() const;

    unsigned command = 0;
    ns::Ref<ns::MutableDictionary> propertList;
    ns::Ref<ns::Data> fileData;
    std::optional<std::string> conversationAccount;
    bool returnFromApp = false;
    int result = 1;
    int scene = 0;
    std::optional<std::string> openID;
    std::optional<std::string> sdkVer;

  private:
    void setText(const char* key, const std::optional<std::string>& value);
    void setData(const char* key, const ns::Ref<ns::Data>& value);
    void writeFlatFields(const WXMediaInternalMessage& flat);
};
