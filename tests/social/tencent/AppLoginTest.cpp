// The app-to-app login of both generations against the microblog app on the device: what the app
// receives, and each kind of reply it can give.
#include <gtest/gtest.h>

#include <fstream>

#include "PeerFixture.h"
#include "platform/ns/KeyedArchiver.h"
#include "platform/ui/graphics/ImageContext.h"
#include "social/tencent/TMSSOAuthRequest.h"
#include "social/tencent/TMWBDataUtility.h"
#include "social/tencent/WBDataManager.h"
#include "social/tencent/WBDataManagerV2.h"

namespace {

using G = fakes::TencentWeiboPeer::Generation;
using R = fakes::TencentWeiboPeer::Reply;
using tctest::PeerTest;

struct ReplyCase {
    R reply;
    int errorNumber;
    // What the app delegate recorded for the opened address: true also for an error reply, since
    // that was understood, and false for one rejected as malformed or badly signed.
    bool handled;
    std::string events;  // what the login delegate heard
    // AppSSOUsable after the reply: 1 after a login, 2 once an error has turned the app login off,
    // 0 where it was left undecided.
    int appSSO;
};

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
}

class AppLoginTest : public PeerTest, public ::testing::WithParamInterface<G> {};

TEST_P(AppLoginTest, EachKindOfReply) {
    const ReplyCase cases[] = {
        {R::Success10, 0, true, "finished", 1},
        {R::Success13, 0, true, "finished", 1},
        {R::ErrorNumber, 3, true, "failed 100 206", 2},  // -4: the app login is off from now on
        {R::ErrorNumber, 205, true, "failed 100 206", 0},
        {R::BadSignature, 0, false, "", 0},
        {R::TooFewFields, 0, false, "", 0},
        {R::WrongFirstField, 0, false, "", 0},
        {R::Garbage, 0, false, "", 0},
    };
    for (const auto& c : cases) {
        // Both numbers go into the trace, because two rows share the reply kind and differ in the
        // error number, 3 and 205.
        SCOPED_TRACE(int(c.reply) * 1000 + c.errorNumber);
        auto& p = install(GetParam());
        p.setReply(c.reply, c.errorNumber);
        // A new api for each case, so AppSSOUsable does not carry over from the row before. It is
        // handed to the app delegate before the login, since the reply comes in through that
        // delegate.
        auto api = makeApi(1);
        appDelegate->api = api;
        appDelegate->results.clear();
        auto auth = std::make_shared<tctest::AuthRecorder>();
        api->loginWithDelegate(auth, nullptr);
        EXPECT_EQ(api->weiboObj->realAuthMode, 1);
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(appDelegate->results[0], c.handled);
        EXPECT_EQ(joined(auth->events), c.events);
        EXPECT_EQ(api->weiboObj->AppSSOUsable, c.appSSO);

        // What the app received: a signed, well-formed request with this app's name.
        auto seen = p.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].valid) << seen[0].why;
        // The first generation sends ten text fields led by the word sdklogin. The second sends
        // five and puts details such as the icon digest in an archive.
        if (GetParam() == G::V1) {
            ASSERT_EQ(seen[0].fields.size(), 10u);
            EXPECT_EQ(seen[0].fields[0], "sdklogin");
            EXPECT_EQ(seen[0].fields[1], tctest::kAppKey);
            EXPECT_EQ(seen[0].fields[7].size(), 32u);  // the icon's digest
        } else {
            ASSERT_EQ(seen[0].fields.size(), 5u);
            EXPECT_EQ(seen[0].fields[0], tctest::kAppKey);
            EXPECT_EQ(seen[0].archive.count("iconMD5"), 1u);
            EXPECT_EQ(seen[0].archive.count("bundleID"), 1u);
        }
        if (c.events == "finished") {
            EXPECT_TRUE(api->checkAuthLocal());
            // Asking the platform shows that token and openid arrived intact, not merely
            // non-empty.
            EXPECT_TRUE(platform.isValid(api->weiboObj->accessToken, api->weiboObj->openid));
            EXPECT_EQ(api->weiboObj->userNick, "peer nick");
            EXPECT_TRUE(WeiboApi::initWeiboApiObjFromCache(tctest::kAppKey));
        } else {
            EXPECT_FALSE(api->checkAuthLocal());
        }
        // Clears what the case left behind: the login, the scheme handler and the pasteboard. The
        // peer goes last because its scheme is needed to unregister the handler.
        api->cancelAuth();
        app->unregisterURLHandler(p.scheme());
        ui::Pasteboard::removePasteboardWithName(fakes::TencentWeiboPeer::pasteboardName());
        peer.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, AppLoginTest, ::testing::Values(G::V1, G::V2),
                         [](const auto& info) { return info.param == G::V1 ? "V1" : "V2"; });

