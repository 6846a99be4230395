// The request's life cycle and its face: starting (a new run for each start), cancelling, failing,
// reporting to the owner and marking the operation finished; the accessors of what the last run
// found; the temporary files; progress reports to the owner. Work runs on the request's thread under
// cancelledLock; the owner events run on the main thread.
#include "net/ZRHTTPRequest.h"

#include <algorithm>
#include <chrono>

#include "net/ZRHTTPRequestShared.h"
#include "net/ZRMainThreadReference.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Application.h"

namespace zrshared {

// The state is made on the first call and is not deleted, so the network thread can still take its
// locks while the process is shutting down. The language makes the first initialisation
// thread-safe.
ClassState& state() {
    static ClassState* s = new ClassState;
    return *s;
}

}  // namespace zrshared

using zrshared::state;

// ----- Delegate defaults -----

bool ZRHTTPRequestDelegate::respondsToSelector(const ns::Selector& s) const {
    // Two names that performSelector() can deliver are left out: "request:willRedirectToURL:" and
    // "request:didReceiveData:". A delegate that wants either of them has to answer yes for it
    // itself.
    return s == "requestStarted:" || s == "request:didReceiveResponseHeaders:" || s == "requestRedirected:" ||
           s == "requestFinished:" || s == "requestFailed:";
}

// Turns a selector name into the typed call. A name that matches no branch is dropped silently,
// and an argument of another type than the call expects arrives as null, because the dynamic casts
// do not throw.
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
    // The class-wide defaults are read once, here. A default changed later does not reach a
    // request that already exists.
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
    // A policy of 0 counts as not chosen: main() then replaces it with the cache's own default
    // policy.
    r->setCachePolicy(policy);
    return r;
}

ZRHTTPRequest::~ZRHTTPRequest() {
    auto& run = this->run();
    // cancelLoad() keeps the body's temporary files while a challenge is open. No answer to a
    // challenge can come any more, so the count is zeroed first to let the files go.
    run.authenticationNeeded_ = 0;
    request_.reset();
    cancelLoad();
    if (run.statusTimer_) run.statusTimer_->invalidate();
    // The last reference to each block goes away on the main thread.
    std::vector<std::function<void()>> blocks;
    // The blocks have different signatures. Moving each one into an empty closure gives them a
    // common type, so a single vector can own them all until it is cleared.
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
    // On the main thread the vector simply goes out of scope at the end of the destructor, which
    // is already the right place to release the blocks.
    if (!blocks.empty() && !ns::Thread::isMainThread()) {
        ns::performOnMainThread([blocks = std::move(blocks)]() mutable { blocks.clear(); }, false);
    }
    // The queue and the owner's data belong to the owner's side: when the network thread lets go of
    // the request last, they too are let go of on the main thread.
    ZRMainThreadReference<ZRHTTPRequestDelegate>::releaseOnMainThread(std::move(queue_));
    ZRMainThreadReference<ZRHTTPRequestDelegate>::releaseOnMainThread(std::move(userInfo_));
}

// ----- Accessors under the lock -----

ns::Ref<ns::URL> ZRHTTPRequest::url() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return url_;
}

void ZRHTTPRequest::setURL(const ns::Ref<ns::URL>& url) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // An equal address changes nothing, so a message already built and the authentication objects
    // that belong to it stay in use.
    if (url == url_ || (url && url_ && url->isEqual(*url_))) return;
    url_ = url;
    request_.reset();
    // An object made for the old address would take the new one's challenge for a refusal of the
    // credentials it carried (and drop them from the session store).
    serverAuthentication_.authentication.reset();
    proxyAuthentication_.authentication.reset();
    // The field is tested directly instead of going through run(), which would make a run just to
    // clear an address it does not have.
    if (transfer_) transfer_->redirectURL_.reset();
}

std::string ZRHTTPRequest::requestMethod() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return requestMethod_;
}

void ZRHTTPRequest::setRequestMethod(const std::string& method) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (method == requestMethod_) return;
    requestMethod_ = method;
    // This only ever turns the setting off. A request set to "POST" and then back to "GET" still
    // has it false. A body given as data counts only when it is not empty, while a body file
    // counts by its path alone.
    if (method == "POST" || method == "PUT" || (body_.postBody && body_.postBody->length() > 0) ||
        body_.postBodyFilePath) {
        settings_.shouldAttemptPersistentConnection = false;
    }
}

std::shared_ptr<ZRHTTPRequestDelegate> ZRHTTPRequest::delegate() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // The request holds its delegate weakly, so this is null once the owner has let go of it. The
    // queue, in contrast, is held strongly.
    return delegate_.lock();
}

