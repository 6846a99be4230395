// The demo's device has the fake chat app installed: the SDK finds it with the demo tenant's id, and
// a share arrives at it, shows in the demo's log and in the chat app's alert.
#include <gtest/gtest.h>

#include "demo/DemoPeers.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "social/wechat/SendMessageToWXReq.h"
#include "social/wechat/WXApi.h"
#include "social/wechat/WXWebpageObject.h"

namespace {

ui::AlertView* shownAlert(const std::string& title) {
    for (auto* w : ui::Window::visibleWindows())
        for (const auto& v : w->subviews())
            if (auto* a = dynamic_cast<ui::AlertView*>(v.get()); a && a->isVisible() && a->title() == title) return a;
    return nullptr;
}

TEST(DemoWeChat, TheChatAppIsInstalledAndLogsWhatArrives) {
    ui::Application::resetForTesting();
    WXApi::resetForTesting();
    std::vector<std::string> log;
    {
        auto peer = demopeers::installWeChat([&](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(WXApi::registerApp("wxdemo"));
        EXPECT_TRUE(WXApi::isWXAppInstalled());
        EXPECT_TRUE(WXApi::isWXAppSupportApi());

        auto page = WXWebpageObject::object();
        page->webpageUrl = "http://127.0.0.1/app/getWapShare.do?tenantid=1001&infoid=3&sharetype=2";
        auto message = WXMediaMessage::message();
        message->title = "商贸通";
        message->setDescription("白茶到货");
        message->mediaObject = page;
        auto req = std::make_shared<SendMessageToWXReq>();
        req->message = message;
        req->scene = 1;
        EXPECT_TRUE(WXApi::sendReq(req));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0],
                  "wechat: wxdemo sent command 1010 scene 1 \"商贸通\" "
                  "http://127.0.0.1/app/getWapShare.do?tenantid=1001&infoid=3&sharetype=2");
        // The chat app comes forward: its alert says where the message went.
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([] { return shownAlert("微信") != nullptr; }, 5));
        EXPECT_EQ(shownAlert("微信")->message(), "已分享到朋友圈：商贸通\n白茶到货");
        shownAlert("微信")->dismissWithClickedButtonIndex(0, false);
        auto chat = peer->arrivals().back();
        chat.record["scene"] = fakes::PeerValue::text("0");
        EXPECT_EQ(demopeers::promptForArrival(chat)->message.rfind("已发送给朋友：商贸通\n", 0), 0u);
        chat.accepted = false;
        EXPECT_EQ(demopeers::promptForArrival(chat)->message, "无法读取这条分享");
    }
    // Gone with the peer.
    EXPECT_FALSE(WXApi::isWXAppInstalled());
}

}  // namespace