TEST_F(PeerTest, FirstGenerationNeedsItsVersionAndAWellFormedPasteboard) {
    struct Case {
        const char* version;
        bool supported;
    };
    for (Case c : {Case{"3.9", false}, Case{"3.9.5", true}, Case{"3.10", true}, Case{"3.9.4.9", false}}) {
        install(G::V1, c.version);
        EXPECT_EQ(WBApi::isWeiboAppSupport(), c.supported) << c.version;
        // Also leaves no handler behind after the last round, which the check below the loop
        // depends on.
        app->unregisterURLHandler(peer->scheme());
    }
    EXPECT_FALSE(WBApi::isWeiboAppSupport());  // no handler for the scheme
    ui::Pasteboard::removePasteboardWithName(WBDataManager::pasteboardName());
    EXPECT_FALSE(WBDataManager::loginApp(tctest::kAppKey, tctest::kAppSecret, ""));
    EXPECT_TRUE(app->openedURLs().empty());

    // Damaged or foreign replies: NO and no delegate call.
    auto& p = install(G::V1);
    auto api = makeApi(1);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    // A login is started first so that a delegate is listening; without it the silence checked at
    // the end would mean little.
    api->loginWithDelegate(auth, nullptr);
    auto name = WBDataManager::pasteboardName();
    // Item one is a valid version and item two the reply, here bytes where text is expected. The
    // next attempt is text, but 1,048,576 letters that form no reply, and the last one damages the
    // pasteboard file itself.
    p.app().writePasteboard(name, {{{"public.utf8-plain-text", fakes::PeerValue::text("3.9.5")}},
                                   {{"public.utf8-plain-text", fakes::PeerValue::data("\x01\x02")}}});
    EXPECT_FALSE(api->handleOpenURL("tdtest://x"));
    p.app().writePasteboard(name, {{{"public.utf8-plain-text", fakes::PeerValue::text("3.9.5")}},
                                   {{"public.utf8-plain-text", fakes::PeerValue::text(std::string(1 << 20, 'A'))}}});
    EXPECT_FALSE(api->handleOpenURL("tdtest://x"));
    std::ofstream(p.app().pasteboardPath(name), std::ios::trunc) << "<plist>damaged";
    EXPECT_FALSE(api->handleOpenURL("tdtest://x"));
    EXPECT_TRUE(auth->events.empty());
}

