// What a received record makes: the flattened media message, the text and the authorisation request
// each apply their limits, and a field of the wrong type or an object type outside 2 to 8 makes nil.
#include <gtest/gtest.h>

#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "social/wechat/AppCommunicateData.h"
#include "social/wechat/WXImageObject.h"
#include "social/wechat/WXMusicObject.h"

namespace {

using Fields = std::vector<std::pair<std::string, ns::Id>>;

// Sends the fields through the same initialiser that takes a received property list. The command
// is stored as text because a number there is not read. A field that is itself called "command"
// would replace the one set here.
ns::Ref<AppCommunicateData> record(const char* command, const Fields& fields) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::str(command), "command");
    for (const auto& [key, value] : fields) d->setObject(value, key);
    return AppCommunicateData::initWithPropertList(d);
}

// The length is in copies of the unit, not bytes: text(5121, "😀") is 20484 bytes and 10242 UTF-16
// units, just over the address limit of 10240.
ns::Id text(std::size_t n, const char* unit = "a") {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return ns::str(s);
}

// Each row changes a record that is known to be accepted, so a refusal points to the one field
// named in its label.
TEST(RecordReading, TheFlattenedMessageAppliesEveryLimit) {
    // The smallest accepted message: an object type, written as text, and one address.
    const Fields page = {{"objectType", ns::str("5")}, {"mediaUrl", ns::str("http://x")}};
    // Returns a changed copy of the base record, leaving the base itself as it was for the
    // following rows.
    auto with = [&](Fields extra) {
        Fields f = page;
        for (auto& e : extra) {
            // Removes the field of the same name first, so an extra replaces it and the list never
            // holds two values for one key.
            std::erase_if(f, [&](const auto& p) { return p.first == e.first; });
            f.push_back(e);
        }
        return f;
    };
    // The type rows test both bounds from outside, with "1" and "9". The number 5 is refused
    // although "5" is accepted, which shows that the kind of value matters as well as its content.
    struct Case {
        const char* what;
        Fields fields;
        bool made;
    } cases[] = {
        {"a web page", page, true},
        {"title 512", with({{"title", text(512)}}), true},
        {"title 513", with({{"title", text(513)}}), false},
        {"description 1025", with({{"description", text(1025)}}), false},
        {"thumbnail 32769 bytes", with({{"thumbData", ns::Data::withString(std::string(32769, 't'))}}), false},
        {"tag name 65", with({{"mediaTagName", text(65)}}), false},
        {"address 10241", with({{"mediaUrl", text(10241)}}), false},
        {"low-band address of 5121 astral characters", with({{"mediaLowBandUrl", text(5121, "😀")}}), false},
        {"extInfo 2049", with({{"extInfo", text(2049)}}), false},
        {"fileExt 65", with({{"fileExt", text(65)}}), false},
        {"no address, data or extInfo", {{"objectType", ns::str("5")}}, false},
        {"no object type", {{"mediaUrl", ns::str("http://x")}}, false},
        {"object type 1", with({{"objectType", ns::str("1")}}), false},
        {"object type 9", with({{"objectType", ns::str("9")}}), false},
        {"object type as a number", with({{"objectType", ns::num(5)}}), false},
        {"title as data", with({{"title", ns::Data::withString("t")}}), false},
        {"address as a number", with({{"mediaUrl", ns::num(1)}}), false},
        {"thumbnail as text", with({{"thumbData", ns::str("t")}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast turns the returned pointer into a plain yes or no, so that it can be compared
        // with the expected flag.
        EXPECT_EQ(static_cast<bool>(record("1010", c.fields)->mediaInternalMessage()), c.made);
    }
    // Another command has no media message.
    EXPECT_FALSE(record("1020", page)->mediaInternalMessage());
    // The command decides before the fields do: these same fields made a message under 1010.
    EXPECT_FALSE(record("1020", page)->mediaMessage());
}

// mediaMessage picks the object class from the type: "2" gives an image object and "3" a music
// object. The flattened address fields are then found under that class's own names.
TEST(RecordReading, TheMediaMessageRebuildsTheObjectOfItsType) {
    auto image = record("1010", {{"objectType", ns::str("2")}, {"mediaUrl", ns::str("http://i")}});
    // The picture's bytes are set on the record directly, not as a dictionary field, and must turn
    // up as the object's imageData.
    image->fileData = ns::Data::withString("png");
    auto message = image->mediaMessage();
    ASSERT_TRUE(message);
    auto* o = ns::as<WXImageObject>(message->mediaObject);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->imageUrl, "http://i");
    EXPECT_EQ(o->imageData->toString(), "png");

    auto music = record("1010", {{"objectType", ns::str("3")}, {"mediaDataUrl", ns::str("http://d")}})->mediaMessage();
    // Checks the message before looking inside it, and stops the test if the object has another
    // class, since the next line dereferences the cast.
    ASSERT_TRUE(music && ns::as<WXMusicObject>(music->mediaObject));
    EXPECT_EQ(ns::as<WXMusicObject>(music->mediaObject)->musicDataUrl, "http://d");
    // No limits here, and an unknown type leaves the object nil.
    auto unknown = record("1010", {{"objectType", ns::str("12")}, {"title", text(600)}})->mediaMessage();
    // The title of 600 characters would break the limit of 512 in mediaInternalMessage, and type
    // 12 lies outside its range, yet a message is still made here. Callers must therefore be ready
    // for a message without a media object.
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->mediaObject);
}

// Asks every record for both a text message and an authorisation request, so each row also shows
// that the command admits no more than one of them.
TEST(RecordReading, TextAndAuthorisationApplyTheirLimits) {
    // The text is carried in the field "title". For authorisation the scope is required and the
    // state optional, but a state over 1024 characters spoils the request even when the scope is
    // good.
    struct Case {
        const char* what;
        const char* command;
        Fields fields;
        bool text, auth;
    } cases[] = {
        {"text 10240", "1020", {{"title", text(10240)}}, true, false},
        {"text 10241", "1020", {{"title", text(10241)}}, false, false},
        {"text as data", "1020", {{"title", ns::Data::withString("t")}}, false, false},
        {"no text", "1020", {}, false, false},
        {"scope and state", "1030", {{"scope", ns::str("snsapi_userinfo")}, {"state", ns::str("s")}}, false, true},
        {"scope alone, 1024", "1030", {{"scope", text(1024)}}, false, true},
        {"scope 1025", "1030", {{"scope", text(1025)}}, false, false},
        {"state 1025", "1030", {{"scope", ns::str("s")}, {"state", text(1025)}}, false, false},
        {"no scope", "1030", {{"state", ns::str("s")}}, false, false},
        {"scope as a number", "1030", {{"scope", ns::num(1)}}, false, false},
        {"a text under another command", "1010", {{"title", ns::str("t")}, {"scope", ns::str("s")}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = record(c.command, c.fields);
        EXPECT_EQ(static_cast<bool>(data->textMessage()), c.text);
        EXPECT_EQ(static_cast<bool>(data->authRequest()), c.auth);
    }
    auto auth = record("1030", {{"scope", ns::str("snsapi_userinfo")}, {"state", ns::str("s")}})->authRequest();
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->scope, "snsapi_userinfo");
    EXPECT_EQ(auth->state, "s");
}

// Uses one dictionary for two readings. The first has a number as its command; the second has the
// command as text, with numbers in two other fields.
TEST(RecordReading, NumbersAreReadOnlyFromDecimalText) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::num(2020), "command");
    auto data = AppCommunicateData::initWithPropertList(d);
    ASSERT_TRUE(data);
    // The record itself is still made, but the number is ignored and the command stays 0, so no
    // response can be built from it.
    EXPECT_EQ(data->command, 0u);
    EXPECT_FALSE(data->DataToResp());
    // Replaces the numeric command under the same key. The record is then initialised again to
    // read the changed dictionary.
    d->setObject(ns::str("2020"), "command");
    d->setObject(ns::num(-2), "result");
    d->setObject(ns::num(7), "account");
    data = AppCommunicateData::initWithPropertList(d);
    EXPECT_EQ(data->command, 2020u);
    // The stored -2 is ignored, and 1 is the value the field has before reading. A sender that
    // writes its result as a number therefore goes unnoticed.
    EXPECT_EQ(data->result, 1);  // not text: left as it was
    EXPECT_FALSE(data->conversationAccount);
    // A null property list gives no record at all, unlike a list whose fields cannot be read.
    EXPECT_FALSE(AppCommunicateData::initWithPropertList(nullptr));
}

}  // namespace
