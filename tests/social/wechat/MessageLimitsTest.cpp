// The size limits a message must meet to be sent: strings counted in UTF-16 units, data in bytes,
// limits inclusive, absent fields passing. A message that breaks one is refused before anything is
// stored: the pasteboards keep what they held and the chat app is not opened.
#include <gtest/gtest.h>

#include <functional>

#include "social/wechat/WXAppExtendObject.h"
#include "social/wechat/WXFileObject.h"
#include "social/wechat/WXMusicObject.h"
#include "tests/social/wechat/WeChatFixture.h"

namespace {

using namespace wechattest;

// Joins n copies of one UTF-8 unit, where n counts copies and not bytes. repeat("茶", 512) is 1536
// bytes but 512 UTF-16 units, and repeat("😀", 257) is 514 units because each of these takes a
// surrogate pair.
std::string repeat(const std::string& unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// Builds a plain text request. Passing nullopt leaves the text absent, which the cases keep apart
// from an empty string.
ns::Ref<SendMessageToWXReq> textRequest(std::optional<std::string> text) {
    auto req = std::make_shared<SendMessageToWXReq>();
    req->bText = true;
    req->text = std::move(text);
    return req;
}

// Starts from the fixture's web page request and swaps in another media object, so a refusal can
// be traced to that object and not to the rest of the message.
ns::Ref<SendMessageToWXReq> withObject(ns::Id object) {
    auto req = webPageRequest(0, nullptr);
    req->message->mediaObject = std::move(object);
    return req;
}

// Gives each test a registered app, a peer without a set answer and a known string on the general
// pasteboard. Tests compare against that state, so whatever they change beyond it has to be
// restored or measured relatively.
class MessageLimits : public WeChatTest {
  protected:
    void SetUp() override {
        WeChatTest::SetUp();
        // A failed assertion ends SetUp here, and gtest then skips the test body, so no limit is
        // judged for an app that did not register.
        ASSERT_TRUE(WXApi::registerApp(kAppId));
        peer.setAnswer(std::nullopt);
        // Something of another app's that a refused send must leave alone.
        ui::Pasteboard::generalPasteboard()->setString("kept");
    }
};

// Runs one table of requests against a single peer and pasteboard. State therefore carries over
// from case to case, and each check is relative to what was measured just before its send.
TEST_F(MessageLimits, EachFieldPassesAtItsLimitAndFailsOneOver) {
    using Build = std::function<ns::Ref<BaseReq>()>;
    // Wraps a change to a valid page request in a builder. The inner lambda captures the change by
    // value because the parameter is gone once this helper returns, long before the loop calls the
    // builder.
    auto page = [](std::function<void(SendMessageToWXReq&)> change) -> Build {
        return [change] {
            auto req = webPageRequest(0);
            change(*req);
            return req;
        };
    };
    // Sets a valid main address first, so that a case which lengthens one of the other three
    // addresses can only fail because of that one.
    auto music = [](std::function<void(WXMusicObject&)> change) -> Build {
        return [change] {
            auto o = WXMusicObject::object();
            o->musicUrl = "http://127.0.0.1/m.mp3";
            change(*o);
            return withObject(o);
        };
    };
    // Takes the optional as it is: nullopt yields an object with no extInfo, the case that must be
    // refused for having no content.
    auto extend = [](std::optional<std::string> extInfo) -> Build {
        return [extInfo] {
            auto o = WXAppExtendObject::object();
            o->extInfo = extInfo;
            return withObject(o);
        };
    };
    // Captures only the two sizes, so the largest payload, 10 * 1024 * 1024 + 1 = 10485761 bytes,
    // is allocated when its case runs and not while the table is being built.
    auto file = [](std::size_t extension, std::size_t bytes) -> Build {
        return [=] {
            auto o = WXFileObject::object();
            o->fileExtension = std::string(extension, 'e');
            o->fileData = ns::Data::withString(std::string(bytes, 'd'));
            return withObject(o);
        };
    };
    // Pairs a builder with the result that sendReq must return. Most limits appear twice, at the
    // limit and one over. The non-ASCII rows fix the counting unit: 5120 astral characters are
    // 10240 units and pass, while 5121 are 10242 and fail.
    struct Case {
        const char* what;
        Build build;
        bool sent;
    } cases[] = {
        {"title 512", page([](auto& r) { r.message->title = std::string(512, 't'); }), true},
        {"title 513", page([](auto& r) { r.message->title = std::string(513, 't'); }), false},
        {"title of 512 Chinese characters", page([](auto& r) { r.message->title = repeat("茶", 512); }), true},
        {"title of 257 astral characters", page([](auto& r) { r.message->title = repeat("😀", 257); }), false},
        {"description 1024", page([](auto& r) { r.message->setDescription(std::string(1024, 'd')); }), true},
        {"description 1025", page([](auto& r) { r.message->setDescription(std::string(1025, 'd')); }), false},
        {"thumbnail 32768", page([](auto& r) { r.message->thumbData = jpegOfSize(32768); }), true},
        {"thumbnail 32769", page([](auto& r) { r.message->thumbData = jpegOfSize(32769); }), false},
        {"thumbnail of 1000 bytes that are no picture",
         page([](auto& r) { r.message->thumbData = ns::Data::withString(std::string(1000, 'p')); }), false},
        {"tag name 64", page([](auto& r) { r.message->mediaTagName = std::string(64, 'g'); }), true},
        {"tag name 65", page([](auto& r) { r.message->mediaTagName = std::string(65, 'g'); }), false},
        {"page address 10240",
         page([](auto& r) { ns::as<WXWebpageObject>(r.message->mediaObject)->webpageUrl = std::string(10240, 'u'); }),
         true},
        {"page address 10241",
         page([](auto& r) { ns::as<WXWebpageObject>(r.message->mediaObject)->webpageUrl = std::string(10241, 'u'); }),
         false},
        {"page without address or other content",
         page([](auto& r) { ns::as<WXWebpageObject>(r.message->mediaObject)->webpageUrl.reset(); }), false},
        {"no media object", page([](auto& r) { r.message->mediaObject = nullptr; }), false},
        {"an object that is no media object", page([](auto& r) { r.message->mediaObject = ns::str("page"); }), false},
        {"no message", page([](auto& r) { r.message = nullptr; }), false},
        {"title that is not UTF-8", page([](auto& r) { r.message->title = std::string("t\xff", 2); }), false},
        {"music addresses 10240",
         music([](auto& o) { o.musicLowBandUrl = o.musicDataUrl = o.musicLowBandDataUrl = std::string(10240, 'u'); }),
         true},
        {"music low-band address 10241", music([](auto& o) { o.musicLowBandUrl = std::string(10241, 'u'); }), false},
        {"music data address 10241", music([](auto& o) { o.musicDataUrl = std::string(10241, 'u'); }), false},
        {"music low-band data address 10241", music([](auto& o) { o.musicLowBandDataUrl = std::string(10241, 'u'); }),
         false},
        {"extInfo alone, 2048", extend(std::string(2048, 'x')), true},
        {"extInfo 2049", extend(std::string(2049, 'x')), false},
        {"app-extend object with nothing", extend(std::nullopt), false},
        {"file extension 64", file(64, 10), true},
        {"file extension 65", file(65, 10), false},
        {"file data one byte over 10 MiB", file(3, 10 * 1024 * 1024 + 1), false},
        {"text of 1 character", [] { return textRequest("a"); }, true},
        {"empty text", [] { return textRequest(""); }, false},
        {"no text", [] { return textRequest(std::nullopt); }, false},
        {"text 10240", [] { return textRequest(std::string(10240, 'a')); }, true},
        {"text 10241", [] { return textRequest(std::string(10241, 'a')); }, false},
        {"text of 10240 Chinese characters", [] { return textRequest(repeat("茶", 10240)); }, true},
        {"text of 5120 astral characters", [] { return textRequest(repeat("😀", 5120)); }, true},
        {"text of 5121 astral characters", [] { return textRequest(repeat("😀", 5121)); }, false},
        {"a request of no known class", [] { return std::make_shared<BaseReq>(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, before the send, because an earlier accepted case may have
        // changed the pasteboard.
        const std::string before = fileOf(ui::kGeneralPasteboardName);
        const std::size_t opened = peer.arrivals().size();
        EXPECT_EQ(WXApi::sendReq(c.build()), c.sent);
        if (c.sent) {
            // This has to be fatal: the next line calls back() on the arrivals, which is undefined
            // on an empty list.
            ASSERT_EQ(peer.arrivals().size(), opened + 1);
            EXPECT_TRUE(peer.arrivals().back().accepted) << peer.arrivals().back().problem;
            // Puts the marker back after a successful send, so that the next refused case again
            // has something to preserve.
            ui::Pasteboard::generalPasteboard()->setString("kept");
        } else {
            EXPECT_EQ(peer.arrivals().size(), opened);
            // A false return is not enough. The stored file must match the earlier copy, which
            // shows that the limits were checked before anything was written.
            EXPECT_EQ(fileOf(ui::kGeneralPasteboardName), before);
        }
    }
    // Null pointers are refused by both entry points with false, without a crash.
    EXPECT_FALSE(WXApi::sendReq(nullptr));
    EXPECT_FALSE(WXApi::sendResp(nullptr));
}

// Repeats the refusal check for the route over named pasteboards, with another app's record
// already lying there to be damaged.
TEST_F(MessageLimits, ARefusedSendLeavesTheNamedPasteboardsAsTheyWere) {
    useSystemVersion("6.1");
    peer.setRoute(fakes::WeChatPeer::Route::Named);
    // Without a record in place, both files could be empty before and after, and the comparisons
    // below would prove little.
    ASSERT_TRUE(peer.leaveRecord("wxother", {{"command", fakes::PeerValue::text("2020")}}, "other file"));
    const std::string data = fileOf("wechat_data"), file = fileOf("wechat_file");
    EXPECT_FALSE(WXApi::sendReq(webPageRequest(0, jpegOfSize(32769))));
    // The length of 8 is needed: built from the literal alone, the string would stop at the NUL
    // and become "bad", an ordinary valid text.
    EXPECT_FALSE(WXApi::sendReq(textRequest(std::string("bad\0text", 8))));
    EXPECT_EQ(fileOf("wechat_data"), data);
    EXPECT_EQ(fileOf("wechat_file"), file);
    EXPECT_TRUE(peer.arrivals().empty());
}

}  // namespace
