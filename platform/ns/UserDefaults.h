// The app's settings: a property list in Library/Preferences/<bundle id>.plist under the app home,
// read on first use, written atomically by synchronize() and a short while after each change.
// Thread-safe. A file that cannot be read as a dictionary is renamed aside
// ("<name>.plist.corrupt-<timestamp>") with a log line, and the app goes on with empty defaults.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

class UserDefaults final : public Object {
  public:
    static Ref<UserDefaults> standardUserDefaults();
    /// Forgets the shared instance (unsaved changes included); the next use reads the file again.
    static void resetForTesting();
    /// Runs a save after a delay: by default a delayed perform on the main run loop (common modes).
    /// Set to nil, changes are saved only by synchronize().
    static void setDelayedSaveScheduler(std::function<void(double seconds, std::function<void()>)> scheduler);
    /// Seconds between a change and its save.
    static constexpr double kSaveDelay = 0.5;

    explicit UserDefaults(std::string path);
    ~UserDefaults() override;

    /// The app's value, else the registered default, else nil.
    Id objectForKey(const std::string& key) const;
    /// Stores a copy of a property-list value; nil removes the key. Raises NSInvalidArgumentException
    /// for a value that is not a property list.
    void setObject(const Id& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    /// Strings, and numbers as their text.
    std::optional<std::string> stringForKey(const std::string& key) const;
    Ref<Array> arrayForKey(const std::string& key) const;
    Ref<Dictionary> dictionaryForKey(const std::string& key) const;
    Ref<Data> dataForKey(const std::string& key) const;
    /// Numbers, and strings read as numbers; 0 otherwise.
    long integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }
    /// Numbers, and the strings "YES"/"true" (any case) or a non-zero number.
    bool boolForKey(const std::string& key) const;
    void setInteger(long value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setFloat(float value, const std::string& key);

    /// Defaults used where the app has set nothing; never saved.
    void registerDefaults(const Ref<Dictionary>& defaults);
    /// Registered defaults overlaid with the app's values.
    Ref<Dictionary> dictionaryRepresentation() const;
    /// Writes pending changes now. False when the file could not be written.
    bool synchronize();
    const std::string& path() const { return path_; }

  private:
    void loadLocked() const;
    void changedLocked();

    std::string path_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable bool writable_ = true;  // false when a damaged file could not be set aside
    mutable Ref<MutableDictionary> values_;
    Ref<MutableDictionary> registered_;
    bool dirty_ = false;
    bool saveScheduled_ = false;
};

}  // namespace ns
