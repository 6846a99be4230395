#include "images/ZOCache.h"

#include <filesystem>

#include "images/FileBytes.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Date.h"
#include "platform/ns/Log.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ns/Thread.h"

namespace fs = std::filesystem;

namespace {

// Never destroyed at exit: the run loops and the worker pool it relies on may be gone by then.
ns::Ref<ZOCache>& sharedSlot() {
    static auto* shared = new ns::Ref<ZOCache>();
    return *shared;
}
std::mutex& sharedMutex() {
    static auto* m = new std::mutex();
    return *m;
}

const ns::Selector kSaveSelector{"saveCacheDictionary"};

std::string escapedFileName(const std::string& key) {
    if (key == ".") return "%2E";
    if (key == "..") return "%2E%2E";
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return out;
}

}  // namespace

ns::Ref<ZOCache> ZOCache::currentCache() {
    std::lock_guard lock(sharedMutex());
    auto& shared = sharedSlot();
    if (!shared) {
        shared = std::make_shared<ZOCache>();
        shared->start();
    }
    return shared;
}

void ZOCache::resetForTesting() {
    ns::Ref<ZOCache> old;
    {
        std::lock_guard lock(sharedMutex());
        old = std::move(sharedSlot());
    }
    if (!old) return;
    ns::cancelPreviousPerformRequestsWithTarget(ns::PerformTarget(old.get()));
    old->waitForDiskOperations();
}

ZOCache::ZOCache() = default;
ZOCache::~ZOCache() = default;

void ZOCache::start() {
    directory_ = ns::cachesDirectory() + "/" + ns::ProcessInfo::processInfo()->processName() + "/ZOCache";
    // Each key keeps to one lane, one operation at a time, so that a delete never overtakes the write
    // of the same key; different keys go on in parallel.
    for (auto& lane : diskLanes_) lane = dispatch::queueCreate("ZOCache.disk");
    std::error_code ec;
    fs::create_directories(directory_, ec);

    std::string indexPath = directory_ + "/" + kIndexFileName;
    bool present = fs::exists(indexPath, ec);
    auto dictionary = ns::asRef<ns::Dictionary>(ns::PropertyList::readFile(indexPath));
    if (present && !dictionary) ns::log("ZOCache: the index is damaged; starting an empty cache");
    double now = ns::Date::now();
    if (dictionary) {
        for (const auto& keyObject : *dictionary) {
            auto key = ns::asRef<ns::String>(keyObject);
            auto date = ns::asRef<ns::Date>(dictionary->objectForKey(keyObject));
            if (!key || !date || pathForKey(key->str()).empty()) continue;  // wrong types or a hostile key
            index_[key->str()] = date->timeIntervalSince1970();
        }
    }
    for (const auto& [key, expiry] : index_) {
        if (expiry > now) continue;
        std::string path = pathForKey(key);
        std::error_code removeError;
        if (!fs::is_directory(path, removeError)) fs::remove(path, removeError);
    }
}

std::string ZOCache::pathForKey(const std::string& key) const {
    if (key.empty() || key == kIndexFileName || key.find('\0') != std::string::npos) return {};
    return directory_ + "/" + escapedFileName(key);
}

double ZOCache::defaultTimeoutInterval() const {
    std::lock_guard lock(indexMutex_);
    return defaultTimeout_;
}

void ZOCache::setDefaultTimeoutInterval(double seconds) {
    std::lock_guard lock(indexMutex_);
    defaultTimeout_ = seconds;
}

bool ZOCache::hasCacheForKey(const std::string& key) const {
    std::string path = pathForKey(key);
    if (path.empty()) return false;
    {
        std::lock_guard lock(indexMutex_);
        auto it = index_.find(key);
        if (it == index_.end() || !(it->second > ns::Date::now())) return false;
        if (pending_.count(key)) return true;
    }
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

ns::Ref<ns::Data> ZOCache::dataForKey(const std::string& key) const {
    if (!hasCacheForKey(key)) return nullptr;
    {
        std::lock_guard lock(indexMutex_);
        if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    }
    return readFileBytes(pathForKey(key));
}

std::optional<std::string> ZOCache::stringForKey(const std::string& key) const {
    auto data = dataForKey(key);
    if (!data) return std::nullopt;
    // Bytes that are not UTF-8 (a damaged or foreign file) are no text.
    return ns::stringWithBytes(std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()),
                               ns::UTF8StringEncoding);
}

