/*
 * Serves a picture from ZOCache when it can, and otherwise runs one download per address and
 * announces the result. A request passes from the cache check to observer registration, then to
 * the connection map and a delayed start. The URL connection reports back through Receiver to
 * ZOImageLoadConnection's delegate, the loader, which decodes the body, caches it, retires the
 * connection and posts. Waiting observers are tracked twice: the notification center delivers to
 * them, while `observers_` tells whether anyone still wants the download. Each change to
 * `connections_` publishes a fresh copy, so readers never hold the lock while they search.
 */
#include "images/ZOImageLoader.h"

#include <algorithm>
#include <cstdio>

#include "images/ZOCache.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"

namespace {

// Allocated on first use and never deleted, so the slot can be used during static initialization
// and still exists while other statics are destroyed at exit. Read or replace its content only
// under `sharedMutex()`.
ns::Ref<ZOImageLoader>& sharedSlot() {
    static auto* shared = new ns::Ref<ZOImageLoader>();
    return *shared;
}
std::mutex& sharedMutex() {
    static auto* m = new std::mutex();
    return *m;
}

// The delayed start is scheduled and cancelled with this same selector and the connection as
// target; the two must agree for a cancel to find its perform.
const ns::Selector kStartSelector{"start"};

// The address kept beside an entry's bytes.
std::string addressKey(const std::string& key) { return key + ".url"; }

}  // namespace

// The URL connection's delegate; ignores calls from any connection but the current one.
struct ZOImageLoadConnection::Receiver final : ns::URLConnectionDelegate {
    // Weak because the connection owns its receiver; a strong reference back would form a cycle
    // and the destructor, which cancels the transfer, would never run.
    std::weak_ptr<ZOImageLoadConnection> owner;

    // Returns a strong reference that callers hold through the callback, so the delegate may drop
    // the connection from the loader's map without destroying it in the middle of the call.
    ns::Ref<ZOImageLoadConnection> current(ns::URLConnection& connection) const {
        auto o = owner.lock();
        return o && o->connection_.get() == &connection ? o : nullptr;
    }
    // Every response starts an empty body, so bytes gathered under an earlier response of the same
    // connection are not mixed with the new ones.
    void didReceiveResponse(ns::URLConnection& c, const ns::Ref<ns::URLResponse>& response) override {
        if (auto o = current(c)) {
            o->response_ = response;
            o->responseData_ = ns::MutableData::make();
        }
    }
    void didReceiveData(ns::URLConnection& c, const ns::Ref<ns::Data>& data) override {
        if (auto o = current(c)) o->responseData_->appendBytes(data->bytes(), data->length());
    }
    void didFinishLoading(ns::URLConnection& c) override {
        auto o = current(c);
        if (!o) return;
        if (auto d = o->delegate_.lock()) d->imageLoadConnectionDidFinishLoading(*o);
    }
    void didFailWithError(ns::URLConnection& c, const ns::Ref<ns::Error>& error) override {
        auto o = current(c);
        if (!o) return;
        if (auto d = o->delegate_.lock()) d->imageLoadConnectionDidFailWithError(*o, error);
    }
};

ZOImageLoadConnection::ZOImageLoadConnection(ns::Ref<ns::URL> url,
                                             std::weak_ptr<ZOImageLoadConnectionDelegate> delegate)
    : imageURL_(std::move(url)), responseData_(ns::MutableData::make()), delegate_(std::move(delegate)) {}

ZOImageLoadConnection::~ZOImageLoadConnection() {
    if (connection_) connection_->cancel();
}

// Works once per object: `connection_` is never cleared, so a second call does nothing, even after
// a cancel of a started download.
void ZOImageLoadConnection::start() {
    if (connection_) return;
    auto request =
        ns::URLRequest::requestWithURL(imageURL_, ns::URLRequestCachePolicy::ReturnCacheDataElseLoad, timeoutInterval_);
    request->setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    receiver_ = std::make_shared<Receiver>();
    receiver_->owner = std::static_pointer_cast<ZOImageLoadConnection>(self());
    // Assigned before the transfer is started on the next line, because Receiver drops callbacks
    // whose connection is not the one in `connection_`.
    connection_ = ns::URLConnection::connectionWithRequest(request, receiver_, false);
    connection_->start();
}

