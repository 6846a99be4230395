/*
 * Carries one image load from connection to delegate. start() opens the connection, whose
 * callbacks gather bytes in imageData_; a partial or finished picture then goes through decode()
 * to the shared decoder, which answers in imageDecoderDidFinishDecodingImage. Two fields guard
 * this path: a null connection_ means no load is running, so the stop notification is posted once,
 * and cancelled_ silences callbacks that are still to come. The decoder's user info carries a
 * sequence number that lets late partial answers be told from new ones.
 */
#include "images/ZWWebImageDownloader.h"

#include "images/ForceDecode.h"
#include "platform/cg/ImageSource.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"

ns::Ref<ZWWebImageDownloader> ZWWebImageDownloader::downloaderWithURL(
    const ns::Ref<ns::URL>& url, const std::shared_ptr<ZWWebImageDownloaderDelegate>& delegate, const ns::Id& userInfo,
    bool lowPriority) {
    // No network-activity indicator exists here to register for the notifications.
    auto downloader = create(url, delegate, userInfo, lowPriority);
    // Waits for start() to return, so a load that cannot be opened reports its failure to the
    // delegate before the caller has the returned downloader.
    ns::performOnMainThread([downloader] { downloader->start(); }, true);
    return downloader;
}

ns::Ref<ZWWebImageDownloader> ZWWebImageDownloader::create(
    const ns::Ref<ns::URL>& url, const std::shared_ptr<ZWWebImageDownloaderDelegate>& delegate, const ns::Id& userInfo,
    bool lowPriority) {
    auto downloader = std::make_shared<ZWWebImageDownloader>();
    downloader->url_ = url;
    downloader->delegate_ = delegate;
    downloader->userInfo_ = userInfo;
    downloader->lowPriority_ = lowPriority;
    return downloader;
}

