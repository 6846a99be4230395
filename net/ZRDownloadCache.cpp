/*
 * Keeps HTTP responses on disk as pairs of files, a property list of headers and a body, named
 * after the MD5 of the URL. A pair lives in a session folder, emptied whenever the storage path is
 * set, or in a permanent one. storeResponseForRequest writes pairs; canUseCachedDataForRequest
 * applies the request's policy and leaves questions of freshness to isCurrent. One recursive lock
 * guards the path and settings and is held during file work, because the methods call one another
 * under it. Without a storage path nothing is stored and no file is found.
 */
#include "net/ZRDownloadCache.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/ns/AppHome.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/sec/Digest.h"

namespace {

constexpr const char* kSessionStore = "SessionStore";
constexpr const char* kPermanentStore = "PermanentStore";
// Seconds since 1970. The key is missing when the response had no expiry date.
constexpr const char* kExpiresKey = "X-ZRHTTPRequest-Expires";
constexpr const char* kStatusKey = "X-ZRHTTPRequest-Response-Status-Code";
// The body file's length when the entry was written: the files go to the disk without waiting for it,
// so after a power failure the header file may stand beside a body that is not its own.
constexpr const char* kBodyLengthKey = "X-ZRHTTPRequest-Body-Length";

// Compared with the lower-cased extension of the URL, so entries have to be lower case and without
// a dot.
constexpr std::array<const char*, 8> fileExtensionsToHandleAsHTML = {"asp", "aspx", "jsp", "php",
                                                                     "rb",  "py",   "pl",  "cgi"};

std::string lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for the negative values that
    // non-ASCII bytes have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

/// A name beside `path` for writing before the rename.
std::string temporaryBeside(const std::string& path) {
    // Staying in the same folder keeps the later rename on one volume, where it replaces the
    // target in one step. The unique part keeps two writers from sharing a temporary file.
    return path + "." + ns::ProcessInfo::processInfo()->globallyUniqueString() + ".tmp";
}

bool isFile(const std::string& path) {
    bool dir = false;
    return ns::FileManager::defaultManager()->fileExistsAtPath(path, &dir) && !dir;
}

std::optional<std::string> headerFileName(const ns::Ref<ns::URL>& url) {
    auto key = ZRDownloadCache::keyForURL(url);
    if (!key) return std::nullopt;
    return *key + ".cachedheaders";
}

// Shares its key with the header file but takes its suffix from the URL: a .php page is stored as
// key.html, a .PNG picture as key.PNG.
std::optional<std::string> bodyFileName(const ns::Ref<ns::URL>& url) {
    auto key = ZRDownloadCache::keyForURL(url);
    if (!key) return std::nullopt;
    return *key + "." + ZRDownloadCache::fileExtensionForURL(url);
}

}  // namespace

ZRDownloadCache::ZRDownloadCache() = default;

namespace {

// A source, when set, takes precedence over own, which is built on first need. Both are guarded by
// the lock.
struct SharedSlot {
    std::mutex lock;
    ZRDownloadCache::Source source;
    std::shared_ptr<ZRDownloadCache> own;
};

// Never destroyed: a thread may still ask for the shared cache while the process exits.
SharedSlot& sharedSlot() {
    static auto* slot = new SharedSlot();
    return *slot;
}

}  // namespace

std::shared_ptr<ZRDownloadCache> ZRDownloadCache::cacheInFolder(const std::string& cachesFolder) {
    auto cache = std::make_shared<ZRDownloadCache>();
    // Empties the session store as a side effect. If the folders cannot be made, the cache is
    // still returned, but without a storage path.
    cache->setStoragePath(join(cachesFolder, "ZRHTTPRequestCache"));
    return cache;
}

std::shared_ptr<ZRDownloadCache> ZRDownloadCache::sharedCache() {
    auto& slot = sharedSlot();
    Source source;
    {
        std::lock_guard<std::mutex> g(slot.lock);
        if (!slot.source) {
            // Made while the lock is held, so that two threads asking at once get the same cache.
            if (!slot.own) slot.own = cacheInFolder(ns::cachesDirectory());
            return slot.own;
        }
        source = slot.source;
    }
    // Outside the slot's lock: the source may make its cache, which touches the disk.
    return source();
}

// Hands back the source that was in place, so a caller can restore it later. An empty source
// brings back the built-in cache.
ZRDownloadCache::Source ZRDownloadCache::exchangeSharedSource(Source source) {
    auto& slot = sharedSlot();
    std::lock_guard<std::mutex> g(slot.lock);
    std::swap(slot.source, source);
    return source;
}