// Detaching the receiver's owner makes late callbacks find nobody. Before `start()` both pointers
// are null and this has no effect, so a start still scheduled must be cancelled separately.
void ZOImageLoadConnection::cancel() {
    if (connection_) connection_->cancel();
    if (receiver_) receiver_->owner.reset();
}

ns::Ref<ZOImageLoader> ZOImageLoader::sharedImageLoader() {
    std::lock_guard lock(sharedMutex());
    auto& shared = sharedSlot();
    if (!shared) shared = std::make_shared<ZOImageLoader>();
    return shared;
}

void ZOImageLoader::resetForTesting() {
    ns::Ref<ZOImageLoader> old;
    {
        // The lock covers only the move out of the slot. The cancels below run without it, and
        // `old` keeps the loader alive until they are done.
        std::lock_guard lock(sharedMutex());
        old = std::move(sharedSlot());
    }
    if (!old) return;
    // A copy held here: each cancel publishes a new list and lets go of the one being walked.
    const auto connections = old->currentConnections();
    for (const auto& [url, connection] : *connections) old->cancelLoadForURL(connection->imageURL());
}

// The URL must not be null. The longest result, "ZOImageLoader-4294967295", takes 24 characters
// and a terminator, well inside the 40-byte buffer.
std::string ZOImageLoader::cacheKeyForURL(const ns::Ref<ns::URL>& url) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "ZOImageLoader-%u", unsigned(ns::String::hashOf(url->description())));
    return buffer;
}

// A hit needs two entries: for key "ZOImageLoader-7", the picture under that key and the address
// under "ZOImageLoader-7.url". A missing or expired address compares unequal and counts as a miss.
bool ZOImageLoader::hasLoadedImageURL(const ns::Ref<ns::URL>& url) const {
    if (!url) return false;
    auto cache = ZOCache::currentCache();
    std::string key = cacheKeyForURL(url);
    // Another address of the same hash may have filled the entry: that is a miss for this one.
    return cache->hasCacheForKey(key) && cache->stringForKey(addressKey(key)) == url->description();
}

// On a hit the observer is not registered and gets no notification; the return value is the whole
// answer. An entry that is present but yields no image falls through to a new load.
ns::Ref<ui::Image> ZOImageLoader::imageForURL(const ns::Ref<ns::URL>& url, const ns::Id& observer) {
    if (!url) return nullptr;
    if (hasLoadedImageURL(url)) {
        if (auto image = ZOCache::currentCache()->imageForKey(cacheKeyForURL(url))) return image;
    }
    loadImageForURL(url, observer);
    return nullptr;
}

// Does not look in ZOCache; `imageForURL` does that first. Registration comes before the check for
// a running download, so a late caller still hears its result. An observer that is not a
// ZOImageLoaderObserver is not registered, but the download starts all the same.
void ZOImageLoader::loadImageForURL(const ns::Ref<ns::URL>& url, const ns::Id& observer) {
    if (!url) return;
    std::string address = url->description();
    std::string key = cacheKeyForURL(url);
    auto self = std::static_pointer_cast<ZOImageLoader>(this->self());
    if (auto* listener = dynamic_cast<ZOImageLoaderObserver*>(observer.get())) {
        auto center = ns::NotificationCenter::defaultCenter();
        // The handlers capture this beside the raw `listener` pointer: the capture does not keep
        // the observer alive, and a notification arriving after its death skips the call.
        ns::Weak<ns::Object> weak = observer;
        // One registration per observer and address, however often it asks.
        center->removeObserver(observer, kZOImageLoaderNotificationLoaded + key, self);
        center->removeObserver(observer, kZOImageLoaderNotificationLoadFailed + key, self);
        center->addObserver(observer, kZOImageLoaderNotificationLoaded + key, self, [listener, weak](const auto& n) {
            if (weak.lock()) listener->imageLoaderDidLoad(n);
        });
        center->addObserver(observer, kZOImageLoaderNotificationLoadFailed + key, self,
                            [listener, weak](const auto& n) {
                                if (weak.lock()) listener->imageLoaderDidFailToLoad(n);
                            });
        auto& list = observers_[address];
        bool known = std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.lock() == observer; });
        if (!known) list.push_back(observer);
    }
    if (loadingConnectionForURL(address)) return;

    auto connection = std::make_shared<ZOImageLoadConnection>(url, std::weak_ptr<ZOImageLoadConnectionDelegate>(self));
    // Entered before the start is even scheduled, so a second request 5 ms later finds this
    // connection above and shares it.
    insertConnection(address, connection);
    ns::Weak<ZOImageLoadConnection> weakConnection = connection;
    ns::performAfterDelay(
        ns::PerformTarget(connection), kStartSelector,
        [weakConnection] {
            if (auto c = weakConnection.lock()) c->start();
        },
        kStartDelay);
}

