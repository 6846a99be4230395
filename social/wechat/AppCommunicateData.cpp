/*
 * Translates between message objects and the flat property-list record that crosses the
 * pasteboard. Outgoing, ReqToData and RespToData pick a command, start the record with
 * initCommonField and let the Make methods check the limits and add the fields. Incoming,
 * initWithPropertList copies the record and its common fields, and the const readers each accept
 * their own commands and return nil for others. Both directions pass media through
 * WXMediaInternalMessage, which gives the seven object kinds one set of field names. File data
 * travels in the fileData member on reading, so it must be set before a media message is read.
 */
#include "social/wechat/AppCommunicateData.h"

#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "platform/ui/graphics/Image.h"
#include "social/wechat/GetMessageFromWXReq.h"
#include "social/wechat/GetMessageFromWXResp.h"
#include "social/wechat/LaunchFromWXReq.h"
#include "social/wechat/SendMessageToWXReq.h"
#include "social/wechat/SendMessageToWXResp.h"
#include "social/wechat/ShowMessageFromWXReq.h"
#include "social/wechat/ShowMessageFromWXResp.h"
#include "social/wechat/WXAppExtendObject.h"
#include "social/wechat/WXEmoticonObject.h"
#include "social/wechat/WXFileObject.h"
#include "social/wechat/WXImageObject.h"
#include "social/wechat/WXMusicObject.h"
#include "social/wechat/WXVideoObject.h"
#include "social/wechat/WXWebpageObject.h"
#include "social/wechat/WeChatApiUtil.h"

