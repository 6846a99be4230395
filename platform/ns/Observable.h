// Key-value observing of the keys a class declares observable. A class mixes this in, declares
// each key with a getter and a setter, and either lets setValue announce changes or brackets its
// own changes with willChangeValueForKey/didChangeValueForKey. Observers are called synchronously
// on the thread that makes the change; they are held weakly. Registration is thread-safe.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

// The change dictionary's keys.
inline constexpr const char* kKeyValueChangeKindKey = "kind";
inline constexpr const char* kKeyValueChangeNewKey = "new";
inline constexpr const char* kKeyValueChangeOldKey = "old";
inline constexpr const char* kKeyValueChangeNotificationIsPriorKey = "notificationIsPrior";
/// Raised for a key that the class does not declare.
inline constexpr const char* kUnknownKeyException = "NSUnknownKeyException";

enum KeyValueObservingOptions : unsigned {
    kKeyValueObservingOptionNew = 0x01,
    kKeyValueObservingOptionOld = 0x02,
    kKeyValueObservingOptionInitial = 0x04,
    kKeyValueObservingOptionPrior = 0x08,
};
inline constexpr long kKeyValueChangeSetting = 1;

/// Called with the key path and the change dictionary (nil values appear as ns::Null).
using KeyValueObserverFn = std::function<void(const std::string& keyPath, const Ref<Dictionary>& change)>;

class Observable {
  public:
    virtual ~Observable();

    /// Raises NSUnknownKeyException for a key that is not declared.
    void addObserver(const Id& observer, const std::string& keyPath, unsigned options, KeyValueObserverFn fn);
    /// Raises NSRangeException when the observer is not registered for the key, as the platform does.
    void removeObserver(const Id& observer, const std::string& keyPath);
    /// Every registration of the observer; none is fine.
    void removeObserver(const Id& observer);

    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

    /// Sets a declared key through its setter, announcing the change; raises NSUnknownKeyException otherwise.
    void setValue(const Id& value, const std::string& key);
    Id valueForKey(const std::string& key) const;

  protected:
    void declareObservableKey(std::string key, std::function<Id()> getter, std::function<void(const Id&)> setter);

  private:
    struct Key {
        std::function<Id()> getter;
        std::function<void(const Id&)> setter;
    };
    struct Registration {
        const Object* observerKey;
        Weak<Object> observer;
        std::string keyPath;
        unsigned options;
        std::shared_ptr<KeyValueObserverFn> fn;
    };
    const Key& keyOrThrow(const std::string& key, const char* method) const;
    std::vector<Registration> observersOf(const std::string& key);
    Id currentValue(const std::string& key) const;

    mutable std::mutex mutex_;
    std::map<std::string, Key> keys_;
    std::vector<Registration> registrations_;
    std::map<std::string, std::vector<Id>> pendingOld_;  // old values between will and did (nested changes stack)
};

}  // namespace ns