void ZRDownloadCache::resetForTesting() {
    // Declared outside the block, so that if this is the last reference the cache is destroyed
    // after the slot's lock is released.
    std::shared_ptr<ZRDownloadCache> own;
    {
        auto& slot = sharedSlot();
        std::lock_guard<std::mutex> g(slot.lock);
        own = std::move(slot.own);
    }
    // A default cache that somebody else installed is left alone.
    if (own && ZRHTTPRequest::defaultCache() == own) ZRHTTPRequest::setDefaultCache(nullptr);
}

std::optional<std::string> ZRDownloadCache::storagePath() const {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    return storagePath_;
}

int ZRDownloadCache::defaultCachePolicy() const {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    return defaultCachePolicy_;
}

void ZRDownloadCache::setDefaultCachePolicy(int policy) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    // Zero is taken as a request for the built-in choice, so the getter does not return 0 after
    // this.
    defaultCachePolicy_ = policy == 0 ? ZRAskServerIfModifiedWhenStaleCachePolicy : policy;
}

// Logs as well as building the error, so a failure leaves a trace even where the caller drops the
// result.
ns::Ref<ns::Error> ZRDownloadCache::report(long code, const char* name, const std::string& reason) {
    ns::log(std::string(name) + ": " + reason);
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(reason), ns::kLocalizedDescriptionKey);
    info->setObject(ns::str(name), kZRDownloadCacheErrorNameKey);
    return ns::Error::make(kZRDownloadCacheErrorDomain, code, info);
}

ns::Ref<ns::Error> ZRDownloadCache::makeFolders(const std::string& path) {
    auto fm = ns::FileManager::defaultManager();
    // The order counts: the stores lie inside the first folder, and missing parents are not
    // created along the way. The parent of the path itself must therefore exist already.
    for (const std::string& dir : {path, join(path, kSessionStore), join(path, kPermanentStore)}) {
        bool isDir = false;
        if (fm->fileExistsAtPath(dir, &isDir)) {
            if (isDir) continue;
            return report(ZRFileExistsAtCachePathError, "FileExistsAtCachePath",
                          "Cannot create a directory for the cache at '" + dir + "', because a file already exists");
        }
        fm->createDirectoryAtPath(dir, false, nullptr);
        // The outcome is judged by what is on disk and not by the call's result, so a folder that
        // someone else made in the meantime counts as success.
        if (!fm->fileExistsAtPath(dir, &isDir) || !isDir) {
            return report(ZRFailedToCreateCacheDirectoryError, "FailedToCreateCacheDirectory",
                          "Failed to create a directory for the cache at '" + dir + "'");
        }
    }
    return nullptr;
}

ns::Ref<ns::Error> ZRDownloadCache::setStoragePath(const std::optional<std::string>& path) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    // Runs while the old path is still set, so the session entries there are removed before the
    // cache moves away. Its error is dropped, because the old location no longer matters.
    clearCachedResponses(ZRCacheForSessionDurationCacheStoragePolicy);
    storagePath_ = path;
    if (!path) return nullptr;
    if (auto error = makeFolders(*path)) {
        // Without its folders the cache keeps nothing: requests simply go to the network.
        storagePath_.reset();
        return error;
    }
    // The new location may hold session entries from an earlier run; these must not be served in
    // this one.
    return clearCachedResponses(ZRCacheForSessionDurationCacheStoragePolicy);
}

// Takes no lock; the caller holds it. Any policy other than the session one means the permanent
// store.
std::optional<std::string> ZRDownloadCache::storeFolder(int storagePolicy) const {
    if (!storagePath_) return std::nullopt;
    return join(*storagePath_,
                storagePolicy == ZRCacheForSessionDurationCacheStoragePolicy ? kSessionStore : kPermanentStore);
}

ns::Ref<ns::Date> ZRDownloadCache::expiryDateForRequest(const ZRHTTPRequest& request, double maxAge) const {
    return ZRHTTPRequest::expiryDateForRequest(request, maxAge);
}

