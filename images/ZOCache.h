// The expiring disk cache: blobs stored as files under a key, each with its own expiry date, and an
// index of the dates ("ZOCache.plist") beside them in "<caches>/<process name>/ZOCache". Stores may
// come from any thread. Deletes and the main thread's stores run in order on the key's disk lane, bytes
// not yet written served from memory meanwhile; another thread's store writes the file itself (after
// any write or delete of the key still queued) and dates the key once the file is in place. The index
// reaches the disk 0.3 s after the last store (a delayed perform on the main run loop) or at once after a
// removal. Expired files go at the next start; their keys stay in the index and read as absent.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Data.h"
#include "platform/ui/graphics/Image.h"

class ZOCache final : public ns::Object {
  public:
    static constexpr const char* kIndexFileName = "ZOCache.plist";
    static constexpr double kDefaultTimeoutInterval = 86400;  // one day
    static constexpr double kSaveDelay = 0.3;

    static ns::Ref<ZOCache> currentCache();
    /// Waits for the disk queue, then drops the shared cache; the next use starts a new one.
    static void resetForTesting();

    bool hasCacheForKey(const std::string& key) const;
    ns::Ref<ns::Data> dataForKey(const std::string& key) const;
    /// The entry as UTF-8 text; nil when absent or when its bytes are not valid UTF-8.
    std::optional<std::string> stringForKey(const std::string& key) const;
    ns::Ref<ui::Image> imageForKey(const std::string& key) const;
    /// An immutable property list, or nil when absent or not one.
    ns::Id plistForKey(const std::string& key) const;

    void setData(const ns::Ref<ns::Data>& data, const std::string& key, double timeoutInterval);
    void setData(const ns::Ref<ns::Data>& data, const std::string& key) {
        setData(data, key, defaultTimeoutInterval());
    }
    void setString(const std::string& text, const std::string& key, double timeoutInterval);
    void setString(const std::string& text, const std::string& key) { setString(text, key, defaultTimeoutInterval()); }
    /// Stored as PNG.
    void setImage(const ns::Ref<ui::Image>& image, const std::string& key, double timeoutInterval);
    void setImage(const ns::Ref<ui::Image>& image, const std::string& key) {
        setImage(image, key, defaultTimeoutInterval());
    }
    /// Stored as a binary property list.
    void setPlist(const ns::Id& plist, const std::string& key, double timeoutInterval);
    void setPlist(const ns::Id& plist, const std::string& key) { setPlist(plist, key, defaultTimeoutInterval()); }
    /// Copies the file at once on the caller's thread, replacing an existing entry. False when the key
    /// is refused or the copy failed (the index is then left as it was).
    bool copyFilePath(const std::string& path, const std::string& key, double timeoutInterval);
    bool copyFilePath(const std::string& path, const std::string& key) {
        return copyFilePath(path, key, defaultTimeoutInterval());
    }

    void removeCacheForKey(const std::string& key);
    void clearCache();

    double defaultTimeoutInterval() const;
    void setDefaultTimeoutInterval(double seconds);

    const std::string& cacheDirectory() const { return directory_; }
    /// The entry's file: the key as file name with "%" and "/" escaped, and "." and ".." written as
    /// "%2E" and "%2E%2E". Empty for a refused key (empty, holding NUL, or the index's name).
    std::string pathForKey(const std::string& key) const;
    /// Waits until the queued file writes and deletes have run.
    void waitForDiskOperations();

    ZOCache();
    ~ZOCache() override;
    std::string className() const override { return "ZOCache"; }

  private:
    void start();
    void store(const std::string& key, const ns::Ref<ns::Data>& data, double timeoutInterval);
    void removeItem(const std::string& key);
    void saveAfterDelay();
    /// Marks a change the index has not saved; true when the caller must arm the delayed save. Under
    /// `indexMutex_`.
    bool noteChangeLocked();
    void armSaveFromAnyThread();
    /// A queued write or delete of the key has run. Under `indexMutex_`.
    void unqueueLocked(const std::string& key);
    void armSave(double delay);
    void saveTimerFired();
    void saveCacheDictionary();

    std::string directory_;
    const dispatch::QueueRef& diskLane(const std::string& key);
    // Serial queues: a burst of stores is written by one worker per lane, one file after another,
    // without a thread hand-off per file.
    std::array<dispatch::QueueRef, 4> diskLanes_;
    mutable std::mutex indexMutex_;                     // guards the members down to saveArmed_
    std::map<std::string, double> index_;               // key to expiry, seconds since 1970
    std::map<std::string, ns::Ref<ns::Data>> pending_;  // bytes queued for writing, by key
    std::map<std::string, int> queued_;                 // writes and deletes queued on the lanes, by key
    double defaultTimeout_ = kDefaultTimeoutInterval;
    double lastChange_ = 0;   // ns::Clock time of the last change the index has not saved
    bool saveArmed_ = false;  // a delayed save is pending on the main run loop
    std::mutex saveMutex_;    // one index write at a time
};