namespace {

// The size limits of a message (strings in UTF-16 units, data in bytes; absent fields pass).
constexpr std::size_t kMaxText = 10240;
constexpr std::size_t kMaxTitle = 512;
constexpr std::size_t kMaxDescription = 1024;
constexpr std::size_t kMaxThumbBytes = 32768;
constexpr std::size_t kMaxTagName = 64;
constexpr std::size_t kMaxUrl = 10240;
constexpr std::size_t kMaxExtInfo = 2048;
constexpr std::size_t kMaxFileExt = 64;
// 10,485,760 bytes, for the file, picture or emoticon data alone; the thumbnail has its own limit.
constexpr std::size_t kMaxFileBytes = 10 * 1024 * 1024;
constexpr std::size_t kMaxAuthField = 1024;

bool within(const std::optional<std::string>& s, std::size_t max) { return !s || ns::length(*s) <= max; }
bool within(const ns::Ref<ns::Data>& d, std::size_t max) { return !d || d->length() <= max; }

// The media object's fields by their flattened names, with its object type; nullptr for anything
// that is not a media object.
ns::Ref<WXMediaInternalMessage> flatten(const ns::Id& object) {
    // The type numbers and field choices here must mirror unflatten, or an object would come back
    // as another kind or lose fields. One name serves several kinds: mediaUrl holds the picture,
    // music, video, page or app-extend address, depending on objectType.
    auto flat = WXMediaInternalMessage::message();
    if (auto* o = ns::as<WXImageObject>(object)) {
        flat->objectType = 2;
        flat->mediaUrl = o->imageUrl;
        flat->fileData = o->imageData;
    } else if (auto* o = ns::as<WXMusicObject>(object)) {
        flat->objectType = 3;
        flat->mediaUrl = o->musicUrl;
        flat->mediaLowBandUrl = o->musicLowBandUrl;
        flat->mediaDataUrl = o->musicDataUrl;
        flat->mediaLowBandDataUrl = o->musicLowBandDataUrl;
    } else if (auto* o = ns::as<WXVideoObject>(object)) {
        flat->objectType = 4;
        flat->mediaUrl = o->videoUrl;
        flat->mediaLowBandUrl = o->videoLowBandUrl;
    } else if (auto* o = ns::as<WXWebpageObject>(object)) {
        flat->objectType = 5;
        flat->mediaUrl = o->webpageUrl;
    } else if (auto* o = ns::as<WXFileObject>(object)) {
        flat->objectType = 6;
        flat->fileExt = o->fileExtension;
        flat->fileData = o->fileData;
    } else if (auto* o = ns::as<WXAppExtendObject>(object)) {
        flat->objectType = 7;
        flat->mediaUrl = o->url;
        flat->extInfo = o->extInfo;
        flat->fileData = o->fileData;
    } else if (auto* o = ns::as<WXEmoticonObject>(object)) {
        flat->objectType = 8;
        flat->fileData = o->emoticonData;
    } else {
        return nullptr;
    }
    return flat;
}

// The media object of a flattened message; nil for an unknown type.
ns::Id unflatten(const WXMediaInternalMessage& flat) {
    // Inverse of flatten, working from the number alone. It does not check that the fields fit the
    // kind, so a type 5 record without mediaUrl still gives a web page object with no address.
    switch (flat.objectType) {
        case 2: {
            auto o = WXImageObject::object();
            o->imageUrl = flat.mediaUrl;
            o->imageData = flat.fileData;
            return o;
        }
        case 3: {
            auto o = WXMusicObject::object();
            o->musicUrl = flat.mediaUrl;
            o->musicLowBandUrl = flat.mediaLowBandUrl;
            o->musicDataUrl = flat.mediaDataUrl;
            o->musicLowBandDataUrl = flat.mediaLowBandDataUrl;
            return o;
        }
        case 4: {
            auto o = WXVideoObject::object();
            o->videoUrl = flat.mediaUrl;
            o->videoLowBandUrl = flat.mediaLowBandUrl;
            return o;
        }
        case 5: {
            auto o = WXWebpageObject::object();
            o->webpageUrl = flat.mediaUrl;
            return o;
        }
        case 6: {
            auto o = WXFileObject::object();
            o->fileExtension = flat.fileExt;
            o->fileData = flat.fileData;
            return o;
        }
        case 7: {
            auto o = WXAppExtendObject::object();
            o->url = flat.mediaUrl;
            o->extInfo = flat.extInfo;
            o->fileData = flat.fileData;
            return o;
        }
        case 8: {
            auto o = WXEmoticonObject::object();
            o->emoticonData = flat.fileData;
            return o;
        }
        default:
            return nullptr;
    }
}

// The limits of the object's fields, and that it carries something.
bool objectFieldsWithinLimits(const WXMediaInternalMessage& flat) {
    // Only these three fields count as content. A music object with just a musicDataUrl is
    // refused, and so is a file object with an extension but no data.
    if (!flat.mediaUrl && !flat.fileData && !flat.extInfo) return false;
    return within(flat.mediaUrl, kMaxUrl) && within(flat.mediaLowBandUrl, kMaxUrl) &&
           within(flat.mediaDataUrl, kMaxUrl) && within(flat.mediaLowBandDataUrl, kMaxUrl) &&
           within(flat.extInfo, kMaxExtInfo) && within(flat.fileExt, kMaxFileExt) &&
           within(flat.fileData, kMaxFileBytes);
}

// Reads the fields of a received record, failing on a value of the wrong type.
class RecordReader {
  public:
    // Failure is remembered across reads: a missing key is fine and gives nil, while one value of
    // the wrong type turns ok() false for good. Callers can therefore read all their fields first
    // and test once at the end. A null record reads as having no keys.
    explicit RecordReader(const ns::Ref<ns::MutableDictionary>& record) : record_(record) {}
    bool ok() const { return ok_; }

    std::optional<std::string> text(const char* key) {
        ns::Id v = record_ ? record_->objectForStringKey(key) : nullptr;
        if (!v) return std::nullopt;
        if (const std::string* s = ns::asString(v)) return *s;
        ok_ = false;
        return std::nullopt;
    }
    ns::Ref<ns::Data> data(const char* key) {
        ns::Id v = record_ ? record_->objectForStringKey(key) : nullptr;
        if (!v) return nullptr;
        if (auto d = ns::asRef<ns::Data>(v)) return d;
        ok_ = false;
        return nullptr;
    }

  private:
    ns::Ref<ns::MutableDictionary> record_;
    bool ok_ = true;
};

// The decimal text of a number field, as the record carries it ("command", "result", "scene").
std::optional<long long> number(const ns::Ref<ns::Dictionary>& record, const char* key) {
    // A value that is present but not text counts as absent. The record is dereferenced, so
    // callers check it for null first.
    const std::string* s = ns::asString(record->objectForStringKey(key));
    if (!s) return std::nullopt;
    return ns::longLongValue(*s);
}

}  // namespace

