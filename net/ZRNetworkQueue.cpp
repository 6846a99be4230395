/*
 * Runs requests as one batch and stands between them and a single delegate. Requests report to the
 * queue under fixed selector names; it translates these into the selectors its owner chose, and
 * keeps a count of unfinished requests to know when the batch is over. Byte reports are summed
 * into shared atomic counters that drive one upload and one download indicator. Delegates are held
 * weakly, so a report for one that has gone is dropped. Requests are best added before the queue
 * is started, because sizes are asked for ahead only while it is suspended.
 */
#include "net/ZRNetworkQueue.h"

#include "net/ZRMainThreadReference.h"
#include "platform/ns/Exception.h"

namespace {

// Adds a signed amount to an unsigned counter without wrapping below zero.
void add(std::atomic<uint64_t>& counter, int64_t amount) {
    // A failed exchange reloads `old`, so the sum is worked out again from the current value and
    // no other thread's change is lost.
    uint64_t old = counter.load();
    uint64_t next;
    do {
        if (amount >= 0) {
            next = old + static_cast<uint64_t>(amount);
        } else {
            // Negating after adding 1 keeps the lowest int64_t from overflowing. For -5 this gives
            // 4 + 1 = 5, so a counter of 8 becomes 3 and a counter of 3 becomes 0.
            uint64_t minus = static_cast<uint64_t>(-(amount + 1)) + 1;
            next = old > minus ? old - minus : 0;
        }
    } while (!counter.compare_exchange_weak(old, next));
}

}  // namespace

ns::Ref<ZRNetworkQueue> ZRNetworkQueue::queue() { return std::make_shared<ZRNetworkQueue>(); }

ZRNetworkQueue::ZRNetworkQueue() {
    setMaxConcurrentOperationCount(4);
    // addOperation() sends HEAD requests ahead only while the queue is suspended, so it stays so
    // until go().
    setSuspended(true);
}

ZRNetworkQueue::~ZRNetworkQueue() = default;

std::shared_ptr<ZRNetworkQueue> ZRNetworkQueue::selfRef() {
    // Needs a shared_ptr that already owns the queue, as queue() provides; it cannot be used from
    // the constructor.
    return std::static_pointer_cast<ZRNetworkQueue>(std::static_pointer_cast<ns::OperationQueue>(shared_from_this()));
}

void ZRNetworkQueue::reset() {
    // The requests cancelled here report their ends later: they are let go of first and the count
    // starts again, so that their failures neither reach the next batch's delegate nor cancel it.
    for (const auto& op : operations()) {
        if (auto request = std::dynamic_pointer_cast<ZRHTTPRequest>(op)) request->setQueue(nullptr);
    }
    requestsCount_ = 0;
    // Also zeroes the byte counters, so the next batch's progress starts from nothing.
    cancelAllOperations();
    delegate_.reset();
    uploadProgressDelegate_.reset();
    downloadProgressDelegate_.reset();
    requestDidStartSelector.clear();
    requestDidReceiveResponseHeadersSelector.clear();
    requestDidFailSelector.clear();
    requestDidFinishSelector.clear();
    queueDidFinishSelector.clear();
    // The next batch can again be filled in full before go() runs it.
    setSuspended(true);
}

void ZRNetworkQueue::cancelAllOperations() {
    // Only the byte counters are cleared. requestsCount_ stays, since cancelled requests that
    // still belong to the queue are counted down in requestEnded() as they report their ends.
    bytesUploadedSoFar_ = 0;
    totalBytesToUpload_ = 0;
    bytesDownloadedSoFar_ = 0;
    totalBytesToDownload_ = 0;
    ns::OperationQueue::cancelAllOperations();
}

void ZRNetworkQueue::setUploadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d) {
    uploadProgressDelegate_ = d;
    // Shows an empty indicator at once, as 0 of 1, without waiting for the first bytes.
    ZRHTTPRequest::updateProgressIndicator(d, 0, 1);
}

void ZRNetworkQueue::setDownloadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d) {
    downloadProgressDelegate_ = d;
    ZRHTTPRequest::updateProgressIndicator(d, 0, 1);
}

