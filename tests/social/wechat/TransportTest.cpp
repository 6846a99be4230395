// Where records travel by system version, that a record is read once, what the chat app's records
// make of the delegate's calls, and records a hostile peer left.
#include <gtest/gtest.h>

#include <filesystem>

#include "social/wechat/AppCommunicate.h"
#include "social/wechat/GetMessageFromWXReq.h"
#include "social/wechat/GetMessageFromWXResp.h"
#include "social/wechat/LaunchFromWXReq.h"
#include "social/wechat/SendMessageToWXResp.h"
#include "social/wechat/ShowMessageFromWXReq.h"
#include "social/wechat/ShowMessageFromWXResp.h"
#include "social/wechat/WXAppExtendObject.h"
#include "social/wechat/WXFileObject.h"
#include "tests/social/wechat/WeChatFixture.h"

namespace {

using namespace wechattest;
using fakes::PeerItem;
using fakes::PeerValue;
using fakes::WeChatPeer;

// SetUp gives each test an empty pasteboard store, system version 8.1 and an installed peer, but
// no registered id, because it resets WXApi. A test that sends or receives through WXApi therefore
// calls registerApp itself, and one that needs another system version sets it first.
class Transport : public WeChatTest {};

// Builds on webPageRequest but passes a null thumbnail, so no picture is made, and then swaps the
// web page for a file object. The title and description stay, the scene is 1, and the given bytes
// are the only binary payload in the record.
ns::Ref<SendMessageToWXReq> fileRequest(const std::string& bytes) {
    auto file = WXFileObject::object();
    file->fileExtension = "txt";
    file->fileData = ns::Data::withString(bytes);
    auto req = webPageRequest(1, nullptr);
    req->message->mediaObject = file;
    return req;
}

TEST_F(Transport, AboveSixPointNineTheRecordAndItsDataGoOnTheGeneralPasteboard) {
    // The version is set before registerApp and sendReq because useSystemVersion replaces the
    // system facts and resets WeChatApiUtil; it has to come before anything reads those facts.
    useSystemVersion("7.0");
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    // With no answer set, the peer writes no 2020 record of its own, so what the test reads from
    // the pasteboard afterwards is still the record that sendReq wrote.
    peer.setAnswer(std::nullopt);
    ASSERT_TRUE(WXApi::sendReq(fileRequest("file bytes")));
    auto records = recordsOn(ui::kGeneralPasteboardName);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->count(), 1u);
    // The content is a dictionary from app id to record, so the app's own record is looked up
    // under kAppId. The single entry checked above means nothing else was stored beside it.
    auto* record = ns::as<ns::Dictionary>((*records)[kAppId]);
    ASSERT_TRUE(record);
    auto* data = ns::as<ns::Data>((*record)["fileData"]);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "file bytes");
    // Every number is decimal text.
    for (const char* key : {"command", "returnFromApp", "result", "scene", "objectType", "sdkver"})
        EXPECT_TRUE(ns::asString((*record)[key])) << key;
    // Passing false asks for an existing pasteboard without creating one. A null result therefore
    // proves that sendReq never touched either named pasteboard on this route.
    EXPECT_FALSE(ui::Pasteboard::pasteboardWithName("wechat_data", false));
    EXPECT_FALSE(ui::Pasteboard::pasteboardWithName("wechat_file", false));
    ASSERT_EQ(peer.arrivals().size(), 1u);
    EXPECT_TRUE(peer.arrivals()[0].accepted) << peer.arrivals()[0].problem;
    EXPECT_EQ(peer.arrivals()[0].fileData, "file bytes");
}