void ZRDownloadCache::storeResponseForRequest(ZRHTTPRequest& request, double maxAge) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    // Failed requests, requests without headers and those told not to write leave an existing
    // entry as it is.
    if (request.error() || !request.responseHeaders() || (request.cachePolicy() & ZRDoNotWriteToCacheCachePolicy)) {
        return;
    }
    int status = request.responseStatusCode();
    // Only plain success and these redirects are kept. A 304 or an error page returns here and so
    // cannot overwrite a good entry.
    if (status != 200 && status != 301 && status != 302 && status != 303 && status != 307) return;
    if (shouldRespectCacheControlHeaders_ && !serverAllowsResponseCachingForRequest(request)) return;
    auto headerPath = pathToStoreCachedResponseHeadersForRequest(request);
    auto dataPath = pathToStoreCachedResponseDataForRequest(request);
    if (!headerPath || !dataPath) return;

    // A copy, so that the removals and extra keys below do not show up in the request's own
    // headers.
    auto headers = std::dynamic_pointer_cast<ns::MutableDictionary>(request.responseHeaders()->mutableCopy());
    if (request.isResponseCompressed()) {
        // The body is stored inflated, so the headers must not say otherwise.
        ns::Ref<ns::Array> keys = headers->allKeys();
        // Walks a separate list of keys, so removing from the dictionary does not disturb the
        // loop. Names are compared without regard to case, since servers spell them differently.
        for (std::size_t i = 0; i < keys->count(); ++i) {
            const std::string* k = ns::asString(keys->objectAtIndex(i));
            if (k && lower(*k) == "content-encoding") headers->removeObjectForKey(keys->objectAtIndex(i));
        }
    }
    // Without a date the key is left out, and isCurrent then treats the entry as stale while cache
    // headers are respected.
    if (auto expires = expiryDateForRequest(request, maxAge)) {
        headers->setObject(ns::num(expires->timeIntervalSince1970()), kExpiresKey);
    }
    headers->setObject(ns::num(status), kStatusKey);

    // Body first, headers last, each through a rename; the old header file goes before the body
    // changes, so that a crash in between leaves an entry without headers (absent), never new
    // headers over an old or partial body.
    auto fm = ns::FileManager::defaultManager();
    fm->removeItemAtPath(*headerPath, nullptr);
    bool bodyStored = false;
    auto destination = request.downloadDestinationPath();
    if (destination) {
        // The request downloaded straight into the cache's own file, so there is nothing to copy;
        // it is enough that the file exists.
        if (*destination == *dataPath) {
            bodyStored = isFile(*dataPath);
        } else {
            std::string temp = temporaryBeside(*dataPath);
            bodyStored =
                fm->copyItemAtPath(*destination, temp, nullptr) && ::rename(temp.c_str(), dataPath->c_str()) == 0;
            // A failed copy or rename must not leave its temporary file behind in the store.
            if (!bodyStored) ::unlink(temp.c_str());
        }
    } else {
        auto body = request.responseData();
        // The old header file is already gone at this point, so the URL simply counts as not
        // cached.
        if (!body && request.rawResponseData() && request.rawResponseData()->length()) return;  // did not inflate
        // A response without a body is stored as an empty file, because lookups require both files
        // to exist.
        bodyStored = ns::writeDataToFileUnsynced(body ? *body : *ns::Data::make({}), *dataPath, nullptr);
    }
    // Without a body no headers are written, so the entry stays absent.
    if (!bodyStored) return;
    std::error_code sizeError;
    // Measured on the stored file, which covers all three ways the body can get there. If the size
    // cannot be read, the key is left out and later lookups skip the length check.
    const auto bodyLength = std::filesystem::file_size(*dataPath, sizeError);
    if (!sizeError) headers->setObject(ns::num(static_cast<double>(bodyLength)), kBodyLengthKey);
    writeHeaderFile(headers, *headerPath);

    // A copy in the other store would shadow (session) or outlive (permanent) the new one.
    for (int other : {ZRCacheForSessionDurationCacheStoragePolicy, ZRCachePermanentlyCacheStoragePolicy}) {
        bool session = other == ZRCacheForSessionDurationCacheStoragePolicy;
        // Skips the store just written to: for a permanent request, only the copy in the session
        // store is removed.
        if (session == (request.cacheStoragePolicy() == ZRCacheForSessionDurationCacheStoragePolicy)) continue;
        auto folder = storeFolder(other);
        auto hname = headerFileName(request.url());
        auto bname = bodyFileName(request.url());
        if (!folder || !hname || !bname) continue;
        fm->removeItemAtPath(join(*folder, *hname), nullptr);
        fm->removeItemAtPath(join(*folder, *bname), nullptr);
    }
}