void ZRNetworkQueue::addHEADOperation(const ns::Ref<ns::Operation>& op) {
    auto request = std::dynamic_pointer_cast<ZRHTTPRequest>(op);
    // Anything but a request is ignored here, whereas addOperation() throws.
    if (!request) return;
    request->setRequestMethod("HEAD");
    request->setQueuePriority(10);
    request->setShowAccurateProgress(true);
    // Set before the operation is added, because on a running queue it may start straight away.
    // requestsCount_ is not raised for it.
    request->setQueue(selfRef());
    ns::OperationQueue::addOperation(request);
}

void ZRNetworkQueue::addOperation(const ns::Ref<ns::Operation>& op) {
    auto request = std::dynamic_pointer_cast<ZRHTTPRequest>(op);
    if (!request) {
        throw ns::Exception("AttemptToAddInvalidRequest",
                            "Attempted to add an object that was not an ZRHTTPRequest to an ZRNetworkQueue");
    }
    // Counted before it is added, so a request that ends quickly cannot take the count below its
    // true value.
    ++requestsCount_;
    if (showAccurateProgress) {
        // The body must be built first, as postLength() is added to the upload total below.
        request->buildPostBodyNow();
        if (request->requestMethod() == "GET" && isSuspended()) {
            auto head = request->HEADRequest();
            addHEADOperation(head);
            // The GET waits until its HEAD has ended, so the size can be known before the download
            // begins.
            request->addDependency(head);
            if (request->shouldResetDownloadProgress()) {
                ZRHTTPRequest::updateProgressIndicator(downloadProgressDelegate_.lock(), 0, 1);
                // Cleared so that this request does not empty the shared indicator a second time.
                request->setShouldResetDownloadProgress(false);
            }
        }
        add(totalBytesToUpload_, static_cast<int64_t>(request->postLength()));
    } else {
        // Without accurate progress each request weighs one unit, whatever its size: three
        // requests make totals of 3.
        add(totalBytesToDownload_, 1);
        add(totalBytesToUpload_, 1);
    }
    if (request->shouldResetUploadProgress()) {
        ZRHTTPRequest::updateProgressIndicator(uploadProgressDelegate_.lock(), 0, 1);
        request->setShouldResetUploadProgress(false);
    }
    // The request has to know the mode before it can start, as its reports must use the same
    // measure as the totals, bytes or units.
    request->setShowAccurateProgress(showAccurateProgress);
    request->setQueue(selfRef());
    ns::OperationQueue::addOperation(request);
}

ns::Ref<ZRNetworkQueue> ZRNetworkQueue::copyQueue() const {
    // Only the settings are carried over. The new queue is suspended, with no operations and all
    // counters at zero.
    auto q = queue();
    q->delegate_ = delegate_;
    q->requestDidStartSelector = requestDidStartSelector;
    q->requestWillRedirectSelector = requestWillRedirectSelector;
    q->requestDidReceiveResponseHeadersSelector = requestDidReceiveResponseHeadersSelector;
    q->requestDidFinishSelector = requestDidFinishSelector;
    q->requestDidFailSelector = requestDidFailSelector;
    q->queueDidFinishSelector = queueDidFinishSelector;
    // Assigned directly and not through the setter, which would empty an indicator the first queue
    // may still be moving.
    q->uploadProgressDelegate_ = uploadProgressDelegate_;
    q->downloadProgressDelegate_ = downloadProgressDelegate_;
    q->shouldCancelAllRequestsOnFailure = shouldCancelAllRequestsOnFailure;
    q->showAccurateProgress = showAccurateProgress;
    if (userInfo) q->userInfo = std::dynamic_pointer_cast<ns::Dictionary>(userInfo->copy());
    return q;
}

// ----- What requests send -----

// Also asked on the request's thread (redirects, challenges): the delegate is held only for the
// question and let go of on the main thread, where it lives.
bool ZRNetworkQueue::respondsToSelector(const ns::Selector& s) const {
    auto d = ZRMainThreadReference<ZRHTTPRequestDelegate>::lock(delegate_);
    if (s == "authenticationNeededForRequest:" || s == "proxyAuthenticationNeededForRequest:") {
        // Challenges are passed on under their own names, so the delegate must implement that very
        // selector.
        return d && d->respondsToSelector(s);
    }
    if (s == "request:willRedirectToURL:") {
        // Claimed only when somebody will really receive it: a selector was chosen and the
        // delegate implements it.
        return d && !requestWillRedirectSelector.empty() && d->respondsToSelector(requestWillRedirectSelector);
    }
    // Accepted even without a delegate, because the queue needs the ends of requests for its own
    // count.
    return s == "requestStarted:" || s == "request:didReceiveResponseHeaders:" || s == "requestFinished:" ||
           s == "requestFailed:";
}