void ZRHTTPRequest::setDelegate(const std::shared_ptr<ZRHTTPRequestDelegate>& d) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    delegate_ = d;
    // The count moves on with each change of the delegate or of the data selector, so that a
    // decision remembered from an earlier count can be recognised as out of date.
    ++delegateGeneration_;
}

void ZRHTTPRequest::setDidReceiveDataSelector(ns::Selector s) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    didReceiveDataSelector_ = std::move(s);
    ++delegateGeneration_;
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
    // The flag is atomic, yet it is read under the lock, so a caller waits for a cancel in
    // progress and sees the state before or after it, not the middle.
    return cancelled_.load();
}

ns::Ref<ns::Error> ZRHTTPRequest::error() const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    return error_;
}

// Sets the field and nothing else: no report and no end of the request. failWithError() uses it to
// hand a helper request's error to its main request.
void ZRHTTPRequest::setError(const ns::Ref<ns::Error>& e) { error_ = e; }

// ----- Class-wide -----

ns::Ref<ns::OperationQueue> ZRHTTPRequest::sharedQueue() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.classLock);
    if (!s.queue) {
        s.queue = std::make_shared<ns::OperationQueue>();
        // A request takes up one of the four places until markAsFinished() changes "isFinished".
        // With five requests started together, the fifth waits for one of the others to end.
        s.queue->setMaxConcurrentOperationCount(4);
    }
    return s.queue;
}

// The argument is not used: every request gets the same thread. Creating it under classLock keeps
// two first callers from starting two threads.
ns::Ref<ns::Thread> ZRHTTPRequest::threadForRequest(const ns::Ref<ZRHTTPRequest>&) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.classLock);
    if (!s.networkThread) {
        s.networkThread = ns::Thread::thread([] {
            auto loop = ns::RunLoop::current();
            // A source that never fires keeps the loop from running out of work.
            loop->addSource(ns::Port::port(), ns::kDefaultRunLoopMode);
            const std::string mode = ns::kDefaultRunLoopMode;  // made once, not on every turn
            // The loop has no exit, so the thread lives as long as the process, and work posted to
            // it finds a running loop.
            for (;;) loop->runMode(mode, 1e10, true);
        });
        s.networkThread->setName("ZRHTTPRequest");
        s.networkThread->start();
    }
    return s.networkThread;
}

bool ZRHTTPRequest::isNetworkInUse() {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    // The count is shared by all requests and read under the pool's lock, so the answer covers the
    // whole class and not one request.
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
    // The class holds the default strongly while a request keeps a weak reference. Replacing the
    // default can therefore leave existing requests without a cache if nobody else owns the old
    // one.
    state().defaultCache = cache;
}

std::shared_ptr<ZRCacheDelegate> ZRHTTPRequest::defaultCache() {
    std::lock_guard<std::mutex> g(state().classLock);
    return state().defaultCache;
}

// ----- Starting -----

void ZRHTTPRequest::startAsynchronous() {
    // Tells whether this call made the entry. A repeated start finds the entry of the earlier one,
    // which must survive when the queue refuses the second.
    bool noted = false;
    {
        auto work = ns::Activity::begin("requests queued");  // let go of after the lock (unused when noted already)
        std::lock_guard<std::mutex> g(state().startedLock);
        // The entry is made before the request is queued. The request could otherwise finish on
        // another thread first, find nothing to erase in markAsFinished(), and leave an entry
        // behind for good. The key is a bare pointer and does not keep the request alive.
        noted = state().started.try_emplace(this, std::move(work)).second;
    }
    try {
        sharedQueue()->addOperation(self());
    } catch (...) {
        // Refused (a request runs once): nothing new is queued, so no queued work is left waiting for it.
        if (!noted) throw;
        ns::Activity::Token refused;  // ended outside the lock
        {
            std::lock_guard<std::mutex> g(state().startedLock);
            // The entry is looked up again because the lock was released in between. The exception
            // still goes on to the caller after the clean-up.
            if (auto it = state().started.find(this); it != state().started.end()) {
                refused = std::move(it->second);
                state().started.erase(it);
            }
        }
        throw;
    }
}

void ZRHTTPRequest::start() {
    // The operation queue follows these notifications, so the change is bracketed by them. The
    // flag has to be true before main() runs, because failWithError() marks the request finished
    // only while it is in progress.
    willChangeValueForKey("isExecuting");
    inProgress_.store(true);
    didChangeValueForKey("isExecuting");
    auto me = self();
    // Returns without waiting for main(). The captured reference keeps the request alive until
    // main() has had its turn.
    ns::performOnThread(
        threadForRequest(me), [me] { me->main(); }, false, ns::defaultModeList());
}

