// A run's stream: opening it on a pooled connection with its secure-transport and proxy settings,
// scheduling it (and the activity indicator), the status timer with its time-out and retry,
// throttling, stream events and errors with their one retry on a fresh connection. Runs on the
// request's thread under its cancelledLock; the pool is class-wide under its own lock.
#include "net/ZRHTTPTransfer.h"

#include <algorithm>

#include "net/ZRBandwidthThrottle.h"
#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/cfnet/ProxySettings.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/Clock.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/system/Application.h"

using zrshared::state;

ZRHTTPTransfer::ZRHTTPTransfer(ZRHTTPRequest& request, bool waitToInflate) : req_(request) {
    response_.setShouldWaitToInflateCompressedResponses(waitToInflate);
}

void ZRHTTPTransfer::startRequest() {
    auto me = req_.self();
    std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
    if (req_.cancelled_.load()) return;
    streamRunLoop_ = ns::RunLoop::current();
    awaitingOwnersAnswer_ = false;
    req_.requestStarted();
    response_.resetForStart(!req_.downloadDestinationPath_);
    req_.complete_.store(false);
    if (redirectCount_ == 0) req_.originalURL_ = req_.url_;
    if (lastBytesSent_ > 0) removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    readStreamIsScheduled_ = false;

    // Neither the body nor the stream keeps its request or its run alive.
    std::weak_ptr<ZRHTTPRequest> weak = me;
    std::weak_ptr<ZRHTTPTransfer> weakRun = shared_from_this();
    auto body = req_.body_.bodyStream([weak, weakRun] {
        auto r = weak.lock();
        if (auto run = weakRun.lock(); r && run) run->performThrottling();
    });
    postBodyReadStream_ = body;
    auto stream = body ? cfnet::ReadStream::createForStreamedHTTPRequest(req_.request_, body)
                       : cfnet::ReadStream::createForHTTPRequest(req_.request_);
    if (!stream) {
        req_.failWithError(ns::Error::withDescription(
            kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType, "Unable to create read stream"));
        return;
    }
    readStream_ = stream;

    std::string scheme = zrshared::lower(req_.url_->scheme().value_or(""));
    if (scheme == "https") {
        cfnet::SSLSettings ssl;
        if (!req_.settings_.validatesSecureCertificate) {
            ssl.allowsExpiredCertificates = true;
            ssl.allowsAnyRoot = true;
            ssl.validatesCertificateChain = false;
            ssl.peerName = std::string();
        }
        if (req_.settings_.clientCertificateIdentity) {
            ssl = cfnet::SSLSettings{};
            ssl.identity = req_.settings_.clientCertificateIdentity;
            ssl.certificates = req_.settings_.clientCertificates;
        }
        stream->setSSLSettings(ssl);
    }
    if (req_.settings_.proxyHost && req_.settings_.proxyPort) {
        cfnet::ProxyConfiguration proxy;
        // A proxy named without a type is an HTTP proxy, and the request says so.
        if (!req_.settings_.proxyType) req_.settings_.proxyType = cfnet::kProxyTypeHTTP;
        if (*req_.settings_.proxyType == cfnet::kProxyTypeSOCKS) {
            proxy.kind = cfnet::ProxyConfiguration::Kind::SOCKS;
        } else {
            proxy.kind =
                scheme == "https" ? cfnet::ProxyConfiguration::Kind::HTTPS : cfnet::ProxyConfiguration::Kind::HTTP;
        }
        proxy.host = *req_.settings_.proxyHost;
        proxy.port = req_.settings_.proxyPort;
        stream->setProxy(proxy);
    }

    // The connection pool.
    req_.expirePersistentConnections();
    ns::Ref<cfnet::ReadStream> oldStream;
    {
        std::lock_guard<std::recursive_mutex> pool(state().poolLock);
        auto host = req_.url_->host();
        if (!host || host->empty() || !req_.url_->scheme()) {
            connectionInfo_.reset();
            req_.settings_.shouldAttemptPersistentConnection = false;
        }
        stream->setAttemptPersistentConnection(req_.settings_.shouldAttemptPersistentConnection);
        if (req_.settings_.shouldAttemptPersistentConnection) {
            int port = req_.url_->port().value_or(0);
            auto& records = state().pool;
            if (connectionInfo_) {
                auto& r = *connectionInfo_;
                bool expired = r.expires && *r.expires < zrshared::wallNow();
                if (expired) records.erase(std::remove(records.begin(), records.end(), connectionInfo_), records.end());
                if (r.host != *host || r.scheme != *req_.url_->scheme() || r.port != port || expired || r.request) {
                    connectionInfo_.reset();
                }
            }
            if (!connectionInfo_) {
                for (const auto& r : records) {
                    if (!r->request && r->host == *host && r->scheme == *req_.url_->scheme() && r->port == port) {
                        connectionInfo_ = r;
                    }
                }
            }
            if (connectionInfo_) oldStream = connectionInfo_->stream;
            if (!connectionInfo_) {
                auto r = std::make_shared<ZRConnectionRecord>();
                r->id = ++state().nextConnectionID;
                r->host = *host;
                r->port = port;
                r->scheme = *req_.url_->scheme();
                records.push_back(r);
                connectionInfo_ = r;
            }
            if (!req_.requestID_) req_.requestID_ = ++state().nextRequestID;
            connectionInfo_->request = req_.requestID_;
            connectionInfo_->stream = stream;
            stream->setStreamID(connectionInfo_->id);
        }
    }

    // While throttling holds reading back until a wake-up time still ahead, the throttling check schedules it later.
    if (!ZRBandwidthThrottle::shouldHoldBackReading().value_or(false)) scheduleReadStream();
    bool ok = stream->setClient(
        cfnet::kStreamEventHasBytesAvailable | cfnet::kStreamEventErrorOccurred | cfnet::kStreamEventEndEncountered,
        [weak, weakRun](cfnet::ReadStream&, cfnet::StreamEventType type) {
            auto r = weak.lock();
            if (auto run = weakRun.lock(); r && run) run->handleNetworkEvent(type);
        });
    ok = ok && stream->open();
    if (oldStream && oldStream != stream) oldStream->close();
    if (!ok) {
        connectionCanBeReused_ = false;
        // A client identity that cannot be sent: the stream says why, as a secure-transport failure.
        if (cfnet::isSecureTransportError(stream->streamError())) {
            handleStreamError();
            return;
        }
        destroyReadStream();
        req_.failWithError(ns::Error::withDescription(
            kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }
    resetProgressAtStart();
    lastActivityTime_ = ns::Clock::now();
    auto timer = ns::Timer::timerWithTimeInterval(0.25, true, [weak, weakRun](ns::Timer&) {
        auto r = weak.lock();
        if (auto run = weakRun.lock(); r && run) run->updateStatus();
    });
    setStatusTimer(timer);
    ns::RunLoop::current()->addTimer(timer, req_.runLoopMode_);
}

void ZRHTTPTransfer::scheduleReadStream() {
    if (!readStream_ || readStreamIsScheduled_) return;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (state().scheduledStreams++ == 0) state().streamsWork = ns::Activity::begin("requests pending");
        if (state().shouldUpdateIndicator)
            ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    }
    lastActivityTime_ = ns::Clock::now();
    streamRunLoop_ = ns::RunLoop::current();
    readStream_->scheduleWithRunLoop(streamRunLoop_, req_.runLoopMode_);
    readStreamIsScheduled_ = true;
}

void ZRHTTPTransfer::unscheduleReadStream() {
    if (!readStream_ || !readStreamIsScheduled_) return;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (--state().scheduledStreams == 0) state().streamsWork.reset();
        if (state().shouldUpdateIndicator && state().scheduledStreams == 0) {
            // Hidden half a second after the last stream left, unless another one came along. One
            // pending check at a time, armed on the first such moment and moved on to the latest:
            // back-to-back requests add no timer (and no wake-up of the main thread) each.
            state().lastStreamLeftAt = ns::Clock::now();
            if (!state().indicatorHidePending) {
                state().indicatorHidePending = true;
                ns::RunLoop::main()->performAfterDelay(hideNetworkActivityIndicatorWhenIdle, kIndicatorHideDelay,
                                                       {ns::kRunLoopCommonModes}, &state());
            }
        }
    }
    readStream_->unscheduleFromRunLoop(streamRunLoop_, req_.runLoopMode_);
    readStreamIsScheduled_ = false;
}