ns::Ref<ui::Image> ZOCache::imageForKey(const std::string& key) const {
    auto data = dataForKey(key);
    return data ? ui::Image::imageWithData(data) : nullptr;
}

ns::Id ZOCache::plistForKey(const std::string& key) const {
    auto data = dataForKey(key);
    if (!data) return nullptr;
    return ns::PropertyList::read(std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()),
                                  ns::PropertyList::Mutability::Immutable);
}

void ZOCache::setData(const ns::Ref<ns::Data>& data, const std::string& key, double timeoutInterval) {
    if (data) store(key, data, timeoutInterval);
}

void ZOCache::setString(const std::string& text, const std::string& key, double timeoutInterval) {
    store(key, ns::Data::withString(text), timeoutInterval);
}

void ZOCache::setImage(const ns::Ref<ui::Image>& image, const std::string& key, double timeoutInterval) {
    if (auto png = ui::imagePNGRepresentation(image)) store(key, png, timeoutInterval);
}

void ZOCache::setPlist(const ns::Id& plist, const std::string& key, double timeoutInterval) {
    if (auto bytes = ns::PropertyList::dataWithPropertyList(plist, ns::PropertyList::Format::Binary))
        store(key, bytes, timeoutInterval);
}

void ZOCache::store(const std::string& key, const ns::Ref<ns::Data>& data, double timeoutInterval) {
    std::string path = pathForKey(key);
    if (path.empty()) return;
    const double expiry = ns::Date::now() + timeoutInterval;
    if (!ns::Thread::isMainThread()) {
        // Off the main thread the caller writes the file itself and only then dates the key: no
        // hand-off to a worker, one short hold of the index lock, and the bytes are let go as soon as
        // they are on disk instead of piling up behind a burst. Readers meanwhile see the entry as it
        // was; the rename keeps them from ever seeing a part of the new file. Only when a write or a
        // delete of the key is still queued does the store wait for its turn on the key's lane, so
        // that it is not overtaken by it.
        auto writeAndDate = [&] {
            writeFileAtomically(path, *data);
            std::lock_guard lock(indexMutex_);
            index_[key] = expiry;
            return noteChangeLocked();
        };
        bool queued;
        {
            std::lock_guard lock(indexMutex_);
            queued = queued_.count(key) > 0;
        }
        bool arm = false;
        if (queued)
            dispatch::sync(diskLane(key), [&] { arm = writeAndDate(); });
        else
            arm = writeAndDate();
        if (arm) armSaveFromAnyThread();
        return;
    }
    // The main thread never waits for the disk: the bytes are served from memory until written.
    bool arm;
    {
        std::lock_guard lock(indexMutex_);
        pending_[key] = data;
        index_[key] = expiry;
        ++queued_[key];
        arm = noteChangeLocked();
    }
    std::weak_ptr<ZOCache> weak = std::static_pointer_cast<ZOCache>(self());
    dispatch::async(diskLane(key), [weak, key, path, data] {
        writeFileAtomically(path, *data);
        auto cache = weak.lock();
        if (!cache) return;
        std::lock_guard lock(cache->indexMutex_);
        cache->unqueueLocked(key);
        // A later store of the key keeps its own bytes until they are written.
        if (auto it = cache->pending_.find(key); it != cache->pending_.end() && it->second == data)
            cache->pending_.erase(it);
    });
    if (arm) armSaveFromAnyThread();
}

bool ZOCache::copyFilePath(const std::string& source, const std::string& key, double timeoutInterval) {
    std::string path = pathForKey(key);
    if (path.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    // Through a temporary copy and a rename, so that an existing entry is replaced whole.
    std::string temp = temporaryPathBeside(path);
    if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(temp, ec);
        return false;
    }
    // The rename waits its turn on the disk queue, so that a write queued earlier never lands over it.
    bool renamed = false;
    dispatch::sync(diskLane(key), [&renamed, &temp, &path] {
        std::error_code renameError;
        fs::rename(temp, path, renameError);
        if (renameError) fs::remove(temp, renameError);
        renamed = !renameError;
    });
    if (!renamed) return false;
    {
        std::lock_guard lock(indexMutex_);
        pending_.erase(key);
        index_[key] = ns::Date::now() + timeoutInterval;
    }
    saveAfterDelay();
    return true;
}