// Leaves the waiting list and the notification registrations in place, so observers registered
// earlier hear about a later load of the same address.
void ZOImageLoader::cancelLoadForURL(const ns::Ref<ns::URL>& url) {
    if (!url) return;
    auto connection = loadingConnectionForURL(url->description());
    if (!connection) return;
    // Must go along with `cancel()`: a connection not yet started has no transfer to stop, and its
    // pending perform could still start it.
    ns::cancelPreviousPerformRequestsWithTarget(ns::PerformTarget(connection), kStartSelector);
    connection->cancel();
    cleanUpConnection(*connection);
}

// The observer leaves before the count is taken. With A and B waiting, A's call keeps the download
// running and B's then cancels it.
void ZOImageLoader::cancelLoadForURL(const ns::Ref<ns::URL>& url, const ns::Id& observer) {
    if (!url) return;
    removeObserver(observer, url);
    if (!hasObservers(url->description())) cancelLoadForURL(url);
}

bool ZOImageLoader::isLoadingImageURL(const ns::Ref<ns::URL>& url) const {
    return url && loadingConnectionForURL(url->description()) != nullptr;
}

void ZOImageLoader::removeObserver(const ns::Id& observer) {
    if (!observer) return;
    // Every notification the loader sends has it as object, so this reaches every address, also
    // those whose download has ended and whose waiting list is gone.
    ns::NotificationCenter::defaultCenter()->removeObserver(observer, std::nullopt, self());
    // Addresses are copied first because `forgetObserver` may erase the map entry, which would
    // invalidate the iterator of a direct walk.
    std::vector<std::string> addresses;
    for (const auto& [address, list] : observers_) addresses.push_back(address);
    for (const auto& address : addresses) forgetObserver(observer.get(), address);
}

void ZOImageLoader::removeObserver(const ns::Id& observer, const ns::Ref<ns::URL>& url) {
    if (!observer || !url) return;
    auto center = ns::NotificationCenter::defaultCenter();
    std::string key = cacheKeyForURL(url);
    center->removeObserver(observer, kZOImageLoaderNotificationLoaded + key, self());
    center->removeObserver(observer, kZOImageLoaderNotificationLoadFailed + key, self());
    forgetObserver(observer.get(), url->description());
}

// Also prunes observers that have died. A null `observer` matches no living one, so it removes
// only the dead. Empty lists are erased at once, which lets `hasObservers` test for the entry
// alone.
void ZOImageLoader::forgetObserver(const ns::Object* observer, const std::string& address) {
    auto it = observers_.find(address);
    if (it == observers_.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& w) {
                                  auto o = w.lock();
                                  return !o || o.get() == observer;
                              }),
               list.end());
    if (list.empty()) observers_.erase(it);
}

bool ZOImageLoader::hasObservers(const std::string& address) {
    forgetObserver(nullptr, address);  // drops the observers that are gone
    return observers_.count(address) > 0;
}

bool ZOImageLoader::isBusy() const { return !currentConnections()->empty(); }

// The lock protects only the pointer copy. A published map is never modified, so the caller may
// walk it freely, though it can be out of date by then.
std::shared_ptr<const std::map<std::string, ns::Ref<ZOImageLoadConnection>>> ZOImageLoader::currentConnections() const {
    std::lock_guard lock(connectionsLock_);
    return published_;
}