TEST_F(Transport, AtSixPointNineOrBelowTheRecordGoesToWechatDataAndItsDataToWechatFile) {
    // SetUp runs once for the whole test, so the second pass starts with the pasteboards and
    // arrivals of the first. That is why the arrival checks below use back() instead of a fixed
    // index or a count.
    for (const char* version : {"6.1", "6.9"}) {
        SCOPED_TRACE(version);
        useSystemVersion(version);
        ASSERT_TRUE(WXApi::registerApp(kAppId));
        // The peer's route is set by hand to match the version: the app writes to "wechat_data"
        // here, so the peer has to look there too for its arrival to be accepted.
        peer.setRoute(WeChatPeer::Route::Named);
        peer.setAnswer(std::nullopt);
        // Another app's record is put on "wechat_data" before the send. sendReq has to add its own
        // entry to the existing dictionary; writing a new dictionary with only kAppId in it would
        // fail the "wxother" check below.
        ASSERT_TRUE(peer.leaveRecord("wxother", {{"command", PeerValue::text("1020")}}));
        ASSERT_TRUE(WXApi::sendReq(fileRequest("file bytes")));

        auto records = recordsOn("wechat_data");
        ASSERT_TRUE(records);
        EXPECT_TRUE(ns::as<ns::Dictionary>((*records)["wxother"])) << "other apps' records stay";
        auto* record = ns::as<ns::Dictionary>((*records)[kAppId]);
        ASSERT_TRUE(record);
        // On this route the record holds only the descriptive fields. The file bytes are checked
        // on "wechat_file" instead, and nothing may appear under "content" on the general
        // pasteboard.
        EXPECT_FALSE((*record)["fileData"]);
        auto file = ui::Pasteboard::pasteboardWithName("wechat_file", false);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->isPersistent());
        EXPECT_TRUE(ui::Pasteboard::pasteboardWithName("wechat_data", false)->isPersistent());
        EXPECT_EQ(file->dataForPasteboardType("content")->toString(), "file bytes");
        EXPECT_FALSE(ui::Pasteboard::generalPasteboard()->valueForPasteboardType("content"));
        ASSERT_FALSE(peer.arrivals().empty());
        EXPECT_TRUE(peer.arrivals().back().accepted) << peer.arrivals().back().problem;
        // The peer reports the same bytes as on the general route, although here they had to be
        // joined from a second pasteboard.
        EXPECT_EQ(peer.arrivals().back().fileData, "file bytes");

        // A message without data leaves empty data on "wechat_file".
        ASSERT_TRUE(WXApi::sendReq(webPageRequest(0)));
        // The earlier file bytes must not survive, or the peer would pair them with this new
        // record. The request does carry a thumbnail, but that does not count as file data, so the
        // length is 0. The handle fetched before this send has to show the new content.
        EXPECT_EQ(file->dataForPasteboardType("content")->length(), 0u);
    }
}

TEST_F(Transport, TheAnswerComesBackOnTheSameRouteAtSixPointOne) {
    useSystemVersion("6.1");
    peer.setRoute(WeChatPeer::Route::Named);
    peer.setAnswer(-2);
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    ASSERT_TRUE(WXApi::sendReq(webPageRequest(0)));
    // sendReq only starts the exchange. The answer is delivered while the main run loop spins, so
    // wx.resps must not be checked before this wait succeeds.
    ASSERT_TRUE(waitForApp());
    ASSERT_EQ(wx.resps.size(), 1u);
    EXPECT_EQ(wx.resps[0]->errCode, -2);
}

// Calls AppCommunicate directly, without registering an id or opening an address, so only reading
// and parsing are tested. The record's values are all text and must come back typed: "2020" as the
// unsigned 2020, "-2" as -2, and returnFromApp "1" as true.
TEST_F(Transport, ARecordIsReadOnce) {
    struct Case {
        const char* version;
        WeChatPeer::Route route;
    } cases[] = {{"7.0", WeChatPeer::Route::General}, {"6.1", WeChatPeer::Route::Named}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        useSystemVersion(c.version);
        peer.setRoute(c.route);
        PeerItem record = {{"command", PeerValue::text("2020")},    {"result", PeerValue::text("-2")},
                           {"returnFromApp", PeerValue::text("1")}, {"account", PeerValue::text("wxid_a")},
                           {"openID", PeerValue::text("o-1")},      {"sdkver", PeerValue::text("1.4.2")},
                           {"scene", PeerValue::text("1")}};
        ASSERT_TRUE(peer.leaveRecord(kAppId, record, "file bytes"));
        auto first = AppCommunicate::appCommunicateDataForAppID(kAppId);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->command, 2020u);
        EXPECT_EQ(first->result, -2);
        EXPECT_EQ(first->scene, 1);
        EXPECT_TRUE(first->returnFromApp);
        EXPECT_EQ(first->conversationAccount, "wxid_a");
        EXPECT_EQ(first->openID, "o-1");
        EXPECT_EQ(first->sdkVer, "1.4.2");
        ASSERT_TRUE(first->fileData);
        EXPECT_EQ(first->fileData->toString(), "file bytes");
        // The first read consumed the record, so the same id now yields nothing. The next line
        // shows that a missing id is accepted and also yields nothing.
        EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppId));
        EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(std::nullopt));
    }
}