// Rewrites the header file alone and leaves the body untouched. It looks only in the store that
// the request's storage policy names, so an entry in the other one keeps its date.
void ZRDownloadCache::updateExpiryForRequest(ZRHTTPRequest& request, double maxAge) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto headerPath = pathToStoreCachedResponseHeadersForRequest(request);
    if (!headerPath) return;
    auto stored = readHeaderFile(*headerPath);
    if (!stored) return;
    auto expires = expiryDateForRequest(request, maxAge);
    // With no new date the old one stays in force.
    if (!expires) return;
    auto headers = std::dynamic_pointer_cast<ns::MutableDictionary>(stored->mutableCopy());
    headers->setObject(ns::num(expires->timeIntervalSince1970()), kExpiresKey);
    writeHeaderFile(headers, *headerPath);
}

// Through a rename, not flushed to the disk first: every answer is written while its request waits,
// and an entry lost to a power failure is only a miss (a header file that does not read is absent).
void ZRDownloadCache::writeHeaderFile(const ns::Ref<ns::Dictionary>& headers, const std::string& path) {
    if (auto bytes = ns::PropertyList::dataWithPropertyList(headers, ns::PropertyList::Format::XML))
        ns::writeDataToFileUnsynced(*bytes, path);
}

ns::Ref<ns::Dictionary> ZRDownloadCache::readHeaderFile(const std::string& path) {
    ns::Ref<ns::Error> error;
    auto plist = ns::PropertyList::readFile(path, &error);
    return ns::asRef<ns::Dictionary>(plist);
}

ns::Ref<ns::Dictionary> ZRDownloadCache::cachedResponseHeadersForURL(const ns::Ref<ns::URL>& url) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto path = pathToCachedResponseHeadersForURL(url);
    auto headers = path ? readHeaderFile(*path) : nullptr;
    // An entry whose body is not the length written with it is absent (entries from before the length
    // was written are taken as they are).
    if (const auto* length = headers ? ns::as<ns::Number>(headers->objectForStringKey(kBodyLengthKey)) : nullptr) {
        auto body = pathToCachedResponseDataForURL(url);
        std::error_code sizeError;
        const auto actual = body ? std::filesystem::file_size(*body, sizeError) : 0;
        // A recorded length of 512 beside a body of 100 bytes gives null, and so does a body that
        // is missing or cannot be measured. The entry then counts as a miss and the files stay
        // where they are.
        if (!body || sizeError || static_cast<double>(actual) != length->doubleValue()) return nullptr;
    }
    return headers;
}

// Makes no length check of its own; that is done when the headers are looked up.
ns::Ref<ns::Data> ZRDownloadCache::cachedResponseDataForURL(const ns::Ref<ns::URL>& url) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto path = pathToCachedResponseDataForURL(url);
    return path ? ns::FileManager::defaultManager()->contentsAtPath(*path) : nullptr;
}

std::optional<std::string> ZRDownloadCache::pathToCachedResponseHeadersForURL(const ns::Ref<ns::URL>& url) {
    auto name = headerFileName(url);
    return name ? pathToFile(*name) : std::nullopt;
}

std::optional<std::string> ZRDownloadCache::pathToCachedResponseDataForURL(const ns::Ref<ns::URL>& url) {
    auto name = bodyFileName(url);
    return name ? pathToFile(*name) : std::nullopt;
}

// Searches the session store before the permanent one and returns the first file that exists. This
// order is why storing a response has to remove the copy in the other store.
std::optional<std::string> ZRDownloadCache::pathToFile(const std::string& fileName) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    for (int policy : {ZRCacheForSessionDurationCacheStoragePolicy, ZRCachePermanentlyCacheStoragePolicy}) {
        auto folder = storeFolder(policy);
        // No folder means no storage path, which is the same for both stores, so there is no point
        // in going on.
        if (!folder) return std::nullopt;
        std::string path = join(*folder, fileName);
        if (ns::FileManager::defaultManager()->fileExistsAtPath(path)) return path;
    }
    return std::nullopt;
}

// Works out where the file belongs, whether or not it exists, whereas
// pathToCachedResponseHeadersForURL finds one that does.
std::optional<std::string> ZRDownloadCache::pathToStoreCachedResponseHeadersForRequest(const ZRHTTPRequest& request) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto folder = storeFolder(request.cacheStoragePolicy());
    auto name = headerFileName(request.url());
    if (!folder || !name) return std::nullopt;
    return join(*folder, *name);
}

