/*
 * Adds or refreshes this app's entry in a dictionary that apps share through a named pasteboard.
 * registerApp reads the stored dictionary, has buildAppDictionary make a new entry from the main
 * bundle and the old entry, then writes the whole dictionary back as one property list. The read
 * has to come before the write, because other apps' entries survive only by being copied into the
 * new dictionary.
 */
#include "social/wechat/MMApiRegister.h"

#include <fstream>
#include <iterator>

#include "platform/ns/Array.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Date.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "social/wechat/WeChatApiUtil.h"

namespace {

// An unreadable file gives null rather than partial bytes, which lets buildAppDictionary go on to
// its second choice or leave the icon out.
ns::Ref<ns::Data> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return nullptr;
    return ns::Data::withString(bytes);
}

std::string defaultIconName() { return WeChatApiUtil::is2xScreen() ? "Icon@2x.png" : "Icon.png"; }

// Non-empty text of the info dictionary, else nullptr.
const std::string* infoText(const ns::Ref<ns::Dictionary>& info, const char* key) {
    const std::string* s = ns::asString(info->objectForStringKey(key));
    return s && !s->empty() ? s : nullptr;
}

}  // namespace

ns::Ref<ns::Dictionary> MMApiRegister::getRegisterDictionary(const ns::Ref<ui::Pasteboard>& pasteboard) {
    if (!pasteboard) return nullptr;
    return ns::asRef<ns::Dictionary>(WeChatApiUtil::propertyListFromData(pasteboard->dataForPasteboardType("content")));
}

// Builds the path without checking that the file exists; buildAppDictionary finds that out when it
// reads the file.
std::optional<std::string> MMApiRegister::getIconString() {
    auto bundle = ns::Bundle::mainBundle();
    auto info = bundle->infoDictionary();
    if (!info || info->empty()) return std::nullopt;
    std::string name;
    if (auto* files = ns::as<ns::Array>(info->objectForStringKey("CFBundleIconFiles"))) {
        if (files->count() == 0) {
            name = defaultIconName();
        } else {
            const bool want2x = WeChatApiUtil::is2xScreen();
            std::string last;
            for (std::size_t i = 0; i < files->count(); ++i) {
                const std::string* file = ns::asString(files->objectAtIndex(i));
                if (!file) continue;
                last = *file;
                if ((file->find("@2x") != std::string::npos) == want2x) {
                    name = *file;
                    break;
                }
            }
            // No name suits the screen, so the last string in the list serves, whatever its scale.
            if (name.empty()) name = last;
        }
    } else if (const std::string* file = ns::asString(info->objectForStringKey("CFBundleIconFile"))) {
        name = *file;
    } else {
        name = defaultIconName();
    }
    return ns::format("%@/%@", bundle->bundlePath(), name);
}

ns::Ref<ns::MutableDictionary> MMApiRegister::buildAppDictionary(const std::string& appID,
                                                                 const ns::Ref<ns::Dictionary>& oldAppDictionary) {
    auto entry = ns::MutableDictionary::dictionary();
    auto bundle = ns::Bundle::mainBundle();
    ns::Ref<ns::Data> icon;
    if (auto path = getIconString()) icon = readFile(*path);
    // Also covers a missing or empty info dictionary, for which getIconString gives no path.
    if (!icon) icon = readFile(bundle->bundlePath() + "/Icon.png");
    if (icon) entry->setObject(icon, "appIcon");
    auto info = bundle->infoDictionary();
    if (info) {
        if (const std::string* identifier = ns::asString(info->objectForStringKey("CFBundleIdentifier")))
            entry->setObject(ns::str(*identifier), "appIdentifier");
        // An empty display name counts as absent and gives way to CFBundleName, which is taken
        // even when empty.
        const std::string* name = infoText(info, "CFBundleDisplayName");
        if (!name) name = ns::asString(info->objectForStringKey("CFBundleName"));
        if (name) entry->setObject(ns::str(*name), "appName");
    }
    const std::string now = ns::format("%ld", static_cast<long>(ns::Date::now()));
    ns::Id first = oldAppDictionary ? oldAppDictionary->objectForStringKey("firstLaunchTime") : nullptr;
    entry->setObject(first ? first : ns::str(now), "firstLaunchTime");
    entry->setObject(ns::str(now), "laststLaunchTime");
    entry->setObject(ns::str(appID), "appID");
    return entry;
}

bool MMApiRegister::registerApp(const std::optional<std::string>& appID) { return registerApp(appID, std::nullopt); }

bool MMApiRegister::registerApp(const std::optional<std::string>& appID,
                                const std::optional<std::string>& description) {
    if (!appID) return false;
    auto board = ui::Pasteboard::pasteboardWithName(getRegisterPasteboardName(), true);
    if (!board) return false;
    board->setPersistent(true);
    // A damaged or foreign dictionary is started afresh: only this app's entry is written then.
    auto all = ns::MutableDictionary::dictionary();
    if (auto old = getRegisterDictionary(board)) all->addEntriesFromDictionary(*old);
    // Looks up the old entry before it is replaced below, so that its first launch time can be
    // carried over.
    auto entry = buildAppDictionary(*appID, ns::asRef<ns::Dictionary>(all->objectForStringKey(*appID)));
    if (description) {
        const std::size_t length = ns::length(*description);
        // A length of 1024 is stored, while 0 or 1025 leaves the description out without failing
        // the registration. As the entry is built afresh, an earlier description is then gone too.
        if (length >= 1 && length <= 1024) entry->setObject(ns::str(*description), "appDescriptionSDK");
    }
    all->setObject(entry, *appID);
    auto data = WeChatApiUtil::dataFromPropertyList(all);
    // Nothing has been written at this point, so a failed conversion leaves the former content in
    // place.
    if (!data) return false;
    board->setData(data, "content");
    return true;
}
