// The request's life cycle: starting, the network thread, the status timer with its time-out and
// retry, cancellation, failing, reporting to the owner and marking the operation finished. Work runs
// on the request's thread under cancelledLock; the owner events run on the main thread.
#include "net/ZRHTTPRequest.h"

#include <algorithm>
#include <chrono>

#include "net/ZRHTTPRequestShared.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Application.h"

namespace zrshared {

ClassState& state() {
    static ClassState* s = new ClassState;
    return *s;
}

}  // namespace zrshared

using zrshared::state;

// ----- Delegate defaults -----

bool ZRHTTPRequestDelegate::respondsToSelector(const ns::Selector& s) const {
    return s == "requestStarted:" || s == "request:didReceiveResponseHeaders:" || s == "requestRedirected:" ||
           s == "requestFinished:" || s == "requestFailed:";
}

void ZRHTTPRequestDelegate::performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& arg) {
    if (s == "requestStarted:") {
        requestStarted(r);
    } else if (s == "request:didReceiveResponseHeaders:") {
        requestDidReceiveResponseHeaders(r, std::dynamic_pointer_cast<ns::Dictionary>(arg));
    } else if (s == "request:willRedirectToURL:") {
        requestWillRedirectToURL(r, std::dynamic_pointer_cast<ns::URL>(arg));
    } else if (s == "requestRedirected:") {
        requestRedirected(r);
    } else if (s == "requestFinished:") {
        requestFinished(r);
    } else if (s == "requestFailed:") {
        requestFailed(r);
    } else if (s == "request:didReceiveData:") {
        requestDidReceiveData(r, std::dynamic_pointer_cast<ns::Data>(arg));
    }
}

// ----- Making -----

ZRHTTPRequest::ZRHTTPRequest(ns::Ref<ns::URL> url) : url_(std::move(url)) {
    settings_.timeOutSeconds = defaultTimeOutSeconds();
    downloadCache_ = defaultCache();
}

ns::Ref<ZRHTTPRequest> ZRHTTPRequest::requestWithURL(const ns::Ref<ns::URL>& url) {
    return std::make_shared<ZRHTTPRequest>(url);
}

ns::Ref<ZRHTTPRequest> ZRHTTPRequest::requestWithURL(const ns::Ref<ns::URL>& url,
                                                     const std::shared_ptr<ZRCacheDelegate>& cache, int policy) {
    auto r = requestWithURL(url);
    r->setDownloadCache(cache);
    r->setCachePolicy(policy);
    return r;
}

ZRHTTPRequest::~ZRHTTPRequest() {
    authenticationNeeded_ = 0;
    request_.reset();
    cancelLoad();
    if (statusTimer_) statusTimer_->invalidate();
    // The last reference to each block goes away on the main thread.
    std::vector<std::function<void()>> blocks;
    auto keep = [&](auto& b) {
        if (b) blocks.emplace_back([held = std::move(b)] { (void)held; });
    };
    keep(startedBlock_);
    keep(completionBlock_);
    keep(failureBlock_);
    keep(requestRedirectedBlock_);
    keep(headersReceivedBlock_);
    keep(dataReceivedBlock_);
    keep(bytesReceivedBlock_);
    keep(bytesSentBlock_);
    keep(downloadSizeIncrementedBlock_);
    keep(uploadSizeIncrementedBlock_);
    keep(serverAuthentication_.neededBlock);
    keep(proxyAuthentication_.neededBlock);
    if (!blocks.empty() && !ns::Thread::isMainThread()) {
        ns::performOnMainThread([blocks = std::move(blocks)]() mutable { blocks.clear(); }, false);
    }
}

// ----- Accessors under the lock -----

ns::Ref<ns::URL> ZRHTTPRequest::url() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return url_;
}

void ZRHTTPRequest::setURL(const ns::Ref<ns::URL>& url) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (url == url_ || (url && url_ && url->isEqual(*url_))) return;
    url_ = url;
    request_.reset();
    // An object made for the old address would take the new one's challenge for a refusal of the
    // credentials it carried (and drop them from the session store).
    serverAuthentication_.authentication.reset();
    proxyAuthentication_.authentication.reset();
    redirectURL_.reset();
}

std::string ZRHTTPRequest::requestMethod() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return requestMethod_;
}

void ZRHTTPRequest::setRequestMethod(const std::string& method) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (method == requestMethod_) return;
    requestMethod_ = method;
    if (method == "POST" || method == "PUT" || (body_.postBody && body_.postBody->length() > 0) ||
        body_.postBodyFilePath) {
        settings_.shouldAttemptPersistentConnection = false;
    }
}