void ZRNetworkQueue::send(const ns::Selector& selector, const ns::Ref<ZRHTTPRequest>& request, const ns::Id& argument) {
    // The strong reference keeps the delegate alive through the call. A missing delegate, an empty
    // selector or one it does not implement drops the message silently.
    auto d = delegate_.lock();
    if (d && !selector.empty() && d->respondsToSelector(selector)) d->performSelector(selector, request, argument);
}

void ZRNetworkQueue::performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& request,
                                     const ns::Id& argument) {
    if (s == "requestStarted:") {
        send(requestDidStartSelector, request, nullptr);
    } else if (s == "request:didReceiveResponseHeaders:") {
        send(requestDidReceiveResponseHeadersSelector, request, argument);
    } else if (s == "request:willRedirectToURL:") {
        send(requestWillRedirectSelector, request, argument);
    } else if (s == "requestFinished:") {
        // Both kinds of end go through requestEnded(), which counts down as well as telling the
        // delegate.
        requestEnded(request, false);
    } else if (s == "requestFailed:") {
        requestEnded(request, true);
    } else if (s == "authenticationNeededForRequest:" || s == "proxyAuthenticationNeededForRequest:") {
        send(s, request, nullptr);
    }
}

void ZRNetworkQueue::requestEnded(const ns::Ref<ZRHTTPRequest>& request, bool failed) {
    auto keep = selfRef();  // the delegate may drop its last reference to the queue
    // Lowered before the callback, so a delegate that asks for the count there no longer finds
    // this request in it.
    --requestsCount_;
    send(failed ? requestDidFailSelector : requestDidFinishSelector, request, nullptr);
    // The count is read after the callback: a request the delegate added there keeps the queue going,
    // and the end is told once that one is done, not while it still waits.
    if (requestsCount_ == 0) send(queueDidFinishSelector, nullptr, keep);
    // Of three requests, the first to fail leaves a count of 2 and the others are cancelled; the
    // last to fail leaves 0 and nothing is cancelled. If the callback called reset(), the count is
    // also 0.
    if (failed && shouldCancelAllRequestsOnFailure && requestsCount_ > 0) cancelAllOperations();
}

bool ZRNetworkQueue::respondsToProgressSelector(const ns::Selector& s) const {
    // Does not depend on an indicator being set, so the sums stay complete and one attached midway
    // shows the whole batch at the next report.
    return s == "request:didReceiveBytes:" || s == "request:didSendBytes:" || s == "request:incrementDownloadSizeBy:" ||
           s == "request:incrementUploadSizeBy:";
}

void ZRNetworkQueue::requestDidReceiveBytes(const ns::Ref<ZRHTTPRequest>&, int64_t bytes) {
    // The sum covers all requests: after 300 of 1000, another request's 200 bytes show as 500 of
    // 1000. A negative amount takes progress back, down to zero at most.
    add(bytesDownloadedSoFar_, bytes);
    if (auto d = downloadProgressDelegate_.lock()) {
        ZRHTTPRequest::updateProgressIndicator(d, bytesDownloadedSoFar_.load(), totalBytesToDownload_.load());
    }
}

void ZRNetworkQueue::requestDidSendBytes(const ns::Ref<ZRHTTPRequest>&, int64_t bytes) {
    add(bytesUploadedSoFar_, bytes);
    // The counter is updated even when no indicator is left to show it.
    if (auto d = uploadProgressDelegate_.lock()) {
        ZRHTTPRequest::updateProgressIndicator(d, bytesUploadedSoFar_.load(), totalBytesToUpload_.load());
    }
}

void ZRNetworkQueue::requestIncrementDownloadSizeBy(const ns::Ref<ZRHTTPRequest>&, int64_t amount) {
    // Only the total changes; the indicator follows when bytes are next received.
    add(totalBytesToDownload_, amount);
}

void ZRNetworkQueue::requestIncrementUploadSizeBy(const ns::Ref<ZRHTTPRequest>&, int64_t amount) {
    // A negative amount lowers the total, stopping at zero.
    add(totalBytesToUpload_, amount);
}
