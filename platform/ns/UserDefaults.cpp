/*
 * Serves settings from two dictionaries: values_, loaded from the file on first access, and
 * registered_, the fallbacks held only in memory. A change marks the object dirty and books one
 * delayed save, which ends in synchronize(); that encodes a snapshot under mutex_ and writes it
 * with mutex_ released. The typed getters and setters are conversions around objectForKey and
 * setObject. Locks nest in one direction: the write mutex, then an object's mutex_, then the
 * shared mutex, so code holding the shared mutex must not take an object's mutex_.
 */
#include "platform/ns/UserDefaults.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Exception.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"

namespace ns {

namespace {

// Guards both the shared instance and the scheduler. As a function-local static it is built on
// first use, whatever the order of static initialisation.
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

Ref<UserDefaults>& sharedInstance() {
    static Ref<UserDefaults> instance;
    return instance;
}

// By default a save waits on the main run loop, in every common mode, as a delayed perform of its
// defaults object (dropped if that goes first); setDelayedSaveScheduler puts another in its place.
struct Scheduler {
    // With mainLoop false and custom empty, no delayed save is booked at all.
    bool mainLoop = true;
    std::function<void(double, std::function<void()>)> custom;
};

Scheduler& scheduler() {
    static Scheduler s;
    return s;
}

// The leading number of a string, as the platform reads settings stored as text.
double leadingNumber(const std::string& s) {
    // strtod stops at the first character that does not fit, so " 12.5pt" gives 12.5 and "abc"
    // gives 0.
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    return std::strtod(p, nullptr);
}

}  // namespace

Ref<UserDefaults> UserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& instance = sharedInstance();
    if (!instance) {
        std::string id = Bundle::mainBundle()->bundleIdentifier();
        if (id.empty()) id = ProcessInfo::processInfo()->processName();
        // Nothing is read here; the file is opened by the first access that calls loadLocked().
        instance = std::make_shared<UserDefaults>(preferencesDirectory() + "/" + id + ".plist");
    }
    return instance;
}

void UserDefaults::resetForTesting() {
    // Declared before the lock so that it is destroyed after it: the old object's last reference
    // is dropped with the shared mutex already released.
    Ref<UserDefaults> old;
    std::lock_guard<std::mutex> lock(sharedMutex());
    old.swap(sharedInstance());
    scheduler() = Scheduler{};
    // Forgotten with its unsaved changes, even while someone still holds it: so is its delayed save.
    if (old) RunLoop::main()->cancelDelayedPerforms(PerformTarget(static_cast<const void*>(old.get())));
}

void UserDefaults::setDelayedSaveScheduler(std::function<void(double, std::function<void()>)> s) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    // Affects later bookings only; a save already booked stays with the scheduler that took it.
    scheduler() = Scheduler{false, std::move(s)};
}

UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)), values_(MutableDictionary::dictionary()), registered_(MutableDictionary::dictionary()) {}

UserDefaults::~UserDefaults() = default;

// The caller holds mutex_. The members it fills are mutable because const getters trigger the
// load.
void UserDefaults::loadLocked() const {
    if (loaded_) return;
    // Set before reading, so a missing or damaged file is dealt with once and not on every access.
    loaded_ = true;
    auto fm = FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path_)) return;
    Ref<Error> error;
    Id plist = PropertyList::readFile(path_, PropertyList::Mutability::MutableContainers, &error);
    if (auto d = asRef<MutableDictionary>(plist)) {
        values_ = d;
        return;
    }
    // Damaged settings: keep the bytes for a later look, and start empty.
    std::string aside = path_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    // Two files set aside within the same second would share a name, so a counter is added:
    // ".corrupt-1700000000", then ".corrupt-1700000000-1".
    for (int n = 1; fm->fileExistsAtPath(aside); ++n)
        aside = path_ + ".corrupt-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
    Ref<Error> moveError;
    if (fm->moveItemAtPath(path_, aside, &moveError)) {
        log("UserDefaults: " + path_ + " is not a readable settings file; set aside as " + aside +
            "; going on with empty defaults");
    } else {
        // The damaged file is still at path_; this makes synchronize() refuse to write over it.
        writable_ = false;
        log("UserDefaults: " + path_ + " is not a readable settings file and could not be set aside (" +
            moveError->localizedDescription() + "); going on with empty defaults without saving");
    }
}

