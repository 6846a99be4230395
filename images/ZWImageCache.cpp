#include "images/ZWImageCache.h"

#include <filesystem>

#include "images/AnswerPostedHook.h"
#include "images/FileBytes.h"
#include "images/ForceDecode.h"
#include "images/FreeMemory.h"
#include "images/MainThreadOwned.h"
#include "platform/ns/Activity.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/sec/Digest.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"

namespace fs = std::filesystem;

namespace {

struct SharedSlot {
    ZWImageCache::Source source;
    ns::Ref<ZWImageCache> own;
};

// Held for the whole process and never destroyed at exit: the notification centre and the worker
// pool it relies on may be gone by then.
SharedSlot& sharedSlot() {
    static auto* shared = new SharedSlot();
    return *shared;
}

uint64_t decodedCost(const ns::Ref<ui::Image>& image) {
    if (!image || !image->cgImage()) return 0;
    return 4ull * image->cgImage()->width() * image->cgImage()->height();
}

// What a disk lookup answers with. The delegate (the manager) and the user info (its request, with
// the blocks a caller gave, which may hold a screen or a view) live on the main thread, and so does
// the cache. The main thread may run the answer and let go of the request before the worker has let
// go of its work item, so the worker's hold may be the last one: the lookup is made to be destroyed on
// the main thread, whole, whichever thread drops it last.
struct Lookup {
    ns::Ref<ZWImageCache> cache;
    std::shared_ptr<ZWImageCacheDelegate> delegate;
    ns::Id userInfo;
    // Held until the answer has run, or until a lookup that never runs is dropped with its block.
    ns::Activity::Token work = ns::Activity::begin("image cache lookups");
};

}  // namespace

ns::Ref<ZWImageCache> ZWImageCache::cacheInFolder(const std::string& cachesFolder) {
    auto cache = std::make_shared<ZWImageCache>(cachesFolder + "/ImageCache");
    cache->init();
    return cache;
}

ns::Ref<ZWImageCache> ZWImageCache::sharedImageCache() {
    auto& slot = sharedSlot();
    if (slot.source) return slot.source();
    if (!slot.own) slot.own = cacheInFolder(ns::cachesDirectory());
    return slot.own;
}

ZWImageCache::Source ZWImageCache::exchangeSharedSource(Source source) {
    std::swap(sharedSlot().source, source);
    return source;
}

void ZWImageCache::resetForTesting() {
    auto& own = sharedSlot().own;
    if (!own) return;
    own->waitForDiskWork();
    own.reset();
}

ZWImageCache::ZWImageCache(std::string diskCachePath) : diskCachePath_(std::move(diskCachePath)) {
    std::error_code ec;
    fs::create_directories(diskCachePath_, ec);
    cacheInQueue_ = std::make_shared<ns::OperationQueue>();
    cacheInQueue_->setMaxConcurrentOperationCount(1);
    cacheOutQueue_ = std::make_shared<ns::OperationQueue>();
    cacheOutQueue_->setMaxConcurrentOperationCount(1);
}

void ZWImageCache::init() {
    auto center = ns::NotificationCenter::defaultCenter();
    ns::Weak<ZWImageCache> weak = std::static_pointer_cast<ZWImageCache>(self());
    auto on = [&](const char* name, void (ZWImageCache::*method)()) {
        observerTokens_.push_back(center->addObserverForName(name, nullptr, [weak, method](const auto&) {
            if (auto cache = weak.lock()) ((*cache).*method)();
        }));
    };
    on(ui::kApplicationDidReceiveMemoryWarningNotification, &ZWImageCache::clearMemory);
    on(ui::kApplicationWillTerminateNotification, &ZWImageCache::cleanDisk);
    if (ui::Device::currentDevice()->isMultitaskingSupported())
        on(ui::kApplicationDidEnterBackgroundNotification, &ZWImageCache::clearMemory);
}

ZWImageCache::~ZWImageCache() {
    auto center = ns::NotificationCenter::defaultCenter();
    for (auto& token : observerTokens_) center->removeObserver(token);
}

std::string ZWImageCache::cachePathForKey(const std::string& key) const {
    return diskCachePath_ + "/" + sec::toHex(sec::md5(key));
}

