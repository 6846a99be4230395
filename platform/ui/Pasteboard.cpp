/*
 * Keeps each pasteboard in a property-list file and treats that file as the only truth: a
 * Pasteboard object holds just a name, so two objects with one name show the same contents.
 * Readers call load() under storeMutex(), often through firstItem(); changes of items load, edit,
 * raise the change count and save under one lock. Items from callers pass through sanitisedItem()
 * when they may hold values a file cannot. Names made by this process are remembered in
 * createdHere() and, unless persistent by then, removed at termination.
 */
#include "platform/ui/Pasteboard.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/ns/AppHome.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Application.h"

namespace ui {

namespace {

namespace fs = std::filesystem;

// One pasteboard as its file holds it.
struct Stored {
    // Whether load() found a file, even a damaged one. Without it the other fields hold the
    // defaults of an empty pasteboard.
    bool exists = false;
    bool persistent = false;
    long changeCount = 0;
    std::vector<ns::Ref<ns::Dictionary>> items;
};

// Recursive because removeTransientPasteboards() and removePasteboardWithName() nest: the first
// holds the lock while the second takes it again, which would deadlock a plain mutex.
std::recursive_mutex& storeMutex() {
    static std::recursive_mutex m;
    return m;
}

// Named pasteboards this process made: only these go away when it terminates.
std::set<std::string>& createdHere() {
    // Read and changed only with storeMutex() held.
    static std::set<std::string> names;
    return names;
}

bool isGeneral(const std::string& name) { return name == kGeneralPasteboardName; }

// Runs at each pasteboardWithName() call; the once flag keeps it to a single observer.
void watchTermination() {
    static std::once_flag once;
    std::call_once(once, [] {
        ns::NotificationCenter::defaultCenter()->addObserverForName(
            std::string(kApplicationWillTerminateNotification), nullptr,
            [](const ns::Ref<ns::Notification>&) { Pasteboard::removeTransientPasteboards(); });
    });
}

// Keeps what can be stored of one item: string keys and property-list values; images become PNG data.
// Sets *damaged (when given) instead of logging: the caller logs once for the whole file.
ns::Ref<ns::Dictionary> sanitisedItem(const ns::Id& entry, const std::string& pasteboard, bool* damaged = nullptr) {
    auto note = [&](const std::string& what) {
        if (damaged)
            *damaged = true;
        else
            ns::log("Pasteboard " + pasteboard + ": " + what);
    };
    auto* dict = ns::as<ns::Dictionary>(entry);
    if (!dict) {
        note("an item that is not a dictionary is left out");
        return nullptr;
    }
    auto out = ns::MutableDictionary::dictionary();
    dict->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        const std::string* type = ns::asString(key);
        if (!type) {
            note("a type that is not a string is left out");
            return;
        }
        // Images are handled before the canStore() test because they are stored as PNG data, not
        // as themselves. The data keeps the caller's type as its key.
        if (ns::as<Image>(value)) {
            if (auto png = imagePNGRepresentation(std::static_pointer_cast<Image>(value))) out->setObject(png, *type);
            return;
        }
        // The file is XML: a type or value it cannot spell would make the whole file unreadable.
        if (!value || !ns::PropertyList::canStore(ns::str(*type), ns::PropertyList::Format::XML) ||
            !ns::PropertyList::canStore(value, ns::PropertyList::Format::XML)) {
            note("the value for " + *type + " cannot be stored and is left out");
            return;
        }
        out->setObject(value, *type);
    });
    // May be empty when every entry was left out; null is returned only for an entry that is not a
    // dictionary. setValue() checks for both.
    return out;
}

// Declared ahead because load() writes a repaired file back.
bool save(const std::string& name, const Stored& s);