void ZOCache::removeItem(const std::string& key) {
    std::string path = pathForKey(key);
    {
        std::lock_guard lock(indexMutex_);
        index_.erase(key);
        pending_.erase(key);
        if (!path.empty()) ++queued_[key];
    }
    if (path.empty()) return;
    std::weak_ptr<ZOCache> weak = std::static_pointer_cast<ZOCache>(self());
    dispatch::async(diskLane(key), [weak, key, path] {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) fs::remove(path, ec);
        if (auto cache = weak.lock()) {
            std::lock_guard lock(cache->indexMutex_);
            cache->unqueueLocked(key);
        }
    });
}

void ZOCache::removeCacheForKey(const std::string& key) {
    if (pathForKey(key).empty()) return;
    removeItem(key);
    saveCacheDictionary();
}

void ZOCache::clearCache() {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(indexMutex_);
        for (const auto& [key, expiry] : index_) keys.push_back(key);
    }
    for (const auto& key : keys) removeItem(key);
    saveCacheDictionary();
}

// The index goes to disk once 0.3 s have passed since the last change. Rather than cancelling and
// rescheduling the delayed save from every store (a hop to the main thread each time), one delayed
// perform stays armed and, when it fires early, re-arms itself for what is left of the 0.3 s.
void ZOCache::saveAfterDelay() {
    bool arm;
    {
        std::lock_guard lock(indexMutex_);
        arm = noteChangeLocked();
    }
    if (arm) armSaveFromAnyThread();
}

void ZOCache::unqueueLocked(const std::string& key) {
    if (auto it = queued_.find(key); it != queued_.end() && --it->second <= 0) queued_.erase(it);
}

bool ZOCache::noteChangeLocked() {
    lastChange_ = ns::Clock::now();
    const bool arm = !saveArmed_;
    saveArmed_ = true;
    return arm;
}

void ZOCache::armSaveFromAnyThread() {
    std::weak_ptr<ZOCache> weak = std::static_pointer_cast<ZOCache>(self());
    // Inline on the main thread; from another thread without waiting for it.
    ns::performOnMainThread(
        [weak] {
            if (auto cache = weak.lock()) cache->armSave(kSaveDelay);
        },
        ns::Thread::isMainThread());
}

void ZOCache::armSave(double delay) {
    std::weak_ptr<ZOCache> weak = std::static_pointer_cast<ZOCache>(self());
    ns::performAfterDelay(
        ns::PerformTarget(this), kSaveSelector,
        [weak] {
            if (auto cache = weak.lock()) cache->saveTimerFired();
        },
        delay);
}

void ZOCache::saveTimerFired() {
    double left;
    {
        std::lock_guard lock(indexMutex_);
        left = lastChange_ + kSaveDelay - ns::Clock::now();
        if (left <= 1e-9) saveArmed_ = false;
    }
    if (left > 1e-9) return armSave(left);
    saveCacheDictionary();
}

void ZOCache::saveCacheDictionary() {
    std::lock_guard saving(saveMutex_);
    auto snapshot = ns::MutableDictionary::dictionary();
    {
        std::lock_guard lock(indexMutex_);
        for (const auto& [key, expiry] : index_)
            snapshot->setObject(ns::Date::dateWithTimeIntervalSince1970(expiry), key);
    }
    ns::PropertyList::writeToFile(snapshot, directory_ + "/" + kIndexFileName, true);
}

void ZOCache::waitForDiskOperations() {
    // An empty block waited for on each lane: it runs once everything queued before it has.
    for (auto& lane : diskLanes_) dispatch::sync(lane, [] {});
}

const dispatch::QueueRef& ZOCache::diskLane(const std::string& key) {
    return diskLanes_[std::hash<std::string>{}(key) % diskLanes_.size()];
}

TD_RESET_HOOK("ZOCache", &ZOCache::resetForTesting);