void ZRHTTPRequest::startSynchronous() {
    isSynchronous_ = true;
    // The private mode keeps the caller's other timers and sources from firing while its loop is
    // run here. It must be set before main(), which starts the load.
    runLoopMode_ = ZRHTTPRequestRunLoopMode;
    inProgress_.store(true);
    if (!isCancelled() && !complete()) {
        main();
        // Each turn lasts at most a quarter of a second, so a completion that woke no source in
        // this loop is still noticed soon afterwards.
        auto loop = ns::RunLoop::current();
        while (!complete_.load()) loop->runMode(runLoopMode_, 0.25, true);
    }
    inProgress_.store(false);
}

void ZRHTTPRequest::main() {
    auto me = self();
    // The lock is held for the whole set-up, so a cancel waits until the request is either running
    // or has ended. It is recursive because failWithError() and others called from here reach code
    // that takes it again.
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    beginRun();
    // cancel() and redirectToURL() send their work for a synchronous request to this loop, so it
    // is recorded before anything can fail or wait.
    run().streamRunLoop_ = ns::RunLoop::current();

    if (isMultitaskingSupported() && shouldContinueWhenAppEntersBackground_ && !backgroundTask_) {
        // The handler holds the request weakly, so a background task still open does not keep
        // alive a request that everyone else has dropped.
        std::weak_ptr<ZRHTTPRequest> weak = me;
        backgroundTask_ = ui::Application::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weak] {
            ns::performOnMainThread(
                [weak] {
                    auto r = weak.lock();
                    if (!r || !r->backgroundTask_) return;
                    // The task is ended and its number zeroed before the cancel. The cancel leads
                    // to endBackgroundTask(), which then finds 0 and does not end the same task a
                    // second time.
                    ui::Application::sharedApplication()->endBackgroundTask(r->backgroundTask_);
                    r->backgroundTask_ = 0;
                    r->cancel();
                },
                ns::Thread::isMainThread());
        });
    }

    if (error_) {
        // Failed (cancelled) while it waited in the queue: nothing left to do. A failure that reached
        // nobody (it came before the owner or the queue was set) is told now: unheard, the owner would
        // wait for ever and a queue would never see its end.
        complete_.store(true);
        // A helper request is left out here, because its failures are told through its main
        // request. The state goes to Pending before the report is posted, so the report's own
        // result is the last one written.
        if (failureReport_.load() == FailureReport::Unheard && !hasMainRequest_) {
            failureReport_.store(FailureReport::Pending);
            performOnMainThread([me] { me->reportFailure(); });
        }
        markAsFinished();
        return;
    }
    // Cleared only after the check for an earlier error, so a request cancelled while it was
    // queued stays complete.
    complete_.store(false);
    run().didUseCachedResponse_ = false;
    if (!url_) {
        failWithError(zrshared::sharedError(ZRUnableToCreateRequestErrorType));
        return;
    }
    auto mainRequest = mainRequest_.lock();
    // The flag is asked and not the weak pointer: a helper whose main request is already gone
    // still must not build a body of its own.
    if (!hasMainRequest_) {
        buildPostBody();
        // Building the body can itself fail the request, for example when a file is missing. The
        // failure has then been reported and nothing more may be set up.
        if (complete_.load()) return;
    }
    // Caching is for GET only. Dropping the reference also switches off the fallback to a stored
    // answer in failWithError() for other methods.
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

    // Validators of another address's entry (before a redirect that keeps the headers) or of the entry
    // at the time the request this one copies ran: sent now, they could draw a 304 that no entry of
    // this address answers, and the request would end with that status and an empty body.
    takeBackCacheValidators();
    if (auto cache = downloadCache_.lock()) {
        if (cachePolicy_ == 0) cachePolicy_ = cache->defaultCachePolicy();
        // A usable entry answers the request at once, and the network is not touched.
        if (cache->canUseCachedDataForRequest(*this)) {
            run().useDataFromCache();
            return;
        }
        // The policy is a set of bits, so either of the two is enough. The stored validators let
        // the server reply 304 when its copy has not changed, and the stored body can then be
        // used.
        if (cachePolicy_ & (ZRAskServerIfModifiedWhenStaleCachePolicy | ZRAskServerIfModifiedCachePolicy)) {
            auto cached = cache->cachedResponseHeadersForURL(url_);
            addCacheValidator("If-None-Match", zrshared::stringForKey(cached, "Etag"));
            addCacheValidator("If-Modified-Since", zrshared::stringForKey(cached, "Last-Modified"));
        }
    }
    applyAuthorizationHeader();
    if (requestHeaders_) {
        // The message receives the headers as they stand now; one added to requestHeaders_
        // afterwards does not reach it from here. Pairs whose name or value is not a string are
        // skipped.
        requestHeaders_->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) {
            const std::string* name = ns::asString(k);
            const std::string* value = ns::asString(v);
            if (name && value) request_->setHeaderField(*name, *value);
        });
    }
    if (configureProxies()) run().startRequest();
}

