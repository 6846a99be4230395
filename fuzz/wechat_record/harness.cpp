// Any bytes as a record the chat app left: read as a property list and taken as one record (the root)
// and as a dictionary of records (under the app id), then through every reading of a record; and the
// same bytes as the "content" of the general pasteboard and of "wechat_data" (system versions 8.1 and
// 6.1), read through the transport. Nothing may crash; the pasteboards must be emptied.
#include <cstdint>
#include <string>

#include "fuzz/FuzzHome.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/Thread.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/system/SystemFacts.h"
#include "social/wechat/AppCommunicate.h"
#include "social/wechat/AppCommunicateData.h"
#include "social/wechat/WeChatApiUtil.h"

namespace {

const std::string kAppId = "wxfuzz";

void readAll(const ns::Ref<AppCommunicateData>& data) {
    if (!data) return;
    (void)data->DataToReq();
    (void)data->DataToResp();
    (void)data->mediaMessage();
    (void)data->mediaInternalMessage();
    (void)data->textMessage();
    (void)data->authRequest();
}

void useVersion(const char* version) {
    ui::resetSystemFactsForTesting();
    ui::SystemFacts facts;
    facts.systemVersion = version;
    ui::setSystemFacts(facts);
    WeChatApiUtil::resetForTesting();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto data = ns::Data::withBytes(bytes, size);
    auto root = ns::asRef<ns::Dictionary>(WeChatApiUtil::propertyListFromData(data));
    readAll(AppCommunicateData::initWithPropertList(root));
    if (root)
        readAll(AppCommunicateData::initWithPropertList(ns::asRef<ns::Dictionary>(root->objectForStringKey(kAppId))));

    for (const char* version : {"8.1", "6.1"}) {
        useVersion(version);
        auto board = WeChatApiUtil::isiOS7plus() ? AppCommunicate::getDataPasteboardForiOS7Plus()
                                                 : AppCommunicate::getDataPasteboard();
        board->setData(data, "content");
        if (!WeChatApiUtil::isiOS7plus()) AppCommunicate::getFilePasteboard()->setData(data, "content");
        readAll(AppCommunicate::appCommunicateDataForAppID(kAppId));
        auto left = board->dataForPasteboardType("content");
        if (left && left->length() != 0) std::abort();  // a record is read once, whatever it held
    }
    return 0;
}
