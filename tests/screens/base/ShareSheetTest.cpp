// The share sheet: the channels offered by the tenant's credentials, the share text and its cut,
// the microblog screens through their factory, and the chat app's web-page message against the fake
// chat app on the same device (toasts, scenes, the description's cut, the thumbnail's encodings).
#include <filesystem>
#include <fstream>
#include <random>

#include "core/AppConfiguration.h"
#include "fakes/images/ImageHost.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/StringUtils.h"
#include "platform/ui/graphics/ImageContext.h"
#include "tests/screens/base/BaseFixture.h"
#include "tests/social/wechat/WeChatFixture.h"

namespace {

using namespace basetest;
using fakes::WeChatPeer;

// SetUp writes both into the bundle's files, and they return in the expected share text, whose
// fixed length is counted from them.
constexpr const char* kName = "商贸通";
constexpr const char* kPage = "http://apps.example/";

class ShareSheet : public BaseTest {
  protected:
    // The order matters: the bundle and configuration files are written and their paths set before
    // the shared objects are reset and the base fixture builds the screen, so that nothing picks
    // up values from an earlier test.
    void SetUp() override {
        const std::string bundle = ns::homeDirectory() + "/Bundle";
        std::filesystem::create_directories(bundle);
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::str(kName), "CFBundleDisplayName");
        ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str("1001"), "Tenant ID");
        c->setObject(ns::str("http://127.0.0.1:8080"), "Server URL");
        c->setObject(ns::str(kPage), "App Page URL");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle + "/Configuration.plist", true));
        ns::Bundle::setMainBundlePath(bundle);
        setConfigurationPath(bundle + "/Configuration.plist");
        AppConfiguration::resetForTesting();

        std::error_code ec;
        // The app and the fake chat app exchange messages through this folder, so leftovers of an
        // earlier test are removed. The error code keeps a failed removal from throwing.
        std::filesystem::remove_all(ui::Pasteboard::storeDirectory(), ec);
        ui::Application::resetForTesting();
        WXApi::resetForTesting();
        BaseTest::SetUp();
        app = ui::Application::sharedApplication();
        app->setDelegate(appDelegate);
        // The chat app answers by opening a URL whose scheme is the app id, so the application has
        // to own that scheme.
        app->addOwnURLScheme(wechattest::kAppId);
        wechattest::installOnDevice(peer);
        peer.setInstallation(WeChatPeer::Installation::Installed);
        ASSERT_TRUE(WXApi::registerApp(wechattest::kAppId));
        MySingleton::getInstance().setWeChatID(wechattest::kAppId);
        screen->view();
        ns::captureLogForTesting();
    }
    void TearDown() override {
        BaseTest::TearDown();
        WXApi::resetForTesting();
        setConfigurationPath(std::nullopt);
    }

    // Lists the titles by button index, so a title's position in the result is also the index to
    // press. Without a sheet the list is empty.
    std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto* sheet = screen->shownActionSheet();
        if (!sheet) return titles;
        for (long i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i).value_or(""));
        return titles;
    }
    /// Opens the sheet and presses the entry with this title.
    void choose(const std::string& title) {
        // The waits let the sheet finish appearing and then closing. A failed ASSERT in here ends
        // this helper but not the test that called it, which goes on with its next line.
        screen->popUpActionSheet();
        advance(0.4);
        auto titles = sheetTitles();
        auto at = std::find(titles.begin(), titles.end(), title);
        ASSERT_NE(at, titles.end()) << title;
        ASSERT_TRUE(screen->shownActionSheet()->pressButtonAtIndexForTesting(at - titles.begin()));
        advance(0.4);
    }
    /// Lets the 0.5 s timer fire and the chat app answer: what arrived after the first `before`.
    std::vector<WeChatPeer::Arrival> sendAndWait(std::size_t before = 0) {
        // 0.6 s gets past the timer; the run loop then waits up to 5 s for the answer. If nothing
        // new arrives the result is empty, and min keeps the starting point inside the list.
        advance(0.6);
        ns::RunLoop::main()->runUntil([&] { return peer.arrivals().size() > before; }, 5);
        auto all = peer.arrivals();
        return {all.begin() + static_cast<long>(std::min(before, all.size())), all.end()};
    }

    ns::Ref<ui::Application> app;
    wechattest::RecordingWXDelegate wx;
    std::shared_ptr<wechattest::RecordingAppDelegate> appDelegate =
        std::make_shared<wechattest::RecordingAppDelegate>();
    WeChatPeer peer{ui::Pasteboard::storeDirectory()};
};