// ----- Cancelling and failing -----

void ZRHTTPRequest::cancel() {
    // Can be called from another thread, because it only hands the work over. isCancelled() may
    // therefore still be false when this returns. The captured reference keeps the request alive
    // until the work has run.
    auto me = self();
    ns::Ref<ns::Thread> thread = isSynchronous_ ? nullptr : threadForRequest(me);
    if (!thread) {
        // A synchronous request is driven by its caller's loop: cancel it there.
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        if (run().streamRunLoop_) {
            // Both modes are named because the caller's loop may be turning in the request's
            // private mode or in the default one when the cancel arrives.
            run().streamRunLoop_->perform([me] { me->cancelOnRequestThread(); },
                                          {runLoopMode_, ns::kDefaultRunLoopMode});
            return;
        }
        // A synchronous request whose loop is not recorded yet has not begun, so there is no
        // caller's loop to use and the network thread does the work.
        thread = threadForRequest(me);
    }
    ns::performOnThread(
        thread, [me] { me->cancelOnRequestThread(); }, false, ns::defaultModeList());
}

void ZRHTTPRequest::cancelOnRequestThread() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // While the owner is asked (to confirm a redirect, or for credentials) the answer has ended but the
    // request has not: a cancel then is the owner's answer (ignored, the request waited for ever).
    if (cancelled_.load() || (complete_.load() && !run().awaitingOwnersAnswer_)) return;
    run().awaitingOwnersAnswer_ = false;
    // Must come before cancelled_ is set: failWithError() returns without reporting anything once
    // that flag is true, and the owner would not hear of the end.
    failWithError(zrshared::sharedError(ZRRequestCancelledErrorType));
    complete_.store(true);
    // complete_ is already true, so this closes streams and files but leaves received data and the
    // partial download in place.
    cancelLoad();
    willChangeValueForKey("isCancelled");
    cancelled_.store(true);
    didChangeValueForKey("isCancelled");
}

void ZRHTTPRequest::clearDelegatesAndCancel() {
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        // The owner's references go before the cancel is sent. tellOwner() reads them again at
        // delivery, so the failure that the cancel causes finds nobody to call, even if a report
        // was already on its way.
        delegate_.reset();
        ++delegateGeneration_;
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
        // Unlike in the destructor, the request lives on here. A moved-from function may still
        // hold something, so it is emptied explicitly to make later checks see no block.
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
    run().destroyReadStream();
    if (run().postBodyReadStream_) {
        run().postBodyReadStream_->close();
        run().postBodyReadStream_.reset();
    }
    if (run().response_.rawResponseData()) {
        // An answer that ended properly keeps its data for the owner; data of an unfinished one is
        // dropped.
        if (!complete_.load()) run().response_.setRawResponseData(nullptr);
    } else if (temporaryFileDownloadPath_) {
        run().response_.closeFiles();
        if (!complete_.load()) {
            // A partial download stays on disk when resuming is allowed, so that a later run can
            // continue it. The inflated copy below goes in either case, as long as the request is
            // not complete.
            if (!allowResumeForFileDownloads_) removeFileAtPath(*temporaryFileDownloadPath_, nullptr);
            if (run().response_.temporaryUncompressedDataDownloadPath())
                removeFileAtPath(*run().response_.temporaryUncompressedDataDownloadPath(), nullptr);
        }
    }
    // While a challenge is open or a retry is due, the body will be sent again, so its files have
    // to stay.
    if (!run().authenticationNeeded_ && !run().willRetryRequest_) body_.removeTemporaryFiles();
}

