// Progress reporting: bytes sent and received, and the expected totals, to the upload and download
// progress delegates, the request's queue and the owner's blocks. Reports are computed on the
// request's thread and delivered on the main thread, where the target is read from its field again
// (a delegate cleared meanwhile gets nothing).
#include <algorithm>
#include <string_view>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"

using zrshared::state;

namespace {

float ratio(uint64_t progress, uint64_t total) {
    // An empty body is complete, not 0 of 0.
    if (total == 0) return 1.0f;
    double r = static_cast<double>(progress) / static_cast<double>(total);
    return static_cast<float>(std::clamp(r, 0.0, 1.0));
}

}  // namespace

void ZRHTTPRequest::setUploadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    uploadProgressDelegate_ = d;
}

void ZRHTTPRequest::setDownloadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    downloadProgressDelegate_ = d;
}

void ZRHTTPRequest::updateProgressIndicator(const std::shared_ptr<ZRProgressDelegate>& indicator, uint64_t progress,
                                            uint64_t total) {
    if (!indicator) return;
    float value = ratio(progress, total);
    std::weak_ptr<ZRProgressDelegate> weak = indicator;
    ns::performOnMainThread(
        [weak, value] {
            auto target = weak.lock();
            if (!target || !target->respondsToProgressSelector("setProgress:")) return;
            std::lock_guard<std::recursive_mutex> g(state().progressLock);
            target->setProgress(value);
        },
        ns::Thread::isMainThread());
}

// `selector` is a literal: no string is made for a report nobody takes.
void ZRHTTPRequest::sendProgress(ProgressTarget which, const char* selector, int64_t amount) {
    auto me = self();
    auto read = [](ZRHTTPRequest& r, ProgressTarget t) -> std::shared_ptr<ZRProgressDelegate> {
        std::lock_guard<std::recursive_mutex> g(r.cancelledLock_);
        switch (t) {
            case ProgressTarget::Queue:
                return std::dynamic_pointer_cast<ZRProgressDelegate>(r.queue_);
            case ProgressTarget::Upload:
                return r.uploadProgressDelegate_.lock();
            case ProgressTarget::Download:
                return r.downloadProgressDelegate_.lock();
        }
        return nullptr;
    };
    auto now = read(*this, which);
    if (!now || !now->respondsToProgressSelector(selector)) return;
    ns::performOnMainThread(
        [me, which, selector, amount, read] {
            auto target = read(*me, which);  // read again: the owner may have cleared it meanwhile
            if (!target || !target->respondsToProgressSelector(selector)) return;
            std::string_view name = selector;
            if (name == "request:didReceiveBytes:") {
                target->requestDidReceiveBytes(me, amount);
            } else if (name == "request:didSendBytes:") {
                target->requestDidSendBytes(me, amount);
            } else if (name == "request:incrementDownloadSizeBy:") {
                target->requestIncrementDownloadSizeBy(me, amount);
            } else if (name == "request:incrementUploadSizeBy:") {
                target->requestIncrementUploadSizeBy(me, amount);
            }
        },
        ns::Thread::isMainThread());
}

template <typename BlockType, typename... Args>
void ZRHTTPRequest::callBlockOnMainThread(BlockType ZRHTTPRequest::*field, Args... args) {
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        if (!(this->*field)) return;  // nobody to tell: no hop to the main thread
    }
    auto me = self();
    ns::performOnMainThread(
        [me, field, args...] {
            BlockType block;
            {
                std::lock_guard<std::recursive_mutex> g(me->cancelledLock_);
                block = (*me).*field;
            }
            if (block) block(args...);  // outside the lock: the block may call the request
        },
        ns::Thread::isMainThread());
}

void ZRHTTPRequest::setIndicator(ProgressTarget which, uint64_t progress, uint64_t total) {
    float value = ratio(progress, total);
    auto me = self();
    {
        // Nobody to tell: no hop to the main thread.
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        if ((which == ProgressTarget::Upload ? uploadProgressDelegate_ : downloadProgressDelegate_).expired()) return;
    }
    // The indicator is read from its field again when the report runs.
    ns::performOnMainThread(
        [me, which, value] {
            std::shared_ptr<ZRProgressDelegate> target;
            {
                std::lock_guard<std::recursive_mutex> g(me->cancelledLock_);
                target = which == ProgressTarget::Upload ? me->uploadProgressDelegate_.lock()
                                                         : me->downloadProgressDelegate_.lock();
            }
            if (!target || !target->respondsToProgressSelector("setProgress:")) return;
            std::lock_guard<std::recursive_mutex> g(state().progressLock);
            target->setProgress(value);
        },
        ns::Thread::isMainThread());
}

