// The URL image loader: loads the picture of an address once however many observers want it, keeps
// the bytes seven days in the expiring disk cache under "ZOImageLoader-<32-bit hash of the address>"
// (with the address beside them, so two addresses of one hash never show each other's picture) and
// tells the observers through per-address notifications posted on the main thread, the loader as
// their object. A download starts 0.01 s after the first request and is shared by later ones; it is
// cancelled once no observer of the address is left. Main thread, apart from the published copy of
// the connections, which any thread may read.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Activity.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLConnection.h"
#include "platform/ui/graphics/Image.h"

inline constexpr const char* kZOImageLoaderNotificationLoaded = "kZOImageLoaderNotificationLoaded-";
inline constexpr const char* kZOImageLoaderNotificationLoadFailed = "kZOImageLoaderNotificationLoadFailed-";

/// Implemented by objects (ns::Object subclasses) that want to hear about a load; both are optional.
class ZOImageLoaderObserver {
  public:
    virtual ~ZOImageLoaderObserver() = default;
    /// userInfo: "image" (ui::Image) and "imageURL".
    virtual void imageLoaderDidLoad(const ns::Ref<ns::Notification>&) {}
    /// userInfo: "error" (ns::Error) and "imageURL".
    virtual void imageLoaderDidFailToLoad(const ns::Ref<ns::Notification>&) {}
};

class ZOImageLoadConnection;

class ZOImageLoadConnectionDelegate {
  public:
    virtual ~ZOImageLoadConnectionDelegate() = default;
    virtual void imageLoadConnectionDidFinishLoading(ZOImageLoadConnection&) {}
    virtual void imageLoadConnectionDidFailWithError(ZOImageLoadConnection&, const ns::Ref<ns::Error>&) {}
};

/// One download: a GET with cache policy 2 (the URL cache's copy, else the network), "Accept-Encoding:
/// gzip" and a 30-second timeout, collecting the body.
class ZOImageLoadConnection final : public ns::Object {
  public:
    static constexpr double kDefaultTimeoutInterval = 30;

    ZOImageLoadConnection(ns::Ref<ns::URL> url, std::weak_ptr<ZOImageLoadConnectionDelegate> delegate);
    ~ZOImageLoadConnection() override;
    void start();
    void cancel();

    const ns::Ref<ns::URL>& imageURL() const { return imageURL_; }
    const ns::Ref<ns::URLResponse>& response() const { return response_; }
    const ns::Ref<ns::MutableData>& responseData() const { return responseData_; }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    void setDelegate(std::weak_ptr<ZOImageLoadConnectionDelegate> delegate) { delegate_ = std::move(delegate); }
    bool started() const { return connection_ != nullptr; }
    std::string className() const override { return "ZOImageLoadConnection"; }

  private:
    struct Receiver;
    ns::Ref<ns::URL> imageURL_;
    ns::Ref<ns::URLResponse> response_;
    ns::Ref<ns::MutableData> responseData_;
    ns::Ref<ns::URLConnection> connection_;
    std::shared_ptr<Receiver> receiver_;
    double timeoutInterval_ = kDefaultTimeoutInterval;
    std::weak_ptr<ZOImageLoadConnectionDelegate> delegate_;
};

class ZOImageLoader final : public ns::Object, public ZOImageLoadConnectionDelegate {
  public:
    static constexpr double kCacheInterval = 604800;  // seven days
    static constexpr double kStartDelay = 0.01;
    static constexpr long kNotAPictureCode = 406;

    static ns::Ref<ZOImageLoader> sharedImageLoader();
    /// Cancels every download and drops the shared loader; the next use makes a new one.
    static void resetForTesting();

    /// "ZOImageLoader-<hash>" of the address's description.
    static std::string cacheKeyForURL(const ns::Ref<ns::URL>& url);

    /// The cached picture of the address; otherwise starts a load for the observer and returns nil.
    ns::Ref<ui::Image> imageForURL(const ns::Ref<ns::URL>& url, const ns::Id& observer);
    void loadImageForURL(const ns::Ref<ns::URL>& url, const ns::Id& observer);
    /// Cancels the download whoever waits for it; observers are not told.
    void cancelLoadForURL(const ns::Ref<ns::URL>& url);
    /// The observer leaves the address; the download is cancelled only when no other observer is left.
    void cancelLoadForURL(const ns::Ref<ns::URL>& url, const ns::Id& observer);
    bool isLoadingImageURL(const ns::Ref<ns::URL>& url) const;
    bool hasLoadedImageURL(const ns::Ref<ns::URL>& url) const;
    void removeObserver(const ns::Id& observer);
    void removeObserver(const ns::Id& observer, const ns::Ref<ns::URL>& url);

    /// True while any download is scheduled or running (the loader holds the activity count meanwhile).
    bool isBusy() const;
    /// The published copy of the connections, by address.
    std::shared_ptr<const std::map<std::string, ns::Ref<ZOImageLoadConnection>>> currentConnections() const;

    void imageLoadConnectionDidFinishLoading(ZOImageLoadConnection& connection) override;
    void imageLoadConnectionDidFailWithError(ZOImageLoadConnection& connection,
                                             const ns::Ref<ns::Error>& error) override;

    std::string className() const override { return "ZOImageLoader"; }

  private:
    ns::Ref<ZOImageLoadConnection> loadingConnectionForURL(const std::string& url) const;
    void insertConnection(const std::string& url, const ns::Ref<ZOImageLoadConnection>& connection);
    void cleanUpConnection(ZOImageLoadConnection& connection);
    void post(const std::string& name, const ns::Ref<ns::Dictionary>& userInfo);
    void forgetObserver(const ns::Object* observer, const std::string& url);
    bool hasObservers(const std::string& url);

    mutable std::mutex connectionsLock_;
    std::map<std::string, ns::Ref<ZOImageLoadConnection>> connections_;
    std::shared_ptr<const std::map<std::string, ns::Ref<ZOImageLoadConnection>>> published_ =
        std::make_shared<const std::map<std::string, ns::Ref<ZOImageLoadConnection>>>();
    std::map<std::string, std::vector<ns::Weak<ns::Object>>> observers_;  // by address, main thread
    ns::Activity::Token loading_;  // while connections_ holds any: a run waits for the pictures
};
