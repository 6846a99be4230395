// The share sheet's message travels to the fake chat app and its answer comes back through the
// platform's real route: the peer reads the record from the pasteboard file, checks it, answers
// with a 2020 record and opens the app's address; the app's delegate hands that to WXApi.
#include <gtest/gtest.h>

#include "social/wechat/SendMessageToWXResp.h"
#include "social/wechat/WXFileObject.h"
#include "tests/social/wechat/WeChatFixture.h"

namespace {

using namespace wechattest;
using fakes::WeChatPeer;

class ShareThroughPeer : public WeChatTest {};
class ShareToScene : public WeChatTest, public ::testing::WithParamInterface<int> {};

// Scene 0 is a chat, 1 the timeline.
TEST_P(ShareToScene, TheShareSheetsMessageArrivesAsSentAndTheAnswerReachesTheDelegate) {
    const int scene = GetParam();
    {
        ASSERT_TRUE(WXApi::registerApp(kAppId));
        ASSERT_TRUE(WXApi::isWXAppInstalled());
        ASSERT_TRUE(WXApi::isWXAppSupportApi());
        auto req = webPageRequest(scene);
        ASSERT_TRUE(WXApi::sendReq(req));

        auto arrivals = peer.arrivals();
        ASSERT_EQ(arrivals.size(), 1u);
        const auto& a = arrivals[0];
        EXPECT_TRUE(a.accepted) << a.problem;
        EXPECT_EQ(a.url, "weixin://app/" + kAppId + "/sendreq/?");
        EXPECT_EQ(a.text("command"), "1010");
        EXPECT_EQ(a.text("scene"), std::to_string(scene));
        EXPECT_EQ(a.text("title"), "商贸通");
        EXPECT_EQ(a.text("description"), "福建白茶 一级，产地直供");
        EXPECT_EQ(a.text("objectType"), "5");
        EXPECT_EQ(a.text("mediaUrl"), "http://127.0.0.1:8080/app/getWapShare.do?tenantid=1001&infoid=3&sharetype=2");
        EXPECT_EQ(a.text("thumbData"), req->message->thumbData->toString());
        EXPECT_EQ(a.text("thumbData").size(), 32000u);
        EXPECT_EQ(a.text("account"), "");  // nothing received yet

        // The answer arrives after sendReq returned, from the main run loop.
        EXPECT_TRUE(wx.resps.empty());
        ASSERT_TRUE(waitForApp());
        EXPECT_EQ(appDelegate->urls[0], kAppId + "://platformId=wechat");
        ASSERT_EQ(wx.resps.size(), 1u);
        auto* resp = ns::as<SendMessageToWXResp>(wx.resps[0]);
        ASSERT_TRUE(resp);
        EXPECT_EQ(resp->errCode, 0);
        EXPECT_EQ(WXApi::conversationAccount(), "wxid_peer");
    }
}
INSTANTIATE_TEST_SUITE_P(Scenes, ShareToScene, ::testing::Values(0, 1));

TEST_F(ShareThroughPeer, TheAnswersResultBecomesErrCodeAndItsAccountGoesBackOnce) {
    struct Case {
        int result;
    } cases[] = {{0}, {-2}, {-3}, {42}};
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    std::size_t opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        peer.setAnswer(c.result);
        peer.setAccount("wxid_" + std::to_string(opened));
        ASSERT_TRUE(WXApi::sendReq(webPageRequest(0)));
        // The account of the previous answer went out with this request, and is dropped after it.
        EXPECT_EQ(peer.arrivals().back().text("account"), opened ? "wxid_" + std::to_string(opened - 1) : "");
        EXPECT_FALSE(WXApi::conversationAccount());
        ASSERT_TRUE(waitForApp(++opened));
        ASSERT_EQ(wx.resps.size(), opened);
        EXPECT_EQ(wx.resps.back()->errCode, c.result);
        EXPECT_EQ(WXApi::conversationAccount(), "wxid_" + std::to_string(opened - 1));
    }
    // openWXApp drops the held account too.
    EXPECT_TRUE(WXApi::openWXApp());
    EXPECT_FALSE(WXApi::conversationAccount());
}

TEST_F(ShareThroughPeer, TenMebibytesOfFileDataAtTheLimitTravelWithTheRecord) {
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    auto file = WXFileObject::object();
    file->fileExtension = "bin";
    file->fileData = ns::Data::withString(std::string(10 * 1024 * 1024, '\x5a'));
    auto req = webPageRequest(0, nullptr);
    req->message->mediaObject = file;
    ASSERT_TRUE(WXApi::sendReq(req));
    auto arrivals = peer.arrivals();
    ASSERT_EQ(arrivals.size(), 1u);
    const auto& a = arrivals[0];
    EXPECT_TRUE(a.accepted) << a.problem;
    ASSERT_TRUE(a.fileData);
    EXPECT_EQ(*a.fileData, file->fileData->toString());
    ASSERT_TRUE(waitForApp());
    EXPECT_EQ(wx.resps.size(), 1u);
}

TEST_F(ShareThroughPeer, WhatTheDeviceHasInstalledDecidesWhatTheAppSees) {
    struct Case {
        WeChatPeer::Installation installation;
        bool installed, supportsApi;
        const char* sdkVersion;
    } cases[] = {
        {WeChatPeer::Installation::NotInstalled, false, false, ""},
        {WeChatPeer::Installation::WithoutApi, true, false, ""},
        {WeChatPeer::Installation::Installed, true, true, "1.0"},
    };
    // Without a registered id nothing is installed, and nothing can be sent.
    EXPECT_FALSE(WXApi::isWXAppInstalled());
    EXPECT_FALSE(WXApi::sendReq(webPageRequest(0)));
    EXPECT_FALSE(WXApi::openWXApp());
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    for (const auto& c : cases) {
        peer.setInstallation(c.installation);
        EXPECT_EQ(WXApi::isWXAppInstalled(), c.installed);
        EXPECT_EQ(WXApi::isWXAppSupportApi(), c.supportsApi);
        EXPECT_EQ(WeChatApiUtil::getSDKVersion(), c.sdkVersion);
    }
    // Not installed: the record is stored, but the address does not open.
    peer.setInstallation(WeChatPeer::Installation::NotInstalled);
    EXPECT_FALSE(WXApi::sendReq(webPageRequest(0)));
    EXPECT_TRUE(recordsOn(ui::kGeneralPasteboardName));
    // A published version wins over the guess.
    ASSERT_TRUE(peer.publishSDKVersion("1.5"));
    EXPECT_EQ(WeChatApiUtil::_internal_getSDKVersion(), "1.5");
    EXPECT_EQ(WeChatApiUtil::getSDKVersion(), "1.5");
}

}  // namespace