void ZRHTTPRequest::updateProgressIndicators() {
    if (hasMainRequest_) return;
    if (showAccurateProgress_ || (complete_.load() && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void ZRHTTPRequest::updateUploadProgress() {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (cancelled_.load() || totalBytesSent_ == 0) return;
    if (uploadBufferSize_ == 0 && totalBytesSent_ != body_.postLength) {
        uploadBufferSize_ = totalBytesSent_;
        incrementUploadSizeBy(-static_cast<int64_t>(uploadBufferSize_));
    }
    int64_t amount;
    if (showAccurateProgress_) {
        if (totalBytesSent_ != body_.postLength && lastBytesSent_ == 0) return;
        amount = static_cast<int64_t>(totalBytesSent_) - static_cast<int64_t>(lastBytesSent_);
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    sendProgress(ProgressTarget::Queue, "request:didSendBytes:", amount);
    sendProgress(ProgressTarget::Upload, "request:didSendBytes:", amount);
    // Never below zero: after a retry fewer bytes may have gone out than the buffer held.
    uint64_t sent = totalBytesSent_ > uploadBufferSize_ ? totalBytesSent_ - uploadBufferSize_ : 0;
    uint64_t total = body_.postLength > uploadBufferSize_ ? body_.postLength - uploadBufferSize_ : 0;
    setIndicator(ProgressTarget::Upload, sent, total);
    callBlockOnMainThread(&ZRHTTPRequest::bytesSentBlock_, amount, body_.postLength);
}

void ZRHTTPRequest::updateDownloadProgress() {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (!response_.hasHeaders() || needsRedirect_ || authenticationNeeded_ ||
        (!response_.contentLength() && !complete_.load()))
        return;
    uint64_t soFar = response_.totalBytesRead() + partialDownloadSize_;
    int64_t amount;
    if (showAccurateProgress_ && response_.contentLength()) {
        amount = static_cast<int64_t>(soFar) - static_cast<int64_t>(response_.lastBytesRead());
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    sendProgress(ProgressTarget::Queue, "request:didReceiveBytes:", amount);
    sendProgress(ProgressTarget::Download, "request:didReceiveBytes:", amount);
    uint64_t total = response_.contentLength() + partialDownloadSize_;
    setIndicator(ProgressTarget::Download, soFar, total);
    callBlockOnMainThread(&ZRHTTPRequest::bytesReceivedBlock_, amount, total);
    response_.setLastBytesRead(soFar);
}

void ZRHTTPRequest::incrementDownloadSizeBy(int64_t amount) {
    sendProgress(ProgressTarget::Queue, "request:incrementDownloadSizeBy:", amount);
    sendProgress(ProgressTarget::Download, "request:incrementDownloadSizeBy:", amount);
    callBlockOnMainThread(&ZRHTTPRequest::downloadSizeIncrementedBlock_, amount);
}

void ZRHTTPRequest::incrementUploadSizeBy(int64_t amount) {
    sendProgress(ProgressTarget::Queue, "request:incrementUploadSizeBy:", amount);
    sendProgress(ProgressTarget::Upload, "request:incrementUploadSizeBy:", amount);
    callBlockOnMainThread(&ZRHTTPRequest::uploadSizeIncrementedBlock_, amount);
}

void ZRHTTPRequest::removeUploadProgressSoFar() {
    int64_t amount = -static_cast<int64_t>(totalBytesSent_);
    sendProgress(ProgressTarget::Queue, "request:didSendBytes:", amount);
    sendProgress(ProgressTarget::Upload, "request:didSendBytes:", amount);
    setIndicator(ProgressTarget::Upload, 0, body_.postLength);
    callBlockOnMainThread(&ZRHTTPRequest::bytesSentBlock_, amount, body_.postLength);
    // The new transmission counts from zero, so that its first report is not negative.
    totalBytesSent_ = 0;
}

void ZRHTTPRequest::resetProgressAtStart() {
    if (hasMainRequest_) return;
    if (shouldResetUploadProgress_) {
        incrementUploadSizeBy(showAccurateProgress_ ? static_cast<int64_t>(body_.postLength) : 1);
        setIndicator(ProgressTarget::Upload, 0, 1);
    }
    if (shouldResetDownloadProgress_ && !partialDownloadSize_) setIndicator(ProgressTarget::Download, 0, 1);
}

// The expected size of an answer that is not a redirect. A HEAD request made for a main request
// gives the size to it. Sizes are counted only when this request shows accurate progress and resets
// its download progress (a queue that sent a HEAD request first clears the main request's reset, so
// the size is counted once).
void ZRHTTPRequest::noteResponseLength() {
    auto mainRequest = mainRequest_.lock();
    ZRHTTPRequest& keeper = mainRequest ? *mainRequest : *this;
    // A challenge's body is not what will be downloaded: the answer to the credentials counts instead.
    bool counts = showAccurateProgress_ && shouldResetDownloadProgress_ && !authenticationNeeded_;
    auto length = response_.declaredContentLength();
    if (length) {
        // A HEAD answer of 20 bytes to a request that accepts gzip is the length of an empty
        // compressed body, not of the download: that one is counted as a single step instead.
        if (mainRequest && settings_.allowCompressedResponse && *length == 20 && counts) {
            keeper.showAccurateProgress_ = false;
            keeper.incrementDownloadSizeBy(1);
            return;
        }
        keeper.response_.setContentLength(*length);
        if (counts) keeper.incrementDownloadSizeBy(static_cast<int64_t>(*length + keeper.partialDownloadSize_));
    } else if (counts) {
        keeper.showAccurateProgress_ = false;
        keeper.incrementDownloadSizeBy(1);
    }
}