// Tears the connection down, tries the cache in place of the failure, and only then records the
// error and has it reported. The request that reports is the main request if there is one,
// otherwise this one.
void ZRHTTPRequest::failWithError(const ns::Ref<ns::Error>& theError) {
    auto me = self();
    complete_.store(true);
    run().awaitingOwnersAnswer_ = false;
    // Codes are compared only within the request's own domain. An error from elsewhere that
    // happens to carry the same number counts as 0 and is treated as a general failure.
    long code = theError && theError->domain() == kZRHTTPRequestErrorDomain ? theError->code() : 0;
    // These two errors do not mean that the connection is broken, so it is not dropped and the
    // stream is left alone.
    if (code != ZRAuthenticationErrorType && code != ZRTooMuchRedirectionErrorType) {
        {
            std::lock_guard<std::recursive_mutex> g(state().poolLock);
            run().dropConnection();
        }
        run().destroyReadStream();
    }
    if (run().connectionCanBeReused_ && run().connectionInfo_) {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        // The idle time is counted from now: with a timeout of 60 seconds, the connection expires
        // 60 seconds after this failure.
        run().connectionInfo_->expires = zrshared::wallNow() + settings_.persistentConnectionTimeoutSeconds;
    }
    // The connection work above is done on a repeated failure too, but the first error stays and
    // the owner is not told twice.
    if (cancelled_.load() || error_) return;  // a failure is reported once

    // A cancel is the owner's own ending, not a failed load: the stored answer does not stand in for it
    // (the owner that cancelled would otherwise hear a finish, with an answer it no longer wants).
    auto cache = code == ZRRequestCancelledErrorType ? nullptr : downloadCache_.lock();
    if (cache) {
        if ((cachePolicy_ & ZRFallbackToCacheIfLoadFailsCachePolicy) && cache->canUseCachedDataForRequest(*this)) {
            // error_ is still empty at this point, so a request served this way ends as a finished
            // one and not as a failed one.
            run().useDataFromCache();
            return;
        }
    }
    error_ = theError;
    auto mainRequest = mainRequest_.lock();
    if (mainRequest) mainRequest->setError(theError);
    ns::Ref<ZRHTTPRequest> reporter = mainRequest ? mainRequest : me;
    // Stored before the report is posted. On the main thread the report may run at once, and its
    // Heard or Unheard must not be overwritten by Pending.
    reporter->failureReport_.store(FailureReport::Pending);
    performOnMainThread([reporter] { reporter->reportFailure(); });
    // A request still waiting in the queue must not finish before it has been started. It only
    // keeps its error here, and main() marks it finished when its turn comes.
    if (inProgress_.load()) markAsFinished();
}

// ----- Reporting -----

void ZRHTTPRequest::performOnMainThread(std::function<void()> fn) {
    // The second argument is true only on the main thread itself, so the network thread, which may
    // hold cancelledLock_, does not wait for the main thread.
    ns::performOnMainThread(std::move(fn), ns::Thread::isMainThread());
}

bool ZRHTTPRequest::hasListener(bool hasBlock) const {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // Asks whether anybody is there at all. Whether they take this particular event is settled
    // later, in tellOwner().
    return hasBlock || !delegate_.expired() || queue_;
}

// The delegate's selector, then the block, then the queue's selector: the same order for every event.
// What to call is read under the lock when the event runs, so that a delegate cleared before
// delivery hears nothing.
bool ZRHTTPRequest::tellOwner(const std::function<OwnerEvent(ZRHTTPRequest&)>& read, const ns::Id& argument) {
    // Keeps the request alive through all the calls below, since the owner may drop its last
    // reference in one of them.
    auto me = self();
    std::shared_ptr<ZRHTTPRequestDelegate> d, q;
    OwnerEvent event;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        d = delegate_.lock();
        q = queue_;
        // Only the reading happens under the lock. The owner is called after it is released, so
        // slow owner code does not hold up the network thread.
        event = read(*this);
    }
    const ns::Selector& sel = event.delegateSelector;
    bool told = false;
    if (d && !sel.empty() && d->respondsToSelector(sel)) {
        d->performSelector(sel, me, argument);
        told = true;
    }
    if (event.block) {
        event.block();
        told = true;
    }
    // A null selector marks an event the queue is not told of, such as a redirect.
    if (q && event.queueSelector && q->respondsToSelector(event.queueSelector)) {
        q->performSelector(event.queueSelector, me, argument);
        told = true;
    }
    return told;
}

void ZRHTTPRequest::postToOwner(std::function<OwnerEvent(ZRHTTPRequest&)> read, const ns::Id& argument) {
    auto me = self();
    performOnMainThread([me, read = std::move(read), argument] { me->tellOwner(read, argument); });
}