TEST_F(PeerTest, SecondGenerationRefusesForeignAddresses) {
    install(G::V2);
    auto api = makeApi(1);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, nullptr);
    // The peer's own reply is let through first and its events dropped, so that whatever the log
    // holds later comes from the addresses tried here.
    ASSERT_TRUE(waitForReply());
    auth->events.clear();
    // The type names the response class on its first line. The x on the second shows that the rest
    // need not match, since this type is accepted at the end.
    std::string type = fakes::TencentWeiboPeer::encrypt("TMSSOAuthResponse\nx", fakes::TencentWeiboPeer::replyKey());
    std::string wrongType = fakes::TencentWeiboPeer::encrypt("TMSSOAuthRequest", fakes::TencentWeiboPeer::replyKey());
    std::string reply = fakes::TencentWeiboPeer::encrypt("wblogin\n4\nno", fakes::TencentWeiboPeer::replyKey());
    // Decrypted bytes that are no UTF-8 text are no reply.
    std::string notText =
        fakes::TencentWeiboPeer::encrypt("wblogin\n4\n\xff\xfe\xc0", fakes::TencentWeiboPeer::replyKey());
    // Each address lacks or spoils something: a part is missing, the type names the request class,
    // the escaping is invalid, or the data does not decrypt to a readable reply.
    for (const std::string& url :
         {std::string("tdtest://x"), "tdtest://x?data=" + reply, "tdtest://x?type=" + wrongType + "&data=" + reply,
          "tdtest://x?type=" + type, "tdtest://x?type=%%&data=" + reply, "tdtest://x?type=" + type + "&data=AAAA",
          "tdtest://x?type=" + type + "&data=" + notText}) {
        EXPECT_FALSE(api->handleOpenURL(url)) << url;
    }
    EXPECT_TRUE(auth->events.empty());
    // Keys are matched in lower case: "Type" is the type.
    EXPECT_TRUE(api->handleOpenURL("tdtest://x?Type=" + type + "&DATA=" + reply));
    EXPECT_EQ(joined(auth->events), "failed 100 206");
    EXPECT_EQ(api->weiboObj->AppSSOUsable, 2);
    EXPECT_FALSE(WBDataManagerV2::loginApp("", "secret", ""));
}

TEST(ReplyFieldsTest, TenToTwelveFieldsLeaveTheOptionalTokenPartsEmpty) {
    struct Recorder : WBApiDelegate {
        ns::Ref<WBToken> token;
        std::string nick;
        void onLoginSuccessed(const std::string& n, const ns::Ref<WBToken>& t) override {
            nick = n;
            token = t;
        }
    };
    // The signature covers fields three and four joined, "1" and "2" as "12", keyed with the
    // secret. It has to match the values in base, or the reply would be rejected for that reason.
    std::string sig = fakes::TencentWeiboPeer::sign("12", "s");
    std::string base = "wblogin\n0\n1\n2\n" + sig + "\noid\ntok\n99\nref\nnick";
    struct Case {
        const char* extra;
        bool omas;
        const char* reserver;
    };
    // base has ten fields. "a" and "b" bring it to twelve and are ignored; a closing newline adds
    // an empty thirteenth, and with that the token parts are taken.
    for (Case c : {Case{"", false, ""}, Case{"\na\nb", false, ""}, Case{"\na\nb\n", true, ""},
                   Case{"\na\nb\nres", true, "res"}}) {
        auto r = std::make_shared<Recorder>();
        ASSERT_TRUE(TMWBDataUtility::handleReplyFields(base + c.extra, "s", r)) << c.extra;
        ASSERT_TRUE(r->token);
        EXPECT_EQ(r->nick, "nick");
        EXPECT_EQ(r->token->openid + r->token->accessToken + r->token->refreshToken, "oidtokref");
        EXPECT_EQ(r->token->expires, 99u);
        EXPECT_EQ(r->token->omasToken, c.omas ? "a" : "");
        EXPECT_EQ(r->token->omasKey, c.omas ? "b" : "");
        EXPECT_EQ(r->token->reserver, c.reserver);
    }
    auto r = std::make_shared<Recorder>();
    // The fields are the ones accepted above, so the secret alone is to blame. An empty secret is
    // refused as well.
    EXPECT_FALSE(TMWBDataUtility::handleReplyFields(base, "other secret", r));
    EXPECT_FALSE(TMWBDataUtility::handleReplyFields(base, "", r));
}