std::shared_ptr<ZRHTTPRequestDelegate> ZRHTTPRequest::delegate() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return delegate_.lock();
}

void ZRHTTPRequest::setDelegate(const std::shared_ptr<ZRHTTPRequestDelegate>& d) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    delegate_ = d;
}

std::shared_ptr<ZRHTTPRequestDelegate> ZRHTTPRequest::queue() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return queue_;
}

void ZRHTTPRequest::setQueue(const std::shared_ptr<ZRHTTPRequestDelegate>& q) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    queue_ = q;
}

bool ZRHTTPRequest::isCancelled() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return cancelled_.load();
}

ns::Ref<ns::Error> ZRHTTPRequest::error() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return error_;
}

void ZRHTTPRequest::setError(const ns::Ref<ns::Error>& e) { error_ = e; }

// ----- Class-wide -----

ns::Ref<ns::OperationQueue> ZRHTTPRequest::sharedQueue() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.classLock);
    if (!s.queue) {
        s.queue = std::make_shared<ns::OperationQueue>();
        s.queue->setMaxConcurrentOperationCount(4);
    }
    return s.queue;
}

ns::Ref<ns::Thread> ZRHTTPRequest::threadForRequest(const ns::Ref<ZRHTTPRequest>&) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.classLock);
    if (!s.networkThread) {
        s.networkThread = ns::Thread::thread([] {
            auto loop = ns::RunLoop::current();
            // A source that never fires keeps the loop from running out of work.
            loop->addSource(ns::Port::port(), ns::kDefaultRunLoopMode);
            const std::string mode = ns::kDefaultRunLoopMode;  // made once, not on every turn
            for (;;) loop->runMode(mode, 1e10, true);
        });
        s.networkThread->setName("ZRHTTPRequest");
        s.networkThread->start();
    }
    return s.networkThread;
}

bool ZRHTTPRequest::isNetworkInUse() {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    return state().scheduledStreams != 0;
}

void ZRHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool update) {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    state().shouldUpdateIndicator = update;
}

bool ZRHTTPRequest::isMultitaskingSupported() {
    return ui::Application::sharedApplication()->isMultitaskingSupported();
}

void ZRHTTPRequest::setDefaultCache(const std::shared_ptr<ZRCacheDelegate>& cache) {
    std::lock_guard<std::mutex> g(state().classLock);
    state().defaultCache = cache;
}

std::shared_ptr<ZRCacheDelegate> ZRHTTPRequest::defaultCache() {
    std::lock_guard<std::mutex> g(state().classLock);
    return state().defaultCache;
}

// ----- Starting -----

void ZRHTTPRequest::startAsynchronous() {
    {
        auto work = ns::Activity::begin("requests queued");
        std::lock_guard<std::mutex> g(state().startedLock);
        state().started[this] = std::move(work);
    }
    sharedQueue()->addOperation(self());
}

void ZRHTTPRequest::start() {
    willChangeValueForKey("isExecuting");
    inProgress_.store(true);
    didChangeValueForKey("isExecuting");
    auto me = self();
    ns::performOnThread(
        threadForRequest(me), [me] { me->main(); }, false, ns::defaultModeList());
}

void ZRHTTPRequest::startSynchronous() {
    isSynchronous_ = true;
    runLoopMode_ = ZRHTTPRequestRunLoopMode;
    inProgress_.store(true);
    if (!isCancelled() && !complete()) {
        main();
        auto loop = ns::RunLoop::current();
        while (!complete_.load()) loop->runMode(runLoopMode_, 0.25, true);
    }
    inProgress_.store(false);
}