TEST_F(ShareSheet, EntriesFollowTheCredentials) {
    struct Case {
        const char *sinaKey, *sinaSecret, *tencentKey, *tencentSecret, *weChat;
        std::vector<std::string> titles;
    };
    // An empty string means the credential is missing. A microblog needs both its key and its
    // secret, as the rows with just one of them show; the chat id alone brings two entries. "取消"
    // stands last in each row.
    const Case cases[] = {
        {"k", "s", "", "", "", {"新浪微博", "取消"}},
        {"", "s", "", "", "", {"取消"}},
        {"", "", "k", "s", "", {"腾讯微博", "取消"}},
        {"", "", "k", "", "", {"取消"}},
        {"", "", "", "", "wxdemo", {"微信分享", "微信朋友圈分享", "取消"}},
        {"k", "s", "k", "s", "wxdemo", {"新浪微博", "腾讯微博", "微信分享", "微信朋友圈分享", "取消"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.titles));
        auto& state = MySingleton::getInstance();
        // All five are set in each row because the singleton still holds those of the row before.
        state.setSinaKeyString(c.sinaKey);
        state.setSinaSecertString(c.sinaSecret);
        state.setTencentKeyString(c.tencentKey);
        state.setTencentSecertString(c.tencentSecret);
        state.setWeChatID(c.weChat);
        screen->popUpActionSheet();
        advance(0.4);
        EXPECT_EQ(screen->shownActionSheet()->title(), "分享到");
        EXPECT_EQ(sheetTitles(), c.titles);
        // Presses "取消", the last button, which also clears the sheet away before the next row
        // opens its own.
        screen->shownActionSheet()->pressButtonAtIndexForTesting(static_cast<long>(c.titles.size()) - 1);
        advance(0.4);
        EXPECT_TRUE(screen->isWeiXin);  // "取消" chooses the chat and does nothing else
        EXPECT_TRUE(peer.arrivals().empty());
    }
}

TEST_F(ShareSheet, TheShareTextIsCutAtOneHundredUnitsWithoutSplittingAPair) {
    const std::string head = std::string("我在") + kName + "客户端查看";
    const std::string tail = std::string(",下载地址:") + kPage + "app-1001";
    // The length of the text with an empty title: 10 units for the head and 34 for the tail make
    // 44. A title of 56 therefore gives exactly 100, and one of 57 gives 101, which costs the tail
    // its last unit.
    const std::size_t fixed = ns::length(head) + ns::length(tail);
    struct Case {
        const char* what;
        std::string title, expected;
    };
    const std::string exact(100 - fixed, 't');
    const std::string over(101 - fixed, 't');
    // An emoji (two units) whose second unit would be unit 101: the pair goes whole.
    const std::string emojiAt100 = std::string(99 - ns::length(head), 'e') + "😀" + "tail";
    // In the emoji row the head's 10 units and 89 letters make 99, and the emoji would take units
    // 100 and 101. Cutting at 100 would keep half of it, so the text ends at 99.
    const Case cases[] = {
        {"exactly 100 stays whole", exact, head + exact + tail},
        {"101 loses its last unit", over, ns::substringToIndex(head + over + tail, 100)},
        {"an emoji at unit 100 is left out whole", emojiAt100, head + std::string(99 - ns::length(head), 'e')},
        {"no title", "", head + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->shareTitleName = c.title;
        EXPECT_EQ(screen->shareText(), c.expected);
        // At most 100 and not exactly: the emoji row ends at 99 and the one without a title is
        // shorter still.
        EXPECT_LE(ns::length(screen->shareText()), 100u);
    }
}

TEST_F(ShareSheet, MicroblogEntriesOpenTheirScreensWithTheShareText) {
    std::vector<std::pair<ShareScreenFactory::Service, std::optional<std::string>>> opened;
    for (auto service : {ShareScreenFactory::Service::Sina, ShareScreenFactory::Service::Tencent}) {
        // These presenters record the call and open nothing. The service is copied into the lambda
        // because the loop variable is gone by the time an entry is chosen; opened is shared by
        // reference and outlives both calls.
        ShareScreenFactory::registerPresenter(service,
                                              [&opened, service](const std::shared_ptr<ui::ViewController>& presenting,
                                                                 const std::optional<std::string>& text) {
                                                  EXPECT_TRUE(presenting);
                                                  opened.emplace_back(service, text);
                                              });
    }
    auto& state = MySingleton::getInstance();
    state.setSinaKeyString("k");
    state.setSinaSecertString("s");
    state.setTencentKeyString("k");
    state.setTencentSecertString("s");
    screen->shareTitleName = "福建白茶";
    choose("新浪微博");
    choose("腾讯微博");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, ShareScreenFactory::Service::Sina);
    EXPECT_EQ(opened[1].first, ShareScreenFactory::Service::Tencent);
    EXPECT_EQ(opened[0].second, screen->shareText());
    EXPECT_EQ(opened[1].second, screen->shareText());
    EXPECT_TRUE(peer.arrivals().empty());
}

