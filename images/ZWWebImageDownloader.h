// Fetches the bytes of one image URL over one connection on the main run loop (a low-priority one
// only in the default mode, so it pauses while a scroll view tracks), optionally turning the bytes so
// far into partial images, and hands the finished image to its delegate through the decoder. All
// delegate calls come on the main thread, in the order the work was issued: a partial that would
// arrive after a newer answer is dropped. After cancel() the delegate hears nothing more, not even
// answers of decodes already running. Posts a start and a stop notification around each load.
#pragma once

#include <cstdint>
#include <memory>

#include "images/ZWWebImageDecoder.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLConnection.h"

inline constexpr const char* kZWWebImageDownloadStartNotification = "ZWWebImageDownloadStartNotification";
inline constexpr const char* kZWWebImageDownloadStopNotification = "ZWWebImageDownloadStopNotification";

class ZWWebImageDownloader;

class ZWWebImageDownloaderDelegate {
  public:
    virtual ~ZWWebImageDownloaderDelegate() = default;
    virtual void imageDownloaderDidFinish(ZWWebImageDownloader&) {}
    virtual void imageDownloaderDidFinishWithImage(ZWWebImageDownloader&, const ns::Ref<ui::Image>&) {}
    virtual void imageDownloaderDidFailWithError(ZWWebImageDownloader&, const ns::Ref<ns::Error>&) {}
    /// Partial images are made only for delegates that take them.
    virtual bool wantsPartialImages() const { return false; }
    virtual void imageDownloaderDidUpdatePartialImage(ZWWebImageDownloader&, const ns::Ref<ui::Image>&) {}
};

class ZWWebImageDownloader final : public ns::Object,
                                   public ns::URLConnectionDelegate,
                                   public ZWWebImageDecoderDelegate {
  public:
    static constexpr double kTimeout = 15;
    /// The buffer reserved from a response's announced length at most: the length is only a hint.
    static constexpr std::size_t kMaxReservedBytes = 8u << 20;

    /// Creates, configures and starts a downloader on the main thread (waiting for it there).
    static ns::Ref<ZWWebImageDownloader> downloaderWithURL(
        const ns::Ref<ns::URL>& url, const std::shared_ptr<ZWWebImageDownloaderDelegate>& delegate,
        const ns::Id& userInfo = nullptr, bool lowPriority = false);
    /// A downloader set up but not started (tests feed its connection callbacks themselves).
    static ns::Ref<ZWWebImageDownloader> create(const ns::Ref<ns::URL>& url,
                                                const std::shared_ptr<ZWWebImageDownloaderDelegate>& delegate,
                                                const ns::Id& userInfo = nullptr, bool lowPriority = false);
    static void setMaxConcurrentDownloads(unsigned) {}
    /// The picture of the first bytes of `expected`, full size with the decoded rows at the top, at the
    /// scale of `key`; nil while nothing can be shown, once complete, or past the size limits. `width`
    /// and `height` keep the size read from the header between calls.
    static ns::Ref<ui::Image> partialImage(const ns::Ref<ns::Data>& data, int64_t expected, std::size_t& width,
                                           std::size_t& height, const std::string& key);

    void start();
    void cancel();

    const ns::Ref<ns::URL>& url() const { return url_; }
    /// Null once the delegate has gone (it is not kept).
    std::shared_ptr<ZWWebImageDownloaderDelegate> delegate() const { return delegate_.lock(); }
    const ns::Ref<ns::URLConnection>& connection() const { return connection_; }
    const ns::Ref<ns::MutableData>& imageData() const { return imageData_; }
    const ns::Id& userInfo() const { return userInfo_; }
    bool lowPriority() const { return lowPriority_; }
    void setLowPriority(bool low) { lowPriority_ = low; }
    bool progressive() const { return progressive_; }
    void setProgressive(bool progressive) { progressive_ = progressive; }
    int64_t expectedSize() const { return expectedSize_; }

    // Connection callbacks (main thread); tests feed them directly.
    void didReceiveResponse(ns::URLConnection&, const ns::Ref<ns::URLResponse>& response) override;
    void didReceiveData(ns::URLConnection&, const ns::Ref<ns::Data>& data) override;
    void didFinishLoading(ns::URLConnection&) override;
    void didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>& error) override;

    void imageDecoderDidFinishDecodingImage(ZWWebImageDecoder&, const ns::Ref<ui::Image>& image,
                                            const ns::Ref<ns::Dictionary>& userInfo) override;

    ZWWebImageDownloader() = default;
    std::string className() const override { return "ZWWebImageDownloader"; }

  private:
    void decode(const ns::Ref<ui::Image>& image, bool partial);
    void postStop();

    ns::Ref<ns::URL> url_;
    // Not kept: the delegate (the manager) owns its downloaders, and a load that never ends would keep it.
    std::weak_ptr<ZWWebImageDownloaderDelegate> delegate_;
    ns::Ref<ns::URLConnection> connection_;
    ns::Ref<ns::MutableData> imageData_;
    ns::Id userInfo_;
    bool lowPriority_ = false;
    bool progressive_ = false;
    bool cancelled_ = false;
    int64_t expectedSize_ = 0;
    std::size_t width_ = 0, height_ = 0;
    uint64_t issued_ = 0;     // decode work handed out
    uint64_t delivered_ = 0;  // the newest answer given to the delegate
};
