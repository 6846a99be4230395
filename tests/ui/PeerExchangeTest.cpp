// The app and a peer app on the same device trading records over pasteboards and addresses: the app
// leaves a record and opens the peer; the peer reads it from the pasteboard's file, leaves its
// answer and opens the app's own address; the app reads the answer once it is back in front.
#include <gtest/gtest.h>

#include "fakes/peer/PeerApp.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/Application.h"

namespace {

using namespace ui;
using fakes::PeerApp;
using fakes::PeerItem;
using fakes::PeerValue;

// Runs two round trips between the app and a peer in one process, then the cases where there is
// nothing to read. The fixture joins both directions: URLs of the peer's scheme opened by the app
// go to the peer's handler, and URLs the peer opens go back to the shared Application, which
// passes its own scheme to the delegate. The records travel on pasteboards whose storage directory
// both sides use. Each exchange needs its handler set and its pasteboard filled before openURL,
// because the peer reads within that call, while the answering URL arrives only through the run
// loop.
const std::string kAppId = "wx5f2a";

// Collects the URLs the app is opened with. An empty list therefore means that the peer's call has
// not been delivered yet, which is what waitForApp polls.
struct Delegate : ApplicationDelegate {
    std::vector<std::string> urls;
    bool handleOpenURL(Application&, const std::string& url) override {
        urls.push_back(url);
        return true;
    }
};

class PeerExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        // The application is shared by the whole process, so it is reset before each test as well
        // as after it.
        Application::resetForTesting();
        app = Application::sharedApplication();
        app->setDelegate(delegate);
        app->addOwnURLScheme(kAppId);
        peer.setOpener([](const std::string& url) { return Application::sharedApplication()->openURL(url); });
        // The handler holds a plain pointer to the fixture. TearDown resets the application while
        // the fixture's members still exist.
        app->registerURLHandler(peer.scheme(), [this](const std::string& url) { return peer.open(url); });
    }
    void TearDown() override { Application::resetForTesting(); }

    // Runs the main loop until a URL has arrived, with 5 as the limit of the wait. Nothing clears
    // the list, so this waits for the first callback of a test only; after that the condition
    // already holds.
    bool waitForApp() {
        return ns::RunLoop::main()->runUntil([&] { return !delegate->urls.empty(); }, 5);
    }

    ns::Ref<Application> app;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    PeerApp peer{"weixin", Pasteboard::storeDirectory()};
};

// The records of the general pasteboard's "content" item: id -> record.
ns::Ref<ns::Dictionary> recordsOnGeneral() {
    auto data = Pasteboard::generalPasteboard()->dataForPasteboardType("content");
    // Null stands for each failure alike: no data of that type, bytes that do not parse, or a list
    // whose root is not a dictionary.
    return data ? std::dynamic_pointer_cast<ns::Dictionary>(ns::PropertyList::read(data->view())) : nullptr;
}

TEST_F(PeerExchange, ARecordGoesOutOnTheGeneralPasteboardAndTheAnswerComesBack) {
    // What the peer saw, and its answer: a refusal (-2) of the shared page.
    std::optional<PeerItem> received;
    // Runs inside the app's openURL call. Each early return leaves `received` empty, so the
    // assertion after openURL stops the test when the request is not as expected.
    peer.setHandler([&](PeerApp& p, const std::string& url) {
        if (url != "weixin://app/" + kAppId + "/sendreq/?") return false;
        auto items = p.readPasteboard(kGeneralPasteboardName);
        if (!items || items->empty() || !items->front().count("content")) return false;
        auto records = PeerApp::decodeRecords(items->front().at("content").bytes);
        if (!records || !records->count(kAppId)) return false;
        // Copied out before the answer is written, since the answer goes to the same pasteboard.
        received = records->at(kAppId);
        PeerItem answer = {{"command", PeerValue::text("2020")},
                           {"result", PeerValue::text("-2")},
                           {"returnFromApp", PeerValue::text("1")},
                           {"sdkver", PeerValue::text("1.4.2")}};
        // The answer is filed under the app's id, the key the request used, and the app looks it
        // up by that key below.
        std::string bytes = PeerApp::encodeRecords({{kAppId, answer}});
        p.writePasteboard(kGeneralPasteboardName, {{{"content", PeerValue::data(bytes)}}});
        return p.openURL(kAppId + "://platformId=wechat");
    });

    auto record = ns::Dictionary::withStringPairs({
        {"command", ns::str("1010")},
        {"returnFromApp", ns::str("0")},
        {"result", ns::str("1")},
        {"sdkver", ns::str("1.4.2")},
        {"scene", ns::str("1")},
        {"title", ns::str("福建白茶 一级")},
        {"objectType", ns::str("5")},
        {"mediaUrl", ns::str("http://127.0.0.1/app/getWapShare.do?tenantid=77&infoid=3&sharetype=2")},
        {"thumbData", ns::Data::withString(std::string("\xff\xd8\xff\xe0", 4))},
    });
    // The record is wrapped in an outer dictionary keyed by app id, the shape that decodeRecords
    // and recordsOnGeneral both look into.
    auto data = ns::PropertyList::dataWithPropertyList(ns::Dictionary::withStringPairs({{kAppId, record}}),
                                                       ns::PropertyList::Format::Binary);
    ASSERT_TRUE(data);
    Pasteboard::generalPasteboard()->setData(data, "content");
    ASSERT_TRUE(app->openURL("weixin://app/" + kAppId + "/sendreq/?"));

    ASSERT_TRUE(received);
    EXPECT_EQ(received->at("command"), PeerValue::text("1010"));
    EXPECT_EQ(received->at("title"), PeerValue::text("福建白茶 一级"));
    // The bytes must come back as data and not as text: the kind of each value survives the trip,
    // not just its content.
    EXPECT_EQ(received->at("thumbData"), PeerValue::data(std::string("\xff\xd8\xff\xe0", 4)));
    // The app is called back only after its own openURL has returned.
    EXPECT_TRUE(delegate->urls.empty());
    ASSERT_TRUE(waitForApp());
    EXPECT_EQ(delegate->urls, std::vector<std::string>{kAppId + "://platformId=wechat"});

    auto records = recordsOnGeneral();
    ASSERT_TRUE(records);
    auto* answer = ns::as<ns::Dictionary>((*records)[kAppId]);
    ASSERT_TRUE(answer);
    // The peer sent its numbers as text, so "-2" is turned into a number here, sign included.
    EXPECT_EQ(ns::intValue((*answer)["result"]), -2);
    EXPECT_EQ(ns::intValue((*answer)["command"]), 2020);
    // Read once: the app writes empty data over it, and the peer sees that.
    Pasteboard::generalPasteboard()->setData(ns::Data::withString(""), "content");
    auto after = peer.readPasteboard(kGeneralPasteboardName);
    // Overwriting with empty data leaves one item that still has its type, which differs from a
    // pasteboard that cannot be read at all.
    ASSERT_TRUE(after && after->size() == 1);
    EXPECT_EQ(after->front().at("content"), PeerValue::data(""));
}