// The caller holds mutex_ and has already altered values_.
void UserDefaults::changedLocked() {
    dirty_ = true;
    // Changes made while a save is pending share it: with changes at 0, 0.2 and 0.4 seconds, one
    // save comes due at 0.5.
    if (saveScheduled_) return;
    Scheduler s;
    {
        std::lock_guard<std::mutex> lock(sharedMutex());
        s = scheduler();
    }
    // saveScheduled_ stays false here, so the first change after a scheduler is installed can book
    // a save.
    if (!s.mainLoop && !s.custom) return;
    saveScheduled_ = true;
    // A weak reference keeps a pending save from prolonging the object's life. shared_from_this()
    // requires that a shared pointer already owns the object.
    Weak<UserDefaults> weak = std::static_pointer_cast<UserDefaults>(shared_from_this());
    auto save = [weak] {
        if (auto self = weak.lock()) self->synchronize();
    };
    if (s.mainLoop) {
        RunLoop::main()->performAfterDelay(std::move(save), kSaveDelay, {kRunLoopCommonModes},
                                           PerformTarget(weak));  // it never runs once the defaults are gone
    } else {
        // Called with mutex_ held, so a custom scheduler must not run the save before returning:
        // synchronize() would lock the same non-recursive mutex.
        s.custom(kSaveDelay, std::move(save));
    }
}

Id UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    // A stored value hides the registered one, and removing it brings the registered one back into
    // view.
    if (Id v = values_->objectForStringKey(key)) return v;
    return registered_->objectForStringKey(key);
}

void UserDefaults::setObject(const Id& value, const std::string& key) {
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    // The immutable copy keeps later changes to the caller's object out of the store. It is made
    // before locking, so the exception below leaves the settings untouched.
    Id stored = PropertyList::deepCopy(value, PropertyList::Mutability::Immutable);
    if (!stored) {
        throw Exception(kInvalidArgumentException,
                        "Attempt to insert non-property list object " + ns::description(value) + " for key " + key);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    // Setting the value a key already holds changes nothing: no save (a file write the caller may be
    // waiting on) is due for it. Equal is judged by the stored form, so that 1 never stands for YES.
    if (Id old = values_->objectForStringKey(key); old && ns::isEqual(old, stored)) {
        // Number equality can treat 1 and YES as the same, but their encoded bytes differ, so
        // replacing one with the other is still stored. If either encoding fails, the value counts
        // as changed.
        auto was = PropertyList::dataWithPropertyList(old, PropertyList::Format::Binary);
        auto now = PropertyList::dataWithPropertyList(stored, PropertyList::Format::Binary);
        if (was && now && was->isEqual(*now)) return;
    }
    values_->setObject(stored, key);
    changedLocked();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    // A key that has only a registered default is absent from values_, so there is nothing to
    // remove or save.
    if (!values_->objectForStringKey(key)) return;
    values_->removeObjectForKey(key);
    changedLocked();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Id v = objectForKey(key);
    // The pointer refers into the object that v keeps alive, so the text is copied out before v
    // goes.
    if (auto* s = asString(v)) return *s;
    if (auto* n = as<Number>(v)) return n->stringValue();
    return std::nullopt;
}

Ref<Array> UserDefaults::arrayForKey(const std::string& key) const { return asRef<Array>(objectForKey(key)); }
Ref<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    return asRef<Dictionary>(objectForKey(key));
}
Ref<Data> UserDefaults::dataForKey(const std::string& key) const { return asRef<Data>(objectForKey(key)); }

