/*
 * Each public call takes one process-wide lock, loads the whole property list into a vector and
 * scans it from the front. Calls that change something then write the whole list back, while a
 * call that finds nothing to change returns before saving. Nothing is cached between calls, so the
 * file is the only state they share.
 */
#include "platform/sec/Keychain.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/ns/AppHome.h"
#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"

namespace sec {
namespace {

// The mutex is not recursive: the public methods hold it for their whole run, so none of them may
// call another.
std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}

// An unset field matches anything, so a query with no fields matches every item, and update or
// remove would then apply to the whole store.
bool matches(const KeychainQuery& q, const KeychainItem& item) {
    return (!q.service || *q.service == item.service) && (!q.account || *q.account == item.account) &&
           (!q.label || *q.label == item.label);
}

// A file that is not a list of items is set aside, so that the next write does not destroy what a
// person might still recover from it.
void setAside(const std::string& path) {
    std::string aside = path + ".corrupt-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    ns::log("Keychain: unreadable store " + path + " set aside as " + aside);
}

// Loads every item; a missing file is an empty store. False only when the file exists but cannot be read.
bool load(const std::string& path, std::vector<KeychainItem>* items) {
    items->clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    ns::Ref<ns::Error> error;
    ns::Id root = ns::PropertyList::readFile(path, &error);
    auto array = ns::asRef<ns::Array>(root);
    // The vector is already empty here, so the caller goes on as with a new store: a lookup
    // reports not found and add writes a fresh file.
    if (!array) {
        setAside(path);
        return true;
    }
    for (std::size_t i = 0; i < array->count(); ++i) {
        auto d = ns::asRef<ns::Dictionary>(array->objectAtIndex(i));
        // An entry of the wrong type, or one without a service or account, is skipped rather than
        // failing the whole load.
        if (!d) continue;
        auto service = d->optionalStringForKey("svce");
        auto account = d->optionalStringForKey("acct");
        if (!service || !account) continue;
        KeychainItem item{*service, *account, d->stringForKey("labl"), std::nullopt};
        if (auto data = ns::asRef<ns::Data>(d->objectForStringKey("v_Data")))
            item.data = Bytes(data->bytes(), data->bytes() + data->length());
        items->push_back(std::move(item));
    }
    return true;
}

bool save(const std::string& path, const std::vector<KeychainItem>& items) {
    auto array = ns::MutableArray::array();
    for (const auto& item : items) {
        auto d = ns::MutableDictionary::dictionary();
        d->setObject(ns::str(item.service), "svce");
        d->setObject(ns::str(item.account), "acct");
        d->setObject(ns::str(item.label), "labl");
        // The key is left out for an item without data, and load reads a missing key as nullopt,
        // so the item comes back without data rather than with empty data.
        if (item.data) d->setObject(ns::Data::withBytes(item.data->data(), item.data->size()), "v_Data");
        array->addObject(d);
    }
    auto bytes = ns::PropertyList::dataWithPropertyList(array, ns::PropertyList::Format::Binary);
    if (!bytes) return false;
    std::error_code ec;
    // A new app home may not have the folder yet. The error is not checked here because the write
    // below fails without the folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return ns::writeDataToFile(*bytes, path, true, nullptr, 0600);
}

}  // namespace

std::string Keychain::storePath() { return ns::homeDirectory() + "/Library/Keychains/keychain.plist"; }

// Items are tried in file order, which is the order they were added. A null item pointer turns the
// call into a plain existence test.
int Keychain::copyMatching(const KeychainQuery& query, bool returnData, KeychainItem* item) {
    std::lock_guard lock(storeMutex());
    std::vector<KeychainItem> items;
    if (!load(storePath(), &items)) return kErrSecIO;
    for (const auto& candidate : items) {
        if (!matches(query, candidate)) continue;
        if (item) {
            *item = candidate;
            if (!returnData) item->data.reset();
        }
        return kErrSecSuccess;
    }
    return kErrSecItemNotFound;
}

// The label plays no part in uniqueness: with service "a", account "b", label "x" stored, adding
// the same pair with label "y" gives -25299.
int Keychain::add(const KeychainItem& item) {
    std::lock_guard lock(storeMutex());
    std::vector<KeychainItem> items;
    if (!load(storePath(), &items)) return kErrSecIO;
    for (const auto& existing : items)
        if (existing.service == item.service && existing.account == item.account) return kErrSecDuplicateItem;
    items.push_back(item);
    return save(storePath(), items) ? kErrSecSuccess : kErrSecIO;
}

// Passing nullopt strips the data but keeps the item. Service and account stay as they are, so an
// update cannot create a duplicate pair.
int Keychain::update(const KeychainQuery& query, const std::optional<Bytes>& data) {
    std::lock_guard lock(storeMutex());
    std::vector<KeychainItem> items;
    if (!load(storePath(), &items)) return kErrSecIO;
    bool found = false;
    for (auto& item : items) {
        if (!matches(query, item)) continue;
        item.data = data;
        found = true;
    }
    if (!found) return kErrSecItemNotFound;
    return save(storePath(), items) ? kErrSecSuccess : kErrSecIO;
}

int Keychain::remove(const KeychainQuery& query) {
    std::lock_guard lock(storeMutex());
    std::vector<KeychainItem> items;
    if (!load(storePath(), &items)) return kErrSecIO;
    std::size_t before = items.size();
    std::erase_if(items, [&](const KeychainItem& item) { return matches(query, item); });
    if (items.size() == before) return kErrSecItemNotFound;
    return save(storePath(), items) ? kErrSecSuccess : kErrSecIO;
}

}  // namespace sec