TEST_F(Transport, TheChatAppsRecordsReachTheDelegateByCommand) {
    // Names the one delegate call a record should cause. Resp means one entry in wx.resps, None
    // means no entry at all, and the other three mean one entry in wx.reqs of the matching class.
    enum class Call { None, Resp, GetMessage, Launch, ShowMessage };
    struct Case {
        const char* what;
        unsigned command;
        PeerItem extra;
        // What WXApi::handleOpenURL should return, which is separate from whether the delegate was
        // called. Commands 1030 and 1500 give true with no call, while a 1010 record whose object
        // is not accepted gives false with no call.
        bool answer;
        Call call;
        int errCode;
    } cases[] = {
        {"answer 2020, cancelled", 2020, {{"result", PeerValue::text("-2")}}, true, Call::Resp, -2},
        {"answer 2010", 2010, {{"result", PeerValue::text("0")}}, true, Call::Resp, 0},
        {"asks for a message", 2000, {}, true, Call::GetMessage, 0},
        {"launched", 2040, {}, true, Call::Launch, 0},
        {"shows an app-extend message",
         1010,
         {{"objectType", PeerValue::text("7")},
          {"extInfo", PeerValue::text("detail=7")},
          {"title", PeerValue::text("看看")}},
         true,
         Call::ShowMessage,
         0},
        {"shows a web page",
         1010,
         {{"objectType", PeerValue::text("5")}, {"mediaUrl", PeerValue::text("http://x")}},
         false,
         Call::None,
         0},
        {"an app-extend message whose title is data",
         1010,
         {{"objectType", PeerValue::text("7")}, {"extInfo", PeerValue::text("e")}, {"title", PeerValue::data("t")}},
         false,
         Call::None,
         0},
        {"an unknown object type",
         1010,
         {{"objectType", PeerValue::text("9")}, {"extInfo", PeerValue::text("e")}},
         false,
         Call::None,
         0},
        {"authorisation is not a call", 1030, {{"scope", PeerValue::text("snsapi_userinfo")}}, true, Call::None, 0},
        {"an unknown command", 1500, {}, true, Call::None, 0},
    };
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    // Counts openings over the whole table. appDelegate->urls is not cleared between cases, so
    // waiting for a fixed count of 1 would succeed at once from the second case on. The lists in
    // wx are cleared, so their sizes are per case.
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wx.reqs.clear();
        wx.resps.clear();
        ASSERT_TRUE(peer.startRequest(kAppId, c.command, c.extra));
        ASSERT_TRUE(waitForApp(++n));
        EXPECT_EQ(appDelegate->answers.back(), c.answer);
        EXPECT_EQ(wx.resps.size(), c.call == Call::Resp ? 1u : 0u);
        EXPECT_EQ(wx.reqs.size(), c.call == Call::None || c.call == Call::Resp ? 0u : 1u);
        // The size checks above are EXPECTs and do not stop the test, so the emptiness test here
        // keeps a failed case from indexing an empty vector. The blocks below do the same.
        if (c.call == Call::Resp && !wx.resps.empty()) {
            EXPECT_TRUE(ns::as<SendMessageToWXResp>(wx.resps[0]));
            EXPECT_EQ(wx.resps[0]->errCode, c.errCode);
        }
        if (c.call == Call::GetMessage && !wx.reqs.empty()) {
            EXPECT_TRUE(ns::as<GetMessageFromWXReq>(wx.reqs[0]));
        }
        if (c.call == Call::Launch && !wx.reqs.empty()) {
            EXPECT_TRUE(ns::as<LaunchFromWXReq>(wx.reqs[0]));
        }
        if (c.call == Call::ShowMessage && !wx.reqs.empty()) {
            auto* show = ns::as<ShowMessageFromWXReq>(wx.reqs[0]);
            ASSERT_TRUE(show && show->message);
            EXPECT_EQ(show->message->title, "看看");
            auto* object = ns::as<WXAppExtendObject>(show->message->mediaObject);
            ASSERT_TRUE(object);
            EXPECT_EQ(object->extInfo, "detail=7");
        }
        // Whatever it made of it, the record is gone and its account is held.
        EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppId));
        EXPECT_EQ(WXApi::conversationAccount(), "wxid_peer");
    }
}

