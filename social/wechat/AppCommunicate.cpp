/*
 * Moves records between this app and the chat app through pasteboards, choosing the route by
 * system version. A send starts in setAppCommunicateData, which has a dictionary of app id to
 * record encoded and written under one pasteboard type. A receive runs the other way: the bytes
 * are taken and blanked, parsed, narrowed to one id and wrapped in an AppCommunicateData. No state
 * is kept here; the pasteboards hold everything between calls, so reading a waiting record changes
 * what the next call sees.
 */
#include "social/wechat/AppCommunicate.h"

#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"
#include "social/wechat/WeChatApiUtil.h"

namespace {

constexpr const char* kContent = "content";

ns::Ref<ui::Pasteboard> namedPasteboard(const std::string& name) {
    auto board = ui::Pasteboard::pasteboardWithName(name, true);
    if (board) board->setPersistent(true);
    return board;
}

// The "content" value's bytes, leaving empty data in its place: whatever it held is read once.
ns::Ref<ns::Data> takeContent(const ns::Ref<ui::Pasteboard>& board) {
    // A board without this type is left untouched, so a read writes nothing where nothing was
    // waiting.
    if (!board || !board->valueForPasteboardType(kContent)) return nullptr;
    auto data = board->dataForPasteboardType(kContent);
    // A value that exists but yields no data is blanked as well; data that is already empty needs
    // no second write.
    if (!data || data->length() > 0) board->setData(ns::Data::withString(""), kContent);
    return data;
}

// The content is blanked before it is parsed, so bytes that turn out not to be a dictionary are
// gone too and the result is nil.
ns::Ref<ns::Dictionary> takeDictionary(const ns::Ref<ui::Pasteboard>& board) {
    return ns::asRef<ns::Dictionary>(WeChatApiUtil::propertyListFromData(takeContent(board)));
}

ns::Ref<ns::Dictionary> recordOf(const ns::Ref<ns::Dictionary>& all, const std::string& appID) {
    return all ? ns::asRef<ns::Dictionary>(all->objectForStringKey(appID)) : nullptr;
}

// Text the property-list writer would cut (at a NUL) or pass on broken (not UTF-8) cannot be sent.
bool textEncodable(const ns::Dictionary& record) {
    // Looks at the record's direct string values and skips other kinds; the first bad string ends
    // the enumeration.
    bool ok = true;
    record.enumerateKeysAndObjects([&](const ns::Id&, const ns::Id& value, bool& stop) {
        const std::string* s = ns::asString(value);
        if (s && (s->find('\0') != std::string::npos || !ns::utf8IsValid(*s))) ok = false, stop = true;
    });
    return ok;
}

// This id's record alone as the pasteboard would hold it; nil when it cannot be encoded.
ns::Ref<ns::Data> encodeOnly(const ns::Ref<ns::Dictionary>& record, const std::string& appID) {
    // The id becomes a dictionary key, so it must meet the same two rules as the values. The
    // record is dereferenced at once, so callers rule out null first.
    if (!textEncodable(*record) || !ns::utf8IsValid(appID) || appID.find('\0') != std::string::npos) return nullptr;
    auto one = ns::MutableDictionary::dictionary();
    one->setObject(record, appID);
    return WeChatApiUtil::dataFromPropertyList(one);
}

}  // namespace

ns::Ref<ui::Pasteboard> AppCommunicate::getDataPasteboard() { return namedPasteboard(getDataPasteboardName()); }

ns::Ref<ui::Pasteboard> AppCommunicate::getDataPasteboardForiOS7Plus() { return ui::Pasteboard::generalPasteboard(); }

ns::Ref<ui::Pasteboard> AppCommunicate::getFilePasteboard() { return namedPasteboard(getFilePasteboardName()); }

ns::Ref<ns::Dictionary> AppCommunicate::propertyListForAllApp() { return takeDictionary(getDataPasteboard()); }

ns::Ref<ns::Dictionary> AppCommunicate::propertyListForAllAppForiOS7Plus() {
    return takeDictionary(getDataPasteboardForiOS7Plus());
}