std::optional<std::string> ZRDownloadCache::pathToStoreCachedResponseDataForRequest(const ZRHTTPRequest& request) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto folder = storeFolder(request.cacheStoragePolicy());
    auto name = bodyFileName(request.url());
    if (!folder || !name) return std::nullopt;
    return join(*folder, *name);
}

void ZRDownloadCache::removeCachedDataForURL(const ns::Ref<ns::URL>& url) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto fm = ns::FileManager::defaultManager();
    // Headers go first: if the body then cannot be removed, the entry is still absent, because
    // lookups need both files.
    if (auto path = pathToCachedResponseHeadersForURL(url)) fm->removeItemAtPath(*path, nullptr);
    if (auto path = pathToCachedResponseDataForURL(url)) fm->removeItemAtPath(*path, nullptr);
}

void ZRDownloadCache::removeCachedDataForRequest(const ZRHTTPRequest& request) {
    removeCachedDataForURL(request.url());
}

// What the judgement needs of the request, read before the cache's lock is taken: the request's own
// lock is taken by its accessors, and the request core holds that one while it calls the cache, so
// taking them the other way round (the app asking on the main thread) could deadlock.
ZRDownloadCache::RequestFacts ZRDownloadCache::factsOf(const ZRHTTPRequest& request) {
    RequestFacts f;
    f.url = request.url();
    f.policy = request.cachePolicy();
    f.status = request.responseStatusCode();
    f.hasHeaders = request.responseHeaders() != nullptr;
    f.complete = request.complete();
    // Validators are read only when there are headers to read; otherwise they stay empty and
    // isCurrent does not look at them.
    if (f.hasHeaders) {
        f.etag = request.responseHeader("Etag");
        f.lastModified = request.responseHeader("Last-Modified");
    }
    return f;
}

bool ZRDownloadCache::isCachedDataCurrentForRequest(ZRHTTPRequest& request) { return isCurrent(factsOf(request)); }

bool ZRDownloadCache::isCurrent(const RequestFacts& f) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    if (!storagePath_) return false;
    auto stored = cachedResponseHeadersForURL(f.url);
    // Covers a missing pair, an unreadable header file and a body of the wrong length, all of
    // which count as not cached.
    if (!stored || !pathToCachedResponseDataForURL(f.url)) return false;
    // The server has just confirmed the stored body, so this comes before the test for a running
    // request and before the expiry date, either of which could refuse it.
    if (f.status == 304) return true;
    // The head of the server's answer has just arrived (the request has headers and is still running):
    // only a 304 keeps the stored body. Any other answer is what the request gives, and a 200 replaces
    // the entry, however fresh: judged by its validators instead, a changed body would be hidden
    // behind the stored one while that is fresh, and weak or careless validators would do the same.
    if (f.hasHeaders && !f.complete) return false;
    if (f.hasHeaders && f.complete) {
        // Both validators must be present in the finished answer and equal to the stored ones. An
        // answer with a matching Etag but no Last-Modified is not enough.
        if (!f.etag || f.etag != stored->optionalStringForKey("Etag")) return false;
        if (!f.lastModified || f.lastModified != stored->optionalStringForKey("Last-Modified")) return false;
    }
    // When cache headers are not respected, an entry that got this far is current whatever its
    // age.
    if (shouldRespectCacheControlHeaders_) {
        auto* expires = ns::as<ns::Number>(stored->objectForStringKey(kExpiresKey));
        // An entry without an expiry date counts as stale, not as lasting for ever.
        if (!expires) return false;
        if (expires->doubleValue() < ns::Date::now()) return false;
    }
    return true;
}