void ZRHTTPRequest::requestStarted() {
    // After an error only the failure is told, and a helper request stays silent, because the
    // owner knows only the main one.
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
    // The copy is taken on the request's thread when the headers arrive, so the owner sees them as
    // they were then, whatever the run does before the report is delivered.
    auto received = run().response_.headers();
    auto headers = received ? std::dynamic_pointer_cast<ns::Dictionary>(received->copy()) : nullptr;  // the owner's own
    postToOwner(
        [headers](ZRHTTPRequest& r) {
            Block block;
            // The block takes an argument while the event carries a plain call, so the headers are
            // bound in here. The block itself is copied, which lets the owner clear the field
            // during the call.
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
    bool heard = tellOwner([](ZRHTTPRequest& r) {
        return OwnerEvent{r.didFailSelector_, r.failureBlock_, "requestFailed:"};
    });
    // main() looks at this result: a failure that nobody heard is reported once more when the
    // queue finally starts the request.
    failureReport_.store(heard ? FailureReport::Heard : FailureReport::Unheard);
}

void ZRHTTPRequest::passOnReceivedData(const ns::Ref<ns::Data>& data) {
    // No hop is made here: the events run on the thread that calls this, so the caller has to be
    // on the main thread already.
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
    // From now on beginRun() may replace this run with a new one. Until then the results stay
    // readable through the accessors.
    run().ended_ = true;
    request_.reset();
    serverAuthentication_.authentication.reset();
    proxyAuthentication_.authentication.reset();
    // Both values are read before anything changes, so that observers are told only of real
    // changes. A second call on a finished request sends no "isFinished" again.
    bool wasFinished = finished_.load();
    bool wasInProgress = inProgress_.load();
    if (!wasFinished) willChangeValueForKey("isFinished");
    if (wasInProgress) {
        willChangeValueForKey("isExecuting");
        inProgress_.store(false);
        // Both flags are changed before either notification is completed, so an observer of
        // "isExecuting" already finds the request finished.
        finished_.store(true);
        didChangeValueForKey("isExecuting");
    } else {
        inProgress_.store(false);
        finished_.store(true);
    }
    if (!wasFinished) didChangeValueForKey("isFinished");
    // No redirect, retry or challenge is left to send the body again: the engine's body files go,
    // whichever way the request ended (a failure after a redirect that kept them included).
    body_.removeTemporaryFiles();
    {
        ns::Activity::Token done;  // ended outside the lock
        std::lock_guard<std::mutex> g(state().startedLock);
        // A request that was not started through startAsynchronous() has no entry, and nothing
        // happens for it.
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
            // The expiry handler also works on the main thread, so checking and zeroing cannot
            // interleave. Whichever comes first ends the task and the other finds 0.
            if (!me->backgroundTask_) return;
            ui::Application::sharedApplication()->endBackgroundTask(me->backgroundTask_);
            me->backgroundTask_ = 0;
        },
        ns::Thread::isMainThread());
}

// ----- What the last run found -----

ZRHTTPTransfer& ZRHTTPRequest::run() {
    // Has a lock of its own, so results can be read without waiting for a step that holds
    // cancelledLock_. A run is made on first use, so the reference is valid even before the first
    // start; it lasts until beginRun() replaces the run.
    std::lock_guard<std::mutex> g(transferLock_);
    if (!transfer_) transfer_ = std::make_shared<ZRHTTPTransfer>(*this, shouldWaitToInflateCompressedResponses_);
    return *transfer_;
}

std::shared_ptr<const ZRHTTPTransfer> ZRHTTPRequest::lastRun() const {
    std::lock_guard<std::mutex> g(transferLock_);
    // Hands out a shared reference, which keeps the run alive while a caller reads from it even if
    // a new start replaces it. Null means no run yet, and the accessors below then answer 0, false
    // or nothing.
    return transfer_;
}

void ZRHTTPRequest::beginRun() {
    // Made before the lock is taken, so the constructor does not run under it. It is thrown away
    // if the present run has not ended.
    auto fresh = std::make_shared<ZRHTTPTransfer>(*this, shouldWaitToInflateCompressedResponses_);
    std::shared_ptr<ZRHTTPTransfer> ended;  // let go of outside the lock
    std::lock_guard<std::mutex> g(transferLock_);
    // A run that has not ended is kept. It may have been made before the start, by a setter for
    // example, and what was set on it would be lost with it.
    if (transfer_ && !transfer_->hasEnded()) return;
    ended = std::move(transfer_);
    transfer_ = std::move(fresh);
}

void ZRHTTPRequest::setShouldWaitToInflateCompressedResponses(bool b) {
    // The field serves runs made later, and the line below it changes the present run.
    shouldWaitToInflateCompressedResponses_ = b;
    run().response_.setShouldWaitToInflateCompressedResponses(b);
}

int ZRHTTPRequest::responseStatusCode() const {
    auto run = lastRun();
    return run ? run->response().responseStatusCode() : 0;
}

std::optional<std::string> ZRHTTPRequest::responseStatusMessage() const {
    auto run = lastRun();
    return run ? run->response().responseStatusMessage() : std::nullopt;
}

const std::vector<ns::Ref<ns::HTTPCookie>>& ZRHTTPRequest::responseCookies() const {
    // The empty list is static because the function returns a reference, which must outlive the
    // call. A caller who needs the cookies after another start has to copy them.
    static const std::vector<ns::Ref<ns::HTTPCookie>> none;
    auto run = lastRun();
    return run ? run->response().responseCookies() : none;  // the run lives until the next start
}

ns::Ref<ns::MutableData> ZRHTTPRequest::rawResponseData() const {
    auto run = lastRun();
    return run ? run->response().rawResponseData() : nullptr;
}

bool ZRHTTPRequest::didUseCachedResponse() const {
    auto run = lastRun();
    return run && run->didUseCachedResponse();
}

uint64_t ZRHTTPRequest::contentLength() const {
    auto run = lastRun();
    return run ? run->response().contentLength() : 0;
}

uint64_t ZRHTTPRequest::totalBytesRead() const {
    auto run = lastRun();
    return run ? run->response().totalBytesRead() : 0;
}

uint64_t ZRHTTPRequest::totalBytesSent() const {
    auto run = lastRun();
    return run ? run->totalBytesSent() : 0;
}

uint64_t ZRHTTPRequest::partialDownloadSize() const {
    auto run = lastRun();
    return run ? run->partialDownloadSize() : 0;
}

ns::StringEncoding ZRHTTPRequest::responseEncoding() const {
    auto run = lastRun();
    return run ? run->response().responseEncoding() : static_cast<ns::StringEncoding>(0);
}

bool ZRHTTPRequest::connectionCanBeReused() const {
    auto run = lastRun();
    return run && run->connectionCanBeReused();
}

int ZRHTTPRequest::redirectCount() const {
    auto run = lastRun();
    return run ? run->redirectCount() : 0;
}

int ZRHTTPRequest::retryCount() const {
    auto run = lastRun();
    return run ? run->retryCount() : 0;
}

int ZRHTTPRequest::authenticationNeeded() const {
    auto run = lastRun();
    return run ? run->authenticationNeeded() : 0;
}

uint64_t ZRHTTPRequest::uploadBufferSize() const {
    auto run = lastRun();
    return run ? run->uploadBufferSize() : 0;
}

int ZRHTTPRequest::connectionID() const {
    auto run = lastRun();
    return run ? run->connectionID() : 0;
}

// These three go through run() and so make a run if there is none, unlike the read-only accessors.
void ZRHTTPRequest::performThrottling() { run().performThrottling(); }
void ZRHTTPRequest::updateProgressIndicators() { run().updateProgressIndicators(); }
void ZRHTTPRequest::removeUploadProgressSoFar() { run().removeUploadProgressSoFar(); }

std::optional<std::string> ZRHTTPRequest::responseHeader(const std::string& name) const {
    auto run = lastRun();
    return run ? run->response().responseHeader(name) : std::nullopt;
}

bool ZRHTTPRequest::isResponseCompressed() const {
    auto run = lastRun();
    return run && run->response().isResponseCompressed();
}

ns::Ref<ns::Data> ZRHTTPRequest::responseData() const {
    auto run = lastRun();
    return run ? run->response().responseData() : nullptr;
}

ns::Ref<ns::Dictionary> ZRHTTPRequest::responseHeaders() const {
    auto run = lastRun();
    return run ? run->response().headers() : nullptr;
}

std::optional<std::string> ZRHTTPRequest::responseString() const {
    auto data = responseData();
    if (!data) return std::nullopt;
    // The bytes are decoded with the encoding of the same run. With no data there is no string,
    // which differs from an empty one.
    return ns::stringWithBytes(data->view(), responseEncoding());
}

// ----- Redirects the owner confirms -----

void ZRHTTPRequest::redirectToURL(const ns::Ref<ns::URL>& newURL) {
    // No address is the owner's refusal. The cancel is accepted even though the answer is
    // complete, because awaitingOwnersAnswer_ is still set.
    if (!newURL) {
        cancel();
        return;
    }
    auto me = self();
    auto follow = [me, newURL] {
        std::lock_guard<std::recursive_mutex> g(me->cancelledLock_);
        // The owner may have cancelled between answering and this turn of the loop. The redirect
        // is then dropped.
        if (me->cancelled_.load() || me->error_) return;
        me->run().redirectURL_ = newURL;
        me->run().performRedirect();
    };
    ns::Ref<ns::RunLoop> loop;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        // A synchronous request must be continued on its caller's loop, where its streams live.
        // The loop is null for an asynchronous one, which goes to the network thread.
        loop = isSynchronous_ ? run().streamRunLoop_ : nullptr;
    }
    if (loop) {
        loop->perform(follow, {runLoopMode_, ns::kDefaultRunLoopMode});
    } else {
        ns::performOnThread(threadForRequest(me), follow, false, {ns::kDefaultRunLoopMode});
    }
}