TEST_F(ShareSheet, AMissingOrOldChatAppGivesItsToastAndNothingIsSent) {
    struct Case {
        WeChatPeer::Installation installation;
        const char* toast;
    };
    const Case cases[] = {
        {WeChatPeer::Installation::NotInstalled, "您还没有安装微信,请安装后再分享！"},
        {WeChatPeer::Installation::WithoutApi, "您的微信版本不支持分享，请安装最新版微信！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        ZTAlertCenter::resetForTesting();
        peer.setInstallation(c.installation);
        choose("微信分享");
        EXPECT_EQ(toasts(), (std::vector<std::string>{c.toast}));
        // Goes past the 0.5 s timer, so a message merely delayed would have been caught too.
        advance(0.6);
        EXPECT_TRUE(peer.arrivals().empty());
        // No thumbnail view was made, so the refusal comes before the picture is fetched.
        EXPECT_FALSE(screen->pushImageView);
    }
}

TEST_F(ShareSheet, TheChatMessageLinksTheSharePageAndGoesToTheChosenScene) {
    struct Case {
        const char* entry;
        bool isWeiXin;
        int scene;
    };
    const std::string longContent(150, 'c');
    for (const Case& c : {Case{"微信分享", true, 0}, Case{"微信朋友圈分享", false, 1}}) {
        SCOPED_TRACE(c.entry);
        // The fake chat app keeps what arrived in earlier rows, so each row counts from here.
        const std::size_t before = peer.arrivals().size();
        screen->shareContentID = "3";
        screen->shareType = "2";
        // Set anew in each row because sending writes the cut text back: after the first row it is
        // 100 letters long, and the second would no longer test the cut from 150.
        screen->shareContent = ns::str(longContent);
        choose(c.entry);
        EXPECT_EQ(screen->isWeiXin, c.isWeiXin);
        EXPECT_EQ(peer.arrivals().size(), before);  // not before the timer
        auto arrivals = sendAndWait(before);
        ASSERT_EQ(arrivals.size(), 1u);
        ASSERT_TRUE(arrivals[0].accepted) << arrivals[0].problem;
        EXPECT_EQ(arrivals[0].text("scene"), std::to_string(c.scene));
        EXPECT_EQ(arrivals[0].text("title"), kName);
        EXPECT_EQ(arrivals[0].text("description"), std::string(100, 'c'));
        // The server and tenant come from the configuration written in SetUp, infoid and sharetype
        // from the two fields set above.
        EXPECT_EQ(arrivals[0].text("mediaUrl"),
                  "http://127.0.0.1:8080/app/getWapShare.do?tenantid=1001&infoid=3&sharetype=2");
        EXPECT_EQ(*ZMBaseViewController::textOf(screen->shareContent), std::string(100, 'c'));  // stays cut
    }
}

TEST_F(ShareSheet, ContentThatIsNoTextIsSentAsAnEmptyDescription) {
    screen->shareContent = ns::num(7);
    choose("微信分享");
    auto arrivals = sendAndWait();
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].text("description"), "");
    // The number itself has been replaced: after sending, shareContent holds an empty text.
    EXPECT_EQ(*ZMBaseViewController::textOf(screen->shareContent), "");
}

// The name in the share text and the chat message is the localised one only when the bundle says its
// display name is localised.
TEST_F(ShareSheet, TheAppsNameIsTheLocalisedOneOnlyWhenTheBundleSaysSo) {
    struct Case {
        ns::Id flag;
        const char* name;
    } cases[] = {
        {nullptr, kName},
        {ns::num(0), kName},
        {ns::num(1), "Trade Directory"},
        {ns::str("1"), "Trade Directory"},
    };
    int made = 0;
    // Each bundle gets the same localised name in its strings file, so the flag alone decides
    // which name is used. Absent and 0 mean the plain one; the number 1 and the text "1" both mean
    // the localised one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case: a bundle's information is read once per folder.
        const std::string bundle = ns::homeDirectory() + "/Localised-" + std::to_string(made++);
        std::filesystem::create_directories(bundle + "/en.lproj");
        std::ofstream(bundle + "/en.lproj/InfoPlist.strings") << "\"CFBundleDisplayName\" = \"Trade Directory\";\n";
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::str(kName), "CFBundleDisplayName");
        if (c.flag) info->setObject(c.flag, "LSHasLocalizedDisplayName");
        ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
        ns::Bundle::setMainBundlePath(bundle);
        EXPECT_EQ(ZMBaseViewController::appDisplayName(), c.name);
        // Found at position 0, so the share text must begin with this name in its opening phrase
        // and not just contain it.
        EXPECT_EQ(screen->shareText().find(std::string("我在") + c.name + "客户端查看"), 0u);
    }
    // The last row's bundle is still the main one, so the message sent now must carry the
    // localised name as its title.
    const std::size_t before = peer.arrivals().size();
    choose("微信分享");
    auto arrivals = sendAndWait(before);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].text("title"), "Trade Directory");
}