// The order matters: three refused addresses come first, and the missing account after them shows
// that none of them read the record. The fourth call then finds it still there, delivers it and
// takes over its account "a".
TEST_F(Transport, ARecordIsNotReadForAForeignAddressOrWithoutADelegate) {
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    peer.setAnswer(std::nullopt);
    ASSERT_TRUE(peer.leaveRecord(kAppId, {{"command", PeerValue::text("2020")}, {"account", PeerValue::text("a")}}));
    EXPECT_FALSE(WXApi::handleOpenURL("wxother://platformId=wechat", &wx));
    EXPECT_FALSE(WXApi::handleOpenURL("xx" + kAppId + "://", &wx));
    EXPECT_FALSE(WXApi::handleOpenURL(kAppId + "://platformId=wechat", nullptr));
    EXPECT_FALSE(WXApi::conversationAccount());
    EXPECT_TRUE(WXApi::handleOpenURL(kAppId + "://", &wx));
    EXPECT_EQ(wx.resps.size(), 1u);
    EXPECT_EQ(WXApi::conversationAccount(), "a");
    // The record was read: the same address finds nothing now.
    EXPECT_FALSE(WXApi::handleOpenURL(kAppId + "://", &wx));
    // Without a registered id no address is this app's.
    WXApi::resetForTesting();
    EXPECT_FALSE(WXApi::handleOpenURL(kAppId + "://", &wx));
}

// Each record must be refused without a delegate call and still be removed, so that it cannot be
// met again on the next opening. The named route repeats three of the five kinds, as it reads from
// a different pasteboard.
TEST_F(Transport, HostileRecordsAnswerNoAndAreConsumed) {
    struct Case {
        const char* version;
        WeChatPeer::Route route;
        WeChatPeer::Hostile hostile;
        const char* board;
    } cases[] = {
        {"8.1", WeChatPeer::Route::General, WeChatPeer::Hostile::WrongTypes, ui::kGeneralPasteboardName},
        {"8.1", WeChatPeer::Route::General, WeChatPeer::Hostile::BrokenText, ui::kGeneralPasteboardName},
        {"8.1", WeChatPeer::Route::General, WeChatPeer::Hostile::ArrayRoot, ui::kGeneralPasteboardName},
        {"8.1", WeChatPeer::Route::General, WeChatPeer::Hostile::GarbageBytes, ui::kGeneralPasteboardName},
        {"8.1", WeChatPeer::Route::General, WeChatPeer::Hostile::DamagedFile, ui::kGeneralPasteboardName},
        {"6.1", WeChatPeer::Route::Named, WeChatPeer::Hostile::WrongTypes, "wechat_data"},
        {"6.1", WeChatPeer::Route::Named, WeChatPeer::Hostile::GarbageBytes, "wechat_data"},
        {"6.1", WeChatPeer::Route::Named, WeChatPeer::Hostile::DamagedFile, "wechat_data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(static_cast<int>(c.hostile)));
        useSystemVersion(c.version);
        ASSERT_TRUE(WXApi::registerApp(kAppId));
        peer.setRoute(c.route);
        ASSERT_TRUE(peer.leaveHostileRecord(kAppId, c.hostile));
        EXPECT_FALSE(WXApi::handleOpenURL(kAppId + "://platformId=wechat", &wx));
        EXPECT_TRUE(wx.reqs.empty());
        EXPECT_TRUE(wx.resps.empty());
        auto board = ui::Pasteboard::pasteboardWithName(c.board, false);
        ASSERT_TRUE(board);
        auto content = board->dataForPasteboardType("content");
        // Missing content and empty content both count as consumed.
        EXPECT_TRUE(!content || content->length() == 0) << "the record is consumed";
        if (c.hostile == WeChatPeer::Hostile::DamagedFile) {
            // A pasteboard file that cannot be read is kept under its own name plus ".corrupt".
            // The two damaged cases use different pasteboards, so the file left by the first does
            // not satisfy the second.
            EXPECT_TRUE(std::filesystem::exists(ui::Pasteboard::pathForName(c.board) + ".corrupt"));
        }
    }
}

TEST_F(Transport, ContentAboveSixteenMebibytesIsNotParsedButStillEmptied) {
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    // The limit is 16 << 20 = 16777216 bytes, and this content is 16777217, one byte above it.
    // Afterwards the "content" entry still exists but holds zero bytes.
    ui::Pasteboard::generalPasteboard()->setData(ns::Data::withString(std::string((16u << 20) + 1, 'b')), "content");
    EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppId));
    EXPECT_EQ(ui::Pasteboard::generalPasteboard()->dataForPasteboardType("content")->length(), 0u);
}

