/*
 * Exchanges requests and responses with the chat app in two steps: a record stored through
 * AppCommunicate, then an address opened to pass control. registerApp comes first, because the id
 * it keeps goes into both the record's storage and the address. handleOpenURL takes in a record,
 * remembers its conversation account and calls the delegate; sendReq and sendResp put that account
 * into the next outgoing record. Id and account are shared by all calls, so one conversation is
 * held at a time.
 */
#include "social/wechat/WXApi.h"

#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Application.h"
#include "social/wechat/AppCommunicate.h"
#include "social/wechat/AppCommunicateData.h"
#include "social/wechat/GetMessageFromWXReq.h"
#include "social/wechat/LaunchFromWXReq.h"
#include "social/wechat/MMApiRegister.h"
#include "social/wechat/SendMessageToWXResp.h"
#include "social/wechat/ShowMessageFromWXReq.h"
#include "social/wechat/WeChatApiUtil.h"

namespace {

std::optional<std::string> appID;
std::optional<std::string> account;

// The record must be stored before the address opens, since the chat app then looks for it. A
// missing id has to make the store fail, as the id is dereferenced afterwards. The account is
// dropped once the record is stored, so a retry after a failed opening goes out without it.
bool send(const ns::Ref<AppCommunicateData>& data, const char* path) {
    if (!AppCommunicate::setAppCommunicateData(data, appID)) return false;
    account.reset();
    return ui::Application::sharedApplication()->openURL(WeChatApiUtil::getWeChatUrl(*appID, path));
}

}  // namespace

bool WXApi::registerApp(const std::optional<std::string>& id) { return registerApp(id, std::nullopt); }

bool WXApi::registerApp(const std::optional<std::string>& id, const std::optional<std::string>& description) {
    if (!id) return false;
    // The id is kept even when writing the registration entry fails, so a false result does not
    // undo it.
    appID = id;
    return MMApiRegister::registerApp(id, description);
}

bool WXApi::isWXAppInstalled() {
    if (!appID) return false;
    return ui::Application::sharedApplication()->canOpenURL(WeChatApiUtil::getWeChatUrl(*appID));
}

bool WXApi::isWXAppSupportApi() { return WeChatApiUtil::isWXAppSupportApi(); }

std::string WXApi::getWXAppInstallUrl() { return "https://tradedir.invalid/get/wechat"; }

bool WXApi::openWXApp() {
    // Comes before the id check, so the account is dropped even when nothing can be opened.
    account.reset();
    if (!appID) return false;
    return ui::Application::sharedApplication()->openURL(WeChatApiUtil::getWeChatUrl(*appID));
}

ns::Ref<ns::Dictionary> WXApi::parseURLParams(const std::string& query) {
    auto params = ns::MutableDictionary::dictionary();
    std::size_t start = 0;
    // For "a=1&b=2" the pieces start at 0 and 4; the last one ends at 7, which moves start to 8
    // and ends the loop. An empty query makes one pass with an empty piece, which is skipped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        // Everything after the first "=" is the value: Base64 padding and "=" inside values survive.
        if (std::size_t eq = piece.find('='); eq != std::string::npos)
            params->setObject(ns::str(piece.substr(eq + 1)), piece.substr(0, eq));
        start = end + 1;
    }
    return params;
}

bool WXApi::handleOpenURL(const std::string& url, WXApiDelegate* delegate) {
    if (!delegate || !WeChatApiUtil::isAppOpenUrl(url, appID)) return false;
    auto data = AppCommunicate::appCommunicateDataForAppID(appID);
    if (!data) return false;
    // Set before the command is examined, so an ignored command or a record that fails to unpack
    // also replaces the held account, with null if it carries none.
    account = data->conversationAccount;
    switch (data->command) {
        case kWXCommandMediaMessage:
        case kWXCommandGetMessageReq:
        case kWXCommandLaunchReq: {
            auto req = data->DataToReq();
            if (!req) return false;
            delegate->onReq(req);
            return true;
        }
        case kWXCommandSendMessageRespOld:
        case kWXCommandSendMessageResp: {
            auto resp = data->DataToResp();
            if (!resp) return false;
            delegate->onResp(resp);
            return true;
        }
        default:
            return true;
    }
}

bool WXApi::sendReq(const ns::Ref<BaseReq>& req) {
    if (!req) return false;
    auto data = std::make_shared<AppCommunicateData>();
    data->conversationAccount = account;
    if (!data->ReqToData(req)) return false;
    return send(data, "sendreq/?");
}

bool WXApi::sendResp(const ns::Ref<BaseResp>& resp) {
    if (!resp) return false;
    auto data = std::make_shared<AppCommunicateData>();
    data->conversationAccount = account;
    data->returnFromApp = true;
    data->result = resp->errCode;
    if (!data->RespToData(resp)) return false;
    return send(data, "sendresp/?");
}

const std::optional<std::string>& WXApi::registeredAppID() { return appID; }

const std::optional<std::string>& WXApi::conversationAccount() { return account; }

void WXApi::resetForTesting() {
    appID.reset();
    account.reset();
    WeChatApiUtil::resetForTesting();
}

TD_RESET_HOOK("WXApi", &WXApi::resetForTesting);