// Builds the object from a received record. Only the common fields are unpacked here; message
// fields stay in propertList until a reader asks for them. The fileData member is not filled from
// the record, so the caller sets it afterwards.
ns::Ref<AppCommunicateData> AppCommunicateData::initWithPropertList(const ns::Ref<ns::Dictionary>& record) {
    if (!record) return nullptr;
    auto data = std::make_shared<AppCommunicateData>();
    // A copy, so later changes to this object's record do not reach the caller's dictionary.
    data->propertList = ns::asRef<ns::MutableDictionary>(record->mutableCopy());
    auto command = number(record, "command");
    // Without a command the member stays 0, which matches no command, so the request, response and
    // message readers all return nil.
    if (!command) return data;
    data->command = static_cast<unsigned>(*command);
    auto text = [&](const char* key) { return record->optionalStringForKey(key); };
    data->conversationAccount = text("account");
    // An absent value is not equal to "1", so it reads as false.
    data->returnFromApp = text("returnFromApp") == "1";
    data->openID = text("openID");
    data->sdkVer = text("sdkver");
    // When the record has no such number, result keeps its default of 1 and scene its default of
    // 0.
    if (auto r = number(record, "result")) data->result = static_cast<int>(*r);
    if (auto s = number(record, "scene")) data->scene = static_cast<int>(*s);
    return data;
}

// An absent value leaves its key out of the record instead of storing an empty one. Like setData,
// this needs propertList to exist, so initCommonField must have run.
void AppCommunicateData::setText(const char* key, const std::optional<std::string>& value) {
    if (value) propertList->setObject(ns::str(*value), key);
}

void AppCommunicateData::setData(const char* key, const ns::Ref<ns::Data>& value) {
    if (value) propertList->setObject(value, key);
}

// Replaces any record built before with a new one, so it must come before the other fields are
// written. It reads returnFromApp, result and conversationAccount from the members at this moment;
// setting them later does not change the record.
void AppCommunicateData::initCommonField(unsigned cmd) {
    command = cmd;
    propertList = ns::MutableDictionary::dictionary();
    propertList->setObject(ns::str(ns::format("%u", cmd)), "command");
    propertList->setObject(ns::str(returnFromApp ? "1" : "0"), "returnFromApp");
    propertList->setObject(ns::str(ns::format("%d", result)), "result");
    setText("account", conversationAccount);
    propertList->setObject(ns::str("1.4.2"), "sdkver");
}

bool AppCommunicateData::MakeTextMessage(const std::optional<std::string>& text) {
    if (!text) return false;
    const std::size_t n = ns::length(*text);
    // Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, takes
    // two of the 10,240.
    if (n < 1 || n > kMaxText) return false;
    // The text of a text message shares the "title" key with media messages; textMessage reads it
    // back from there.
    setText("title", text);
    return true;
}

bool AppCommunicateData::MakeMediaMessage(const ns::Ref<WXMediaMessage>& message) {
    if (!message) return false;
    if (!within(message->title, kMaxTitle) || !within(message->messageDescription(), kMaxDescription) ||
        !within(message->thumbData, kMaxThumbBytes) || !within(message->mediaTagName, kMaxTagName))
        return false;
    // The thumbnail must decode as an image as well as fit the size limit; the decoded image is
    // thrown away, since the record carries the original bytes.
    if (message->thumbData && !ui::Image::imageWithData(message->thumbData)) return false;
    setText("title", message->title);
    setText("description", message->messageDescription());
    setData("thumbData", message->thumbData);
    setText("mediaTagName", message->mediaTagName);
    // The object is checked only now, after the title and thumbnail are in the record, so a false
    // result leaves a half-filled record that the caller must not send.
    return MakeLinkObject(message->mediaObject);
}

bool AppCommunicateData::MakeLinkObject(const ns::Id& mediaObject) {
    auto flat = flatten(mediaObject);
    // Both checks come before the first write, so a refused object adds nothing to the record.
    if (!flat || !objectFieldsWithinLimits(*flat)) return false;
    writeFlatFields(*flat);
    return true;
}

