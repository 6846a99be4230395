/*
 * Keeps a table of declared keys and a list of registrations, and turns each bracketed change into
 * change dictionaries for the observers of that key. A class declares its keys first; setValue
 * then wraps the setter in willChangeValueForKey and didChangeValueForKey, which read the value
 * through the getter before and after. The old value waits on a per-key stack between the two
 * calls, so they must be paired. One mutex guards the containers, and getters, setters and
 * observer callbacks run with it released, so they may call back in.
 */
#include "platform/ns/Observable.h"

#include <algorithm>

#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"

namespace ns {

namespace {

Id orNull(const Id& v) { return v ? v : Null::null(); }

}  // namespace

Observable::~Observable() = default;

void Observable::declareObservableKey(std::string key, std::function<Id()> getter,
                                      std::function<void(const Id&)> setter) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_[std::move(key)] = Key{std::move(getter), std::move(setter)};
}

// The reference outlives the lock: map nodes do not move when keys are added, and no method here
// erases one.
const Observable::Key& Observable::keyOrThrow(const std::string& key, const char* method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(key);
    if (it == keys_.end()) {
        throw Exception(
            kUnknownKeyException,
            std::string("[") + method + "]: this class is not key value coding-compliant for the key " + key + ".");
    }
    return it->second;
}

void Observable::addObserver(const Id& observer, const std::string& keyPath, unsigned options, KeyValueObserverFn fn) {
    const Key& key = keyOrThrow(keyPath, "addObserver:forKeyPath:options:context:");
    if (!observer || !fn) return;
    auto shared = std::make_shared<KeyValueObserverFn>(std::move(fn));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        registrations_.push_back(Registration{observer.get(), observer, keyPath, options, shared});
    }
    // The first call is made after the registration is stored and the lock released, so the
    // callback may itself add or remove observers.
    if (options & kKeyValueObservingOptionInitial) {
        auto change = MutableDictionary::dictionary();
        change->setObject(num(kKeyValueChangeSetting), kKeyValueChangeKindKey);
        if (options & kKeyValueObservingOptionNew)
            change->setObject(orNull(key.getter ? key.getter() : nullptr), kKeyValueChangeNewKey);
        (*shared)(keyPath, change);
    }
}

void Observable::removeObserver(const Id& observer, const std::string& keyPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    // One registration per call, the latest first, as the platform removes them.
    auto it = std::find_if(registrations_.rbegin(), registrations_.rend(), [&](const Registration& r) {
        return r.observerKey == observer.get() && r.keyPath == keyPath;
    });
    if (it == registrations_.rend()) {
        throw Exception(kRangeException, "Cannot remove an observer " + ns::description(observer) +
                                             " for the key path \"" + keyPath +
                                             "\" because it is not registered as an observer.");
    }
    // A reverse iterator's base is one past its element, hence the extra step: for a match at
    // index 2 of three, it.base() is index 3 and next(it).base() is index 2.
    registrations_.erase(std::next(it).base());
}

void Observable::removeObserver(const Id& observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(registrations_, [&](const Registration& r) { return r.observerKey == observer.get(); });
}

// Returns copies, so callers loop without the lock and callbacks may change the registrations; one
// removed meanwhile can still be called from the copy.
std::vector<Observable::Registration> Observable::observersOf(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(registrations_, [](const Registration& r) { return r.observer.expired(); });
    std::vector<Registration> out;
    for (const auto& r : registrations_) {
        if (r.keyPath == key) out.push_back(r);
    }
    return out;
}

// The getter runs outside the lock: it may itself read other keys.
Id Observable::currentValue(const std::string& key) const {
    const Key* k = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(key);
        if (it != keys_.end()) k = &it->second;
    }
    return k && k->getter ? k->getter() : nullptr;
}

void Observable::willChangeValueForKey(const std::string& key) {
    auto observers = observersOf(key);
    Id old;
    if (!observers.empty()) old = currentValue(key);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Pushed even when nobody observes the key, then as a null, so that the matching did call
        // pops its own entry and not that of an outer change.
        pendingOld_[key].push_back(old);
    }
    for (const auto& r : observers) {
        if (!(r.options & kKeyValueObservingOptionPrior)) continue;
        // Keeps the observer alive during its callback; one that died after the copy was taken is
        // skipped.
        Id keepAlive = r.observer.lock();
        if (!keepAlive) continue;
        auto change = MutableDictionary::dictionary();
        change->setObject(num(kKeyValueChangeSetting), kKeyValueChangeKindKey);
        change->setObject(num(true), kKeyValueChangeNotificationIsPriorKey);
        if (r.options & kKeyValueObservingOptionOld) change->setObject(orNull(old), kKeyValueChangeOldKey);
        (*r.fn)(key, change);
    }
}

void Observable::didChangeValueForKey(const std::string& key) {
    Id old;
    Id now;
    {
        // The latest old value belongs to the innermost change. If a key goes from 1 to 2 and,
        // before the outer did call, from 2 to 3, the stack holds 1, 2: the inner call reports old
        // 2 and new 3, the outer one old 1 and new 3.
        std::lock_guard<std::mutex> lock(mutex_);
        auto p = pendingOld_.find(key);
        if (p != pendingOld_.end() && !p->second.empty()) {
            old = p->second.back();
            p->second.pop_back();
            if (p->second.empty()) pendingOld_.erase(p);
        }
    }
    auto observers = observersOf(key);
    if (observers.empty()) return;
    now = currentValue(key);
    for (const auto& r : observers) {
        Id keepAlive = r.observer.lock();
        if (!keepAlive) continue;
        auto change = MutableDictionary::dictionary();
        change->setObject(num(kKeyValueChangeSetting), kKeyValueChangeKindKey);
        if (r.options & kKeyValueObservingOptionNew) change->setObject(orNull(now), kKeyValueChangeNewKey);
        if (r.options & kKeyValueObservingOptionOld) change->setObject(orNull(old), kKeyValueChangeOldKey);
        (*r.fn)(key, change);
    }
}

void Observable::setValue(const Id& value, const std::string& key) {
    const Key& k = keyOrThrow(key, "setValue:forUndefinedKey:");
    if (!k.setter)
        throw Exception(kUnknownKeyException, "[setValue:forUndefinedKey:]: the key " + key + " is read-only.");
    willChangeValueForKey(key);
    k.setter(value);
    didChangeValueForKey(key);
}

Id Observable::valueForKey(const std::string& key) const {
    const Key& k = keyOrThrow(key, "valueForUndefinedKey:");
    return k.getter ? k.getter() : nullptr;
}

}  // namespace ns
