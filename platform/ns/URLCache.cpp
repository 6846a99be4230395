/*
 * Keeps HTTP answers on disk as pairs of files and decides which answers may be stored and how
 * long they count as fresh. A store and a later lookup meet because both derive the same file base
 * from the request's address. The header file is the entry's index: without it a lookup is a miss,
 * whatever the body file holds. Lookup does not judge age, so a caller checks freshness separately
 * and can still use a stale entry to revalidate. One mutex guards the shared instance pointer, and
 * each cache has its own for its files.
 */
#include "platform/ns/URLCache.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/ns/AppHome.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/ns/FileManager.h"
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
Ref<URLCache>& shared() {
    static auto* s = new Ref<URLCache>;
    return *s;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which bytes above 127 can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<double> maxAgeOf(const HTTPURLResponse& r) {
    auto cc = r.valueForHeader("Cache-Control");
    if (!cc) return std::nullopt;
    std::string v = lower(*cc);
    auto at = v.find("max-age=");
    if (at == std::string::npos) return std::nullopt;
    // Skips the 8 characters of "max-age=" and reads up to the first non-numeric one: "public,
    // max-age=60, foo" gives 60. Text that is no number gives 0, which differs from nullopt, the
    // result when there is no max-age at all.
    return std::atof(v.c_str() + at + 8);
}

}  // namespace

Ref<URLCache> URLCache::sharedURLCache() {
    std::lock_guard<std::mutex> g(sharedMutex());
    if (!shared()) shared() = std::make_shared<URLCache>(cachesDirectory() + "/URLCache");
    return shared();
}

void URLCache::setSharedURLCache(const Ref<URLCache>& cache) {
    // Callers that already hold the old cache keep it alive and go on using it; only later
    // sharedURLCache calls see the change. Null makes the next such call build the default one.
    std::lock_guard<std::mutex> g(sharedMutex());
    shared() = cache;
}

URLCache::URLCache(std::string path) : path_(std::move(path)) {}

std::string URLCache::fileBase(const URLRequest& request) const {
    std::string address = request.url ? request.url->absoluteString() : "";
    auto fragment = address.find('#');
    if (fragment != std::string::npos) address.resize(fragment);  // the server never sees it
    char name[17];
    // Eight hex digits and the terminator fit the buffer. An address of 24 characters hashing to
    // 0x1A2B gives "00001A2B-24" as the base name.
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(String::make(address)->hash()));
    // The hash names the file; the address inside the header file tells colliding entries apart.
    return path_ + "/" + name + "-" + std::to_string(address.size());
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) const {
    std::lock_guard<std::mutex> g(mutex_);
    std::string base = fileBase(request);
    auto headers = asRef<Dictionary>(PropertyList::readFile(base + ".headers"));
    if (!headers) return std::nullopt;
    const std::string* address = asString(headers->objectForStringKey("URL"));
    auto fields = asRef<Dictionary>(headers->objectForStringKey("Headers"));
    std::string want = request.url ? request.url->absoluteString() : "";
    // Must cut the fragment just as storing does, or a request ending in "#top" would never equal
    // the stored address.
    if (auto f = want.find('#'); f != std::string::npos) want.resize(f);
    // Two addresses with equal hash and length share one pair of files, so the later store
    // replaces the earlier and the other address then misses here.
    if (!address || *address != want || !fields) return std::nullopt;
    auto data = FileManager::defaultManager()->contentsAtPath(base + ".body");
    if (!data) return std::nullopt;
    // Entries are written without waiting for the disk: a body cut short by a power failure is a miss.
    if (auto length = headers->objectForStringKey("Length");
        length && longLongValue(length) != (long long)data->length())
        return std::nullopt;
    CachedURLResponse c;
    c.response =
        std::make_shared<HTTPURLResponse>(request.url, intValue(headers->objectForStringKey("Status")), fields);
    c.data = data;
    c.storedAt = doubleValue(headers->objectForStringKey("Date"));
    return c;
}

bool URLCache::isStorable(const CachedURLResponse& cached, const URLRequest& request) {
    if (!cached.response || !cached.data || request.HTTPMethod != "GET" || cached.response->statusCode() != 200)
        return false;
    auto cc = cached.response->valueForHeader("Cache-Control");
    return !(cc && lower(*cc).find("no-store") != std::string::npos);
}

void URLCache::storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request) {
    if (!isStorable(cached, request)) return;
    std::lock_guard<std::mutex> g(mutex_);
    auto fm = FileManager::defaultManager();
    // Checked on each store because removeAllCachedResponses deletes the whole folder.
    if (!fm->fileExistsAtPath(path_)) {
        if (!fm->createDirectoryAtPath(path_, true, nullptr)) return;
        ::chmod(path_.c_str(), 0700);
    }
    std::string base = fileBase(request);
    // The old header file goes before the body changes. If the body write then fails, the lookup
    // misses instead of pairing old headers with a new body of perhaps the same length.
    fm->removeItemAtPath(base + ".headers", nullptr);
    if (!writeDataToFileUnsynced(*cached.data, base + ".body", nullptr, 0600)) return;
    std::string address = request.url->absoluteString();
    if (auto f = address.find('#'); f != std::string::npos) address.resize(f);
    auto headers = MutableDictionary::dictionary();
    headers->setObject(str(address), "URL");
    headers->setObject(num(cached.response->statusCode()), "Status");
    headers->setObject(num(cached.storedAt), "Date");
    headers->setObject(cached.response->allHeaderFields(), "Headers");
    headers->setObject(num(static_cast<long long>(cached.data->length())), "Length");
    if (auto bytes = PropertyList::dataWithPropertyList(headers, PropertyList::Format::XML))
        writeDataToFileUnsynced(*bytes, base + ".headers", nullptr, 0600);
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request) {
    std::lock_guard<std::mutex> g(mutex_);
    std::string base = fileBase(request);
    // Header file first, so an interruption between the two removals leaves only a body, which
    // lookup ignores.
    FileManager::defaultManager()->removeItemAtPath(base + ".headers", nullptr);
    FileManager::defaultManager()->removeItemAtPath(base + ".body", nullptr);
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard<std::mutex> g(mutex_);
    FileManager::defaultManager()->removeItemAtPath(path_, nullptr);
}

bool URLCache::isFresh(const CachedURLResponse& cached, double now) {
    if (!cached.response) return false;
    auto age = maxAgeOf(*cached.response);
    // With storedAt 1000 and max-age 60, the entry is fresh at 1059 and stale at 1060. An answer
    // without max-age is never fresh.
    return age && now - cached.storedAt < *age;
}

}  // namespace ns

// Tests: the next use makes the shared cache afresh, in that test's own app home.
TD_RESET_HOOK("ns::URLCache", [] { ns::URLCache::setSharedURLCache(nullptr); });