void ZRHTTPTransfer::hideNetworkActivityIndicatorWhenIdle() {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    if (state().scheduledStreams != 0) {
        state().indicatorHidePending = false;  // the next stream to leave arms it again
        return;
    }
    double left = state().lastStreamLeftAt + kIndicatorHideDelay - ns::Clock::now();
    if (left > 0) {
        ns::RunLoop::main()->performAfterDelay(hideNetworkActivityIndicatorWhenIdle, left, {ns::kRunLoopCommonModes},
                                               &state());
        return;
    }
    state().indicatorHidePending = false;
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}

void ZRHTTPTransfer::destroyReadStream() {
    if (!readStream_) return;
    unscheduleReadStream();
    // A reusable connection's stream stays in its record until the next stream on it opens; one
    // whose answer did not end is stopped now, on its own thread (its connection is of no use).
    if (!connectionCanBeReused_ || readStream_->streamStatus() != cfnet::StreamStatus::AtEnd) readStream_->close();
    readStream_.reset();
}

void ZRHTTPTransfer::setStatusTimer(ns::Ref<ns::Timer> timer) {
    if (statusTimer_ && statusTimer_ != timer) statusTimer_->invalidate();
    statusTimer_ = std::move(timer);
}

void ZRHTTPTransfer::updateStatus() {
    checkRequestStatus();
    if (!req_.inProgress_.load()) setStatusTimer(nullptr);
}