bool ZRDownloadCache::canUseCachedDataForRequest(ZRHTTPRequest& request) {
    // Gathered before the guard below, in keeping with the lock order described at factsOf.
    const RequestFacts f = factsOf(request);
    // The order of these tests sets the precedence of the policy bits: a ban on reading beats all
    // the others.
    if (f.policy & ZRDoNotReadFromCacheCachePolicy) return false;
    // True even when nothing is stored, as this policy rules out going to the network. The caller
    // has to cope with finding no data.
    if (f.policy & ZRDontLoadCachePolicy) return true;
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    // A header file that does not parse counts as missing.
    if (!cachedResponseHeadersForURL(f.url) || !pathToCachedResponseDataForURL(f.url)) return false;
    // Having an entry is enough here; its age and validators are not looked at.
    if (f.policy & ZROnlyLoadIfNotCachedCachePolicy) return true;
    // Applies only once the request has completed; before that, the policy does not let the cache
    // stand in for the network.
    if (f.complete && (f.policy & ZRFallbackToCacheIfLoadFailsCachePolicy)) return true;
    // The when-stale policy may be satisfied before anything is sent. The plain ask policy counts
    // only once the server's headers have arrived, so until then the answer is false and the
    // server gets asked.
    bool asks = (f.policy & ZRAskServerIfModifiedWhenStaleCachePolicy) ||
                ((f.policy & ZRAskServerIfModifiedCachePolicy) && f.hasHeaders);
    if (!asks) return false;
    return isCurrent(f);
}

void ZRDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) { clearCachedResponses(storagePolicy); }

ns::Ref<ns::Error> ZRDownloadCache::clearCachedResponses(int storagePolicy) {
    std::lock_guard<std::recursive_mutex> g(accessLock_);
    auto folder = storeFolder(storagePolicy);
    if (!folder) return nullptr;
    auto fm = ns::FileManager::defaultManager();
    bool isDir = false;
    // A store that is not there has nothing to clear, which is not an error.
    if (!fm->fileExistsAtPath(*folder, &isDir) || !isDir) return nullptr;
    ns::Ref<ns::Error> listError;
    auto entries = fm->contentsOfDirectoryAtPath(*folder, &listError);
    if (!entries) {
        // A store we cannot read could serve anything: run without a disk cache.
        storagePath_.reset();
        return report(ZRFailedToTraverseCacheDirectoryError, "FailedToTraverseCacheDirectory",
                      "Listing cache directory failed at path '" + *folder + "'");
    }
    bool failed = false;
    for (std::size_t i = 0; i < entries->count(); ++i) {
        const std::string* name = ns::asString(entries->objectAtIndex(i));
        // Carries on after a failure, so one file that cannot be removed does not protect the
        // rest. The folder itself stays.
        if (name && !fm->removeItemAtPath(join(*folder, *name), nullptr)) failed = true;
    }
    // One error stands for however many files could not be removed, and the storage path stays
    // set.
    if (failed) {
        return report(ZRFailedToRemoveCacheFileError, "FailedToRemoveCacheFile",
                      "Failed to remove cached data at path '" + *folder + "'");
    }
    return nullptr;
}

bool ZRDownloadCache::serverAllowsResponseCachingForRequest(const ZRHTTPRequest& request) {
    auto cacheControl = request.responseHeader("Cache-Control");
    if (cacheControl) {
        std::string v = lower(*cacheControl);
        if (v == "no-cache" || v == "no-store") return false;
    }
    auto pragma = request.responseHeader("Pragma");
    if (pragma && lower(*pragma) == "no-cache") return false;
    return true;
}

std::optional<std::string> ZRDownloadCache::keyForURL(const ns::Ref<ns::URL>& url) {
    if (!url) return std::nullopt;
    std::string address = url->absoluteString();
    if (address.empty()) return std::nullopt;
    // Addresses that differ only by one final slash share an entry.
    if (address.back() == '/') address.pop_back();
    auto digest = sec::md5(address);
    std::string key;
    // Two hex digits and the terminating zero that snprintf writes.
    char hex[3];
    for (uint8_t b : digest) {
        // Padded to two digits, so a byte of 10 becomes 0A and the 16 bytes of an MD5 digest give
        // 32 characters. Without the padding, different digests could produce the same key.
        std::snprintf(hex, sizeof hex, "%02X", b);
        key += hex;
    }
    return key;
}

// A null URL, a missing extension and the server-script extensions all give html. The list is
// matched without regard to case, but any other extension is returned as spelled, so PHP becomes
// html while PNG stays PNG.
std::string ZRDownloadCache::fileExtensionForURL(const ns::Ref<ns::URL>& url) {
    std::string extension = url ? url->pathExtension() : std::string();
    std::string l = lower(extension);
    if (extension.empty() || std::find(fileExtensionsToHandleAsHTML.begin(), fileExtensionsToHandleAsHTML.end(), l) !=
                                 fileExtensionsToHandleAsHTML.end()) {
        return "html";
    }
    return extension;
}

TD_RESET_HOOK("ZRDownloadCache", &ZRDownloadCache::resetForTesting);
