// The demo's device has the fake chat app installed: the SDK finds it with the demo tenant's id, and
// a share arrives at it and shows in the demo's log.
#include <gtest/gtest.h>

#include "demo/DemoPeers.h"
#include "platform/ui/system/Application.h"
#include "social/wechat/SendMessageToWXReq.h"
#include "social/wechat/WXApi.h"
#include "social/wechat/WXWebpageObject.h"

namespace {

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
        message->mediaObject = page;
        auto req = std::make_shared<SendMessageToWXReq>();
        req->message = message;
        req->scene = 1;
        EXPECT_TRUE(WXApi::sendReq(req));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0],
                  "wechat: wxdemo sent command 1010 scene 1 \"商贸通\" "
                  "http://127.0.0.1/app/getWapShare.do?tenantid=1001&infoid=3&sharetype=2");
    }
    // Gone with the peer.
    EXPECT_FALSE(WXApi::isWXAppInstalled());
}

}  // namespace