void ZWWebImageDownloader::start() {
    auto request =
        ns::URLRequest::requestWithURL(url_, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
    auto me = std::static_pointer_cast<ZWWebImageDownloader>(self());
    // A null URL or request leaves connection_ null: the delegate gets a failure with a null
    // error, and neither a start nor a stop is posted.
    if (url_ && request) connection_ = std::make_shared<ns::URLConnection>(request, me);
    if (!connection_) {
        if (auto d = delegate_.lock()) d->imageDownloaderDidFailWithError(*this, nullptr);
        return;
    }
    // The priority is read only here, so setLowPriority() has no effect on a load already
    // scheduled.
    connection_->scheduleInRunLoop(ns::RunLoop::current(),
                                   lowPriority_ ? ns::kDefaultRunLoopMode : ns::kRunLoopCommonModes);
    connection_->start();
    ns::NotificationCenter::defaultCenter()->postNotification(kZWWebImageDownloadStartNotification);
}

void ZWWebImageDownloader::postStop() {
    ns::NotificationCenter::defaultCenter()->postNotification(kZWWebImageDownloadStopNotification);
}

void ZWWebImageDownloader::cancel() {
    // Set even when no connection is left: the load may be over while its decode is still running,
    // and that answer must be dropped too.
    cancelled_ = true;
    if (!connection_) return;
    connection_->cancel();
    connection_ = nullptr;
    postStop();
}

void ZWWebImageDownloader::didReceiveResponse(ns::URLConnection&, const ns::Ref<ns::URLResponse>& response) {
    if (cancelled_) return;
    auto http = ns::asRef<ns::HTTPURLResponse>(response);
    // A status of 404 fails here with 404 as the error code, while 399 or a response that is not
    // HTTP goes on to be read.
    if (http && http->statusCode() >= 400) {
        if (connection_) connection_->cancel();
        // Cleared before the delegate hears of it: a cancel from its callback finds the load already
        // stopped and posts no second stop.
        connection_ = nullptr;
        imageData_ = nullptr;
        postStop();
        // The delegate may drop its last reference to this downloader inside the callback; this
        // one keeps it alive until the call returns.
        auto keep = std::static_pointer_cast<ZWWebImageDownloader>(self());
        if (auto d = delegate_.lock())
            d->imageDownloaderDidFailWithError(*this, ns::Error::make(ns::kURLErrorDomain, http->statusCode()));
        return;
    }
    int64_t expected = response ? response->expectedContentLength() : 0;
    // An unknown length, reported as a negative number, becomes 0, which also turns partial images
    // off for this load.
    expectedSize_ = expected > 0 ? expected : 0;
    imageData_ = ns::MutableData::make();
    // An announced 20 MiB reserves only 8 MiB; the buffer grows past that as bytes really arrive.
    imageData_->mutableVector().reserve(std::min<std::size_t>(std::size_t(expectedSize_), kMaxReservedBytes));
}

void ZWWebImageDownloader::didReceiveData(ns::URLConnection&, const ns::Ref<ns::Data>& data) {
    if (cancelled_ || !data) return;
    if (!imageData_) imageData_ = ns::MutableData::make();
    imageData_->appendData(*data);
    auto d = delegate_.lock();
    if (!progressive_ || expectedSize_ <= 0 || !d || !d->wantsPartialImages()) return;
    if (auto image = partialImage(imageData_, expectedSize_, width_, height_, url_->absoluteString()))
        decode(image, true);
}

ns::Ref<ui::Image> ZWWebImageDownloader::partialImage(const ns::Ref<ns::Data>& data, int64_t expected,
                                                      std::size_t& width, std::size_t& height, const std::string& key) {
    if (!data || expected <= 0) return nullptr;
    std::size_t received = data->length();
    auto source = cg::ImageSource::createIncremental();
    // The source is new on each call, so it is given all the bytes received so far, not just the
    // latest chunk.
    source->updateData(data, int64_t(received) == expected);
    if (width == 0 && height == 0) {
        if (auto properties = source->propertiesAtIndex(0)) {
            width = properties->pixelWidth;
            height = properties->pixelHeight;
        }
    }
    // With 1000 bytes expected, 400 can give a partial but 1000 gives none: the complete picture
    // comes from didFinishLoading.
    if (width == 0 || height == 0 || int64_t(received) >= expected) return nullptr;
    if (!cg::acceptableImageSize(width, height)) return nullptr;  // a lie about the size: refuse before allocating
    auto partial = source->createImageAtIndex(0);
    if (!partial) return nullptr;
    // The decoded rows are the top of the picture: drawing the partial image over the whole bitmap
    // keeps them there (a bitmap's origin is at its bottom-left).
    auto ctx = cg::Context::createBitmap(nullptr, width, height, 8, width * 4, cg::ColorSpace::deviceRGB(),
                                         uint32_t(cg::AlphaInfo::PremultipliedFirst));
    if (!ctx) return nullptr;
    ctx->drawImage(cg::Rect(0, 0, double(width), double(height)), partial);
    return scaledImageForKey(key, ui::Image::imageWithCGImage(ctx->createImage()));
}

void ZWWebImageDownloader::decode(const ns::Ref<ui::Image>& image, bool partial) {
    auto info = ns::MutableDictionary::dictionary();
    if (partial) info->setObject(ns::String::make("partial"), "type");
    // Numbers start at 1, above the initial delivered_ of 0, so the first partial is not taken for
    // stale.
    info->setObject(ns::Number::numberWithUnsignedLongLong(++issued_), "sequence");
    auto me = std::static_pointer_cast<ZWWebImageDownloader>(self());
    ZWWebImageDecoder::sharedImageDecoder()->decodeImage(image, me, info);
}

void ZWWebImageDownloader::didFinishLoading(ns::URLConnection&) {
    if (cancelled_) return;
    connection_ = nullptr;
    postStop();
    auto d = delegate_.lock();
    if (!d) return;
    d->imageDownloaderDidFinish(*this);
    // The delegate may have cancelled from the callback just above.
    if (cancelled_) return;
    ns::Ref<ui::Image> image;
    if (imageData_) image = scaledImageForKey(url_->absoluteString(), imageData_);
    // Runs even with a null image, so the delegate still gets its final answer.
    decode(image, false);
}

void ZWWebImageDownloader::didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>& error) {
    if (cancelled_) return;
    connection_ = nullptr;  // as for a refusal: the load has ended before the delegate is told
    imageData_ = nullptr;
    postStop();
    auto keep = std::static_pointer_cast<ZWWebImageDownloader>(self());
    if (auto d = delegate_.lock()) d->imageDownloaderDidFailWithError(*this, error);
}

void ZWWebImageDownloader::imageDecoderDidFinishDecodingImage(ZWWebImageDecoder&, const ns::Ref<ui::Image>& image,
                                                              const ns::Ref<ns::Dictionary>& userInfo) {
    auto d = delegate_.lock();
    if (cancelled_ || !d) return;
    uint64_t sequence = uint64_t(ns::longLongValue(userInfo ? (*userInfo)["sequence"] : nullptr));
    bool partial = userInfo && ns::stringValue((*userInfo)["type"]) == std::optional<std::string>("partial");
    // Decodes finish in any order: a partial older than what the delegate already has is stale.
    if (partial && sequence <= delivered_) return;
    // If partials 1 and 2 and the final 3 are issued and 3 is answered first, this becomes 3 and
    // both partials are dropped. The final image is never tested against it.
    delivered_ = std::max(delivered_, sequence);
    if (partial)
        d->imageDownloaderDidUpdatePartialImage(*this, image);
    else
        d->imageDownloaderDidFinishWithImage(*this, image);
}