// Reads a pasteboard's file. A file that is not a pasteboard, or holds parts that are not, is set
// aside as "<file>.corrupt" with one log line; what could be read of it is kept (nothing when it is
// not a property-list dictionary), made persistent and written back in its place.
Stored load(const std::string& name) {
    Stored s;
    // The general pasteboard is persistent whether or not its file exists, and the flag in the
    // file is not consulted for it.
    s.persistent = isGeneral(name);
    const std::string path = Pasteboard::pathForName(name);
    std::error_code ec;
    if (!fs::exists(path, ec)) return s;
    s.exists = true;
    ns::Ref<ns::Error> error;
    ns::Id root = ns::PropertyList::readFile(path, &error);
    auto* dict = ns::as<ns::Dictionary>(root);
    // Covers both a file that cannot be parsed and one whose root is another type.
    bool damaged = !dict;
    if (dict) {
        if (!isGeneral(name)) s.persistent = ns::boolValue((*dict)["persistent"]);
        s.changeCount = ns::integerValue((*dict)["changeCount"]);
        ns::Id list = (*dict)["items"];
        auto* items = ns::as<ns::Array>(list);
        // A missing list just means no items; only a list of the wrong type counts as damage.
        if (list && !items) damaged = true;
        for (std::size_t i = 0; items && i < items->count(); ++i)
            if (auto item = sanitisedItem(items->objectAtIndex(i), name, &damaged)) s.items.push_back(item);
    }
    if (damaged) {
        s.persistent = true;  // its flag may be lost: keep it rather than lose it at termination
        const std::string aside = path + ".corrupt";
        // The rename must come before save(), which writes to the same path and would replace the
        // damaged original.
        fs::rename(path, aside, ec);
        ns::log("Pasteboard " + name + ": its file is damaged; set aside as " + aside + ", keeping " +
                std::to_string(s.items.size()) + " readable item(s)");
        save(name, s);
    }
    return s;
}

// Creates the folder when needed and writes the whole pasteboard. Failure is logged here, so
// callers need only act on the result.
bool save(const std::string& name, const Stored& s) {
    std::error_code ec;
    fs::create_directories(Pasteboard::storeDirectory(), ec);
    auto root = ns::MutableDictionary::dictionary();
    // load() does not read this entry back; a pasteboard is found by its path alone.
    root->setObject(ns::str(name), "name");
    root->setObject(ns::num(s.persistent), "persistent");
    root->setObject(ns::num(s.changeCount), "changeCount");
    std::vector<ns::Id> items(s.items.begin(), s.items.end());
    root->setObject(ns::Array::withVector(std::move(items)), "items");
    ns::Ref<ns::Error> error;
    if (!ns::PropertyList::writeToFile(root, Pasteboard::pathForName(name), true, ns::PropertyList::Format::XML,
                                       &error)) {
        ns::log("Pasteboard " + name + ": cannot be written" + (error ? ": " + error->localizedDescription() : ""));
        return false;
    }
    return true;
}

// Holds the lock from load to save so that no other thread's change falls between them and is
// overwritten. The count rises once per call, not per item: storing three strings takes it from 7
// to 8. The persistent flag is carried over from the file.
void replaceItems(const std::string& name, std::vector<ns::Ref<ns::Dictionary>> items, bool append) {
    std::lock_guard lock(storeMutex());
    Stored s = load(name);
    if (!append) s.items.clear();
    for (auto& item : items) s.items.push_back(std::move(item));
    s.changeCount++;
    save(name, s);
}

// load() builds new dictionaries each time, so the returned item stays usable after the lock is
// released.
ns::Ref<ns::Dictionary> firstItem(const std::string& name) {
    std::lock_guard lock(storeMutex());
    Stored s = load(name);
    return s.items.empty() ? nullptr : s.items.front();
}

// The text setters write the first type; the other two let text stored by setItems() or by a peer
// app be read as well.
bool isTextType(const std::string& type) {
    return type == kPasteboardTypeUTF8PlainText || type == "public.plain-text" || type == "public.text";
}

// Takes the first text type, in the dictionary's order, whose value is a string or data. A text
// type holding something else, such as a number, is passed over and the search goes on.
std::optional<std::string> textOf(const ns::Ref<ns::Dictionary>& item) {
    if (!item) return std::nullopt;
    std::optional<std::string> text;
    item->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool& stop) {
        const std::string* type = ns::asString(key);
        if (!type || !isTextType(*type)) return;
        if (auto* s = ns::asString(value))
            text = *s;
        else if (auto* d = ns::as<ns::Data>(value))
            text = d->toString();
        stop = text.has_value();
    });
    return text;
}

ns::Ref<ns::Dictionary> oneItem(const ns::Id& value, const std::string& type) {
    return ns::Dictionary::withStringPairs({{type, value}});
}

}  // namespace

std::string Pasteboard::storeDirectory() { return ns::homeDirectory() + "/Library/Pasteboards"; }