long UserDefaults::integerForKey(const std::string& key) const {
    Id v = objectForKey(key);
    if (auto* n = as<Number>(v)) return n->integerValue();
    // Reads the leading digits: "42abc" gives 42, text without a number gives 0, and out-of-range
    // text is clamped to the limits of long.
    if (auto* s = asString(v)) return std::strtol(s->c_str(), nullptr, 10);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    Id v = objectForKey(key);
    if (auto* n = as<Number>(v)) return n->doubleValue();
    if (auto* s = asString(v)) return leadingNumber(*s);
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    Id v = objectForKey(key);
    if (auto* n = as<Number>(v)) return n->boolValue();
    if (auto* s = asString(v)) {
        // The words must match in full; other text is judged by its leading integer, so "2x" is
        // true and "no" is false.
        if (strcasecmp(s->c_str(), "yes") == 0 || strcasecmp(s->c_str(), "true") == 0) return true;
        return std::strtol(s->c_str(), nullptr, 10) != 0;
    }
    return false;
}

void UserDefaults::setInteger(long value, const std::string& key) { setObject(Number::numberWithLong(value), key); }
void UserDefaults::setBool(bool value, const std::string& key) { setObject(Number::numberWithBool(value), key); }
void UserDefaults::setDouble(double value, const std::string& key) { setObject(Number::numberWithDouble(value), key); }
void UserDefaults::setFloat(float value, const std::string& key) { setObject(Number::numberWithFloat(value), key); }

void UserDefaults::registerDefaults(const Ref<Dictionary>& defaults) {
    if (!defaults) return;
    std::lock_guard<std::mutex> lock(mutex_);
    defaults->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool&) {
        // Values that are not property lists are skipped without an error. Registering merges: a
        // key given again takes the newer value, and dirty_ is left alone.
        if (Id v = PropertyList::deepCopy(value, PropertyList::Mutability::Immutable)) registered_->setObject(v, key);
    });
}

Ref<Dictionary> UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    auto out = MutableDictionary::dictionary();
    // Order matters, since later entries replace earlier ones: registered {a:1, b:2} with stored
    // {b:3} gives {a:1, b:3}.
    out->addEntriesFromDictionary(*registered_);
    out->addEntriesFromDictionary(*values_);
    return std::static_pointer_cast<Dictionary>(out->copy());
}

bool UserDefaults::synchronize() {
    // Writers take their snapshot in turn, so an older snapshot never lands after a newer one.
    static std::mutex writeMutex;
    std::lock_guard<std::mutex> writing(writeMutex);
    Ref<Data> bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared even when nothing gets written, so that the next change can book a save again.
        saveScheduled_ = false;
        if (!loaded_ || !dirty_) return true;
        if (!writable_) return false;
        bytes = PropertyList::dataWithPropertyList(values_, PropertyList::Format::Binary);
        // Cleared under the same lock as the snapshot: a change made during the write sets it
        // again and is not lost.
        dirty_ = false;
    }
    if (!bytes) return false;
    Ref<Error> error;
    auto slash = path_.rfind('/');
    // "/a/b.plist" needs the directory "/a"; a bare file name or a file directly under "/" needs
    // none.
    if (slash != std::string::npos && slash > 0) {
        FileManager::defaultManager()->createDirectoryAtPath(path_.substr(0, slash), true);
    }
    if (!writeDataToFile(*bytes, path_, true, &error)) {
        log("UserDefaults: could not save " + path_ + ": " + error->localizedDescription());
        std::lock_guard<std::mutex> lock(mutex_);
        // The snapshot did not reach the disk, so the changes count as pending again and a later
        // synchronize() retries them.
        dirty_ = true;
        return false;
    }
    return true;
}

}  // namespace ns

TD_RESET_HOOK("ns::UserDefaults", &ns::UserDefaults::resetForTesting);