// ----- Temporary files -----

bool ZRHTTPRequest::removeFileAtPath(const std::string& path, ns::Ref<ns::Error>* error) {
    return zrshared::removeFile(path, error);
}

namespace {
bool removeAndClear(std::optional<std::string>& path, ns::Ref<ns::Error>& failure) {
    bool ok = true;
    if (path) ok = ZRHTTPRequest::removeFileAtPath(*path, &failure);
    // The path is forgotten even if the file could not be removed, so no second attempt follows.
    // Having no path at all counts as success.
    path.reset();
    return ok;
}
}  // namespace

bool ZRHTTPRequest::removeTemporaryDownloadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(temporaryFileDownloadPath_, e);
    // A file that cannot be removed fails the whole request, and the owner hears of it like any
    // other failure.
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryUncompressedDownloadFile() {
    ns::Ref<ns::Error> e;
    auto path = run().response_.temporaryUncompressedDataDownloadPath();
    // The response keeps its own path, and removeAndClear() below clears only the local copy, so
    // the path has to be forgotten here as well.
    run().response_.forgetTemporaryUncompressedDataDownloadPath();
    bool ok = removeAndClear(path, e);
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryUploadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(body_.postBodyFilePath, e);
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryCompressedUploadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(body_.compressedPostBodyFilePath, e);
    if (!ok) failWithError(e);
    return ok;
}