void AppCommunicateData::writeFlatFields(const WXMediaInternalMessage& flat) {
    // The number goes in as decimal text, for example "5" for a web page, because number() on the
    // reading side accepts only strings.
    propertList->setObject(ns::str(ns::format("%u", flat.objectType)), "objectType");
    setText("mediaUrl", flat.mediaUrl);
    setText("mediaLowBandUrl", flat.mediaLowBandUrl);
    setText("mediaDataUrl", flat.mediaDataUrl);
    setText("mediaLowBandDataUrl", flat.mediaLowBandDataUrl);
    setText("extInfo", flat.extInfo);
    setText("fileExt", flat.fileExt);
    // The file data rides inside the record on the general pasteboard, else on a pasteboard of its own.
    if (WeChatApiUtil::isiOS7plus())
        setData("fileData", flat.fileData);
    else
        fileData = flat.fileData;
}

bool AppCommunicateData::MakeMediaInternalMessage(const ns::Ref<WXMediaInternalMessage>& message) {
    if (!message) return false;
    // Starts a record only when there is none, so common fields already written by ReqToData are
    // kept.
    if (!propertList) initCommonField(kWXCommandMediaMessage);
    setText("title", message->title);
    setText("description", message->messageDescription());
    setData("thumbData", message->thumbData);
    setText("mediaTagName", message->mediaTagName);
    writeFlatFields(*message);
    return true;
}

bool AppCommunicateData::ReqToData(const ns::Ref<BaseReq>& req) { return ReqToData(req, nullptr); }

// Chooses the command from the request's class and fills the record to match; an unsupported class
// gives false before anything is written. The second argument matters only for a
// ShowMessageFromWXReq, whose content is taken from it and not from the request.
bool AppCommunicateData::ReqToData(const ns::Ref<BaseReq>& req,
                                   const ns::Ref<WXMediaInternalMessage>& internalMessage) {
    if (auto* send = ns::as<SendMessageToWXReq>(req)) {
        bool made;
        if (send->bText) {
            initCommonField(kWXCommandTextMessage);
            made = MakeTextMessage(send->text);
        } else {
            initCommonField(kWXCommandMediaMessage);
            made = MakeMediaMessage(send->message);
        }
        // Written even when the message was refused, which does no harm as made is still returned.
        // It has to follow initCommonField, which creates a new dictionary and would drop it.
        propertList->setObject(ns::str(ns::format("%d", send->scene)), "scene");
        return made;
    }
    if (ns::as<GetMessageFromWXReq>(req)) {
        initCommonField(kWXCommandGetMessageReq);
        return true;
    }
    if (ns::as<LaunchFromWXReq>(req)) {
        initCommonField(kWXCommandLaunchReq);
        return true;
    }
    if (ns::as<ShowMessageFromWXReq>(req)) {
        initCommonField(kWXCommandMediaMessage);
        // The result is ignored on purpose of the return below: with a null internal message the
        // record holds just the common fields and the call still gives true.
        MakeMediaInternalMessage(internalMessage);
        return true;
    }
    return false;
}

// An answer to a get request carries its content under the same commands as a sent message, 1020
// for text or 1010 for media, but without a scene. The other two responses consist of the common
// fields alone.
bool AppCommunicateData::RespToData(const ns::Ref<BaseResp>& resp) {
    if (auto* get = ns::as<GetMessageFromWXResp>(resp)) {
        if (get->bText) {
            initCommonField(kWXCommandTextMessage);
            return MakeTextMessage(get->text);
        }
        initCommonField(kWXCommandMediaMessage);
        return MakeMediaMessage(get->message);
    }
    if (ns::as<ShowMessageFromWXResp>(resp)) {
        initCommonField(kWXCommandShowMessageResp);
        return true;
    }
    if (ns::as<SendMessageToWXResp>(resp)) {
        initCommonField(kWXCommandSendMessageResp);
        return true;
    }
    return false;
}

ns::Ref<BaseReq> AppCommunicateData::DataToReq() const {
    switch (command) {
        case kWXCommandMediaMessage: {
            auto message = mediaMessage();
            // Of the seven object kinds only type 7 makes a request: a 1010 record with objectType
            // "7" gives a ShowMessageFromWXReq, and one with "5" gives nil.
            if (!message || !ns::as<WXAppExtendObject>(message->mediaObject)) return nullptr;
            auto req = std::make_shared<ShowMessageFromWXReq>();
            req->message = message;
            return req;
        }
        case kWXCommandGetMessageReq:
            return std::make_shared<GetMessageFromWXReq>();
        case kWXCommandLaunchReq:
            return std::make_shared<LaunchFromWXReq>();
        default:
            return nullptr;
    }
}