// Gives each name one flat file name: "my board/1" becomes "my%20board%2F1". A percent sign is
// escaped too, so an escaped name cannot be confused with one that was typed that way.
std::string Pasteboard::pathForName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string file;
    // The unsigned type matters: bytes of non-ASCII text would be negative as plain char, which
    // std::isalnum and the hex lookup cannot take.
    for (unsigned char c : name) {
        // A leading dot is escaped, so "../x" becomes "%2E.%2Fx": neither a hidden file nor a path
        // out of the folder.
        bool plain = std::isalnum(c) || c == '_' || c == '-' || (c == '.' && !file.empty());
        if (plain) {
            file.push_back(static_cast<char>(c));
        } else {
            file.push_back('%');
            file.push_back(hex[c >> 4]);
            file.push_back(hex[c & 15]);
        }
    }
    // Names longer than a file name may be keep their start and a hash of the whole.
    if (file.size() > 200) file = file.substr(0, 180) + "~" + std::to_string(ns::String::hashOf(name));
    // A name of 100 spaces escapes to 300 characters and is cut to 180 plus the hash. The "~"
    // marks cut names apart, since a "~" in a name is escaped.
    return storeDirectory() + "/" + file + ".plist";
}

ns::Ref<Pasteboard> Pasteboard::generalPasteboard() { return pasteboardWithName(kGeneralPasteboardName, true); }

ns::Ref<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name, bool create) {
    if (name.empty()) return nullptr;
    watchTermination();
    std::lock_guard lock(storeMutex());
    Stored s = load(name);
    // The general pasteboard is handed out even without a file; its file appears with the first
    // change.
    if (!s.exists && !isGeneral(name)) {
        if (!create) return nullptr;
        // The empty file is written at once so that a peer, or a later call without create, finds
        // the pasteboard. The name is remembered only if that worked.
        if (!save(name, s)) return nullptr;
        createdHere().insert(name);
    }
    return std::make_shared<Pasteboard>(name);
}

void Pasteboard::removePasteboardWithName(const std::string& name) {
    if (name.empty()) return;
    std::lock_guard lock(storeMutex());
    std::error_code ec;
    if (isGeneral(name)) {
        Stored s = load(name);
        s.items.clear();
        // Emptying counts as a change, so code that polls changeCount() notices it.
        s.changeCount++;
        save(name, s);
        return;
    }
    // A file that is already gone is not an error for fs::remove, so removing twice is harmless.
    fs::remove(pathForName(name), ec);
    createdHere().erase(name);
}

void Pasteboard::removeTransientPasteboards() {
    std::lock_guard lock(storeMutex());
    // A copy, because removePasteboardWithName() erases from createdHere() and would invalidate
    // the iterator of a loop over the set itself.
    std::vector<std::string> names(createdHere().begin(), createdHere().end());
    for (const auto& name : names) {
        Stored s = load(name);
        // The flag is read from the file now, not remembered from creation, so a later
        // setPersistent(true) is respected.
        if (s.exists && !s.persistent) removePasteboardWithName(name);
    }
}

bool Pasteboard::isPersistent() const {
    std::lock_guard lock(storeMutex());
    return load(name_).persistent;
}

void Pasteboard::setPersistent(bool persistent) {
    if (isGeneral(name_)) return;
    std::lock_guard lock(storeMutex());
    Stored s = load(name_);
    // An unchanged flag costs no write. The change count stays as it is in either case, since the
    // items do not change.
    if (s.exists && s.persistent == persistent) return;
    s.persistent = persistent;
    save(name_, s);
}

// Read from the file, so changes made by peer apps show up too.
long Pasteboard::changeCount() const {
    std::lock_guard lock(storeMutex());
    return load(name_).changeCount;
}

std::size_t Pasteboard::numberOfItems() const {
    std::lock_guard lock(storeMutex());
    return load(name_).items.size();
}

std::vector<std::string> Pasteboard::pasteboardTypes() const {
    std::vector<std::string> types;
    if (auto item = firstItem(name_))
        for (const auto& key : *item)
            if (auto* s = ns::asString(key)) types.push_back(*s);
    return types;
}

// Looks at the first item only; an empty list of types gives false.
bool Pasteboard::containsPasteboardTypes(const std::vector<std::string>& types) const {
    auto item = firstItem(name_);
    if (!item) return false;
    for (const auto& t : types)
        if ((*item)[t]) return true;
    return false;
}