void ZWImageCache::setMemoryBudget(uint64_t bytes) { budget_.store(bytes); }

uint64_t ZWImageCache::memoryCost() const {
    std::lock_guard lock(memoryMutex_);
    return memoryCost_;
}

void ZWImageCache::insertIntoMemory(const std::string& key, const ns::Ref<ui::Image>& image) {
    // Read outside the lock: the probe touches a file.
    bool lowMemory = freeMemoryBytes() < kLowMemoryBytes;
    uint64_t cost = decodedCost(image);
    std::lock_guard lock(memoryMutex_);
    if (auto it = memCache_.find(key); it != memCache_.end()) {
        memoryCost_ -= decodedCost(it->second);
        memCache_.erase(it);
    }
    // Linux sends no memory warnings: without the budget a long scroll would grow without end.
    if (lowMemory || memoryCost_ + cost > budget_.load()) {
        memCache_.clear();
        memoryCost_ = 0;
    }
    memCache_[key] = image;
    memoryCost_ += cost;
}

ns::Ref<ui::Image> ZWImageCache::memoryImage(const std::string& key) const {
    std::lock_guard lock(memoryMutex_);
    auto it = memCache_.find(key);
    return it == memCache_.end() ? nullptr : it->second;
}

void ZWImageCache::storeImage(const ns::Ref<ui::Image>& image, const ns::Ref<ns::Data>& data, const std::string& key,
                              bool toDisk) {
    if (!image || key.empty()) return;
    insertIntoMemory(key, image);
    if (!toDisk) return;
    // The write holds its cache: one swapped out meanwhile still writes under its own folder.
    auto me = std::static_pointer_cast<ZWImageCache>(self());
    uint64_t ticket;
    {
        std::lock_guard lock(writesMutex_);
        ticket = ++nextTicket_;
        writeTickets_[key] = ticket;
    }
    cacheInQueue_->addOperationWithBlock([me, key, data, ticket] { me->storeKeyWithDataToDisk(key, data, ticket); });
}

void ZWImageCache::storeKeyWithDataToDisk(const std::string& key, const ns::Ref<ns::Data>& data, uint64_t ticket) {
    auto current = [&] {
        auto it = writeTickets_.find(key);
        return it != writeTickets_.end() && it->second == ticket;
    };
    {
        std::lock_guard lock(writesMutex_);
        if (!current()) return;  // removed, or a later store of the key writes its own bytes
    }
    ns::Ref<ns::Data> bytes = data;
    if (!bytes) {
        auto image = memoryImage(key);
        if (!image) return;
        bytes = ui::imageJPEGRepresentation(image, 1.0);
        if (!bytes) return;
    }
    std::error_code ec;
    fs::create_directories(diskCachePath_, ec);
    // Written beside its place, then moved in only while the store is still the key's last: a removal
    // or a cleared disk made meanwhile on the main thread is not undone.
    std::string path = cachePathForKey(key);
    std::string temp = temporaryPathBeside(path);
    if (!writeFileAtomically(temp, *bytes)) return;
    std::lock_guard lock(writesMutex_);
    bool keep = current();
    if (keep) {
        fs::rename(temp, path, ec);
        writeTickets_.erase(key);
    }
    if (!keep || ec) fs::remove(temp, ec);
}

ns::Ref<ui::Image> ZWImageCache::readDiskImage(const std::string& key) const {
    auto data = readFileBytes(cachePathForKey(key));
    if (!data) return nullptr;
    return scaledImageForKey(key, data);
}

ns::Ref<ui::Image> ZWImageCache::imageFromKey(const std::optional<std::string>& key, bool fromDisk) {
    if (!key) return nullptr;
    if (auto image = memoryImage(*key)) return image;
    if (!fromDisk) return nullptr;
    auto image = readDiskImage(*key);
    if (image) insertIntoMemory(*key, image);
    return image;
}