void ZRHTTPRequest::main() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    streamRunLoop_ = ns::RunLoop::current();

    if (isMultitaskingSupported() && shouldContinueWhenAppEntersBackground_ && !backgroundTask_) {
        std::weak_ptr<ZRHTTPRequest> weak = me;
        backgroundTask_ = ui::Application::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weak] {
            ns::performOnMainThread(
                [weak] {
                    auto r = weak.lock();
                    if (!r || !r->backgroundTask_) return;
                    ui::Application::sharedApplication()->endBackgroundTask(r->backgroundTask_);
                    r->backgroundTask_ = 0;
                    r->cancel();
                },
                ns::Thread::isMainThread());
        });
    }

    if (error_) {
        // Failed (cancelled) while it waited in the queue: nothing left to do.
        complete_.store(true);
        markAsFinished();
        return;
    }
    complete_.store(false);
    didUseCachedResponse_ = false;
    if (!url_) {
        failWithError(zrshared::sharedError(ZRUnableToCreateRequestErrorType));
        return;
    }
    auto mainRequest = mainRequest_.lock();
    if (!hasMainRequest_) {
        buildPostBody();
        if (complete_.load()) return;
    }
    if (requestMethod_ != "GET") downloadCache_.reset();

    request_ = cfnet::HTTPMessage::createRequest(
        requestMethod_, url_, settings_.useHTTPVersionOne ? cfnet::kHTTPVersion1_0 : cfnet::kHTTPVersion1_1);
    if (!request_) {
        failWithError(zrshared::sharedError(ZRUnableToCreateRequestErrorType));
        return;
    }
    if (mainRequest) mainRequest->buildRequestHeaders();
    buildRequestHeaders();
    if (complete_.load()) return;

    if (auto cache = downloadCache_.lock()) {
        if (cachePolicy_ == 0) cachePolicy_ = cache->defaultCachePolicy();
        if (cache->canUseCachedDataForRequest(*this)) {
            useDataFromCache();
            return;
        }
        if (cachePolicy_ & (ZRAskServerIfModifiedWhenStaleCachePolicy | ZRAskServerIfModifiedCachePolicy)) {
            auto cached = cache->cachedResponseHeadersForURL(url_);
            if (auto etag = zrshared::stringForKey(cached, "Etag")) addRequestHeader("If-None-Match", *etag);
            if (auto lm = zrshared::stringForKey(cached, "Last-Modified")) addRequestHeader("If-Modified-Since", *lm);
        }
    }
    applyAuthorizationHeader();
    if (requestHeaders_) {
        requestHeaders_->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) {
            const std::string* name = ns::asString(k);
            const std::string* value = ns::asString(v);
            if (name && value) request_->setHeaderField(*name, *value);
        });
    }
    if (configureProxies()) startRequest();
}

// ----- Status timer -----

void ZRHTTPRequest::setStatusTimer(ns::Ref<ns::Timer> timer) {
    if (statusTimer_ && statusTimer_ != timer) statusTimer_->invalidate();
    statusTimer_ = std::move(timer);
}

void ZRHTTPRequest::updateStatus() {
    checkRequestStatus();
    if (!inProgress_.load()) setStatusTimer(nullptr);
}

bool ZRHTTPRequest::shouldTimeOut() const {
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivityTime_ || settings_.timeOutSeconds <= 0) return false;
    double idle = ns::Clock::now() - *lastActivityTime_;
    if (idle <= settings_.timeOutSeconds) return false;
    if (body_.postLength == 0 || (uploadBufferSize_ > 0 && totalBytesSent_ > uploadBufferSize_)) return true;
    // The first buffered part of a body has not gone out yet: allow half as long again.
    return idle > settings_.timeOutSeconds * 1.5;
}

void ZRHTTPRequest::checkRequestStatus() {
    auto me = self();
    std::unique_lock<std::recursive_mutex> lock(cancelledLock_);
    if (cancelled_.load() || complete_.load()) return;
    performThrottling();
    if (shouldTimeOut()) {
        if (settings_.numberOfTimesToRetryOnTimeout > retryCount_) {
            updatePartialDownloadSize();
            if (partialDownloadSize_ && request_) {
                request_->setHeaderField("Range", "bytes=" + std::to_string(partialDownloadSize_) + "-");
            }
            ++retryCount_;
            unscheduleReadStream();
            lock.unlock();
            startRequest();
            return;
        }
        failWithError(zrshared::sharedError(ZRRequestTimedOutErrorType));
        cancelLoad();
        complete_.store(true);
        return;
    }
    if (readStream_) {
        if (body_.postLength) {
            lastBytesSent_ = totalBytesSent_;
            totalBytesSent_ = readStream_->requestBytesWritten();
            if (totalBytesSent_ > lastBytesSent_) lastActivityTime_ = ns::Clock::now();
        }
        updateProgressIndicators();
    }
}

// ----- Cancelling and failing -----

void ZRHTTPRequest::cancel() {
    auto me = self();
    ns::Ref<ns::Thread> thread = isSynchronous_ ? nullptr : threadForRequest(me);
    if (!thread) {
        // A synchronous request is driven by its caller's loop: cancel it there.
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        if (streamRunLoop_) {
            streamRunLoop_->perform([me] { me->cancelOnRequestThread(); }, {runLoopMode_, ns::kDefaultRunLoopMode});
            return;
        }
        thread = threadForRequest(me);
    }
    ns::performOnThread(
        thread, [me] { me->cancelOnRequestThread(); }, false, ns::defaultModeList());
}

