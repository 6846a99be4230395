// Replies of the microblog app, both generations: the first byte picks the generation, the rest is the
// reply text, sent encrypted (or, with the second byte odd, raw) by pasteboard (v1) or in the address
// (v2). The app login answers NO without a delegate call, or YES with exactly one.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/FuzzHome.h"
#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/String.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/system/Application.h"
#include "social/tencent/TMEncryption.h"
#include "social/tencent/TMWBKeys.h"
#include "social/tencent/WBDataManager.h"
#include "social/tencent/WBDataManagerV2.h"

namespace {

namespace fs = std::filesystem;

struct Counter : WBApiDelegate {
    int calls = 0;
    void onLoginSuccessed(const std::string&, const ns::Ref<WBToken>&) override { ++calls; }
    void onLoginFailed(int, const std::string&) override { ++calls; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    bool v2 = data[0] & 1;
    bool raw = data[1] & 1;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string carried = raw ? text : TMEncryption::stringEncryption(text, TMWBReplyKey()).value_or("");
    auto app = ui::Application::sharedApplication();
    app->registerURLHandler("tencentweibo", [](const std::string&) { return true; });
    auto counter = std::make_shared<Counter>();
    bool handled;
    if (v2) {
        std::string type = TMEncryption::stringEncryption("TMSSOAuthResponse\nx", TMWBReplyKey()).value_or("");
        handled = WBDataManagerV2::handleOpenURL("tdfuzz://x?type=" + type + "&data=" + carried, counter);
    } else {
        auto board = ui::Pasteboard::pasteboardWithName(WBDataManager::pasteboardName(), true);
        auto items = ns::MutableArray::array();
        items->addObject(
            ns::Dictionary::withStringPairs({{ui::kPasteboardTypeUTF8PlainText, ns::String::make("3.9.5")}}));
        items->addObject(
            ns::Dictionary::withStringPairs({{ui::kPasteboardTypeUTF8PlainText, ns::String::make(carried)}}));
        board->setItems(items);
        handled = WBDataManager::handleOpenURL("tdfuzz://x", counter);
    }
    if (counter->calls != (handled ? 1 : 0)) std::abort();
    return 0;
}