ns::Ref<BaseResp> AppCommunicateData::DataToResp() const {
    if (command != kWXCommandSendMessageRespOld && command != kWXCommandSendMessageResp) return nullptr;
    auto resp = std::make_shared<SendMessageToWXResp>();
    // A record without a readable "result" gives errCode 1, the member's default.
    resp->errCode = result;
    return resp;
}

std::optional<std::string> AppCommunicateData::textMessage() const {
    if (command != kWXCommandTextMessage) return std::nullopt;
    RecordReader r(propertList);
    auto title = r.text("title");
    // Only the upper limit applies on reading, so an empty text is returned as it is, although
    // MakeTextMessage would refuse to send one.
    if (!r.ok() || !title || ns::length(*title) > kMaxText) return std::nullopt;
    return title;
}

namespace {

// The flattened message a 1010 record carries (file data from where the transport put it); nullptr
// without an object type or with a field of the wrong type.
ns::Ref<WXMediaInternalMessage> readFlat(const ns::Ref<ns::MutableDictionary>& record,
                                         const ns::Ref<ns::Data>& fileData) {
    if (!record) return nullptr;
    auto type = number(record, "objectType");
    if (!type) return nullptr;
    RecordReader r(record);
    auto flat = WXMediaInternalMessage::message();
    // Numbers outside the unsigned 32-bit range become 0, an unknown type. A plain cast would wrap
    // them into valid ones: 4294967298 would turn into 2, a picture.
    flat->objectType = *type >= 0 && *type <= 0xffffffffLL ? static_cast<unsigned>(*type) : 0;
    flat->title = r.text("title");
    flat->setDescription(r.text("description"));
    flat->thumbData = r.data("thumbData");
    flat->mediaTagName = r.text("mediaTagName");
    flat->mediaUrl = r.text("mediaUrl");
    flat->mediaLowBandUrl = r.text("mediaLowBandUrl");
    flat->mediaDataUrl = r.text("mediaDataUrl");
    flat->mediaLowBandDataUrl = r.text("mediaLowBandDataUrl");
    flat->extInfo = r.text("extInfo");
    flat->fileExt = r.text("fileExt");
    // Comes from the caller's member, not from the record's "fileData" key, so both transport
    // routes look alike here.
    flat->fileData = fileData;
    return r.ok() ? flat : nullptr;
}

}  // namespace

ns::Ref<WXMediaMessage> AppCommunicateData::mediaMessage() const {
    if (command != kWXCommandMediaMessage) return nullptr;
    auto flat = readFlat(propertList, fileData);
    if (!flat) return nullptr;
    auto message = WXMediaMessage::message();
    message->title = flat->title;
    message->setDescription(flat->messageDescription());
    message->thumbData = flat->thumbData;
    message->mediaTagName = flat->mediaTagName;
    // An unknown type leaves the object nil but still returns the title, description and
    // thumbnail.
    message->mediaObject = unflatten(*flat);
    return message;
}

ns::Ref<WXMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const {
    if (command != kWXCommandMediaMessage) return nullptr;
    auto flat = readFlat(propertList, fileData);
    // The range is that of the types flatten writes. After it come the sending limits, though here
    // the thumbnail is not decoded as an image.
    if (!flat || flat->objectType < 2 || flat->objectType > 8) return nullptr;
    if (!within(flat->title, kMaxTitle) || !within(flat->messageDescription(), kMaxDescription) ||
        !within(flat->thumbData, kMaxThumbBytes) || !within(flat->mediaTagName, kMaxTagName) ||
        !objectFieldsWithinLimits(*flat))
        return nullptr;
    return flat;
}

ns::Ref<WXAuthInternal> AppCommunicateData::authRequest() const {
    if (command != kWXCommandAuthRequest) return nullptr;
    RecordReader r(propertList);
    auto auth = std::make_shared<WXAuthInternal>();
    auth->scope = r.text("scope");
    auth->state = r.text("state");
    // The scope needs its own test because within lets absent values pass; a missing state is
    // therefore accepted.
    if (!r.ok() || !auth->scope || !within(auth->scope, kMaxAuthField) || !within(auth->state, kMaxAuthField))
        return nullptr;
    return auth;
}