TEST_F(Transport, EachRequestAndAnswerClassTravelsUnderItsCommand) {
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    auto textAnswer = std::make_shared<GetMessageFromWXResp>();
    textAnswer->bText = true;
    textAnswer->text = "hi";
    auto mediaAnswer = std::make_shared<GetMessageFromWXResp>();
    // Reuses the share sheet's web page message, which is why this case expects its title and
    // object type "5".
    mediaAnswer->message = webPageRequest(1)->message;
    struct Case {
        const char* name;
        // Exactly one of req and resp is set in each case. The loop uses that to choose between
        // sendReq and sendResp, and to expect returnFromApp "0" for a request or "1" for an
        // answer. That field matters for 1010, which is shared by showing a message and by a media
        // answer.
        ns::Ref<BaseReq> req;
        ns::Ref<BaseResp> resp;
        const char* command;
        const char* title;  // nullptr: none written
        const char* objectType;
    } cases[] = {
        {"asking for a message", std::make_shared<GetMessageFromWXReq>(), nullptr, "2000", nullptr, nullptr},
        {"launched", std::make_shared<LaunchFromWXReq>(), nullptr, "2040", nullptr, nullptr},
        {"showing a message", std::make_shared<ShowMessageFromWXReq>(), nullptr, "1010", nullptr, nullptr},
        {"a text answer", nullptr, textAnswer, "1020", "hi", nullptr},
        {"a media answer", nullptr, mediaAnswer, "1010", "商贸通", "5"},
        {"an answer to a shown message", nullptr, std::make_shared<ShowMessageFromWXResp>(), "1070", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = peer.arrivals().size();
        ASSERT_TRUE(c.req ? WXApi::sendReq(c.req) : WXApi::sendResp(c.resp));
        // Arrivals add up over the table, so each case compares with the count taken just before
        // its own send. The checks below use what the peer received, not what is on the pasteboard
        // now.
        ASSERT_EQ(peer.arrivals().size(), before + 1);
        const auto a = peer.arrivals().back();
        EXPECT_EQ(a.text("command"), c.command);
        EXPECT_EQ(a.text("returnFromApp"), c.req ? "0" : "1");
        EXPECT_FALSE(a.record.count("scene")) << "only a sent message names its scene";
        // A field that is absent from the record is compared as "", and so is a nullptr in the
        // table, so both sides agree when nothing was written.
        EXPECT_EQ(a.record.count("title") ? a.text("title") : "", c.title ? c.title : "");
        EXPECT_EQ(a.record.count("objectType") ? a.text("objectType") : "", c.objectType ? c.objectType : "");
    }
    // A plain BaseReq is refused; the requests that travel are its subclasses, each with a
    // command.
    EXPECT_FALSE(WXApi::sendReq(std::make_shared<BaseReq>()));
}

TEST_F(Transport, ResponsesCarryReturnFromAppAndTheirErrCode) {
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    auto resp = std::make_shared<SendMessageToWXResp>();
    // errCode travels as the decimal text of "result", so -3 must arrive as "-3". This is the
    // reverse of the incoming direction, where a "result" of "-2" becomes errCode -2.
    resp->errCode = -3;
    ASSERT_TRUE(WXApi::sendResp(resp));
    ASSERT_EQ(peer.arrivals().size(), 1u);
    const auto a = peer.arrivals()[0];
    EXPECT_TRUE(a.accepted) << a.problem;
    // Answers use "sendresp" in the address where requests use "sendreq".
    EXPECT_EQ(a.url, "weixin://app/" + kAppId + "/sendresp/?");
    EXPECT_EQ(a.text("command"), "2020");
    EXPECT_EQ(a.text("returnFromApp"), "1");
    EXPECT_EQ(a.text("result"), "-3");
    EXPECT_EQ(a.text("sdkver"), "1.4.2");
    EXPECT_FALSE(a.record.count("scene"));
    EXPECT_FALSE(WXApi::sendResp(std::make_shared<BaseResp>()));
}

}  // namespace
