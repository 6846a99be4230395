// A queue of requests that reports to one delegate for all of them: each request's start, headers,
// redirect, finish and failure through selectors it is given, the end of the whole queue, and the
// summed upload and download progress. It starts suspended; go() runs it. By default one failure
// cancels the rest. Its callbacks arrive on the main thread; progress counters are atomic because
// sizes may be reported from the network thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/ZRHTTPRequest.h"
#include "platform/ns/OperationQueue.h"

class ZRNetworkQueue : public ns::OperationQueue, public ZRHTTPRequestDelegate, public ZRProgressDelegate {
  public:
    static ns::Ref<ZRNetworkQueue> queue();
    ZRNetworkQueue();
    ~ZRNetworkQueue() override;

    void go() { setSuspended(false); }
    void reset();
    void cancelAllOperations() override;
    /// Raises "AttemptToAddInvalidRequest" for anything but a ZRHTTPRequest.
    void addOperation(const ns::Ref<ns::Operation>& op) override;
    void addHEADOperation(const ns::Ref<ns::Operation>& op);
    ns::Ref<ZRNetworkQueue> copyQueue() const;

    // The queue's own delegate; the selectors are sent to it with the request (the queue-end
    // selector with the queue as argument and no request).
    std::shared_ptr<ZRHTTPRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ZRHTTPRequestDelegate>& d) { delegate_ = d; }
    ns::Selector requestDidStartSelector, requestDidReceiveResponseHeadersSelector, requestWillRedirectSelector,
        requestDidFinishSelector, requestDidFailSelector, queueDidFinishSelector;
    std::shared_ptr<ZRProgressDelegate> uploadProgressDelegate() const { return uploadProgressDelegate_.lock(); }
    void setUploadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d);
    std::shared_ptr<ZRProgressDelegate> downloadProgressDelegate() const { return downloadProgressDelegate_.lock(); }
    void setDownloadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d);
    bool shouldCancelAllRequestsOnFailure = true;
    bool showAccurateProgress = false;
    ns::Ref<ns::Dictionary> userInfo;

    int requestsCount() const { return requestsCount_.load(); }
    uint64_t bytesUploadedSoFar() const { return bytesUploadedSoFar_.load(); }
    uint64_t totalBytesToUpload() const { return totalBytesToUpload_.load(); }
    uint64_t bytesDownloadedSoFar() const { return bytesDownloadedSoFar_.load(); }
    uint64_t totalBytesToDownload() const { return totalBytesToDownload_.load(); }

    // What requests send to their queue.
    bool respondsToSelector(const ns::Selector& selector) const override;
    void performSelector(const ns::Selector& selector, const ns::Ref<ZRHTTPRequest>& request,
                         const ns::Id& argument) override;
    bool respondsToProgressSelector(const ns::Selector& selector) const override;
    void requestDidReceiveBytes(const ns::Ref<ZRHTTPRequest>& request, int64_t bytes) override;
    void requestDidSendBytes(const ns::Ref<ZRHTTPRequest>& request, int64_t bytes) override;
    void requestIncrementDownloadSizeBy(const ns::Ref<ZRHTTPRequest>& request, int64_t amount) override;
    void requestIncrementUploadSizeBy(const ns::Ref<ZRHTTPRequest>& request, int64_t amount) override;

  private:
    std::shared_ptr<ZRNetworkQueue> selfRef();
    void send(const ns::Selector& selector, const ns::Ref<ZRHTTPRequest>& request, const ns::Id& argument);
    void requestEnded(const ns::Ref<ZRHTTPRequest>& request, bool failed);

    std::weak_ptr<ZRHTTPRequestDelegate> delegate_;
    std::weak_ptr<ZRProgressDelegate> uploadProgressDelegate_, downloadProgressDelegate_;
    std::atomic<int> requestsCount_{0};
    std::atomic<uint64_t> bytesUploadedSoFar_{0}, totalBytesToUpload_{0}, bytesDownloadedSoFar_{0},
        totalBytesToDownload_{0};
};