bool ZRHTTPTransfer::shouldTimeOut() const {
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivityTime_ || req_.settings_.timeOutSeconds <= 0)
        return false;
    double idle = ns::Clock::now() - *lastActivityTime_;
    if (idle <= req_.settings_.timeOutSeconds) return false;
    if (req_.body_.postLength == 0 || (uploadBufferSize_ > 0 && totalBytesSent_ > uploadBufferSize_)) return true;
    // The first buffered part of a body has not gone out yet: allow half as long again.
    return idle > req_.settings_.timeOutSeconds * 1.5;
}

void ZRHTTPTransfer::checkRequestStatus() {
    auto me = req_.self();
    std::unique_lock<std::recursive_mutex> lock(req_.cancelledLock_);
    if (req_.cancelled_.load() || req_.complete_.load()) return;
    performThrottling();
    if (shouldTimeOut()) {
        if (req_.settings_.numberOfTimesToRetryOnTimeout > retryCount_) {
            // The stalled try's download file is closed: the next answer opens it again, continuing it
            // only when it answers the range asked for. Left open, the whole new answer went on after
            // the stalled part, and the file held both.
            response_.closeFiles();
            updatePartialDownloadSize();
            if (partialDownloadSize_ && req_.request_) {
                req_.request_->setHeaderField("Range", "bytes=" + std::to_string(partialDownloadSize_) + "-");
            }
            ++retryCount_;
            // The stalled try's connection is of no use: it leaves the pool and its stream closes.
            // Kept, its record stayed claimed by this request, so it never expired and its stream and
            // socket stayed open for good.
            {
                std::lock_guard<std::recursive_mutex> pool(state().poolLock);
                dropConnection();
                connectionInfo_.reset();
            }
            destroyReadStream();
            lock.unlock();
            startRequest();
            return;
        }
        req_.failWithError(zrshared::sharedError(ZRRequestTimedOutErrorType));
        req_.cancelLoad();
        req_.complete_.store(true);
        return;
    }
    if (readStream_) {
        if (req_.body_.postLength) {
            lastBytesSent_ = totalBytesSent_;
            totalBytesSent_ = readStream_->requestBytesWritten();
            if (totalBytesSent_ > lastBytesSent_) lastActivityTime_ = ns::Clock::now();
        }
        updateProgressIndicators();
    }
}