void ZRHTTPRequest::cancelOnRequestThread() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (cancelled_.load() || complete_.load()) return;
    failWithError(zrshared::sharedError(ZRRequestCancelledErrorType));
    complete_.store(true);
    cancelLoad();
    willChangeValueForKey("isCancelled");
    cancelled_.store(true);
    didChangeValueForKey("isCancelled");
}

void ZRHTTPRequest::clearDelegatesAndCancel() {
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        delegate_.reset();
        queue_.reset();
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
        releaseBlocksOnMainThread();
    }
    cancel();
}

void ZRHTTPRequest::releaseBlocksOnMainThread() {
    std::vector<std::function<void()>> held;
    auto take = [&](auto& b) {
        if (b) held.emplace_back([k = std::move(b)] { (void)k; });
        b = nullptr;
    };
    take(startedBlock_);
    take(completionBlock_);
    take(failureBlock_);
    take(requestRedirectedBlock_);
    take(headersReceivedBlock_);
    take(dataReceivedBlock_);
    take(bytesReceivedBlock_);
    take(bytesSentBlock_);
    take(downloadSizeIncrementedBlock_);
    take(uploadSizeIncrementedBlock_);
    take(serverAuthentication_.neededBlock);
    take(proxyAuthentication_.neededBlock);
    if (held.empty()) return;
    ns::performOnMainThread([held = std::move(held)]() mutable { held.clear(); }, ns::Thread::isMainThread());
}

void ZRHTTPRequest::cancelLoad() {
    proxyChooser_.stopFetching();
    destroyReadStream();
    if (postBodyReadStream_) {
        postBodyReadStream_->close();
        postBodyReadStream_.reset();
    }
    if (response_.rawResponseData) {
        if (!complete_.load()) response_.rawResponseData.reset();
    } else if (temporaryFileDownloadPath_) {
        response_.closeFiles();
        if (!complete_.load()) {
            if (!allowResumeForFileDownloads_) removeFileAtPath(*temporaryFileDownloadPath_, nullptr);
            if (response_.temporaryUncompressedDataDownloadPath)
                removeFileAtPath(*response_.temporaryUncompressedDataDownloadPath, nullptr);
        }
    }
    if (!authenticationNeeded_ && !willRetryRequest_) body_.removeTemporaryFiles();
}

void ZRHTTPRequest::failWithError(const ns::Ref<ns::Error>& theError) {
    auto me = self();
    complete_.store(true);
    long code = theError && theError->domain() == kZRHTTPRequestErrorDomain ? theError->code() : 0;
    if (code != ZRAuthenticationErrorType && code != ZRTooMuchRedirectionErrorType) {
        {
            std::lock_guard<std::recursive_mutex> g(state().poolLock);
            if (connectionInfo_) {
                connectionInfo_->request.reset();
                auto& pool = state().pool;
                pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
            }
        }
        destroyReadStream();
    }
    if (connectionCanBeReused_ && connectionInfo_) {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        connectionInfo_->expires = zrshared::wallNow() + settings_.persistentConnectionTimeoutSeconds;
    }
    if (cancelled_.load() || error_) return;  // a failure is reported once

    if (auto cache = downloadCache_.lock()) {
        if ((cachePolicy_ & ZRFallbackToCacheIfLoadFailsCachePolicy) && cache->canUseCachedDataForRequest(*this)) {
            useDataFromCache();
            return;
        }
    }
    error_ = theError;
    auto mainRequest = mainRequest_.lock();
    if (mainRequest) mainRequest->setError(theError);
    ns::Ref<ZRHTTPRequest> reporter = mainRequest ? mainRequest : me;
    performOnMainThread([reporter] { reporter->reportFailure(); });
    if (inProgress_.load()) markAsFinished();
}

// ----- Reporting -----

void ZRHTTPRequest::performOnMainThread(std::function<void()> fn) {
    ns::performOnMainThread(std::move(fn), ns::Thread::isMainThread());
}

bool ZRHTTPRequest::hasListener(bool hasBlock) const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return hasBlock || !delegate_.expired() || queue_;
}

