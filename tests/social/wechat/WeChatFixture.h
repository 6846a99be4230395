// What the chat-app tests share: the app with its own scheme and a recording application delegate
// that passes every address to WXApi with a recording WXApi delegate (so answers take the platform's
// real route: the main run loop, after the opener returned), the fake chat app installed on the same
// device, and small builders of pictures and messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/wechat/WeChatPeer.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/SystemFacts.h"
#include "social/wechat/SendMessageToWXReq.h"
#include "social/wechat/WXApi.h"
#include "social/wechat/WXWebpageObject.h"
#include "social/wechat/WeChatApiUtil.h"

namespace wechattest {

inline const std::string kAppId = "wxdemo";

struct RecordingWXDelegate : WXApiDelegate {
    std::vector<ns::Ref<BaseReq>> reqs;
    std::vector<ns::Ref<BaseResp>> resps;
    void onReq(const ns::Ref<BaseReq>& req) override { reqs.push_back(req); }
    void onResp(const ns::Ref<BaseResp>& resp) override { resps.push_back(resp); }
};

// The app's delegate: every address of its own scheme goes to WXApi, with what it answered.
struct RecordingAppDelegate : ui::ApplicationDelegate {
    WXApiDelegate* wx = nullptr;
    std::vector<std::string> urls;
    std::vector<bool> answers;
    bool handleOpenURL(ui::Application&, const std::string& url) override {
        urls.push_back(url);
        answers.push_back(WXApi::handleOpenURL(url, wx));
        return answers.back();
    }
};

/// Puts the fake chat app on the device: its addresses in the application's registry, and it opens
/// the app's addresses through the application.
inline void installOnDevice(fakes::WeChatPeer& peer) {
    peer.setRegistrar([](const std::string& scheme, std::function<bool(const std::string&)> handler) {
        auto app = ui::Application::sharedApplication();
        if (handler)
            app->registerURLHandler(scheme, std::move(handler));
        else
            app->unregisterURLHandler(scheme);
    });
    peer.setOpener([](const std::string& url) { return ui::Application::sharedApplication()->openURL(url); });
}

class WeChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh device, also when the tests of a binary run in one process.
        std::error_code ec;
        std::filesystem::remove_all(ui::Pasteboard::storeDirectory(), ec);
        useSystemVersion("8.1");
        ui::Application::resetForTesting();
        WXApi::resetForTesting();
        app = ui::Application::sharedApplication();
        appDelegate->wx = &wx;
        app->setDelegate(appDelegate);
        app->addOwnURLScheme(kAppId);
        installOnDevice(peer);
        peer.setInstallation(fakes::WeChatPeer::Installation::Installed);
    }
    void TearDown() override {
        WXApi::resetForTesting();
        ui::Application::resetForTesting();
    }

    /// The device's system version (before anything reads the facts).
    static void useSystemVersion(const std::string& version, double scale = 2.0) {
        ui::resetSystemFactsForTesting();
        ui::SystemFacts facts;
        facts.systemVersion = version;
        facts.scale = scale;
        ui::setSystemFacts(facts);
        WeChatApiUtil::resetForTesting();
    }

    /// Spins the main run loop until the app has been opened `count` times.
    bool waitForApp(std::size_t count = 1) {
        return ns::RunLoop::main()->runUntil([&] { return appDelegate->urls.size() >= count; }, 5);
    }

    ns::Ref<ui::Application> app;
    RecordingWXDelegate wx;
    std::shared_ptr<RecordingAppDelegate> appDelegate = std::make_shared<RecordingAppDelegate>();
    fakes::WeChatPeer peer{ui::Pasteboard::storeDirectory()};
};

/// JPEG bytes of exactly `size` bytes that decode as a picture (a comment segment pads them).
inline ns::Ref<ns::Data> jpegOfSize(std::size_t size) {
    ui::graphicsBeginImageContextWithOptions(cg::Size{4, 3}, true, 1.0);
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    auto jpeg = ui::imageJPEGRepresentation(image, 0.6)->toString();
    const std::size_t pad = size - jpeg.size();  // the segment: marker, length, filler
    std::string segment = "\xff\xfe";
    segment += static_cast<char>((pad - 2) >> 8);
    segment += static_cast<char>((pad - 2) & 0xff);
    segment += std::string(pad - 4, 'x');
    jpeg.insert(2, segment);
    return ns::Data::withString(jpeg);
}

/// The share sheet's message: a web page with a title, a description and a thumbnail.
inline ns::Ref<SendMessageToWXReq> webPageRequest(int scene, ns::Ref<ns::Data> thumb = jpegOfSize(32000)) {
    auto page = WXWebpageObject::object();
    page->webpageUrl = "http://127.0.0.1:8080/app/getWapShare.do?tenantid=1001&infoid=3&sharetype=2";
    auto message = WXMediaMessage::message();
    message->title = "商贸通";
    message->setDescription("福建白茶 一级，产地直供");
    message->thumbData = std::move(thumb);
    message->mediaObject = page;
    auto req = std::make_shared<SendMessageToWXReq>();
    req->bText = false;
    req->message = message;
    req->scene = scene;
    return req;
}

/// The records of a pasteboard's "content" (id -> record), read with the app's own property lists.
inline ns::Ref<ns::Dictionary> recordsOn(const std::string& name) {
    auto board = ui::Pasteboard::pasteboardWithName(name, false);
    auto data = board ? board->dataForPasteboardType("content") : nullptr;
    return data ? ns::asRef<ns::Dictionary>(ns::PropertyList::read(data->view())) : nullptr;
}

/// The bytes of a pasteboard's file, to show it unchanged ("" when there is none).
inline std::string fileOf(const std::string& name) {
    std::ifstream in(ui::Pasteboard::pathForName(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace wechattest