void ZRHTTPTransfer::performThrottling() {
    std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
    // A finished answer's stream (kept while a challenge is answered) is not scheduled again.
    if (!readStream_ || req_.complete_.load()) return;
    ZRBandwidthThrottle::measure();
    auto holdBack = ZRBandwidthThrottle::shouldHoldBackReading();
    if (!holdBack) return;
    if (*holdBack && readStreamIsScheduled_) {
        unscheduleReadStream();
    } else if (!*holdBack && !readStreamIsScheduled_) {
        scheduleReadStream();
    }
}

void ZRHTTPTransfer::handleNetworkEvent(cfnet::StreamEventType type) {
    auto me = req_.self();
    {
        std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
        if (req_.complete_.load() || req_.cancelled_.load()) return;
        switch (type) {
            case cfnet::kStreamEventHasBytesAvailable:
                handleBytesAvailable();
                break;
            case cfnet::kStreamEventEndEncountered:
                handleStreamComplete();
                break;
            case cfnet::kStreamEventErrorOccurred:
                handleStreamError();
                break;
            default:
                break;
        }
        performThrottling();
    }
    if (response_.downloadComplete() && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (response_.downloadComplete() && authenticationNeeded_) {
        req_.attemptToApplyCredentialsAndResume();
    }
}

void ZRHTTPTransfer::handleStreamError() {
    auto streamError = readStream_ ? readStream_->streamError() : nullptr;
    if (req_.error_) {
        req_.cancelLoad();
        return;
    }
    if (cfnet::isConnectionLostError(streamError) && retryUsingNewConnection()) return;
    std::string text = "A connection failure occurred";
    if (cfnet::isSecureTransportError(streamError)) {
        text +=
            ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong "
            "date)";
    }
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(text), ns::str(ns::kLocalizedDescriptionKey));
    if (streamError) info->setObject(streamError, ns::str(ns::kUnderlyingErrorKey));
    req_.cancelLoad();
    req_.failWithError(ns::Error::make(kZRHTTPRequestErrorDomain, ZRConnectionFailureErrorType, info));
    checkRequestStatus();
}

bool ZRHTTPTransfer::retryUsingNewConnection() {
    if (retryCount_ != 0) return false;
    willRetryRequest_ = true;
    req_.cancelLoad();
    willRetryRequest_ = false;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            auto& pool = state().pool;
            pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
        }
        connectionInfo_.reset();
    }
    ++retryCount_;
    startRequest();
    return true;
}

// The connection is free again and may be reused until the server's time-out. Under the pool lock.
void ZRHTTPTransfer::releaseConnection() {
    if (!connectionInfo_) return;
    connectionInfo_->request.reset();
    connectionInfo_->expires = zrshared::wallNow() + req_.settings_.persistentConnectionTimeoutSeconds;
}

void ZRHTTPTransfer::updatePartialDownloadSize() {
    if (!req_.allowResumeForFileDownloads_ || !req_.downloadDestinationPath_ || !req_.temporaryFileDownloadPath_)
        return;
    if (!ns::FileManager::defaultManager()->fileExistsAtPath(*req_.temporaryFileDownloadPath_)) return;
    ns::Ref<ns::Error> e;
    auto size = zrshared::fileSize(*req_.temporaryFileDownloadPath_, &e);
    if (!size) {
        req_.failWithError(zrshared::fileError(
            "Failed to get attributes for file at path '" + *req_.temporaryFileDownloadPath_ + "'", e));
        return;
    }
    partialDownloadSize_ = *size;
}

void ZRHTTPTransfer::dropConnection() {
    if (!connectionInfo_) return;
    connectionInfo_->request.reset();
    auto& pool = state().pool;
    pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
}