ns::Ref<ZOImageLoadConnection> ZOImageLoader::loadingConnectionForURL(const std::string& url) const {
    auto connections = currentConnections();
    auto it = connections->find(url);
    return it == connections->end() ? nullptr : it->second;
}

void ZOImageLoader::insertConnection(const std::string& url, const ns::Ref<ZOImageLoadConnection>& connection) {
    std::lock_guard lock(connectionsLock_);
    connections_[url] = connection;
    published_ = std::make_shared<const std::map<std::string, ns::Ref<ZOImageLoadConnection>>>(connections_);
    if (!loading_) loading_ = ns::Activity::begin("photo viewer pictures downloading");
}

// The map may hold the last reference, so callers keep their own through this call. Only an entry
// holding this very connection is erased; a newer one under the same address stays.
void ZOImageLoader::cleanUpConnection(ZOImageLoadConnection& connection) {
    if (!connection.imageURL()) return;
    connection.setDelegate({});
    std::lock_guard lock(connectionsLock_);
    auto it = connections_.find(connection.imageURL()->description());
    if (it == connections_.end() || it->second.get() != &connection) return;
    connections_.erase(it);
    published_ = std::make_shared<const std::map<std::string, ns::Ref<ZOImageLoadConnection>>>(connections_);
    if (connections_.empty()) loading_.reset();
}

// The captured reference keeps the loader alive until delivery. It is also the notification's
// object, which observers registered with.
void ZOImageLoader::post(const std::string& name, const ns::Ref<ns::Dictionary>& userInfo) {
    auto self = this->self();
    ns::performOnMainThread(
        [self, name, userInfo] { ns::NotificationCenter::defaultCenter()->postNotification(name, self, userInfo); },
        true);
}

void ZOImageLoader::imageLoadConnectionDidFinishLoading(ZOImageLoadConnection& connection) {
    // `url` refers into the connection and is used after `cleanUpConnection` drops the map's
    // reference, so this one must last to the end.
    auto keep = connection.self();
    const auto& url = connection.imageURL();
    std::string key = cacheKeyForURL(url);
    auto bytes = ns::Data::withBytes(connection.responseData()->bytes(), connection.responseData()->length());
    auto image = ui::Image::imageWithData(bytes);
    std::string address = url->description();
    // The waiting list of this download goes before the observers hear: one asking again from its
    // callback starts a new download and must stay on that one's list.
    observers_.erase(address);
    if (image) {
        auto cache = ZOCache::currentCache();
        // Cached before the post, so an observer calling `imageForURL` from its callback can be
        // answered from the cache. The downloaded bytes are stored as received, not re-encoded.
        cache->setData(bytes, key, kCacheInterval);
        cache->setString(address, addressKey(key), kCacheInterval);
        cleanUpConnection(connection);
        post(kZOImageLoaderNotificationLoaded + key,
             ns::Dictionary::withStringPairs({{"image", image}, {"imageURL", url}}));
    } else {
        // A body that does not decode as a picture is reported as a failed load with code 406 and
        // the host as domain, or an empty domain without a host. Nothing is cached.
        auto error = ns::Error::make(url->host().value_or(""), kNotAPictureCode);
        cleanUpConnection(connection);
        post(kZOImageLoaderNotificationLoadFailed + key,
             ns::Dictionary::withStringPairs({{"error", error}, {"imageURL", url}}));
    }
}

void ZOImageLoader::imageLoadConnectionDidFailWithError(ZOImageLoadConnection& connection,
                                                        const ns::Ref<ns::Error>& error) {
    auto keep = connection.self();
    const auto& url = connection.imageURL();
    // Retired before the post: a retry from an observer's callback would otherwise find this
    // connection in the map and wait on a finished download.
    cleanUpConnection(connection);
    observers_.erase(url->description());  // before the observers hear, as on a finish
    post(kZOImageLoaderNotificationLoadFailed + cacheKeyForURL(url),
         ns::Dictionary::withStringPairs({{"error", error}, {"imageURL", url}}));
}

TD_RESET_HOOK("ZOImageLoader", &ZOImageLoader::resetForTesting);