TEST(TMSSOAuthRequestTest, ArchivesTheAppAndRebuildsTheIcon) {
    // The unarchiver finds a decoder by class name, so registration has to come before decoding.
    TMSSOAuthRequest::registerCoding();
    auto request = std::make_shared<TMSSOAuthRequest>();
    request->setAppid("k");
    request->setSecret("s");
    auto data = request->getPasteData();
    ASSERT_TRUE(data);
    auto back = std::dynamic_pointer_cast<TMSSOAuthRequest>(ns::KeyedUnarchiver::unarchiveObjectWithData(*data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->iconMD5(), request->iconMD5());
    EXPECT_EQ(back->appName(), request->appName());
    EXPECT_EQ(back->appid(), "");  // the credentials are not archived
    EXPECT_EQ(TMSSOAuthResponse::getBackTypeStr(), "TMSSOAuthResponse\nTMSSOAuthResponse_paste");
}

/// An archive as a peer of the older form writes it: the icon only under "appIcon".
struct IconOnlyArchive : ns::Object, ns::Coding {
    ns::Ref<ns::Data> png;
    // Claims the real class's name, so the unarchiver hands this archive to the decoder of
    // TMSSOAuthRequest.
    std::string codingClassName() const override { return "TMSSOAuthRequest"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override {
        coder.encodeString("Old", "appName");
        coder.encodeData(png, "appIcon");
    }
};

TEST(TMSSOAuthRequestTest, TheIconTravelsUnderBothKeysAndEitherRebuildsIt) {
    TMSSOAuthRequest::registerCoding();
    ui::graphicsBeginImageContextWithOptions(cg::Size{6, 3}, true, 1);
    auto icon = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    ASSERT_TRUE(icon);
    auto request = std::make_shared<TMSSOAuthRequest>();
    request->setAppIcon(icon);
    auto data = ns::KeyedArchiver::archivedDataWithRootObject(request);
    ASSERT_TRUE(data);

    // What the archive holds, read by a stand-in decoder; the real one is put back after.
    std::vector<bool> keys;
    // Takes over the class name for a moment. The lambda holds keys by reference, so the real
    // decoder has to be back in place before this test ends, or a later decode would write to a
    // dead vector.
    ns::KeyedUnarchiver::registerClass("TMSSOAuthRequest", [&](ns::KeyedUnarchiver& coder) -> ns::Id {
        for (const char* key : {"appName", "appIcon", "iconMD5", "bundleID", "appIconData"})
            keys.push_back(coder.containsValueForKey(key));
        return ns::String::make("probe");
    });
    ns::KeyedUnarchiver::unarchiveObjectWithData(*data);
    ns::KeyedUnarchiver::registerClass("TMSSOAuthRequest", &TMSSOAuthRequest::initWithCoder);
    EXPECT_EQ(keys, (std::vector<bool>{true, true, true, true, true}));

    auto old = std::make_shared<IconOnlyArchive>();
    old->png = ui::imagePNGRepresentation(icon);
    // The new archive and the old form must both lead to an icon of 6 by 3; the unequal sides
    // would expose a swap.
    for (const auto& archive : {data, ns::KeyedArchiver::archivedDataWithRootObject(old)}) {
        auto back = std::dynamic_pointer_cast<TMSSOAuthRequest>(ns::KeyedUnarchiver::unarchiveObjectWithData(*archive));
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->appIcon());
        EXPECT_EQ(back->appIcon()->size().width, 6);
        EXPECT_EQ(back->appIcon()->size().height, 3);
    }
}

TEST(TMSSOAuthResponseTest, RepliesParseAnyDataArchiveNothingAndGiveNoBackData) {
    TMSSOAuthResponse::registerCoding();
    const ns::Ref<TMSSOBaseResponse> replies[] = {std::make_shared<TMSSOBaseResponse>(),
                                                  std::make_shared<TMSSOAuthResponse>()};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply->className());
        EXPECT_TRUE(reply->parseUrlData(ns::Data::withString("anything")));
        EXPECT_TRUE(reply->parseUrlData(nullptr));
        auto data = ns::KeyedArchiver::archivedDataWithRootObject(reply);
        // The replies add no fields of their own, yet the archive exists and carries the class
        // name, which is enough to build the object again.
        ASSERT_TRUE(data);
        auto back = ns::KeyedUnarchiver::unarchiveObjectWithData(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->className(), reply->className());
    }
    TMSSOAuthResponse response;
    EXPECT_FALSE(response.getBackDataStr(ns::String::make("x")));
    EXPECT_FALSE(response.getBackDataStr(nullptr));
}

}  // namespace