class ShareThumbnail : public ShareSheet {
  protected:
    void SetUp() override {
        ShareSheet::SetUp();
        const std::string folder = ns::homeDirectory() + "/pictures";
        std::filesystem::create_directories(folder);
        // Noise does not compress: its JPEG stays over 32,000 bytes at every quality.
        const int side = 640;
        // A fixed seed makes the same picture on each run, so the encoded sizes do not change from
        // run to run. At scale 1.0 the 640 points are 640 pixels, and one rectangle of 1 by 1
        // colours one pixel.
        std::mt19937 random(7);
        ui::graphicsBeginImageContextWithOptions(cg::Size{double(side), double(side)}, true, 1.0);
        auto context = ui::graphicsGetCurrentContext();
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                context->setRGBFillColor((random() & 255) / 255.0, (random() & 255) / 255.0, (random() & 255) / 255.0,
                                         1);
                context->fillRect(cg::makeRect(x, y, 1, 1));
            }
        auto noise = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        std::ofstream(folder + "/noise.png", std::ios::binary) << ui::imagePNGRepresentation(noise)->toString();
        host = std::make_unique<fakes::ImageHost>(folder);
        host->start();
    }
    std::unique_ptr<fakes::ImageHost> host;
};

TEST_F(ShareThumbnail, APictureOverTheLimitAtEveryQualityIsSentAsEncodedAtTheLowest) {
    screen->shareImageUrl = host->url("noise.png");
    screen->shareContent = ns::str("白茶");
    choose("微信分享");
    // The picture arrives before the timer fires.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil(
        [&] { return screen->pushImageView->image() && screen->pushImageView->image()->size().width == 640; }, 10));
    advance(0.6);
    auto lines = ns::captureLogForTesting();
    std::vector<std::string> encodings;
    for (const auto& l : lines)
        if (l.find("data length = ") != std::string::npos) encodings.push_back(l.substr(l.find("data length = ")));
    // Encodes the same picture the way the last step should, for comparison. Being over 32,000
    // bytes even here, it shows that the steps ended because the lowest quality was reached and
    // not because a size fitted.
    const auto lowest = ui::imageJPEGRepresentation(screen->pushImageView->image(), 0.1);
    ASSERT_GT(lowest->length(), 32000u);
    ASSERT_EQ(encodings.size(), 9u);  // 0.9 down to 0.1 after the first at 1.0
    // Line i must name the scale 0.(9 - i): the first 0.9, the ninth 0.1.
    for (int i = 0; i < 9; ++i) {
        char scale[32];
        std::snprintf(scale, sizeof scale, "scale = 0.%d", 9 - i);
        EXPECT_NE(encodings[i].find(scale), std::string::npos) << encodings[i];
    }
    EXPECT_EQ(encodings.back(), "data length = " + std::to_string(lowest->length()) + ", scale = 0.1");
    // The chat SDK refuses a thumbnail over its limit before the chat app is opened.
    pump();
    EXPECT_TRUE(peer.arrivals().empty());
}

TEST_F(ShareThumbnail, APictureThatFailsOrHasNotArrivedLeavesTheIcon) {
    // The bytes expected in each message: the icon at full quality, which a failed or late picture
    // must leave in place.
    const auto icon = ui::imageJPEGRepresentation(ui::Image::imageNamed("icon@2x.png"), 1.0);
    ASSERT_TRUE(icon);
    // Among the addresses are a picture that stalls past the timer, a server error, a text that is
    // no address and an empty one. In each case the message must still go out and be accepted.
    for (const std::string& address : {host->url("noise.png", "stall=1"), host->url("broken", "status=500"),
                                       host->url("huge.png"), std::string("not an address"), std::string()}) {
        SCOPED_TRACE(address);
        const std::size_t before = peer.arrivals().size();
        screen->shareImageUrl = address;
        choose("微信分享");
        auto arrivals = sendAndWait(before);
        ASSERT_EQ(arrivals.size(), 1u);
        ASSERT_TRUE(arrivals[0].accepted) << arrivals[0].problem;
        EXPECT_EQ(arrivals[0].text("thumbData"), icon->toString());
    }
}

}  // namespace
