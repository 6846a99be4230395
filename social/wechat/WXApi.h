// The front of the chat-app transport: registers this app's id with the chat app, sends requests
// and responses to it (a record on a pasteboard, then the chat app's address) and reads what it sends
// back when it opens this app's own address. Holds the registered id and the conversation account of
// the last received record (sent with the next request or response, then dropped). Class methods
// only; main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "social/wechat/BaseReq.h"
#include "social/wechat/BaseResp.h"
#include "social/wechat/WXApiDelegate.h"

class WXApi {
  public:
    /// False for a nil id; otherwise keeps the id and writes this app's registration entry.
    static bool registerApp(const std::optional<std::string>& appID);
    static bool registerApp(const std::optional<std::string>& appID, const std::optional<std::string>& description);
    /// The system can open "weixin://app/<registered id>/" (false without a registered id).
    static bool isWXAppInstalled();
    /// The system can open "wechat://".
    static bool isWXAppSupportApi();
    /// Where the chat app can be had.
    static std::string getWXAppInstallUrl();
    static std::string getApiVersion() { return "1.4.2"; }
    /// Drops the held conversation account and opens the chat app.
    static bool openWXApp();
    /// Pieces split at "&"; the key is what precedes the first "=", the value all that follows it.
    /// Pieces without "=" are skipped; a later key replaces an earlier one.
    static ns::Ref<ns::Dictionary> parseURLParams(const std::string& query);
    /// Reads the record the chat app left when it opened this app's address and hands it to the
    /// delegate (onReq or onResp). False for a nil delegate, a foreign address, no record, or a record
    /// that does not make the request or response its command names; true for commands it ignores.
    static bool handleOpenURL(const std::string& url, WXApiDelegate* delegate);
    /// Packs the request (every limit checked first; nothing is stored when one fails), leaves it for
    /// the chat app and opens "…/sendreq/?". False for nil, a broken limit, an unknown class, a failed
    /// store, or when the address does not open.
    static bool sendReq(const ns::Ref<BaseReq>& req);
    /// The same for a response ("…/sendresp/?", the errCode as result).
    static bool sendResp(const ns::Ref<BaseResp>& resp);

    static const std::optional<std::string>& registeredAppID();
    static const std::optional<std::string>& conversationAccount();
    /// Forgets the id and the account, and WeChatApiUtil's cached version and scale.
    static void resetForTesting();
};