TEST_F(PeerExchange, SeveralItemsOfSeveralTypesOnANamedPasteboard) {
    const std::string name = "tcwb_sdk.0x86474330.string_image";
    // A second peer with its own scheme over the same storage directory. The fixture's peer stays
    // registered but takes no part.
    fakes::PeerApp weibo{"tencentweibo", Pasteboard::storeDirectory()};
    weibo.setOpener([](const std::string& url) { return Application::sharedApplication()->openURL(url); });
    app->registerURLHandler(weibo.scheme(), [&](const std::string& url) { return weibo.open(url); });
    // The installed peer announces its version on a pasteboard of its own.
    ASSERT_TRUE(weibo.writePasteboard(name, {{{kPasteboardTypeUTF8PlainText, PeerValue::text("3.10\nready")}}}));

    std::vector<PeerItem> seen;
    weibo.setHandler([&](PeerApp& p, const std::string&) {
        auto items = p.readPasteboard(name);
        // With any other count `seen` stays empty, and the size check after openURL ends the test
        // before it indexes the items.
        if (!items || items->size() != 2) return false;
        seen = *items;
        // Replaces both of the app's items. The version text is put back first, so the reply is
        // the second string the app reads.
        p.writePasteboard(name, {{{kPasteboardTypeUTF8PlainText, PeerValue::text("3.10\nready")}},
                                 {{kPasteboardTypeUTF8PlainText, PeerValue::text("wblogin\n0\nreply")}}});
        return p.openURL(kAppId + "://sdk");
    });

    // Passing false asks for an existing pasteboard only, so this succeeds just because the peer's
    // write is already visible to the app.
    auto pb = Pasteboard::pasteboardWithName(name, false);
    ASSERT_TRUE(pb);
    auto strings = pb->strings();
    ASSERT_FALSE(strings.empty());
    // The version is the text before the first line break: in "3.10\nready" the break is at index
    // 4, which leaves "3.10".
    EXPECT_EQ(strings[0].substr(0, strings[0].find('\n')), "3.10");

    // Nothing is drawn into the image; it only has to exist so that one item carries a picture
    // beside its text.
    graphicsBeginImageContextWithOptions(cg::Size{3, 2}, false, 1.0);
    auto icon = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    // The first item holds two types and the second one, so the peer must keep types grouped by
    // item. Writing strings[0] back preserves the announced version.
    pb->setItems(ns::Array::withObjects({
        ns::Dictionary::withStringPairs(
            {{kPasteboardTypeUTF8PlainText, ns::str(strings[0])}, {kPasteboardTypePNG, icon}}),
        ns::Dictionary::withStringPairs({{kPasteboardTypeUTF8PlainText, ns::str("sdklogin\npayload")}}),
    }));
    ASSERT_TRUE(app->openURL("tencentweibo://sdk"));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].at(kPasteboardTypeUTF8PlainText), PeerValue::text("3.10\nready"));
    // Only the four signature bytes are compared, so the test does not depend on how the picture
    // is compressed.
    EXPECT_EQ(seen[0].at(kPasteboardTypePNG).bytes.substr(0, 4), "\x89PNG");
    EXPECT_EQ(seen[1].at(kPasteboardTypeUTF8PlainText), PeerValue::text("sdklogin\npayload"));
    ASSERT_TRUE(waitForApp());
    auto answer = Pasteboard::pasteboardWithName(name, false)->strings();
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[1], "wblogin\n0\nreply");
}

TEST_F(PeerExchange, ThePeerFindsNothingOnMissingOrDamagedPasteboards) {
    // This name has not been created here, so the result is empty rather than a list without
    // items.
    EXPECT_FALSE(peer.readPasteboard("wechat_data"));
    // Creates the pasteboard with bytes that are no property list. Reading the item still works;
    // the damage shows only when its records are decoded.
    Pasteboard::pasteboardWithName("wechat_data", true)->setData(ns::Data::withString("not a list"), "content");
    auto items = peer.readPasteboard("wechat_data");
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_FALSE(PeerApp::decodeRecords(items->front().at("content").bytes));
    // Empty bytes decode to nothing too, the state the first test leaves once the answer has been
    // read.
    EXPECT_FALSE(PeerApp::decodeRecords(""));
}

}  // namespace
