// The image cache: decoded images in memory and the downloaded bytes as files in the caches folder's
// "ImageCache", one file per key (the MD5 of the key in lower-case hex). Stores, lookups and clearing
// are called on the main thread; disk writes run on one writer queue, disk reads and decoding on one
// reader queue, and delegates are always answered on the main thread. The memory dictionary is shared
// with the writer queue under one lock that is never held while decoding or touching files. Files
// older than seven days go when the app terminates; the memory empties on a memory warning, in the
// background, when free memory runs low, and when the decoded bytes it holds would pass its budget.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ns/Data.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ui/graphics/Image.h"

class ZWImageCache;

class ZWImageCacheDelegate {
  public:
    virtual ~ZWImageCacheDelegate() = default;
    virtual void imageCacheDidFindImage(ZWImageCache&, const ns::Ref<ui::Image>& /*image*/, const std::string& /*key*/,
                                        const ns::Id& /*userInfo*/) {}
    virtual void imageCacheDidNotFindImageForKey(ZWImageCache&, const std::optional<std::string>& /*key*/,
                                                 const ns::Id& /*userInfo*/) {}
};

class ZWImageCache final : public ns::Object {
  public:
    static constexpr uint64_t kLowMemoryBytes = 12582912;  // 12 MiB
    static constexpr uint64_t kDefaultMemoryBudget = 64ull << 20;
    static constexpr double kMaxCacheAge = 604800;  // seven days

    using Source = std::function<ns::Ref<ZWImageCache>()>;

    /// What the source set last answers (the installed environment's cache); without a source, the
    /// process's own cache, made on first use in the app home's caches folder of that moment.
    static ns::Ref<ZWImageCache> sharedImageCache();
    /// sharedImageCache() answers from `source` from now on (empty: the process's own cache again);
    /// returns the source it replaces. Disk work already queued stays with the cache that queued it.
    static Source exchangeSharedSource(Source source);
    /// A new cache keeping its files in "ImageCache" of `cachesFolder`.
    static ns::Ref<ZWImageCache> cacheInFolder(const std::string& cachesFolder);
    /// Tests: waits for the process's own cache's queues, then forgets it; the next use makes a new one.
    static void resetForTesting();

    void storeImage(const ns::Ref<ui::Image>& image, const ns::Ref<ns::Data>& data, const std::string& key,
                    bool toDisk);
    void storeImage(const ns::Ref<ui::Image>& image, const std::string& key, bool toDisk = true) {
        storeImage(image, nullptr, key, toDisk);
    }

    ns::Ref<ui::Image> imageFromKey(const std::optional<std::string>& key, bool fromDisk = true);
    /// Answers a memory hit before returning; otherwise reads and decodes off the main thread.
    void queryDiskCacheForKey(const std::optional<std::string>& key,
                              const std::shared_ptr<ZWImageCacheDelegate>& delegate, const ns::Id& userInfo);

    void removeImageForKey(const std::optional<std::string>& key, bool fromDisk = true);
    /// Drops the disk writes not yet run, then empties the memory.
    void clearMemory();
    void clearDisk();
    /// Deletes every entry whose modification date is not later than seven days ago.
    void cleanDisk();

    uint64_t getSize() const;
    std::size_t getDiskCount() const;
    uint64_t getMemorySize() const;
    std::size_t getMemoryCount() const;
    std::string cachePathForKey(const std::string& key) const;
    const std::string& diskCachePath() const { return diskCachePath_; }

    /// Decoded bytes (4 × width × height per image) the memory may hold; reaching past it empties it first.
    void setMemoryBudget(uint64_t bytes);
    uint64_t memoryBudget() const { return budget_.load(); }
    uint64_t memoryCost() const;

    /// True while a disk lookup has not yet answered.
    bool hasPendingLookups() const { return pendingLookups_.load() > 0; }
    /// Waits until the queued disk writes have run (tests, shutdown).
    void waitForDiskWrites();
    /// Waits until the queued disk writes and lookups have run (their answers may still be on their way
    /// to the main thread).
    void waitForDiskWork();

    /// Keeps its files in `diskCachePath`; cacheInFolder also makes it follow the app's notifications.
    explicit ZWImageCache(std::string diskCachePath);
    ~ZWImageCache() override;
    std::string className() const override { return "ZWImageCache"; }

  private:
    void init();
    void insertIntoMemory(const std::string& key, const ns::Ref<ui::Image>& image);
    ns::Ref<ui::Image> memoryImage(const std::string& key) const;
    void storeKeyWithDataToDisk(const std::string& key, const ns::Ref<ns::Data>& data, uint64_t ticket);
    ns::Ref<ui::Image> readDiskImage(const std::string& key) const;

    mutable std::mutex memoryMutex_;
    std::unordered_map<std::string, ns::Ref<ui::Image>> memCache_;
    uint64_t memoryCost_ = 0;
    std::atomic<uint64_t> budget_{kDefaultMemoryBudget};
    std::string diskCachePath_;
    ns::Ref<ns::OperationQueue> cacheInQueue_;
    ns::Ref<ns::OperationQueue> cacheOutQueue_;
    std::atomic<int> pendingLookups_{0};
    // Counts removals and cleared disks (main thread): a disk lookup answered after one does not put
    // what it read back into memory.
    uint64_t removals_ = 0;
    // The last store's ticket of each key with a write queued; a removal or a cleared disk drops it, so
    // that a write still queued or running never brings the entry back. Guards the renames into place.
    std::mutex writesMutex_;
    std::unordered_map<std::string, uint64_t> writeTickets_;
    uint64_t nextTicket_ = 0;
    std::vector<ns::Id> observerTokens_;
};