// Takes the whole dictionary to find one id, so a second call, even for another id, finds nothing
// until the board is written again.
ns::Ref<ns::Dictionary> AppCommunicate::propertyListForAppID(const std::string& appID) {
    return recordOf(propertyListForAllApp(), appID);
}

ns::Ref<ns::Dictionary> AppCommunicate::propertyListForAppIDForiOS7Plus(const std::string& appID) {
    return recordOf(propertyListForAllAppForiOS7Plus(), appID);
}

bool AppCommunicate::setPropertyList(const ns::Ref<ns::Dictionary>& record, const std::string& appID) {
    if (!record) return false;
    auto board = getDataPasteboard();
    if (!board) return false;
    auto all = ns::MutableDictionary::dictionary();
    // The old entries go in first so that the new record wins for its own id: with {A: 1, B: 2}
    // waiting, storing 3 for A gives {A: 3, B: 2}.
    if (auto old = takeDictionary(board)) all->addEntriesFromDictionary(*old);
    all->setObject(record, appID);
    auto data = WeChatApiUtil::dataFromPropertyList(all);
    if (!data) return false;
    board->setData(data, kContent);
    return true;
}

bool AppCommunicate::setPropertyListForiOS7Plus(const ns::Ref<ns::Dictionary>& record, const std::string& appID) {
    if (!record) return false;
    // Encoding comes before the write, so a record that fails leaves the general pasteboard as it
    // was. Nothing is merged from the old content.
    auto data = encodeOnly(record, appID);
    auto board = getDataPasteboardForiOS7Plus();
    if (!data || !board) return false;
    board->setData(data, kContent);
    return true;
}

bool AppCommunicate::setFileData(const ns::Ref<ns::Data>& data, const std::string&) {
    auto board = getFilePasteboard();
    if (!board) return false;
    // There is one slot whatever the id, so a message without a file still writes empty data;
    // otherwise the file of an earlier message would be read along with this record.
    board->setData(data && data->length() > 0 ? data : ns::Data::withString(""), kContent);
    return true;
}

ns::Ref<ns::Data> AppCommunicate::fileDataForAppID(const std::string&) {
    auto data = takeContent(getFilePasteboard());
    return data && data->length() > 0 ? data : nullptr;
}

bool AppCommunicate::setAppCommunicateData(const ns::Ref<AppCommunicateData>& data,
                                           const std::optional<std::string>& appID) {
    if (!data || !data->propertList || !appID) return false;
    if (WeChatApiUtil::isiOS7plus()) return setAppCommunicateDataForiOS7Plus(data, *appID);
    // A record that cannot be encoded must leave the other apps' records where they are.
    if (!encodeOnly(data->propertList, *appID)) return false;
    // Both writes run even if the first one fails, and the result is true only when both succeed.
    const bool stored = setPropertyList(data->propertList, *appID);
    const bool filed = setFileData(data->fileData, *appID);
    return stored && filed;
}

bool AppCommunicate::setAppCommunicateDataForiOS7Plus(const ns::Ref<AppCommunicateData>& data,
                                                      const std::string& appID) {
    if (!data || !data->propertList) return false;
    return setPropertyListForiOS7Plus(data->propertList, appID);
}

ns::Ref<AppCommunicateData> AppCommunicate::appCommunicateDataForAppID(const std::optional<std::string>& appID) {
    if (!appID) return nullptr;
    if (WeChatApiUtil::isiOS7plus()) return appCommunicateDataForAppIDForiOS7Plus(*appID);
    auto record = propertyListForAppID(*appID);
    // The file pasteboard is consumed with the record, so that no data outlives it.
    auto file = fileDataForAppID(*appID);
    // Without a record this gives nil, and the file data already taken is dropped with it.
    auto data = AppCommunicateData::initWithPropertList(record);
    if (data) data->fileData = file;
    return data;
}

ns::Ref<AppCommunicateData> AppCommunicate::appCommunicateDataForAppIDForiOS7Plus(const std::string& appID) {
    auto record = propertyListForAppIDForiOS7Plus(appID);
    auto data = AppCommunicateData::initWithPropertList(record);
    // The record is non-null whenever data is, because initWithPropertList returns nil only for a
    // nil record.
    if (data) data->fileData = ns::asRef<ns::Data>(record->objectForStringKey("fileData"));
    return data;
}