// The delegate's selector, then the block, then the queue's selector: the same order for every event.
// What to call is read under the lock when the event runs, so that a delegate cleared before
// delivery hears nothing.
void ZRHTTPRequest::tellOwner(const std::function<OwnerEvent(ZRHTTPRequest&)>& read, const ns::Id& argument) {
    auto me = self();
    std::shared_ptr<ZRHTTPRequestDelegate> d, q;
    OwnerEvent event;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        d = delegate_.lock();
        q = queue_;
        event = read(*this);
    }
    const ns::Selector& sel = event.delegateSelector;
    if (d && !sel.empty() && d->respondsToSelector(sel)) d->performSelector(sel, me, argument);
    if (event.block) event.block();
    if (q && event.queueSelector && q->respondsToSelector(event.queueSelector)) {
        q->performSelector(event.queueSelector, me, argument);
    }
}

void ZRHTTPRequest::postToOwner(std::function<OwnerEvent(ZRHTTPRequest&)> read, const ns::Id& argument) {
    auto me = self();
    performOnMainThread([me, read = std::move(read), argument] { me->tellOwner(read, argument); });
}

void ZRHTTPRequest::requestStarted() {
    if (error_ || hasMainRequest_) return;
    if (!hasListener(static_cast<bool>(startedBlock_))) return;  // nobody to tell: no hop to the main thread
    postToOwner([](ZRHTTPRequest& r) { return OwnerEvent{r.didStartSelector_, r.startedBlock_, "requestStarted:"}; });
}

void ZRHTTPRequest::requestRedirected() {
    if (error_ || hasMainRequest_) return;
    if (!hasListener(static_cast<bool>(requestRedirectedBlock_))) return;
    postToOwner([](ZRHTTPRequest& r) { return OwnerEvent{"requestRedirected:", r.requestRedirectedBlock_, nullptr}; });
}

void ZRHTTPRequest::requestReceivedResponseHeaders() {
    if (error_ || hasMainRequest_) return;
    if (!hasListener(static_cast<bool>(headersReceivedBlock_))) return;
    auto received = response_.headers();
    auto headers = received ? std::dynamic_pointer_cast<ns::Dictionary>(received->copy()) : nullptr;  // the owner's own
    postToOwner(
        [headers](ZRHTTPRequest& r) {
            Block block;
            if (r.headersReceivedBlock_) block = [b = r.headersReceivedBlock_, headers] { b(headers); };
            return OwnerEvent{r.didReceiveResponseHeadersSelector_, block, "request:didReceiveResponseHeaders:"};
        },
        headers);
}

void ZRHTTPRequest::requestFinished() {
    if (error_ || hasMainRequest_) return;
    auto me = self();
    performOnMainThread([me] { me->reportFinished(); });
}

void ZRHTTPRequest::reportFinished() {
    tellOwner([](ZRHTTPRequest& r) {
        return OwnerEvent{r.didFinishSelector_, r.completionBlock_, "requestFinished:"};
    });
}

void ZRHTTPRequest::reportFailure() {
    tellOwner([](ZRHTTPRequest& r) { return OwnerEvent{r.didFailSelector_, r.failureBlock_, "requestFailed:"}; });
}

void ZRHTTPRequest::passOnReceivedData(const ns::Ref<ns::Data>& data) {
    tellOwner(
        [data](ZRHTTPRequest& r) {
            Block block;
            if (r.dataReceivedBlock_) block = [b = r.dataReceivedBlock_, data] { b(data); };
            return OwnerEvent{r.didReceiveDataSelector_, block, nullptr};
        },
        data);
}

void ZRHTTPRequest::markAsFinished() {
    auto me = self();
    request_.reset();
    serverAuthentication_.authentication.reset();
    proxyAuthentication_.authentication.reset();
    bool wasFinished = finished_.load();
    bool wasInProgress = inProgress_.load();
    if (!wasFinished) willChangeValueForKey("isFinished");
    if (wasInProgress) {
        willChangeValueForKey("isExecuting");
        inProgress_.store(false);
        finished_.store(true);
        didChangeValueForKey("isExecuting");
    } else {
        inProgress_.store(false);
        finished_.store(true);
    }
    if (!wasFinished) didChangeValueForKey("isFinished");
    {
        ns::Activity::Token done;  // ended outside the lock
        std::lock_guard<std::mutex> g(state().startedLock);
        if (auto it = state().started.find(this); it != state().started.end()) {
            done = std::move(it->second);
            state().started.erase(it);
        }
    }
    if (shouldContinueWhenAppEntersBackground_) endBackgroundTask();
}

void ZRHTTPRequest::endBackgroundTask() {
    auto me = self();
    ns::performOnMainThread(
        [me] {
            if (!me->backgroundTask_) return;
            ui::Application::sharedApplication()->endBackgroundTask(me->backgroundTask_);
            me->backgroundTask_ = 0;
        },
        ns::Thread::isMainThread());
}