ns::Ref<ns::Data> Pasteboard::dataForPasteboardType(const std::string& type) const {
    auto item = firstItem(name_);
    ns::Id value = item ? (*item)[type] : nullptr;
    // Data is handed over as stored and text is converted; a number, date or collection gives
    // null.
    if (ns::as<ns::Data>(value)) return std::static_pointer_cast<ns::Data>(value);
    if (auto* s = ns::asString(value)) return ns::Data::withString(*s);
    return nullptr;
}

ns::Id Pasteboard::valueForPasteboardType(const std::string& type) const {
    auto item = firstItem(name_);
    return item ? (*item)[type] : nullptr;
}

void Pasteboard::setData(const ns::Ref<ns::Data>& data, const std::string& type) {
    if (!data) return;
    replaceItems(name_, {oneItem(data, type)}, false);
}

void Pasteboard::setValue(const ns::Id& value, const std::string& type) {
    if (!value) {
        ns::log("Pasteboard " + name_ + ": no value to set for " + type);
        return;
    }
    // Wrapping the value in an item first lets sanitisedItem() check it or turn an image into PNG
    // data. If nothing is left, the old items stay.
    auto item = sanitisedItem(oneItem(value, type), name_);
    if (!item || item->empty()) return;
    replaceItems(name_, {item}, false);
}

// The array is built from a fresh load, so altering it does not alter the pasteboard; setItems()
// does that.
ns::Ref<ns::Array> Pasteboard::items() const {
    std::lock_guard lock(storeMutex());
    Stored s = load(name_);
    return ns::Array::withVector(std::vector<ns::Id>(s.items.begin(), s.items.end()));
}

// Null or an empty array empties the pasteboard. Items are checked before replaceItems() takes the
// lock.
void Pasteboard::setItems(const ns::Ref<ns::Array>& items) {
    std::vector<ns::Ref<ns::Dictionary>> kept;
    if (items)
        for (std::size_t i = 0; i < items->count(); ++i)
            if (auto item = sanitisedItem(items->objectAtIndex(i), name_)) kept.push_back(item);
    replaceItems(name_, std::move(kept), false);
}

void Pasteboard::addItems(const ns::Ref<ns::Array>& items) {
    std::vector<ns::Ref<ns::Dictionary>> kept;
    if (items)
        for (std::size_t i = 0; i < items->count(); ++i)
            if (auto item = sanitisedItem(items->objectAtIndex(i), name_)) kept.push_back(item);
    // Appends at the end, so string(), image() and the other first-item readers go on seeing the
    // earlier first item.
    replaceItems(name_, std::move(kept), true);
}

std::optional<std::string> Pasteboard::string() const { return textOf(firstItem(name_)); }

void Pasteboard::setString(const std::string& text) {
    replaceItems(name_, {oneItem(ns::str(text), kPasteboardTypeUTF8PlainText)}, false);
}

std::vector<std::string> Pasteboard::strings() const {
    std::lock_guard lock(storeMutex());
    std::vector<std::string> out;
    // The loaded Stored is a temporary, but the loop binds directly to its member, which keeps it
    // alive until the loop ends. Items without text are skipped: a picture followed by a text
    // gives one string here, while string() gives none.
    for (const auto& item : load(name_).items)
        if (auto t = textOf(item)) out.push_back(*t);
    return out;
}

void Pasteboard::setStrings(const std::vector<std::string>& texts) {
    std::vector<ns::Ref<ns::Dictionary>> items;
    for (const auto& t : texts) items.push_back(oneItem(ns::str(t), kPasteboardTypeUTF8PlainText));
    // All texts go in with one write and one step of the change count.
    replaceItems(name_, std::move(items), false);
}

ns::Ref<Image> Pasteboard::image() const {
    auto item = firstItem(name_);
    if (!item) return nullptr;
    // PNG is tried first; data that does not decode falls through to JPEG instead of ending the
    // search.
    for (const char* type : {kPasteboardTypePNG, kPasteboardTypeJPEG})
        if (ns::Id value = (*item)[type]; ns::as<ns::Data>(value))
            if (auto image = Image::imageWithData(std::static_pointer_cast<ns::Data>(value))) return image;
    return nullptr;
}

void Pasteboard::setImage(const ns::Ref<Image>& image) {
    auto png = imagePNGRepresentation(image);
    // Without PNG data the current items are left alone.
    if (!png) return;
    replaceItems(name_, {oneItem(png, kPasteboardTypePNG)}, false);
}

}  // namespace ui