void ZWImageCache::queryDiskCacheForKey(const std::optional<std::string>& key,
                                        const std::shared_ptr<ZWImageCacheDelegate>& delegate, const ns::Id& userInfo) {
    if (!delegate) return;
    if (!key) {
        delegate->imageCacheDidNotFindImageForKey(*this, std::nullopt, userInfo);
        return;
    }
    if (auto image = memoryImage(*key)) {
        delegate->imageCacheDidFindImage(*this, image, *key, userInfo);
        return;
    }
    ++pendingLookups_;
    auto lookup = makeMainThreadOwned<Lookup>();
    lookup->cache = std::static_pointer_cast<ZWImageCache>(self());
    lookup->delegate = delegate;
    lookup->userInfo = userInfo;
    const uint64_t removals = removals_;
    // The worker holds the key and the lookup, nothing else.
    cacheOutQueue_->addOperationWithBlock([key = *key, lookup, removals] {
        auto image = lookup->cache->readDiskImage(key);
        if (image) {
            if (auto decoded = decodedImageWithImage(image)) image = decoded;
        }
        ns::performOnMainThread(
            [key, lookup, image, removals] {
                auto& me = *lookup->cache;
                --me.pendingLookups_;
                if (image) {
                    // Read before a removal that has run since: the entry stays gone.
                    if (me.removals_ == removals) me.insertIntoMemory(key, image);
                    lookup->delegate->imageCacheDidFindImage(me, image, key, lookup->userInfo);
                } else {
                    lookup->delegate->imageCacheDidNotFindImageForKey(me, key, lookup->userInfo);
                }
                lookup->work.reset();
            },
            false);
        answerPostedOnWorker("image cache lookups");
    });
}

void ZWImageCache::removeImageForKey(const std::optional<std::string>& key, bool fromDisk) {
    if (!key) return;
    ++removals_;
    {
        std::lock_guard lock(memoryMutex_);
        if (auto it = memCache_.find(*key); it != memCache_.end()) {
            memoryCost_ -= decodedCost(it->second);
            memCache_.erase(it);
        }
    }
    if (!fromDisk) return;
    std::lock_guard lock(writesMutex_);
    writeTickets_.erase(*key);
    std::error_code ec;
    fs::remove(cachePathForKey(*key), ec);
}

void ZWImageCache::clearMemory() {
    cacheInQueue_->cancelAllOperations();
    std::lock_guard lock(memoryMutex_);
    memCache_.clear();
    memoryCost_ = 0;
}

void ZWImageCache::clearDisk() {
    ++removals_;
    cacheInQueue_->cancelAllOperations();
    std::lock_guard lock(writesMutex_);
    writeTickets_.clear();
    std::error_code ec;
    fs::remove_all(diskCachePath_, ec);
    fs::create_directories(diskCachePath_, ec);
}

void ZWImageCache::cleanDisk() {
    auto expiry = fs::file_time_type::clock::now() - std::chrono::seconds(std::int64_t(kMaxCacheAge));
    std::error_code ec;
    std::vector<fs::path> expired;
    for (auto it = fs::recursive_directory_iterator(diskCachePath_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code timeError;
        auto modified = fs::last_write_time(it->path(), timeError);
        if (!timeError && modified <= expiry) expired.push_back(it->path());
    }
    for (auto& path : expired) fs::remove_all(path, ec);
}

uint64_t ZWImageCache::getSize() const {
    uint64_t size = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(diskCachePath_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) size += it->file_size(sizeError);
    }
    return size;
}

std::size_t ZWImageCache::getDiskCount() const {
    std::size_t count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(diskCachePath_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

uint64_t ZWImageCache::getMemorySize() const {
    std::vector<ns::Ref<ui::Image>> images;
    {
        std::lock_guard lock(memoryMutex_);
        for (auto& [key, image] : memCache_) images.push_back(image);
    }
    uint64_t size = 0;
    for (auto& image : images)
        if (auto jpeg = ui::imageJPEGRepresentation(image, 0.0)) size += jpeg->length();
    return size;
}

std::size_t ZWImageCache::getMemoryCount() const {
    std::lock_guard lock(memoryMutex_);
    return memCache_.size();
}

void ZWImageCache::waitForDiskWrites() { cacheInQueue_->waitUntilAllOperationsAreFinished(); }

void ZWImageCache::waitForDiskWork() {
    waitForDiskWrites();
    cacheOutQueue_->waitUntilAllOperationsAreFinished();
}

TD_RESET_HOOK("ZWImageCache", &ZWImageCache::resetForTesting);
