// The message model's own behaviour: archives of the registry records under their keys and widths,
// what %@ prints, the thumbnail setter, the URL-argument escaping and the query parser.
#include <gtest/gtest.h>

#include <set>

#include "platform/ns/Format.h"
#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/String.h"
#include "social/wechat/AppRegisterInfo.h"
#include "social/wechat/AppSettingItem.h"
#include "social/wechat/ZGNSStringURLArgumentsAdditions.h"
#include "tests/social/wechat/WeChatFixture.h"

namespace {

// Every dictionary key anywhere in a property list.
void collectKeys(const ns::Id& node, std::set<std::string>& keys) {
    // Walks dictionaries and arrays recursively; other nodes end the descent. The unnamed bool is
    // the enumeration's stop flag, left untouched so that the whole dictionary is visited.
    if (auto* d = ns::as<ns::Dictionary>(node)) {
        d->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
            // Keys that are not strings are skipped, but their values are still searched.
            if (const std::string* k = ns::asString(key)) keys.insert(*k);
            collectKeys(value, keys);
        });
    } else if (auto* a = ns::as<ns::Array>(node)) {
        for (std::size_t i = 0; i < a->count(); ++i) collectKeys(a->objectAtIndex(i), keys);
    }
}

// Archives an object and reads it back, giving null when no archive is made. A caller that passes
// a key set also gets the names found in the archive itself, which the decoded object could not
// reveal.
template <class T>
ns::Ref<T> roundTrip(const ns::Ref<T>& object, std::set<std::string>* keys = nullptr) {
    auto data = ns::KeyedArchiver::archivedDataWithRootObject(object);
    if (!data) return nullptr;
    // Reads the archive as an ordinary property list, bypassing the unarchiver, so the key names
    // are those really written.
    if (keys) collectKeys(ns::PropertyList::read(data->view()), *keys);
    return ns::asRef<T>(ns::KeyedUnarchiver::unarchiveObjectWithData(*data));
}

// The third case shows the narrowing: 0x100000005 is 2^32 + 5, and only the low 32 bits return,
// giving 5. The second shows that a value with the top bit set returns unsigned, without sign
// extension.
TEST(WeChatModel, AppSettingItemArchivesItsFlagIn32Bits) {
    struct Case {
        unsigned long flag, back;
    } cases[] = {{5, 5}, {0xffffffffUL, 0xffffffffUL}, {0x100000005UL, 5}};
    for (const auto& c : cases) {
        auto item = std::make_shared<AppSettingItem>();
        item->appID = "wx1";
        item->flag = c.flag;
        item->appAddedByUser = true;
        std::set<std::string> keys;
        auto back = roundTrip(item, &keys);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->appID, "wx1");
        // openID was never set, and an absent string must return as absent and not as an empty
        // one.
        EXPECT_FALSE(back->openID);
        EXPECT_EQ(back->flag, c.back);
        EXPECT_TRUE(back->appAddedByUser);
        for (const char* key : {"appID", "flag", "appAddedByUser"}) EXPECT_TRUE(keys.count(key)) << key;
    }
}