// ----- Progress: reports to the owner -----

namespace {

float ratio(uint64_t progress, uint64_t total) {
    // An empty body is complete, not 0 of 0.
    if (total == 0) return 1.0f;
    // Converted before dividing, since whole numbers would give 0 until the very end: 50 of 200 is
    // 0.25. The clamp holds 250 of 200 at 1.0.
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
    // The report holds the indicator weakly, so an indicator that goes away before delivery is
    // skipped and not kept alive by the report.
    std::weak_ptr<ZRProgressDelegate> weak = indicator;
    ns::performOnMainThread(
        [weak, value] {
            auto target = weak.lock();
            if (!target || !target->respondsToProgressSelector("setProgress:")) return;
            // One lock for the whole class, so indicators shared between requests are set by one
            // report at a time.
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
                // The queue gets progress only if it is a progress delegate too; otherwise the
                // cast gives null and nothing is sent.
                return std::dynamic_pointer_cast<ZRProgressDelegate>(r.queue_);
            case ProgressTarget::Upload:
                return r.uploadProgressDelegate_.lock();
            case ProgressTarget::Download:
                return r.downloadProgressDelegate_.lock();
        }
        return nullptr;
    };
    // Held only for the question; let go of on the main thread (the owner may let go meanwhile).
    ZRMainThreadReference<ZRProgressDelegate> now(read(*this, which));
    if (!now || !now->respondsToProgressSelector(selector)) return;
    ns::performOnMainThread(
        [me, which, selector, amount, read] {
            auto target = read(*me, which);  // read again: the owner may have cleared it meanwhile
            if (!target || !target->respondsToProgressSelector(selector)) return;
            // Compared by content, not by pointer. The pointer captured above stays good until
            // delivery because a literal lasts as long as the program.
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

void ZRHTTPRequest::setIndicator(ProgressTarget which, uint64_t progress, uint64_t total) {
    // The value is fixed at the time of the call while the target is looked up at delivery. An
    // indicator set in between receives this value.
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
                // Held just for the reading and released before setProgress(), so the owner's code
                // does not run under the request's lock.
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

void ZRHTTPRequest::incrementDownloadSizeBy(int64_t amount) {
    // The change goes to three listeners in turn: the queue, the request's own progress delegate
    // and the block. Each may be absent without affecting the others.
    sendProgress(ProgressTarget::Queue, "request:incrementDownloadSizeBy:", amount);
    sendProgress(ProgressTarget::Download, "request:incrementDownloadSizeBy:", amount);
    callBlockOnMainThread(&ZRHTTPRequest::downloadSizeIncrementedBlock_, amount);
}

void ZRHTTPRequest::incrementUploadSizeBy(int64_t amount) {
    sendProgress(ProgressTarget::Queue, "request:incrementUploadSizeBy:", amount);
    sendProgress(ProgressTarget::Upload, "request:incrementUploadSizeBy:", amount);
    callBlockOnMainThread(&ZRHTTPRequest::uploadSizeIncrementedBlock_, amount);
}
