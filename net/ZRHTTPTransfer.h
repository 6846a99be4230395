// One run of a ZRHTTPRequest, from its start to its finish or failure: the read stream and its
// connection, the response reader, the status timer with its time-out, the redirects followed and the
// retries made, the part of a download already on disk, the bytes counted for progress and whether the
// answer came from the cache. The request makes one when it starts (and again when it is started
// after an end) and keeps its settings and callbacks; what a run found stays readable through the
// request's accessors until the next start. Lives on the request's thread (the network thread, or the
// caller's for a synchronous run) under the request's cancelledLock; the stream's events and the
// timer come on that thread. See docs/request-lifecycle.md.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "net/ZRConnectionRecord.h"
#include "net/ZRResponseReader.h"
#include "platform/cfnet/ReadStream.h"
#include "platform/ns/Error.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ns/URL.h"

class ZRHTTPRequest;

class ZRHTTPTransfer : public std::enable_shared_from_this<ZRHTTPTransfer> {
  public:
    /// `request` owns the transfer and outlives it.
    ZRHTTPTransfer(ZRHTTPRequest& request, bool waitToInflate);
    ZRHTTPTransfer(const ZRHTTPTransfer&) = delete;
    ZRHTTPTransfer& operator=(const ZRHTTPTransfer&) = delete;

    const ZRResponseReader& response() const { return response_; }
    ZRResponseReader& response() { return response_; }
    int redirectCount() const { return redirectCount_; }
    int retryCount() const { return retryCount_; }
    int authenticationNeeded() const { return authenticationNeeded_; }
    uint64_t partialDownloadSize() const { return partialDownloadSize_; }
    uint64_t totalBytesSent() const { return totalBytesSent_; }
    uint64_t uploadBufferSize() const { return uploadBufferSize_; }
    bool didUseCachedResponse() const { return didUseCachedResponse_; }
    bool connectionCanBeReused() const { return connectionCanBeReused_; }
    int connectionID() const { return connectionInfo_ ? connectionInfo_->id : 0; }
    /// Whether the run has ended (finished or failed); the next start makes a new transfer.
    bool hasEnded() const { return ended_; }

  private:
    friend class ZRHTTPRequest;

    // The stream (ZRHTTPTransfer.cpp).
    /// Opens the read stream for the request's message, on a pooled connection when it may.
    void startRequest();
    void scheduleReadStream();
    void unscheduleReadStream();
    /// On the main thread: hides the activity indicator once no stream was scheduled for the delay.
    static void hideNetworkActivityIndicatorWhenIdle();
    static constexpr double kIndicatorHideDelay = 0.5;
    void destroyReadStream();
    void setStatusTimer(ns::Ref<ns::Timer> timer);
    void updateStatus();
    void checkRequestStatus();
    bool shouldTimeOut() const;
    void performThrottling();
    void handleNetworkEvent(cfnet::StreamEventType type);
    void handleStreamError();
    bool retryUsingNewConnection();
    /// The connection is free again and may be reused until the server's time-out. Under the pool lock.
    void releaseConnection();
    /// Takes the connection out of the pool (a failure: it is of no use to anyone). Under the pool lock.
    void dropConnection();
    void updatePartialDownloadSize();

    // The answer (ZRHTTPTransferReading.cpp).
    /// The head has arrived: status, cookies, length, reuse, challenge or redirect; the owner is told.
    void readResponseHeaders();
    void rememberCredentialsSentUnasked();
    /// Whether the answer redirects; when it does, the request is rewritten for the new address.
    bool willRedirect();
    /// Reads what the stream has into memory, a file or the owner, inflating when asked.
    void handleBytesAvailable();
    /// Whether the owner takes the body piece by piece (the data block, or a delegate that answers
    /// the data selector).
    bool ownerTakesData();
    /// The stream ended: files are closed and moved, the cache stores, the owner hears once.
    void handleStreamComplete();
    ns::Ref<ns::Error> placeDownloadedFile();
    /// Closes the download's files and deletes them (the received part stays when resuming is allowed).
    void discardDownloadFiles();
    /// Takes the answer from the cache (for the main request when there is one) and finishes.
    void useDataFromCache();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void removeUploadProgressSoFar();
    void resetProgressAtStart();
    void noteResponseLength();

    ZRHTTPRequest& req_;
    ZRResponseReader response_;
    ns::Ref<cfnet::ReadStream> readStream_;
    ns::Ref<ns::InputStream> postBodyReadStream_;
    bool readStreamIsScheduled_ = false;
    ns::Ref<ns::RunLoop> streamRunLoop_;
    ns::Ref<ns::Timer> statusTimer_;
    std::optional<double> lastActivityTime_;  // ns::Clock seconds
    std::shared_ptr<ZRConnectionRecord> connectionInfo_;
    bool connectionCanBeReused_ = false;
    ns::Ref<ns::URL> redirectURL_;
    bool needsRedirect_ = false;
    /// The owner was asked (to confirm a redirect, or for credentials) and has not answered: the
    /// answer has ended (`complete`), the request has not, and a cancel still ends it.
    bool awaitingOwnersAnswer_ = false;
    int redirectCount_ = 0;
    bool crossOriginRedirect_ = false;
    bool rebuildCookieHeader_ = false;  // credentials are not presented unasked to a new origin
    int retryCount_ = 0;
    bool willRetryRequest_ = false;
    int authenticationNeeded_ = 0;
    uint64_t partialDownloadSize_ = 0;
    uint64_t totalBytesSent_ = 0, lastBytesSent_ = 0;
    uint64_t uploadBufferSize_ = 0;
    bool uploadSizeCounted_ = false;  // the body is in the expected upload total
    bool didUseCachedResponse_ = false;
    bool updatedProgress_ = false;
    bool ended_ = false;
    struct DataAnswer {
        unsigned generation;  // the request's delegateGeneration_ when asked
        bool answers;
    };
    std::optional<DataAnswer> dataAnswer_;
};