// A key renamed in both encoder and decoder would still survive a round trip, yet would no longer
// match archives written under the old name. That is why the names are checked apart from the
// values.
TEST(WeChatModel, AppRegisterInfoArchivesEveryFieldUnderItsKey) {
    auto info = std::make_shared<AppRegisterInfo>();
    info->appAddedByUser = info->needUpdateInfo = info->needUpdateIcon = info->needUpdateWatermark = true;
    info->appCanShowNew = info->isNewApp = true;
    info->appID = "wx1";
    info->appIdentifier = "com.example.tradedir";
    info->appName = "商贸通";
    info->appName4ZhTw = "商貿通";
    info->appName4EnUs = "Trade";
    info->appDescription = "d";
    info->appDescription4EnUs = "d-en";
    info->appDescription4ZhTw = "d-tw";
    info->appInstallUrl = "http://i";
    info->appInfoVer = 7;
    info->appIconUrl = "http://icon";
    info->appWatermarkUrl = "http://mark";
    // This value needs 33 bits. It is also given to appInfoFlag below, so the two fields show
    // their different widths: one returns whole, the other returns as 0x23456789.
    info->lastUpdateInfoTime = 0x123456789UL;
    info->lastUpdateWatermarkTime = 2;
    info->lastUpdateIconTime = 3;
    info->appTypeList = "1,2";
    info->appDevInfo = "dev";
    info->appInfoFlag = 0x123456789UL;
    info->appUpdateVersion = 9;
    std::set<std::string> keys;
    auto back = roundTrip(info, &keys);
    ASSERT_TRUE(back);
    // Several keys differ from their fields in name or case, for example "added" for
    // appAddedByUser, "appurl" for appInstallUrl and "needUpdateWaterMark" for
    // needUpdateWatermark. Go by this list, not by the field names.
    for (const char* key : {"added",
                            "appID",
                            "appIdentifier",
                            "appName",
                            "appName4ZhTw",
                            "appName4EnUs",
                            "description",
                            "description4EnUs",
                            "description4ZhTw",
                            "appurl",
                            "needUpdateInfo",
                            "needUpdateIcon",
                            "needUpdateWaterMark",
                            "appInfoVer",
                            "appiconurl",
                            "appwatermarkurl",
                            "lastUpdateInfoTime",
                            "lastUpdateWatermarkTime",
                            "lastUpdateIconTime",
                            "apptypelist",
                            "appdevinfo",
                            "appinfoflag",
                            "appupdateversion",
                            "appcanshownew",
                            "isnewapp"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_TRUE(back->appAddedByUser && back->needUpdateInfo && back->needUpdateIcon && back->needUpdateWatermark &&
                back->appCanShowNew && back->isNewApp);
    EXPECT_EQ(back->appName4ZhTw, "商貿通");
    EXPECT_EQ(back->appDescription4ZhTw, "d-tw");
    EXPECT_EQ(back->appInstallUrl, "http://i");
    EXPECT_EQ(back->appWatermarkUrl, "http://mark");
    EXPECT_EQ(back->appTypeList, "1,2");
    EXPECT_EQ(back->appInfoVer, 7u);
    EXPECT_EQ(back->lastUpdateInfoTime, 0x123456789UL);  // full width
    EXPECT_EQ(back->lastUpdateIconTime, 3u);
    EXPECT_EQ(back->appInfoFlag, 0x23456789UL);  // 32 bits
    EXPECT_EQ(back->appUpdateVersion, 9u);
    // Printing uses just the name and the id. The next line shows that absent strings print as
    // (null).
    EXPECT_EQ(ns::format("%@", back), "{ name:商贸通 appid:wx1}");
    EXPECT_EQ(ns::format("%@", std::make_shared<AppRegisterInfo>()), "{ name:(null) appid:(null)}");
}

TEST(WeChatModel, TheMessagesDescriptionIsWhatItPrintsAndTheThumbnailSetterEncodesJpeg) {
    auto message = WXMediaMessage::message();
    // With no description set, the message prints as a nil string would, not as an empty one.
    EXPECT_EQ(ns::format("%@", message), "(null)");
    message->setDescription("福建白茶");
    EXPECT_EQ(ns::format("<%@>", message), "<福建白茶>");

    // A null image must leave the existing thumbnail alone, so recognisable bytes are stored
    // first. They need not be a picture, since this field can be assigned without going through
    // the setter.
    message->thumbData = ns::Data::withString("kept");
    message->setThumbImage(nullptr);
    EXPECT_EQ(message->thumbData->toString(), "kept");
    ui::graphicsBeginImageContextWithOptions(cg::Size{8, 8}, true, 1.0);
    // The image has to be fetched while the context is still current, that is, between the begin
    // and end calls.
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    message->setThumbImage(image);
    ASSERT_TRUE(message->thumbData);
    // Encoding the same image at quality 0.6 must give equal data, so this line fixes the setter's
    // compression quality as well as its format.
    EXPECT_TRUE(ns::isEqual(message->thumbData, ui::imageJPEGRepresentation(image, 0.6)));
    EXPECT_TRUE(ui::Image::imageWithData(message->thumbData));
}

// Tests four string functions through one table. A nullopt result means the input could not be
// converted: "100%" ends in an incomplete escape, "%FF" decodes to a byte that is not UTF-8, and
// "\xff" is not valid UTF-8 to begin with.
TEST(WeChatModel, UrlArgumentEscaping) {
    // The two escaping functions differ on reserved characters: the first escapes them, the second
    // leaves them alone. In the second, even a percent sign passes through, so the input %"
    // becomes %%22, a bare percent followed by the escaped quote. The backslash rows hold literal
    // \x text, accepted with either x or X, and there a plus turns into a space.
    struct Case {
        std::optional<std::string> (*fn)(std::string_view);
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {zg_stringByEscapingForURLArgument, "a b&c=d/é!*'();:@+$,?%#[]~-._",
         "a%20b%26c%3Dd%2F%C3%A9%21%2A%27%28%29%3B%3A%40%2B%24%2C%3F%25%23%5B%5D~-._"},
        {zg_stringByEscapingForURLArgumentOnly, "a b;/?:@=&$-_.+!*'(),%\"中", "a%20b;/?:@=&$-_.+!*'(),%%22%E4%B8%AD"},
        {zg_stringByUnescapingFromURLArgument, "a+b%20c%E4%B8%AD", "a b c中"},
        {zg_stringByUnescapingFromURLArgument, "100%", std::nullopt},
        {zg_stringByUnescapingFromURLArgument, "%FF", std::nullopt},
        {zg_stringByEncodeByJsonAndUrlEncode, "\\xE4\\XB8\\xAD+x", "中 x"},
        {zg_stringByEncodeByJsonAndUrlEncode, "plain", "plain"},
        {zg_stringByEscapingForURLArgument, "\xff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

// Splits at ampersands, then at the first equals sign, so the padding in "YWJjZA==" survives. A
// piece without an equals sign is dropped, "a=" keeps an empty value, and of two equal keys the
// later wins.
TEST(WeChatModel, QueryParamsKeepEverythingAfterTheFirstEquals) {
    struct Case {
        const char* query;
        std::vector<std::pair<std::string, std::string>> params;
    } cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"sig=YWJjZA==&x=1", {{"sig", "YWJjZA=="}, {"x", "1"}}},
        {"k=v=w", {{"k", "v=w"}}},
        {"flag&a=1", {{"a", "1"}}},
        {"a=", {{"a", ""}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"", {}},
        {"&&", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto params = WXApi::parseURLParams(c.query);
        ASSERT_TRUE(params);
        // The count is compared too, since looking up the expected keys alone would not notice an
        // extra entry, such as one made from "flag" or from an empty piece.
        EXPECT_EQ(params->count(), c.params.size());
        for (const auto& [key, value] : c.params) {
            const std::string* got = ns::asString(params->objectForStringKey(key));
            ASSERT_TRUE(got) << key;
            EXPECT_EQ(*got, value);
        }
    }
}

TEST(WeChatModel, Addresses) {
    EXPECT_EQ(WeChatApiUtil::getWeChatUrl("wx1"), "weixin://app/wx1/");
    // An empty path gives the same address as leaving the path out.
    EXPECT_EQ(WeChatApiUtil::getWeChatUrl("wx1", ""), "weixin://app/wx1/");
    EXPECT_EQ(WeChatApiUtil::getWeChatUrl("wx1", "sendreq/?"), "weixin://app/wx1/sendreq/?");
    EXPECT_EQ(WeChatApiUtil::getAppUrl("wx1"), "wx1://");
    EXPECT_EQ(WeChatApiUtil::getAppUrlWithPlatformId("wx1"), "wx1://platformId=wechat");
    EXPECT_TRUE(WeChatApiUtil::isAppOpenUrl("wx1://x", "wx1"));
    // "wx12" begins with "wx1", so comparing the id alone as a prefix would wrongly match. The
    // whole scheme has to agree.
    EXPECT_FALSE(WeChatApiUtil::isAppOpenUrl("wx12://x", "wx1"));
    // Without an app id, no address counts as the app's own.
    EXPECT_FALSE(WeChatApiUtil::isAppOpenUrl("wx1://x", std::nullopt));
    EXPECT_EQ(WXApi::getApiVersion(), "1.4.2");
    EXPECT_FALSE(WXApi::getWXAppInstallUrl().empty());
}

}  // namespace
