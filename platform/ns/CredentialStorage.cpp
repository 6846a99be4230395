/*
 * Keeps credentials in memory by protection space and user name, and mirrors the permanent ones to
 * a property list. The constructor loads the file; a call that changes the map then rewrites the
 * whole file through save() with mutex_ still held, so writes follow the order of changes. Lookups
 * take the same mutex and return copies, which callers may use without it. The shared instance is
 * created on first request under a separate mutex.
 */
#include "platform/ns/CredentialStorage.h"

#include "platform/ns/AppHome.h"
#include "platform/ns/Array.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"

namespace ns {

namespace {

// Never destroyed: loads on worker threads may still use them while the process exits.
std::mutex& sharedMutex() {
    static auto* m = new std::mutex;
    return *m;
}
Ref<CredentialStorage>& shared() {
    static auto* s = new Ref<CredentialStorage>;
    return *s;
}

}  // namespace

Ref<CredentialStorage> CredentialStorage::sharedCredentialStorage() {
    std::lock_guard<std::mutex> g(sharedMutex());
    // The home folder is looked up when the instance is created, so a changed home counts only
    // after a reset.
    if (!shared()) shared() = std::make_shared<CredentialStorage>(homeDirectory() + "/Library/Credentials.plist");
    return shared();
}

void CredentialStorage::resetForTesting() {
    std::lock_guard<std::mutex> g(sharedMutex());
    // Drops the shared reference alone: whoever still holds the old object keeps it. The next
    // request loads from the file, without credentials that were held in memory only.
    shared().reset();
}

CredentialStorage::CredentialStorage(std::string path) : path_(std::move(path)) {
    // No file yet is the normal first run and is not logged.
    if (!FileManager::defaultManager()->fileExistsAtPath(path_)) return;
    auto list = asRef<Array>(PropertyList::readFile(path_));
    // The unreadable file stays in place until the next save() replaces it.
    if (!list) {
        log("Credential file at '" + path_ + "' does not parse; starting without stored credentials");
        return;
    }
    for (std::size_t i = 0; i < list->count(); ++i) {
        auto d = asRef<Dictionary>(list->objectAtIndex(i));
        // A malformed entry is skipped and the others still load.
        if (!d) continue;
        // intValue takes the port as a number or as text and gives 0 when it is missing.
        URLProtectionSpace space{d->stringForKey("host"), intValue(d->objectForStringKey("port")),
                                 d->stringForKey("protocol"), d->stringForKey("realm"), d->stringForKey("method")};
        // Marked permanent because save() writes no other kind; otherwise the next save would drop
        // the entry.
        URLCredential c{d->stringForKey("user"), d->stringForKey("password"), URLCredentialPersistence::Permanent};
        auto& e = spaces_[space];
        e.byUser[c.user] = c;
        // If several entries of a space carry the flag, the last one wins.
        if (intValue(d->objectForStringKey("default"))) e.defaultUser = c.user;
    }
}

std::map<std::string, URLCredential> CredentialStorage::credentialsForProtectionSpace(
    const URLProtectionSpace& space) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = spaces_.find(space);
    return it == spaces_.end() ? std::map<std::string, URLCredential>{} : it->second.byUser;
}

std::optional<URLCredential> CredentialStorage::defaultCredentialForProtectionSpace(
    const URLProtectionSpace& space) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = spaces_.find(space);
    if (it == spaces_.end() || !it->second.defaultUser) return std::nullopt;
    auto c = it->second.byUser.find(*it->second.defaultUser);
    if (c == it->second.byUser.end()) return std::nullopt;
    return c->second;
}

void CredentialStorage::setCredential(const URLCredential& credential, const URLProtectionSpace& space) {
    // A credential that is not to be kept is ignored, and one already stored for the same user
    // stays.
    if (credential.persistence == URLCredentialPersistence::None) return;
    std::lock_guard<std::mutex> g(mutex_);
    // Replaces the same user's entry but leaves the default user alone. If the new one is not
    // permanent, the user's old entry disappears from the file as well.
    spaces_[space].byUser[credential.user] = credential;
    save();
}

void CredentialStorage::setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space) {
    if (credential.persistence == URLCredentialPersistence::None) return;
    std::lock_guard<std::mutex> g(mutex_);
    auto& e = spaces_[space];
    e.byUser[credential.user] = credential;
    e.defaultUser = credential.user;
    save();
}

void CredentialStorage::removeCredential(const URLCredential& credential, const URLProtectionSpace& space) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = spaces_.find(space);
    if (it == spaces_.end()) return;
    // The user name alone identifies the entry; password and persistence are not compared.
    it->second.byUser.erase(credential.user);
    // The default must go with its user, or it would name a missing entry. A space left without
    // users is dropped too.
    if (it->second.defaultUser == credential.user) it->second.defaultUser.reset();
    if (it->second.byUser.empty()) spaces_.erase(it);
    save();
}

void CredentialStorage::removeAllCredentials() {
    std::lock_guard<std::mutex> g(mutex_);
    spaces_.clear();
    save();
}

std::optional<URLCredential> CredentialStorage::credentialForHost(const std::string& host, int port) const {
    std::lock_guard<std::mutex> g(mutex_);
    for (const auto& [space, e] : spaces_) {
        // Matches host and port and ignores protocol, realm and method, so the first such space in
        // map order answers: with its default if it has one, else with the user whose name sorts
        // first.
        if (space.host != host || space.port != port || e.byUser.empty()) continue;
        // The count check keeps at() from throwing.
        if (e.defaultUser && e.byUser.count(*e.defaultUser)) return e.byUser.at(*e.defaultUser);
        return e.byUser.begin()->second;
    }
    return std::nullopt;
}

// The caller must hold mutex_; locking it here would deadlock, as std::mutex is not recursive.
void CredentialStorage::save() const {
    auto list = MutableArray::array();
    for (const auto& [space, e] : spaces_) {
        for (const auto& [user, c] : e.byUser) {
            // Other kinds live in memory only. If the default user is one of them, no entry of the
            // space is flagged, and after a reload the space has no default.
            if (c.persistence != URLCredentialPersistence::Permanent) continue;
            auto d = MutableDictionary::dictionary();
            d->setObject(str(space.host), "host");
            d->setObject(num(space.port), "port");
            d->setObject(str(space.protocol), "protocol");
            d->setObject(str(space.realm), "realm");
            d->setObject(str(space.authenticationMethod), "method");
            d->setObject(str(user), "user");
            d->setObject(str(c.password), "password");
            // Written as 1 or 0, which the constructor reads back with intValue.
            d->setObject(num(e.defaultUser == user ? 1 : 0), "default");
            list->addObject(d);
        }
    }
    auto data = PropertyList::dataWithPropertyList(list, PropertyList::Format::XML);
    // If encoding fails, the old file is left as it is. Mode 0600 limits reading and writing to
    // the owner, since the file holds passwords.
    if (data) writeDataToFile(*data, path_, true, nullptr, 0600);
}

}  // namespace ns

TD_RESET_HOOK("ns::CredentialStorage", &ns::CredentialStorage::resetForTesting);
